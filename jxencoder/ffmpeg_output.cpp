// The run's output file: its format, its streams built from the option values, its metadata and
// the opened file, set up right after the client gave its options; the transcoding set-up that
// maps every output stream to an input stream, prepares it for stream copy or encoding, opens the
// codecs, writes the header and lists the mapping, before the packet loop; and write_frame,
// through which every finished packet reaches the file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
}

#include "ffmpeg_internal.h"
#include "jxinput.h"
#include "jxinputfiles.h"
#include "jxlog.h"
#include "jxsignals.h"

namespace {

// Codec contexts of the streams the output set-up creates, by output file and stream number,
// until the transcoding set-up hands each to its OutputStreamState.
struct NewStream {
    AVCodecContext *ctx = nullptr;
    int copy = 0;
};
struct NewStreams {
    NewStream slot[MAX_FILES][MAX_STREAMS];
    void clear() {
        for (auto &file : slot)
            for (NewStream &s : file) {
                avcodec_free_context(&s.ctx);
                s.copy = 0;
            }
    }
    ~NewStreams() { clear(); }
} g_new;

// Index of oc in the output-file table (the set-up appends it before creating its streams).
int outputFileIndex(const AVFormatContext *oc) {
    for (int i = 0; i < nb_output_files; ++i)
        if (output_files[i] == oc) return i;
    return -1;
}

// The older generic tag names that clients send, in the names the muxers of this FFmpeg write.
std::string muxerKey(const std::string &key) {
    if (key == "author") return "artist";
    if (key == "year" || key == "timestamp") return "date";
    return key;
}

// The local files that an opened input reads: the file, each part of a "jxcat:" list, or a
// description and its tracks' files; none for a pipe.
std::vector<std::string> inputFiles(const AVFormatContext *ic) {
    if (!ic || !ic->url) return {};
    // A description keeps its name as given; a plain file reached the libraries as "file:".
    if (ic->iformat && std::strcmp(ic->iformat->name, "jxmulsrc") == 0)
        return jx_input_files(ic->url, "jxmulsrc");
    if (std::strncmp(ic->url, "file:", 5) == 0) return {ic->url + 5};
    if (jx_input_claimed(ic->url, nullptr)) return jx_input_files(ic->url, nullptr);
    return {};
}

// Starts a new stream of type on oc: the stream, its codec context (with the defaults of its
// encoder when one is known), its bitstream-filter chain and thread count. Returns the slot that
// holds the context.
NewStream &beginStream(AVFormatContext *oc, AVMediaType type, AVStream **pst,
                       std::vector<const AVBitStreamFilter *> &pending_bsfs, const AVCodec *codec) {
    int file = outputFileIndex(oc);
    if (file < 0 || oc->nb_streams >= MAX_STREAMS) fatal_error("Could not alloc stream\n");
    AVStream *st = avformat_new_stream(oc, nullptr);
    if (!st) fatal_error("Could not alloc stream\n");
    NewStream &slot = g_new.slot[file][st->index];
    avcodec_free_context(&slot.ctx);
    slot.copy = 0;
    slot.ctx = avcodec_alloc_context3(codec);
    if (!slot.ctx) fatal_error("Could not alloc stream\n");
    slot.ctx->codec_type = type;
    bitstream_filters[file][st->index] = pending_bsfs;
    pending_bsfs.clear();
    if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO)
        slot.ctx->thread_count = g_opt.thread_count;
    *pst = st;
    return slot;
}

// The encoder for a stream: by name (*enc receives it, the stream's forced encoder), else the
// format's guess for the file name and type.
AVCodecID chooseEncoder(AVFormatContext *oc, AVMediaType type, const std::string &name,
                        const AVCodec **enc) {
    *enc = nullptr;
    if (!name.empty()) return find_codec_or_die(name.c_str(), type, 1, enc);
    return av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, type);
}

void parseRcOverride(AVCodecContext *ctx) {
    const std::string &text = video_rc_override_string;
    if (text.empty()) return;
    std::vector<RcOverride> list;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find('/', pos);
        std::string group = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        int start = 0, stop = 0, q = 0;
        if (std::sscanf(group.c_str(), "%d,%d,%d", &start, &stop, &q) != 3)
            fatal_error("error parsing rc_override\n");
        RcOverride o{};
        o.start_frame = start;
        o.end_frame = stop;
        if (q > 0) {
            o.qscale = q;
            o.quality_factor = 1.0f;
        } else {
            o.qscale = 0;
            o.quality_factor = -q / 100.0f;
        }
        list.push_back(o);
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    av_freep(&ctx->rc_override);
    ctx->rc_override = static_cast<RcOverride *>(av_calloc(list.size(), sizeof(RcOverride)));
    if (!ctx->rc_override) fatal_error("error parsing rc_override\n");
    std::copy(list.begin(), list.end(), ctx->rc_override);
    ctx->rc_override_count = static_cast<int>(list.size());
}

// A bitstream filter's failure on a stream: its message, and with "xerror" the end of the run.
void bsfFailed(const AVBitStreamFilter *f, int stream_index, const OutputStreamState *ost, int ret) {
    const char *codec = ost->enc ? ost->enc->name : "copy";
    std::fprintf(stderr, "%s failed for stream %d, codec %s", f->name, stream_index, codec);
    print_error("", ret);
    if (g_opt.exit_on_error) fatal_error("%s", "");
}

AVRational aspectOf(int width, int height) {
    if (g_opt.frame_aspect_ratio <= 0 || width <= 0 || height <= 0) return AVRational{0, 1};
    return av_d2q(g_opt.frame_aspect_ratio * height / width, 255);
}

}  // namespace

// The encoder of a new stream that is not copied: its id, the encoder named (*forced) or the
// library's encoder for the id (*codec).
AVCodecID encoderFor(AVFormatContext *oc, AVMediaType type, int copy, const std::string &name,
                     const AVCodec **forced, const AVCodec **codec) {
    *forced = *codec = nullptr;
    if (copy) return AV_CODEC_ID_NONE;
    AVCodecID id = chooseEncoder(oc, type, name, forced);
    *codec = *forced ? *forced : id != AV_CODEC_ID_NONE ? avcodec_find_encoder(id) : nullptr;
    return id;
}

