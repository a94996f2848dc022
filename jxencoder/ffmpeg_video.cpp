// Pictures and subtitles on their way to the outputs: the pre-processing of every decoded picture
// (deinterlacing, and the client's picture hook, which hands the picture over as BGR24 and takes
// back what the client painted), the video step of one encoded output stream (frame-rate sync,
// crop, scaling, pad, encoding, the statistics file) and the subtitle step.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/common.h>
#include <libavutil/imgutils.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "ffmpeg_internal.h"

namespace {

const int kSubtitleOutSize = 65536;

// Work state of the run; made on first need and freed when the run ends.
struct PictureState {
    // The picture hook's converters: decoded format to BGR24 and back, same size.
    SwsContext *toRGB_convert_ctx = nullptr;
    SwsContext *toOrg_convert_ctx = nullptr;
    uint8_t *subtitle_out = nullptr;   // one encoded subtitle
    AVFrame *work = nullptr;           // the picture as the encoder gets it (a reference)
    AVFrame *target = nullptr;         // the part of the padded picture inside its bands
    AVPacket *pkt = nullptr;           // subtitle packets

    void free() {
        sws_freeContext(toRGB_convert_ctx);
        sws_freeContext(toOrg_convert_ctx);
        toRGB_convert_ctx = toOrg_convert_ctx = nullptr;
        av_freep(&subtitle_out);
        av_frame_free(&work);
        av_frame_free(&target);
        av_packet_free(&pkt);
    }
    ~PictureState() { free(); }
} g_pic;

AVFrame *workFrame(AVFrame *&f) {
    if (!f && !(f = av_frame_alloc())) fatal_error("Could not allocate a picture\n");
    return f;
}

// A crop or pad failure skips the picture; with "xerror" it ends the run.
void pictureFailure(const char *message) {
    std::fputs(message, stderr);
    if (g_opt.exit_on_error) fatal_error("%s", "");
}

// ---------------------------------------------------------------------------------------------
// Deinterlacing.

bool deinterlaceable(int fmt) {
    switch (fmt) {
    case AV_PIX_FMT_YUV420P: case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUV422P: case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUV444P: case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUV411P: case AV_PIX_FMT_GRAY8:
        return true;
    default:
        return false;
    }
}

// One plane with its bottom field rebuilt from the rows around it: every odd row becomes
// (-r[y-2] + 4 r[y-1] + 2 r[y] + 4 r[y+1] - r[y+2] + 4) / 8, rows outside the plane taken as its
// first or last row; even rows are kept. The taps sum to 8, so flat and linearly graded areas
// stay as they are while the comb of two fields that moved apart is smoothed out.
void deinterlacePlane(uint8_t *dst, int dst_stride, const uint8_t *src, int src_stride, int w,
                      int h) {
    auto row = [&](int y) { return src + static_cast<ptrdiff_t>(av_clip(y, 0, h - 1)) * src_stride; };
    for (int y = 0; y < h; ++y) {
        uint8_t *d = dst + static_cast<ptrdiff_t>(y) * dst_stride;
        if (!(y & 1)) {
            std::memcpy(d, row(y), w);
            continue;
        }
        const uint8_t *m2 = row(y - 2), *m1 = row(y - 1), *c = row(y), *p1 = row(y + 1),
                      *p2 = row(y + 2);
        for (int x = 0; x < w; ++x)
            d[x] = av_clip_uint8((-m2[x] + 4 * m1[x] + 2 * c[x] + 4 * p1[x] - p2[x] + 4) >> 3);
    }
}

// 8-bit planar YUV and grey pictures whose sides are multiples of 4; -1 for any other.
int deinterlace(AVFrame *dst, const AVFrame *src) {
    if (!deinterlaceable(src->format) || (src->width & 3) || (src->height & 3)) return -1;
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(src->format));
    int planes = src->format == AV_PIX_FMT_GRAY8 ? 1 : 3;
    for (int p = 0; p < planes; ++p) {
        int w = p ? AV_CEIL_RSHIFT(src->width, d->log2_chroma_w) : src->width;
        int h = p ? AV_CEIL_RSHIFT(src->height, d->log2_chroma_h) : src->height;
        deinterlacePlane(dst->data[p], dst->linesize[p], src->data[p], src->linesize[p], w, h);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The picture hook: the client gets the picture as packed BGR24 and what it writes there is
// converted back into the picture.
void video_frame_hook(InputStreamState *ist, AVCodecContext *, AVFrame *picture) {
    const int w = picture->width, h = picture->height;
    const AVPixelFormat fmt = static_cast<AVPixelFormat>(picture->format);
    const int stride = w * 3;
    // The pre-processing gives a BGR24 picture packed rows; another one goes through a copy.
    const bool direct = fmt == AV_PIX_FMT_BGR24 && picture->linesize[0] == stride;
    uint8_t *rgb = nullptr;
    if (!direct) {
        g_pic.toRGB_convert_ctx = sws_getCachedContext(g_pic.toRGB_convert_ctx, w, h, fmt, w, h,
                                                       AV_PIX_FMT_BGR24, g_opt.sws_flags, nullptr,
                                                       nullptr, nullptr);
        g_pic.toOrg_convert_ctx = sws_getCachedContext(g_pic.toOrg_convert_ctx, w, h,
                                                       AV_PIX_FMT_BGR24, w, h, fmt, g_opt.sws_flags,
                                                       nullptr, nullptr, nullptr);
        if (!g_pic.toRGB_convert_ctx || !g_pic.toOrg_convert_ctx) return;
        rgb = static_cast<uint8_t *>(av_malloc(static_cast<size_t>(stride) * h));
        if (!rgb) return;
        sws_scale(g_pic.toRGB_convert_ctx, picture->data, picture->linesize, 0, h, &rgb, &stride);
    }
    jxen_video_frame_t record{};
    record.data = direct ? picture->data[0] : rgb;
    record.size = stride * h;
    record.width = w;
    record.height = h;
    record.pts = ts_sub(ist->pts, input_files_ts_offset[ist->file_index]);
    g_callback(JXEN_CB_VIDEO_FRAME, reinterpret_cast<long>(&record));
    if (rgb) {
        sws_scale(g_pic.toOrg_convert_ctx, &rgb, &stride, 0, h, picture->data, picture->linesize);
        av_free(rgb);
    }
    if (g_run_failed) throw JxFatal();
}

// ---------------------------------------------------------------------------------------------
// Video step helpers.

// How many times this picture is written: the frame-rate sync against the sync input stream.
int videoFrameCount(AVFormatContext *s, OutputStreamState *ost) {
    AVCodecContext *enc = ost->enc_ctx;
    const InputStreamState *sync = ist_table[ost->sync_index];
    const double tb = av_q2d(enc->time_base);
    double sync_ipts = static_cast<double>(ts_sub(sync->pts, g_opt.start_time)) / AV_TIME_BASE / tb;
    sync_ipts = av_clipd(sync_ipts, -9.0e18, 9.0e18);
    const double vdelta = sync_ipts - static_cast<double>(ost->sync_opts);
    const int method = g_opt.video_sync_method;
    int nb_frames = 1;
    if (method == 0 || (method < 0 && tb <= 0.001)) {
        ost->sync_opts = llrint(sync_ipts);
    } else if (vdelta < -1.1) {
        nb_frames = 0;
    } else if (method == 2 || (method < 0 && (s->oformat->flags & AVFMT_VARIABLE_FPS))) {
        if (vdelta <= -0.6) nb_frames = 0;
        else if (vdelta > 0.6) ost->sync_opts = llrint(sync_ipts);
    } else if (vdelta > 1.1) {
        nb_frames = static_cast<int>(lrint(std::min(vdelta, static_cast<double>(INT_MAX))));
    }
    if (nb_frames == 0) {
        g_opt.nb_frames_drop++;
        if (g_opt.verbose > 2) std::fprintf(stderr, "*** drop!\n");
    } else if (nb_frames > 1) {
        g_opt.nb_frames_dup += nb_frames - 1;
        if (g_opt.verbose > 2) std::fprintf(stderr, "*** %d dup!\n", nb_frames - 1);
    }
    return std::min(nb_frames, g_opt.max_frames[AVMEDIA_TYPE_VIDEO] - ost->frame_number);
}

void allocTempPicture(OutputStreamState *ost) {
    if (ost->pict_tmp) return;
    AVCodecContext *enc = ost->enc_ctx;
    AVFrame *f = av_frame_alloc();
    if (f) {
        f->format = enc->pix_fmt;
        f->width = enc->width;
        f->height = enc->height;
    }
    if (!f || av_frame_get_buffer(f, 0) < 0) {
        av_frame_free(&f);
        fatal_error("Cannot allocate temp picture, check pix fmt\n");
    }
    ost->pict_tmp = f;
}

// Keeps the scaler in step with the decoded pictures. A picture of another size or format than
// the scaler was made for gets crop bands in proportion to its size and a new scaler; a stream
// that was set up without scaling is scaled from the first picture that the encoder could not
// take as it is.
void followPictureSize(OutputStreamState *ost, const InputStreamState *ist, const AVFrame *in) {
    AVCodecContext *enc = ost->enc_ctx;
    const AVPixelFormat fmt = static_cast<AVPixelFormat>(in->format);
    const int out_w = enc->width - ost->padleft - ost->padright;
    const int out_h = enc->height - ost->padtop - ost->padbottom;
    if (!ost->video_resample) {
        if (in->width - ost->leftBand - ost->rightBand == out_w &&
            in->height - ost->topBand - ost->bottomBand == out_h && fmt == enc->pix_fmt)
            return;
        allocTempPicture(ost);
        ost->video_resample = 1;
        ost->resample_width = -1;
    }
    if (ost->resample_width == in->width - (ost->leftBand + ost->rightBand) &&
        ost->resample_height == in->height - (ost->topBand + ost->bottomBand) &&
        ost->resample_pix_fmt == fmt)
        return;
    const char *name = av_get_pix_fmt_name(fmt);
    std::fprintf(stderr, "Input Stream #%d.%d frame size changed to %dx%d, %s\n", ist->file_index,
                 ist->index, in->width, in->height, name ? name : "none");
    auto band = [](int original_band, int size, int original_size) {
        if (original_size <= 0) return 0;
        return static_cast<int>((static_cast<int64_t>(size) * original_band / original_size) & ~1);
    };
    ost->topBand = band(ost->original_topBand, in->height, ost->original_height);
    ost->bottomBand = band(ost->original_bottomBand, in->height, ost->original_height);
    ost->leftBand = band(ost->original_leftBand, in->width, ost->original_width);
    ost->rightBand = band(ost->original_rightBand, in->width, ost->original_width);
    ost->resample_width = in->width - (ost->leftBand + ost->rightBand);
    ost->resample_height = in->height - (ost->topBand + ost->bottomBand);
    ost->resample_pix_fmt = fmt;
    sws_freeContext(ost->img_resample_ctx);
    ost->img_resample_ctx = nullptr;
    if (ost->resample_width > 0 && ost->resample_height > 0 && out_w > 0 && out_h > 0)
        ost->img_resample_ctx = sws_getContext(ost->resample_width, ost->resample_height, fmt, out_w,
                                               out_h, enc->pix_fmt, scaler_flags(), nullptr,
                                               nullptr, nullptr);
    if (!ost->img_resample_ctx) fatal_error("Cannot get resampling context\n");
}

// The pad colour ("padcolor" gives it as Y, Cb, Cr) in the components and depth of a format.
void padValues(const AVPixFmtDescriptor *d, uint32_t v[4]) {
    const int y = g_opt.padcolor[0], cb = g_opt.padcolor[1], cr = g_opt.padcolor[2];
    int c8[4] = {y, cb, cr, 255};
    if (d->flags & AV_PIX_FMT_FLAG_RGB) {
        const double l = 1.164 * (y - 16);
        c8[0] = av_clip_uint8(static_cast<int>(lrint(l + 1.596 * (cr - 128))));
        c8[1] = av_clip_uint8(static_cast<int>(lrint(l - 0.392 * (cb - 128) - 0.813 * (cr - 128))));
        c8[2] = av_clip_uint8(static_cast<int>(lrint(l + 2.017 * (cb - 128))));
    }
    const bool alpha = d->flags & AV_PIX_FMT_FLAG_ALPHA;
    for (int c = 0; c < d->nb_components && c < 4; ++c) {
        const int depth = d->comp[c].depth;
        const uint32_t max = depth >= 32 ? UINT32_MAX : (1u << depth) - 1;
        if (d->flags & AV_PIX_FMT_FLAG_PAL) v[c] = 0;
        else if (alpha && c == d->nb_components - 1) v[c] = max;
        else if (depth >= 8) v[c] = static_cast<uint32_t>(c8[c]) << std::min(depth - 8, 24);
        else v[c] = static_cast<uint32_t>(c8[c]) >> (8 - depth);
    }
}

// One picture row of the pad colour in the output's format, from which the bands are copied.
struct PadRow {
    uint8_t *data[4] = {nullptr, nullptr, nullptr, nullptr};
    int linesize[4] = {0, 0, 0, 0};
    int format = AV_PIX_FMT_NONE, width = 0;
    int color[3] = {0, 0, 0};
    void free() {
        av_freep(&data[0]);
        format = AV_PIX_FMT_NONE;
        width = 0;
    }
    ~PadRow() { free(); }
} g_padrow;

// The pad row for this format and width; false when the format has no row to copy from.
bool makePadRow(const AVPixFmtDescriptor *d, AVPixelFormat fmt, int width) {
    PadRow &r = g_padrow;
    if (r.data[0] && r.format == fmt && r.width == width &&
        std::equal(r.color, r.color + 3, g_opt.padcolor))
        return true;
    r.free();
    const int rows = 1 << d->log2_chroma_h;
    int size = av_image_alloc(r.data, r.linesize, width, rows, fmt, 1);
    if (size < 0) {
        r.data[0] = nullptr;
        return false;
    }
    // The component writer adds its bits to what is there: start from zero.
    std::memset(r.data[0], 0, static_cast<size_t>(size));
    uint32_t v[4] = {0, 0, 0, 0};
    padValues(d, v);
    std::vector<uint32_t> line;
    const bool yuv = !(d->flags & AV_PIX_FMT_FLAG_RGB) && d->nb_components >= 3;
    for (int c = 0; c < d->nb_components && c < 4; ++c) {
        const bool chroma = yuv && (c == 1 || c == 2);
        const int w = AV_CEIL_RSHIFT(width, chroma ? d->log2_chroma_w : 0);
        const int h = AV_CEIL_RSHIFT(rows, chroma ? d->log2_chroma_h : 0);
        line.assign(static_cast<size_t>(w), v[c]);
        for (int y = 0; y < h; ++y)
            av_write_image_line2(line.data(), r.data, r.linesize, d, 0, y, c, w, 4);
    }
    r.format = fmt;
    r.width = width;
    std::copy(g_opt.padcolor, g_opt.padcolor + 3, r.color);
    return true;
}

// Copies the pad colour into the rectangle [x0, x1) x [y0, y1) (pixels of the full picture).
// Each plane's bytes come from the same place of the pad row, so packed layouts stay whole. A
// subsampled plane's sample that the rectangle shares with the picture inside is left to it.
void fillRect(AVFrame *pic, const AVPixFmtDescriptor *d, int x0, int y0, int x1, int y1) {
    if (x1 <= x0 || y1 <= y0) return;
    const bool yuv = !(d->flags & AV_PIX_FMT_FLAG_RGB) && d->nb_components >= 3;
    for (int p = 0; p < 4 && g_padrow.data[p]; ++p) {
        // A plane without the first component holds chroma (planar and semi-planar YUV).
        bool luma = false, any = false;
        int step = INT_MAX;
        for (int c = 0; c < d->nb_components; ++c) {
            if (d->comp[c].plane != p) continue;
            any = true;
            luma = luma || c == 0 || c == 3 || !yuv;
            step = std::min(step, d->comp[c].step);
        }
        if (!any) continue;
        const int sx = luma ? 0 : d->log2_chroma_w, sy = luma ? 0 : d->log2_chroma_h;
        // Starts round up and ends down, except at the picture's own edge.
        auto end = [](int v, int size, int shift) {
            return v == size ? AV_CEIL_RSHIFT(v, shift) : v >> shift;
        };
        const size_t from = static_cast<size_t>(AV_CEIL_RSHIFT(x0, sx)) * step;
        const size_t to = static_cast<size_t>(end(x1, pic->width, sx)) * step;
        if (to <= from) continue;
        const int yend = end(y1, pic->height, sy);
        for (int y = AV_CEIL_RSHIFT(y0, sy); y < yend; ++y)
            std::memcpy(pic->data[p] + static_cast<ptrdiff_t>(y) * pic->linesize[p] + from,
                        g_padrow.data[p] + from, to - from);
    }
}

// The four pad bands of the output picture in the pad colour.
void fillPadBands(AVFrame *pic, const OutputStreamState *ost) {
    const AVPixelFormat fmt = static_cast<AVPixelFormat>(pic->format);
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(fmt);
    if (!d || (d->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM |
                           AV_PIX_FMT_FLAG_FLOAT)))
        return;
    if (!makePadRow(d, fmt, pic->width)) return;
    const int w = pic->width, h = pic->height;
    fillRect(pic, d, 0, 0, w, ost->padtop);
    fillRect(pic, d, 0, h - ost->padbottom, w, h);
    fillRect(pic, d, 0, ost->padtop, ost->padleft, h - ost->padbottom);
    fillRect(pic, d, w - ost->padright, ost->padtop, w, h - ost->padbottom);
}

// A reference to src narrowed by the four bands; false when they do not fit the picture.
bool cropInto(AVFrame *dst, const AVFrame *src, int top, int bottom, int left, int right) {
    if (av_frame_ref(dst, src) < 0) fatal_error("Could not allocate a picture\n");
    if (top < 0 || bottom < 0 || left < 0 || right < 0) return false;
    dst->crop_top = static_cast<size_t>(top);
    dst->crop_bottom = static_cast<size_t>(bottom);
    dst->crop_left = static_cast<size_t>(left);
    dst->crop_right = static_cast<size_t>(right);
    return av_frame_apply_cropping(dst, AV_FRAME_CROP_UNALIGNED) >= 0;
}

// The picture as the encoder of ost takes it: cropped, scaled and padded as the stream asks.
// Null when the picture is skipped.
AVFrame *formatPicture(OutputStreamState *ost, const InputStreamState *ist, const AVFrame *in) {
    followPictureSize(ost, ist, in);
    AVFrame *work = workFrame(g_pic.work);
    av_frame_unref(work);
    if (!cropInto(work, in, ost->topBand, ost->bottomBand, ost->leftBand, ost->rightBand)) {
        av_frame_unref(work);
        pictureFailure("error cropping picture\n");
        return nullptr;
    }
    if (!ost->video_pad && !ost->video_resample) return work;

    AVFrame *out = ost->pict_tmp;
    // The encoder may still hold the previous picture.
    if (av_frame_make_writable(out) < 0) fatal_error("Could not allocate a picture\n");
    AVFrame *target = workFrame(g_pic.target);
    av_frame_unref(target);
    if (!cropInto(target, out, ost->padtop, ost->padbottom, ost->padleft, ost->padright)) {
        av_frame_unref(target);
        av_frame_unref(work);
        pictureFailure("error padding picture\n");
        return nullptr;
    }
    if (ost->video_resample)
        sws_scale(ost->img_resample_ctx, work->data, work->linesize, 0, ost->resample_height,
                  target->data, target->linesize);
    else
        av_image_copy(target->data, target->linesize, const_cast<const uint8_t **>(work->data),
                      work->linesize, static_cast<AVPixelFormat>(work->format), work->width,
                      work->height);
    // After the picture: the scaler may write a little beyond its width.
    if (ost->video_pad) fillPadBands(out, ost);
    av_frame_unref(target);
    av_frame_unref(work);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

int scaler_flags() {
    int64_t flags = g_opt.sws_flags;
    if (sws_opts) av_opt_get_int(sws_opts, "sws_flags", 0, &flags);
    return static_cast<int>(flags);
}

void pre_process_video_frame(InputStreamState *ist, AVFrame *picture) {
    if (!g_opt.do_deinterlace && !g_needvideofilter) return;
    AVFrame *buf = av_frame_alloc();
    if (!buf) return;
    buf->format = picture->format;
    buf->width = picture->width;
    buf->height = picture->height;
    // BGR24 rows packed, so that the picture hook hands this very buffer to the client.
    const int align = picture->format == AV_PIX_FMT_BGR24 ? 1 : 0;
    if (av_frame_get_buffer(buf, align) < 0 || av_frame_copy_props(buf, picture) < 0) {
        av_frame_free(&buf);
        return;
    }
    bool filled = false;
    if (g_opt.do_deinterlace) {
        if (deinterlace(buf, picture) < 0) std::fputs("Deinterlacing failed\n", stderr);
        else filled = true;
    }
    // The hook always works on a copy: the decoded picture may be one the decoder still refers to.
    if (!filled && (!g_needvideofilter || av_frame_copy(buf, picture) < 0)) {
        av_frame_free(&buf);
        return;
    }
    if (g_needvideofilter) {
        try {
            video_frame_hook(ist, ist->dec_ctx, buf);
        } catch (...) {
            av_frame_free(&buf);
            throw;
        }
    }
    av_frame_unref(picture);
    av_frame_move_ref(picture, buf);
    av_frame_free(&buf);
}

void do_video_out(AVFormatContext *s, OutputStreamState *ost, InputStreamState *ist,
                  const AVFrame *in_picture) {
    AVCodecContext *enc = ost->enc_ctx;
    const int nb_frames = videoFrameCount(s, ost);
    if (nb_frames <= 0) return;
    AVFrame *final_picture = formatPicture(ost, ist, in_picture);
    if (!final_picture) return;

    final_picture->interlaced_frame = in_picture->interlaced_frame;
    final_picture->top_field_first = in_picture->top_field_first;
    if ((enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME)) &&
        g_opt.top_field_first != -1)
        final_picture->top_field_first = g_opt.top_field_first;
    final_picture->quality = g_opt.same_quality ? in_picture->quality : enc->global_quality;
    final_picture->pict_type = g_opt.me_threshold ? in_picture->pict_type : AV_PICTURE_TYPE_NONE;
    for (int i = 0; i < nb_frames; ++i) {
        final_picture->pts = ost->sync_opts;
        if (encode_video_frame(s, ost, final_picture) < 0) fatal_error("Video encoding failed\n");
        ost->sync_opts++;
        ost->frame_number++;
    }
    if (final_picture == g_pic.work) av_frame_unref(g_pic.work);
}

void do_video_stats(OutputStreamState *ost, const AVPacket *pkt) {
    if (g_opt.vstats_filename.empty() || pkt->size <= 0) return;
    if (!g_opt.vstats_file) {
        g_opt.vstats_file = std::fopen(g_opt.vstats_filename.c_str(), "w");
        if (!g_opt.vstats_file) {
            std::perror("fopen");
            fatal_error("%s", "");
        }
    }
    AVCodecContext *enc = ost->enc_ctx;
    int quality = 0, pict_type = AV_PICTURE_TYPE_NONE;
    uint64_t error = 0;
    size_t sd_size = 0;
    const uint8_t *sd = av_packet_get_side_data(pkt, AV_PKT_DATA_QUALITY_STATS, &sd_size);
    if (sd && sd_size >= 6) {
        quality = static_cast<int>(AV_RL32(sd));
        pict_type = sd[4];
        if (sd[5] > 0 && sd_size >= 16) error = AV_RL64(sd + 8);
    }
    FILE *f = g_opt.vstats_file;
    std::fprintf(f, "frame= %5d q= %2.1f ", ost->frame_number,
                 quality / static_cast<float>(FF_QP2LAMBDA));
    if (enc->flags & AV_CODEC_FLAG_PSNR) {
        const double pixels = static_cast<double>(enc->width) * enc->height;
        std::fprintf(f, "PSNR= %6.2f ", -10.0 * std::log10(error / (pixels * 255.0 * 255.0)));
    }
    std::fprintf(f, "f_size= %6d ", pkt->size);
    const double tb = av_q2d(enc->time_base);
    const double ti1 = std::max(static_cast<double>(ost->sync_opts) * tb, 0.01);
    const double bitrate = pkt->size * 8 / tb / 1000.0;
    const double avg_bitrate = static_cast<double>(g_opt.video_size) * 8 / ti1 / 1000.0;
    std::fprintf(f, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
                 static_cast<double>(g_opt.video_size) / 1024, ti1, bitrate, avg_bitrate);
    std::fprintf(f, "type= %c\n", av_get_picture_type_char(static_cast<AVPictureType>(pict_type)));
}

void do_subtitle_out(AVFormatContext *s, OutputStreamState *ost, InputStreamState *ist,
                     AVSubtitle *sub, int64_t pts) {
    if (pts == AV_NOPTS_VALUE) {
        std::fputs("Subtitle packets must have a pts\n", stderr);
        if (g_opt.exit_on_error) fatal_error("%s", "");
        return;
    }
    AVCodecContext *enc = ost->enc_ctx;
    if (!g_pic.subtitle_out) g_pic.subtitle_out = static_cast<uint8_t *>(av_malloc(kSubtitleOutSize));
    if (!g_pic.subtitle_out) fatal_error("Could not allocate a subtitle buffer\n");
    const AVRational ms = {1, 1000};
    const AVRational out_tb = ost->st->time_base;
    // A DVB subtitle takes one packet to show it and one to clear it (encoded without its
    // rectangles).
    const bool dvb = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
    const int nb = dvb ? 2 : 1;
    const unsigned num_rects = sub->num_rects;
    for (int i = 0; i < nb; ++i) {
        sub->pts = av_rescale_q(pts, ist->st->time_base, AV_TIME_BASE_Q);
        if (i == 1) sub->num_rects = 0;
        int size = avcodec_encode_subtitle(enc, g_pic.subtitle_out, kSubtitleOutSize, sub);
        sub->num_rects = num_rects;
        if (size <= 0) continue;
        if (!g_pic.pkt && !(g_pic.pkt = av_packet_alloc())) fatal_error("Could not allocate a packet\n");
        AVPacket *pkt = g_pic.pkt;
        if (av_new_packet(pkt, size) < 0) fatal_error("Could not allocate a packet\n");
        std::memcpy(pkt->data, g_pic.subtitle_out, static_cast<size_t>(size));
        pkt->stream_index = ost->index;
        pkt->flags |= AV_PKT_FLAG_KEY;
        pkt->pts = av_rescale_q(pts, ist->st->time_base, out_tb);
        if (dvb) {
            // The display times are milliseconds: in the stream's own time base.
            uint32_t at = i == 0 ? sub->start_display_time : sub->end_display_time;
            pkt->pts += av_rescale_q(at, ms, out_tb);
        } else if (sub->end_display_time > sub->start_display_time) {
            pkt->duration = av_rescale_q(sub->end_display_time - sub->start_display_time, ms, out_tb);
        }
        pkt->dts = pkt->pts;
        if (dvb && i == 1) {
            // Its end lies ahead (a DVB page stays up to its time-out): the next subtitle, when
            // it comes first, replaces it on the screen, so the packet waits for it.
            if (!ost->pending_clear && !(ost->pending_clear = av_packet_alloc()))
                fatal_error("Could not allocate a packet\n");
            av_packet_unref(ost->pending_clear);
            av_packet_move_ref(ost->pending_clear, pkt);
            continue;
        }
        if (dvb && ost->pending_clear && ost->pending_clear->data) {
            if (ost->pending_clear->pts < pkt->pts) write_frame(s, ost->pending_clear, ost);
            else av_packet_unref(ost->pending_clear);
        }
        write_frame(s, pkt, ost);
    }
}

void flush_subtitle_out(AVFormatContext *s, OutputStreamState *ost) {
    if (ost->pending_clear && ost->pending_clear->data) write_frame(s, ost->pending_clear, ost);
}

void free_picture_buffers() {
    g_pic.free();
    g_padrow.free();
}