void new_video_stream(AVFormatContext *oc) {
    const AVCodec *forced = nullptr, *codec = nullptr;
    AVCodecID id = encoderFor(oc, AVMEDIA_TYPE_VIDEO, g_opt.video_stream_copy,
                              g_opt.video_codec_name, &forced, &codec);
    AVStream *st = nullptr;
    NewStream &slot = beginStream(oc, AVMEDIA_TYPE_VIDEO, &st, g_opt.video_bitstream_filters, codec);
    AVCodecContext *c = slot.ctx;

    if (g_opt.video_global_header & 1 ||
        (!g_opt.video_global_header && (oc->oformat->flags & AVFMT_GLOBALHEADER))) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        avcodec_opts[AVMEDIA_TYPE_VIDEO]->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (g_opt.video_global_header & 2) {
        c->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
        avcodec_opts[AVMEDIA_TYPE_VIDEO]->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
    }
    if (g_opt.video_codec_tag) c->codec_tag = g_opt.video_codec_tag;

    if (g_opt.video_stream_copy) {
        slot.copy = 1;
        st->sample_aspect_ratio = c->sample_aspect_ratio =
            aspectOf(g_opt.frame_width, g_opt.frame_height);
    } else {
        set_context_opts(c, avcodec_opts[AVMEDIA_TYPE_VIDEO],
                         AV_OPT_FLAG_VIDEO_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
        c->codec_id = id;

        AVRational rate = frame_rate.num ? frame_rate : AVRational{25, 1};
        if (codec && codec->supported_framerates && !g_opt.force_fps)
            rate = codec->supported_framerates[av_find_nearest_q_idx(rate, codec->supported_framerates)];
        c->time_base = av_inv_q(rate);
        c->framerate = rate;
        c->width = g_opt.frame_width + g_opt.frame_padleft + g_opt.frame_padright;
        c->height = g_opt.frame_height + g_opt.frame_padtop + g_opt.frame_padbottom;
        st->sample_aspect_ratio = c->sample_aspect_ratio = aspectOf(c->width, c->height);
        c->pix_fmt = g_opt.frame_pix_fmt;
        if (codec && codec->pix_fmts) {
            const AVPixelFormat *p = codec->pix_fmts;
            while (*p != AV_PIX_FMT_NONE && *p != c->pix_fmt) ++p;
            if (*p == AV_PIX_FMT_NONE) c->pix_fmt = codec->pix_fmts[0];
        }
        if (g_opt.intra_only) c->gop_size = 0;
        if (g_opt.video_qscale != 0 || g_opt.same_quality) {
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = static_cast<int>(FF_QP2LAMBDA * g_opt.video_qscale);
        }
        if (g_opt.intra_matrix.size() == 64) {
            c->intra_matrix = static_cast<uint16_t *>(av_malloc(64 * sizeof(uint16_t)));
            if (c->intra_matrix) std::copy_n(g_opt.intra_matrix.data(), 64, c->intra_matrix);
        }
        if (g_opt.inter_matrix.size() == 64) {
            c->inter_matrix = static_cast<uint16_t *>(av_malloc(64 * sizeof(uint16_t)));
            if (c->inter_matrix) std::copy_n(g_opt.inter_matrix.data(), 64, c->inter_matrix);
        }
        c->thread_count = g_opt.thread_count;
        parseRcOverride(c);
        if (!c->rc_initial_buffer_occupancy) c->rc_initial_buffer_occupancy = c->rc_buffer_size * 3 / 4;
        c->intra_dc_precision = g_opt.intra_dc_precision - 8;
        if (g_opt.do_psnr) c->flags |= AV_CODEC_FLAG_PSNR;
        if (g_opt.do_pass == 1) c->flags |= AV_CODEC_FLAG_PASS1;
        if (g_opt.do_pass == 2) c->flags |= AV_CODEC_FLAG_PASS2;
    }
    output_codecs.push_back(forced);
    g_opt.video_disable = 0;
    g_opt.video_codec_name.clear();
    g_opt.video_stream_copy = 0;
}

void new_audio_stream(AVFormatContext *oc) {
    const AVCodec *forced = nullptr, *codec = nullptr;
    AVCodecID id = encoderFor(oc, AVMEDIA_TYPE_AUDIO, g_opt.audio_stream_copy,
                              g_opt.audio_codec_name, &forced, &codec);
    AVStream *st = nullptr;
    NewStream &slot = beginStream(oc, AVMEDIA_TYPE_AUDIO, &st, g_opt.audio_bitstream_filters, codec);
    AVCodecContext *c = slot.ctx;

    if (oc->oformat->flags & AVFMT_GLOBALHEADER) {
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        avcodec_opts[AVMEDIA_TYPE_AUDIO]->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (g_opt.audio_codec_tag) c->codec_tag = g_opt.audio_codec_tag;

    if (g_opt.audio_stream_copy) {
        slot.copy = 1;
        av_channel_layout_uninit(&c->ch_layout);
        av_channel_layout_default(&c->ch_layout, g_opt.audio_channels);
    } else {
        set_context_opts(c, avcodec_opts[AVMEDIA_TYPE_AUDIO],
                         AV_OPT_FLAG_AUDIO_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
        c->codec_id = id;
        if (g_opt.audio_qscale > QSCALE_NONE) {
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = static_cast<int>(FF_QP2LAMBDA * g_opt.audio_qscale);
        }
        c->thread_count = g_opt.thread_count;
        // The layout taken from the input when it has the channel count asked for, else the
        // usual layout of that count.
        av_channel_layout_uninit(&c->ch_layout);
        if (g_opt.channel_layout &&
            av_popcount64(g_opt.channel_layout) == g_opt.audio_channels)
            av_channel_layout_from_mask(&c->ch_layout, g_opt.channel_layout);
        else
            av_channel_layout_default(&c->ch_layout, g_opt.audio_channels);
        c->sample_fmt = g_opt.audio_sample_fmt;
        if (codec && codec->sample_fmts) {
            const AVSampleFormat *p = codec->sample_fmts;
            while (*p != AV_SAMPLE_FMT_NONE && *p != c->sample_fmt) ++p;
            if (*p == AV_SAMPLE_FMT_NONE) c->sample_fmt = codec->sample_fmts[0];
        }
    }
    output_codecs.push_back(forced);
    g_opt.audio_disable = 0;
    g_opt.audio_codec_name.clear();
    g_opt.audio_stream_copy = 0;

    c->sample_rate = g_opt.audio_sample_rate;
    c->time_base = AVRational{1, std::max(1, g_opt.audio_sample_rate)};
    if (!g_opt.audio_language.empty()) {
        av_dict_set(&st->metadata, "language", g_opt.audio_language.c_str(), 0);
        g_opt.audio_language.clear();
    }
}

// Without "scodec" the stream takes the format's own subtitle encoder, as video and audio take
// theirs: the stream is made only because the format names one, and left with no codec at all
// its run could never be set up.
void new_subtitle_stream(AVFormatContext *oc) {
    const AVCodec *forced = nullptr, *codec = nullptr;
    AVCodecID id = encoderFor(oc, AVMEDIA_TYPE_SUBTITLE, g_opt.subtitle_stream_copy,
                              g_opt.subtitle_codec_name, &forced, &codec);
    AVStream *st = nullptr;
    NewStream &slot =
        beginStream(oc, AVMEDIA_TYPE_SUBTITLE, &st, g_opt.subtitle_bitstream_filters, codec);
    AVCodecContext *c = slot.ctx;
    if (subtitle_codec_tag) c->codec_tag = subtitle_codec_tag;
    if (g_opt.subtitle_stream_copy) {
        slot.copy = 1;
    } else {
        set_context_opts(c, avcodec_opts[AVMEDIA_TYPE_SUBTITLE],
                         AV_OPT_FLAG_SUBTITLE_PARAM | AV_OPT_FLAG_ENCODING_PARAM);
        c->codec_id = id;
    }
    output_codecs.push_back(forced);
    g_opt.subtitle_disable = 0;
    g_opt.subtitle_codec_name.clear();
    g_opt.subtitle_stream_copy = 0;
    if (!g_opt.subtitle_language.empty()) {
        av_dict_set(&st->metadata, "language", g_opt.subtitle_language.c_str(), 0);
        g_opt.subtitle_language.clear();
    }
}

static AVFormatContext *lastOutputFile() {
    if (nb_output_files <= 0) fatal_error("At least one output file must be specified\n");
    return output_files[nb_output_files - 1];
}

void opt_new_video_stream() { new_video_stream(lastOutputFile()); }
void opt_new_audio_stream() { new_audio_stream(lastOutputFile()); }
void opt_new_subtitle_stream() { new_subtitle_stream(lastOutputFile()); }

void free_output_streams() { g_new.clear(); }

namespace {
// The output file that this run created: a local file that was not there before it was opened
// (never a pipe, a device, or a file the path already named). Through a symbolic link whose
// target was missing, that file is the target: path is the file's own, so that removing it
// leaves the link.
struct CreatedOutput {
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
} g_created;
}  // namespace

void discard_created_output(bool failed) {
    struct stat st {};
    if (failed && !g_created.path.empty() && lstat(g_created.path.c_str(), &st) == 0 &&
        S_ISREG(st.st_mode) && st.st_dev == g_created.dev && st.st_ino == g_created.ino)
        unlink(g_created.path.c_str());
    g_created = CreatedOutput();
}

int opt_output_file(const char *path) {
    // Contexts left by a run that ended before its transcoding set-up.
    g_new.clear();
    g_created = CreatedOutput();
    std::string filename = std::strcmp(path, "-") == 0 ? "pipe:" : path;
    const bool to_pipe = filename == "pipe:";
    if (filename.size() > 1023 || nb_output_files >= MAX_FILES) {
        std::fprintf(stderr, "Could not open '%s'\n", path);
        return -1;
    }

    const AVOutputFormat *fmt = g_opt.file_oformat;
    if (!fmt) fmt = av_guess_format(nullptr, filename.c_str(), nullptr);
    g_opt.file_oformat = nullptr;
    g_opt.file_iformat.clear();
    if (!fmt) {
        std::fprintf(stderr, "Unable to find a suitable output format for '%s'\n", filename.c_str());
        return -1;
    }
    AVFormatContext *oc = nullptr;
    if (avformat_alloc_output_context2(&oc, fmt, nullptr, filename.c_str()) < 0 || !oc) {
        std::fprintf(stderr, "Could not open '%s'\n", filename.c_str());
        return -1;
    }
    // In the table from here on, so that the end-of-run reset frees it whatever follows.
    output_files[nb_output_files++] = oc;

    // These libraries have no "ffm" format, so there is no live-feed output that takes its streams
    // from a feed server ("ffm" with an "http:" path): the streams always come from the options.
    int use_video = fmt->video_codec != AV_CODEC_ID_NONE || g_opt.video_stream_copy ||
                    !g_opt.video_codec_name.empty();
    int use_audio = fmt->audio_codec != AV_CODEC_ID_NONE || g_opt.audio_stream_copy ||
                    !g_opt.audio_codec_name.empty();
    int use_subtitle = fmt->subtitle_codec != AV_CODEC_ID_NONE || g_opt.subtitle_stream_copy ||
                       !g_opt.subtitle_codec_name.empty();
    if (nb_input_files > 0) {
        int has[AVMEDIA_TYPE_NB] = {};
        for (int i = 0; i < nb_input_files; ++i)
            for (unsigned s = 0; s < input_files[i]->nb_streams; ++s) {
                AVMediaType t = input_files[i]->streams[s]->codecpar->codec_type;
                if (t >= 0 && t < AVMEDIA_TYPE_NB) has[t] = 1;
            }
        use_video &= has[AVMEDIA_TYPE_VIDEO];
        use_audio &= has[AVMEDIA_TYPE_AUDIO];
        use_subtitle &= has[AVMEDIA_TYPE_SUBTITLE];
    }
    if (g_opt.video_disable) use_video = 0;
    if (g_opt.audio_disable) use_audio = 0;
    if (g_opt.subtitle_disable) use_subtitle = 0;
    if (use_video) new_video_stream(oc);
    if (use_audio) new_audio_stream(oc);
    if (use_subtitle) new_subtitle_stream(oc);

    if (g_opt.rec_timestamp) {
        char when[64];
        time_t t = static_cast<time_t>(g_opt.rec_timestamp);
        struct tm tm {};
        gmtime_r(&t, &tm);
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S.000000Z", &tm);
        av_dict_set(&oc->metadata, "creation_time", when, 0);
    }
    // From the last pair to the first, each replacing an entry of the same key: for a key given
    // twice the first pair wins.
    for (auto it = g_opt.metadata.rbegin(); it != g_opt.metadata.rend(); ++it)
        av_dict_set(&oc->metadata, muxerKey(it->first).c_str(), it->second.c_str(), 0);
    g_opt.metadata.clear();

    if ((fmt->flags & AVFMT_NEEDNUMBER) && !av_filename_number_test(filename.c_str())) {
        print_error(filename.c_str(), AVERROR(EDOM));
        return -1;
    }
    if (!(fmt->flags & AVFMT_NOFILE)) {
        // Never write over a file this run reads: the source would be lost before it is read.
        if (!to_pipe)
            for (int i = 0; i < nb_input_files; ++i)
                if (jx_writes_over(filename, inputFiles(input_files[i]))) {
                    std::fprintf(stderr, "Could not open '%s'\n", filename.c_str());
                    return -1;
                }
        // Through the link, if the path is one: a link whose target is missing names no file yet.
        struct stat before {};
        const bool existed = to_pipe || stat(filename.c_str(), &before) == 0 || errno != ENOENT;
        // A path is a local file whatever it looks like; only "-" means standard output.
        AVDictionary *io = nullptr;
        av_dict_set(&io, "protocol_whitelist", to_pipe ? "pipe" : "file", 0);
        std::string url = to_pipe ? "pipe:1" : "file:" + filename;
        // A signal that ends the run also ends a write that would block.
        const AVIOInterruptCB interrupt = {JxSignalScope::interruptCallback, nullptr};
        int ret = avio_open2(&oc->pb, url.c_str(), AVIO_FLAG_WRITE, &interrupt, &io);
        av_dict_free(&io);
        if (ret < 0) {
            std::fprintf(stderr, "Could not open '%s'\n", filename.c_str());
            return -1;
        }
        struct stat made {};
        if (!existed && stat(filename.c_str(), &made) == 0 && S_ISREG(made.st_mode)) {
            // The file's own path, every link resolved. Should that fail, the path as given is
            // kept: a link there is never removed, as only a regular file is.
            char *real = realpath(filename.c_str(), nullptr);
            g_created = CreatedOutput{real ? real : filename, made.st_dev, made.st_ino};
            std::free(real);
        }
    }
    oc->max_delay = static_cast<int>(g_opt.mux_max_delay * AV_TIME_BASE);
    oc->flags |= AVFMT_FLAG_NONBLOCK;
    set_context_opts(oc, avformat_opts, AV_OPT_FLAG_ENCODING_PARAM);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Transcoding set-up.

namespace {

// A failure of the codec, metadata-map or header steps: the set-up's result and the message
// that follows the mapping list.
struct SetupFailure {
    int result;
    std::string message;
};

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Ends the set-up with its result (transcode_init's contract).
int fail(int *result, int value) {
    *result = value;
    return -1;
}

void prepareCopy(OutputStreamState *ost, InputStreamState *ist, AVFormatContext *oc) {
    AVCodecParameters *par = ost->st->codecpar;
    const AVCodecParameters *in = ist->st->codecpar;
    uint32_t tag = ost->enc_ctx ? ost->enc_ctx->codec_tag : 0;
    if (avcodec_parameters_copy(par, in) < 0) fatal_error("Could not alloc stream\n");
    if (!tag) {
        const AVCodecTag *const *tags = oc->oformat->codec_tag;
        if (!tags || av_codec_get_id(tags, in->codec_tag) == in->codec_id ||
            !av_codec_get_tag(tags, in->codec_id))
            tag = in->codec_tag;
    }
    par->codec_tag = tag;
    ost->st->time_base = ist->st->time_base;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        if ((par->block_align == 1 && par->codec_id == AV_CODEC_ID_MP3) ||
            par->codec_id == AV_CODEC_ID_AC3)
            par->block_align = 0;
    }
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && ost->st->sample_aspect_ratio.num == 0)
        ost->st->sample_aspect_ratio = ist->st->sample_aspect_ratio;
    // Keep a context that describes the stream (frame counts, the codec's name in messages).
    if (ost->enc_ctx) avcodec_parameters_to_context(ost->enc_ctx, par);
}

int prepareAudioEncode(OutputStreamState *ost, InputStreamState *ist) {
    const AVCodecParameters *in = ist->st->codecpar;
    AVCodecContext *enc = ost->enc_ctx;
    ost->audio_resample = enc->sample_rate != in->sample_rate || g_opt.audio_sync_method > 1;
    ist->decoding_needed = 1;
    ost->encoding_needed = 1;
    return 0;
}

int prepareVideoEncode(OutputStreamState *ost, InputStreamState *ist) {
    const AVCodecParameters *in = ist->st->codecpar;
    AVCodecContext *enc = ost->enc_ctx;
    AVPixelFormat in_fmt = static_cast<AVPixelFormat>(in->format);
    if (in_fmt == AV_PIX_FMT_NONE) {
        std::fprintf(stderr, "Video pixel format is unknown, stream cannot be decoded\n");
        return -1;
    }
    ost->video_crop = g_opt.frame_topBand || g_opt.frame_bottomBand || g_opt.frame_leftBand ||
                      g_opt.frame_rightBand;
    ost->video_pad = g_opt.frame_padtop || g_opt.frame_padbottom || g_opt.frame_padleft ||
                     g_opt.frame_padright;
    int crop_w = in->width - g_opt.frame_leftBand - g_opt.frame_rightBand;
    int crop_h = in->height - g_opt.frame_topBand - g_opt.frame_bottomBand;
    ost->video_resample = enc->width != crop_w + g_opt.frame_padleft + g_opt.frame_padright ||
                          enc->height != crop_h + g_opt.frame_padtop + g_opt.frame_padbottom ||
                          enc->pix_fmt != in_fmt;
    if (ost->video_crop) {
        ost->topBand = ost->original_topBand = g_opt.frame_topBand;
        ost->bottomBand = ost->original_bottomBand = g_opt.frame_bottomBand;
        ost->leftBand = ost->original_leftBand = g_opt.frame_leftBand;
        ost->rightBand = ost->original_rightBand = g_opt.frame_rightBand;
    }
    if (ost->video_pad) {
        ost->padtop = g_opt.frame_padtop;
        ost->padbottom = g_opt.frame_padbottom;
        ost->padleft = g_opt.frame_padleft;
        ost->padright = g_opt.frame_padright;
    }
    if (ost->video_pad || ost->video_resample) {
        ost->pict_tmp = av_frame_alloc();
        if (!ost->pict_tmp) return -1;
        ost->pict_tmp->format = enc->pix_fmt;
        ost->pict_tmp->width = enc->width;
        ost->pict_tmp->height = enc->height;
        if (enc->width <= 0 || enc->height <= 0 || av_frame_get_buffer(ost->pict_tmp, 0) < 0) {
            if (ost->video_resample)
                std::fprintf(stderr, "Cannot allocate temp picture, check pix fmt\n");
            return -1;
        }
    }
    // The first picture's size: crop bands follow it in proportion when the size changes.
    ost->original_width = in->width;
    ost->original_height = in->height;
    if (ost->video_resample) {
        int out_w = enc->width - ost->padleft - ost->padright;
        int out_h = enc->height - ost->padtop - ost->padbottom;
        g_opt.sws_flags = scaler_flags();
        ost->img_resample_ctx = sws_getContext(crop_w, crop_h, in_fmt, out_w, out_h, enc->pix_fmt,
                                               g_opt.sws_flags, nullptr, nullptr, nullptr);
        if (!ost->img_resample_ctx) {
            std::fprintf(stderr, "Cannot get resampling context\n");
            return -1;
        }
        ost->resample_width = crop_w;
        ost->resample_height = crop_h;
        ost->resample_pix_fmt = in_fmt;
        enc->bits_per_raw_sample = 0;
    }
    ist->decoding_needed = 1;
    ost->encoding_needed = 1;
    return 0;
}

int openTwoPassLog(OutputStreamState *ost, int table_index) {
    AVCodecContext *enc = ost->enc_ctx;
    if (!(enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2))) return 0;
    std::string name = format("%s-%d.log", pass_logfilename_prefix.empty()
                                               ? "ffmpeg2pass" : pass_logfilename_prefix.c_str(),
                              table_index);
    if (enc->flags & AV_CODEC_FLAG_PASS1) {
        ost->logfile = std::fopen(name.c_str(), "wb");
        if (!ost->logfile) {
            std::fprintf(stderr, "Cannot write log file '%s' for pass-1 encoding: %s\n",
                         name.c_str(), std::strerror(errno));
            return -1;
        }
        return 0;
    }
    FILE *f = std::fopen(name.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "Cannot read log file '%s' for pass-2 encoding: %s\n", name.c_str(),
                     std::strerror(errno));
        return -1;
    }
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    char *buf = size >= 0 ? static_cast<char *>(av_malloc(size + 1)) : nullptr;
    if (!buf) {
        std::fclose(f);
        std::fprintf(stderr, "Could not allocate log buffer\n");
        return -1;
    }
    size_t got = std::fread(buf, 1, static_cast<size_t>(size), f);
    std::fclose(f);
    buf[got] = 0;
    av_freep(&enc->stats_in);
    enc->stats_in = buf;
    return 0;
}

// The bitstream-filter chain of a stream, set up from its final codec parameters; the last
// filter's output parameters become the stream's. These libraries refuse a filter that cannot
// take the stream's codec when it is set up, not packet by packet: that refusal is the filter's
// failure, reported once, and without "xerror" the packets go on past that filter unchanged.
void openBitstreamFilters(OutputStreamState *ost) {
    const auto &chain = bitstream_filters[ost->file_index][ost->index];
    for (const AVBitStreamFilter *f : chain) {
        AVBSFContext *b = nullptr;
        if (av_bsf_alloc(f, &b) < 0) fatal_error("Could not alloc stream\n");
        const AVCodecParameters *par = ost->bsfs.empty() ? ost->st->codecpar : ost->bsfs.back()->par_out;
        int ret = avcodec_parameters_copy(b->par_in, par);
        b->time_base_in = ost->bsfs.empty() ? ost->st->time_base : ost->bsfs.back()->time_base_out;
        if (ret >= 0) ret = av_bsf_init(b);
        if (ret < 0) {
            av_bsf_free(&b);
            bsfFailed(f, ost->index, ost, ret);   // fatal with "xerror"
            continue;
        }
        ost->bsfs.push_back(b);
    }
    if (!ost->bsfs.empty()) avcodec_parameters_copy(ost->st->codecpar, ost->bsfs.back()->par_out);
}

void listMapping() {
    for (int i = 0; i < nb_output_files; ++i) av_dump_format(output_files[i], i, output_files[i]->url, 1);
    if (g_opt.verbose < 0) return;
    std::fprintf(stderr, "Stream mapping:\n");
    for (OutputStreamState *ost : ost_table) {
        const InputStreamState *src = ist_table[ost->source_index];
        std::fprintf(stderr, "  Stream #%d.%d -> #%d.%d", src->file_index, src->index,
                     ost->file_index, ost->index);
        if (ost->sync_index != ost->source_index) {
            const InputStreamState *sync = ist_table[ost->sync_index];
            std::fprintf(stderr, " [sync #%d.%d]", sync->file_index, sync->index);
        }
        std::fprintf(stderr, "\n");
    }
}

// The decoder of an input stream that is decoded (once). Throws SetupFailure.
void openDecoder(InputStreamState *ist) {
    if (ist->dec_ctx && avcodec_is_open(ist->dec_ctx)) return;
    const AVCodec *codec = ist->dec;
    if (!codec) codec = avcodec_find_decoder(ist->st->codecpar->codec_id);
    if (!codec)
        throw SetupFailure{-22, format("Decoder (codec id %d) not found for input stream #%d.%d",
                                       ist->st->codecpar->codec_id, ist->file_index, ist->index)};
    ist->dec = codec;
    avcodec_free_context(&ist->dec_ctx);
    ist->dec_ctx = avcodec_alloc_context3(codec);
    if (!ist->dec_ctx) fatal_error("Could not alloc stream\n");
    avcodec_parameters_to_context(ist->dec_ctx, ist->st->codecpar);
    ist->dec_ctx->pkt_timebase = ist->st->time_base;
    ist->dec_ctx->thread_count = g_opt.thread_count;
    set_context_opts(ist->dec_ctx, avcodec_opts[ist->st->codecpar->codec_type],
                     AV_OPT_FLAG_DECODING_PARAM);
    AVDictionary *opts = private_codec_options(codec);
    int ret = avcodec_open2(ist->dec_ctx, codec, &opts);
    av_dict_free(&opts);
    if (ret < 0)
        throw SetupFailure{-22, format("Error while opening decoder for input stream #%d.%d",
                                       ist->file_index, ist->index)};
    if (!ist->frame && !(ist->frame = av_frame_alloc())) fatal_error("Could not alloc stream\n");
}

// A text subtitle encoder writes the styles of its source (the decoder's header) into the file:
// the source's decoder is opened first and lends its header.
void takeSubtitleHeader(OutputStreamState *ost) {
    InputStreamState *ist = ist_table[ost->source_index];
    AVCodecContext *enc = ost->enc_ctx;
    if (!ist->decoding_needed) return;
    openDecoder(ist);
    const AVCodecContext *dec = ist->dec_ctx;
    if (!dec->subtitle_header || dec->subtitle_header_size <= 0 || enc->subtitle_header) return;
    enc->subtitle_header = static_cast<uint8_t *>(av_mallocz(dec->subtitle_header_size + 1));
    if (!enc->subtitle_header) fatal_error("Could not alloc stream\n");
    std::memcpy(enc->subtitle_header, dec->subtitle_header, dec->subtitle_header_size);
    enc->subtitle_header_size = dec->subtitle_header_size;
}

// Encoders, decoders, metadata maps, bitstream filters and headers. Throws SetupFailure.
void openCodecsAndHeaders() {
    for (OutputStreamState *ost : ost_table) {
        if (!ost->encoding_needed) continue;
        if (ost->enc_ctx->codec_type == AVMEDIA_TYPE_SUBTITLE) takeSubtitleHeader(ost);
        const AVCodec *codec = ost->enc ? ost->enc : avcodec_find_encoder(ost->enc_ctx->codec_id);
        if (!codec)
            throw SetupFailure{-22, format("Encoder (codec id %d) not found for output stream #%d.%d",
                                           ost->enc_ctx->codec_id, ost->file_index, ost->index)};
        ost->enc = codec;
        AVDictionary *opts = private_codec_options(codec);
        int ret = avcodec_open2(ost->enc_ctx, codec, &opts);
        av_dict_free(&opts);
        if (ret < 0)
            throw SetupFailure{-22, format("Error while opening encoder for output stream #%d.%d - "
                                           "maybe incorrect parameters such as bit_rate, rate, "
                                           "width or height",
                                           ost->file_index, ost->index)};
        g_opt.extra_size += ost->enc_ctx->extradata_size;
        if (avcodec_parameters_from_context(ost->st->codecpar, ost->enc_ctx) < 0)
            fatal_error("Could not alloc stream\n");
        ost->st->time_base = ost->enc_ctx->time_base;
        if (ost->enc_ctx->codec_type == AVMEDIA_TYPE_AUDIO) {
            AVCodecContext *e = ost->enc_ctx;
            ost->fifo = av_audio_fifo_alloc(e->sample_fmt, e->ch_layout.nb_channels,
                                            std::max(e->frame_size, 1024));
            if (!ost->fifo) fatal_error("Could not alloc stream\n");
        }
    }
    for (InputStreamState *ist : ist_table)
        if (ist->decoding_needed) openDecoder(ist);
    for (InputStreamState *ist : ist_table) {
        ist->pts = 0;
        ist->next_pts = AV_NOPTS_VALUE;
        ist->is_start = 1;
    }
    for (const MetaDataMap &m : meta_data_maps) {
        if (m.out_file < 0 || m.out_file >= nb_output_files)
            throw SetupFailure{-22, format("Invalid output file index %d map_meta_data(%d,%d)",
                                           m.out_file, m.out_file, m.in_file)};
        if (m.in_file < 0 || m.in_file >= nb_input_files)
            throw SetupFailure{-22, format("Invalid input file index %d map_meta_data(%d,%d)",
                                           m.in_file, m.out_file, m.in_file)};
        av_dict_copy(&output_files[m.out_file]->metadata, input_files[m.in_file]->metadata, 0);
    }
    for (OutputStreamState *ost : ost_table) openBitstreamFilters(ost);
    for (int i = 0; i < nb_output_files; ++i) {
        AVFormatContext *oc = output_files[i];
        AVDictionary *opts = oc->oformat->priv_class ? private_format_options(oc->oformat->priv_class)
                                                     : nullptr;
        // Preload and output looping exist only as options of the muxers that know them.
        auto known = [oc](const char *name) {
            return oc->oformat->priv_class &&
                   av_opt_find(const_cast<AVClass **>(&oc->oformat->priv_class), name, nullptr, 0,
                               AV_OPT_SEARCH_FAKE_OBJ);
        };
        if (g_opt.mux_preload > 0 && known("preload"))
            av_dict_set_int(&opts, "preload", static_cast<int64_t>(g_opt.mux_preload * AV_TIME_BASE), 0);
        if (g_opt.loop_output != -1 && known("loop")) av_dict_set_int(&opts, "loop", g_opt.loop_output, 0);
        int ret = avformat_write_header(oc, &opts);
        av_dict_free(&opts);
        if (ret < 0) {
            // Header bytes that the output did not take are a failed write; the set-up fails
            // either way.
            if (oc->pb && oc->pb->error < 0)
                output_write_failed("avformat_write_header()", oc->pb->error);
            throw SetupFailure{-22, format("Could not write header for output file #%d "
                                           "(incorrect codec parameters ?)", i)};
        }
    }
}

}  // namespace

int transcode_init(int *result) {
    *result = 0;
    // The input files and their streams.
    file_table.clear();
    for (int i = 0; i < nb_input_files; ++i) {
        InputFileState f;
        f.ist_index = static_cast<int>(ist_table.size());
        f.nb_streams = static_cast<int>(input_files[i]->nb_streams);
        file_table.push_back(f);
        for (unsigned s = 0; s < input_files[i]->nb_streams; ++s) {
            auto *ist = new InputStreamState;
            ist_table.push_back(ist);
            ist->file_index = i;
            ist->index = static_cast<int>(s);
            ist->st = input_files[i]->streams[s];
            ist->discard = 1;
            if (g_opt.rate_emu) ist->start = av_gettime();
            size_t k = ist_table.size() - 1;
            if (k < input_codecs.size()) ist->dec = input_codecs[k];
        }
    }

    // Every output needs a stream; maps must match the streams and name existing ones.
    int nb_ostreams = 0;
    for (int i = 0; i < nb_output_files; ++i) {
        AVFormatContext *oc = output_files[i];
        if (!oc->nb_streams) {
            av_dump_format(oc, i, oc->url, 1);
            std::fprintf(stderr, "Output file #%d does not contain any stream\n", i);
            return fail(result, 0);
        }
        nb_ostreams += static_cast<int>(oc->nb_streams);
    }
    if (!stream_maps.empty() && static_cast<int>(stream_maps.size()) != nb_ostreams) {
        std::fprintf(stderr, "Number of stream maps must match number of output streams\n");
        return fail(result, 0);
    }
    for (const StreamMap &m : stream_maps) {
        if (m.file_index < 0 || m.file_index >= nb_input_files || m.stream_index < 0 ||
            m.stream_index >= file_table[m.file_index].nb_streams) {
            std::fprintf(stderr, "Could not find input stream #%d.%d\n", m.file_index, m.stream_index);
            return fail(result, 0);
        }
        if (m.sync_file_index < 0 || m.sync_file_index >= nb_input_files ||
            m.sync_stream_index < 0 ||
            m.sync_stream_index >= file_table[m.sync_file_index].nb_streams) {
            std::fprintf(stderr, "Could not find sync stream #%d.%d\n", m.sync_file_index,
                         m.sync_stream_index);
            return fail(result, 0);
        }
    }

    // The output streams and their sources.
    int n = 0;
    for (int i = 0; i < nb_output_files; ++i) {
        AVFormatContext *oc = output_files[i];
        for (unsigned s = 0; s < oc->nb_streams; ++s, ++n) {
            auto *ost = new OutputStreamState;
            ost_table.push_back(ost);
            ost->file_index = i;
            ost->index = static_cast<int>(s);
            ost->st = oc->streams[s];
            NewStream &slot = g_new.slot[i][s];
            ost->enc_ctx = slot.ctx;
            slot.ctx = nullptr;
            if (!ost->enc_ctx && !(ost->enc_ctx = avcodec_alloc_context3(nullptr)))
                fatal_error("Could not alloc stream\n");
            ost->encoding_needed = !slot.copy;  // settled by the preparation below
            if (static_cast<size_t>(n) < output_codecs.size()) ost->enc = output_codecs[n];
            AVMediaType type = ost->enc_ctx->codec_type;

            if (!stream_maps.empty()) {
                const StreamMap &m = stream_maps[n];
                int idx = file_table[m.file_index].ist_index + m.stream_index;
                ost->source_index = idx;
                ost->sync_index = file_table[m.sync_file_index].ist_index + m.sync_stream_index;
                if (ist_table[idx]->st->codecpar->codec_type != type) {
                    av_dump_format(oc, i, oc->url, 1);
                    std::fprintf(stderr, "Codec type mismatch for mapping #%d.%d -> #%d.%d\n",
                                 m.file_index, m.stream_index, i, static_cast<int>(s));
                    return fail(result, 0);
                }
            } else {
                int found = -1;
                for (size_t k = 0; k < ist_table.size() && found < 0; ++k) {
                    InputStreamState *ist = ist_table[k];
                    if (!ist->discard || ist->st->codecpar->codec_type != type) continue;
                    if (g_opt.opt_programid) {
                        AVFormatContext *ic = input_files[ist->file_index];
                        for (unsigned p = 0; p < ic->nb_programs && found < 0; ++p) {
                            const AVProgram *prog = ic->programs[p];
                            if (prog->id != g_opt.opt_programid) continue;
                            for (unsigned q = 0; q < prog->nb_stream_indexes; ++q)
                                if (static_cast<int>(prog->stream_index[q]) == ist->index)
                                    found = static_cast<int>(k);
                        }
                    } else {
                        found = static_cast<int>(k);
                    }
                }
                if (found < 0 && !g_opt.opt_programid)
                    for (size_t k = 0; k < ist_table.size(); ++k)
                        if (ist_table[k]->st->codecpar->codec_type == type) found = static_cast<int>(k);
                if (found < 0) {
                    av_dump_format(oc, i, oc->url, 1);
                    std::fprintf(stderr, "Could not find input stream matching output stream #%d.%d\n",
                                 i, static_cast<int>(s));
                    return fail(result, 0);
                }
                ost->source_index = found;
                ost->sync_index = found;
            }
            ist_table[ost->source_index]->discard = 0;
        }
    }

    // Every output stream prepared for copy or encoding.
    for (size_t k = 0; k < ost_table.size(); ++k) {
        OutputStreamState *ost = ost_table[k];
        InputStreamState *ist = ist_table[ost->source_index];
        AVFormatContext *oc = output_files[ost->file_index];
        AVCodecContext *enc = ost->enc_ctx;
        const AVCodecParameters *in = ist->st->codecpar;

        if (AVDictionaryEntry *lang = av_dict_get(ist->st->metadata, "language", nullptr, 0))
            if (!av_dict_get(ost->st->metadata, "language", nullptr, 0))
                av_dict_set(&ost->st->metadata, "language", lang->value, 0);
        ost->st->disposition = ist->st->disposition;
        enc->bits_per_raw_sample = in->bits_per_raw_sample;
        enc->chroma_sample_location = in->chroma_location;

        if (!ost->encoding_needed) {
            if (in->codec_type == AVMEDIA_TYPE_AUDIO && g_opt.audio_volume != 256) {
                std::fprintf(stderr, "-acodec copy and -vol are incompatible (frames are not decoded)\n");
                return fail(result, 0);
            }
            prepareCopy(ost, ist, oc);
            continue;
        }
        int ret = 0;
        switch (enc->codec_type) {
        case AVMEDIA_TYPE_AUDIO: ret = prepareAudioEncode(ost, ist); break;
        case AVMEDIA_TYPE_VIDEO: ret = prepareVideoEncode(ost, ist); break;
        case AVMEDIA_TYPE_SUBTITLE:
            // Subtitle encoders take their times in microseconds; bitmap ones the picture size.
            enc->time_base = AV_TIME_BASE_Q;
            if (!enc->width) enc->width = in->width;
            if (!enc->height) enc->height = in->height;
            ist->decoding_needed = 1;
            ost->encoding_needed = 1;
            break;
        default: break;
        }
        if (ret < 0) return fail(result, 0);
        if (openTwoPassLog(ost, static_cast<int>(k)) < 0) return fail(result, 0);
    }

    // The mapping is listed also when these steps fail; their message follows it.
    SetupFailure failure{0, std::string()};
    try {
        openCodecsAndHeaders();
    } catch (const SetupFailure &f) {
        failure = f;
    }
    listMapping();
    if (!failure.message.empty()) {
        std::fprintf(stderr, "%s\n", failure.message.c_str());
        return fail(result, failure.result);
    }
    // Outputs that are all RTP streams: the session description for their receivers.
    bool all_rtp = nb_output_files > 0;
    for (int i = 0; i < nb_output_files; ++i)
        all_rtp = all_rtp && std::strcmp(output_files[i]->oformat->name, "rtp") == 0;
    if (all_rtp) {
        char sdp[2048];
        if (av_sdp_create(output_files, nb_output_files, sdp, sizeof sdp) == 0) {
            std::printf("SDP:\n%s\n", sdp);
            std::fflush(stdout);
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// write_frame

namespace {

void writeOne(AVFormatContext *s, AVPacket *pkt, OutputStreamState *ost) {
    if (pkt->pts != AV_NOPTS_VALUE)
        ost->last_pts = std::max(ost->last_pts, ts_add(pkt->pts, std::max<int64_t>(pkt->duration, 0)));
    else if (pkt->dts != AV_NOPTS_VALUE)
        ost->last_pts = std::max(ost->last_pts, ts_add(pkt->dts, std::max<int64_t>(pkt->duration, 0)));
    int ret = av_interleaved_write_frame(s, pkt);
    if (ret < 0) {
        output_write_failed("av_interleaved_write_frame()", ret);
        fatal_error("Could not write a packet to '%s'\n", s->url);
    }
}


// Passes pkt through filters [i, end) of the chain and writes what comes out.
void filterFrom(size_t i, AVFormatContext *s, AVPacket *pkt, OutputStreamState *ost) {
    if (i >= ost->bsfs.size()) {
        writeOne(s, pkt, ost);
        return;
    }
    AVBSFContext *b = ost->bsfs[i];
    int index = pkt->stream_index;
    // The packet as it came, to go on with when the filter refuses it; freed also when a fatal
    // condition (the failure with "xerror", a failed write) ends the run from here.
    struct PacketFree {
        void operator()(AVPacket *p) const { av_packet_free(&p); }
    };
    std::unique_ptr<AVPacket, PacketFree> kept(av_packet_clone(pkt));
    int ret = av_bsf_send_packet(b, pkt);
    if (ret < 0) {
        bsfFailed(b->filter, index, ost, ret);
        if (kept) filterFrom(i + 1, s, kept.get(), ost);
        return;
    }
    kept.reset();
    for (;;) {
        ret = av_bsf_receive_packet(b, pkt);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) {
            bsfFailed(b->filter, pkt->stream_index, ost, ret);
            break;
        }
        pkt->stream_index = index;
        filterFrom(i + 1, s, pkt, ost);
    }
}

}  // namespace

int write_frame(AVFormatContext *s, AVPacket *pkt, OutputStreamState *ost) {
    filterFrom(0, s, pkt, ost);
    av_packet_unref(pkt);
    return 0;
}
