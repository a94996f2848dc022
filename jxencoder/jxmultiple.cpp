/*
 * Reads a "jxmulsrc" XML description of video and audio groups and serves it as an input source
 * whose packets are raw pictures and interleaved PCM. Each group is a list of track files with
 * optional start and end times. init_profile builds the groups and their tracks, and read_header
 * makes one stream from the first group of each type; later groups of that type share it and take
 * its format. read_packet reads next from the unfinished group with the lowest last timestamp,
 * which keeps the streams interleaved by time. A group plays its tracks one after another,
 * shifting each track's times to where the previous one ended. Each track decodes its file and
 * converts it to the group's format; it fills silence or repeated pictures where the file starts
 * late or stops before the track's end.
 */
#include "jxmultiple.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include <tinyxml.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

#include "ffmpeg_internal.h"
#include "jxinput.h"
#include "jxlog.h"
#include "jxxmlfile.h"

namespace {

const int64_t kGapThreshold = 500000;  // µs: shorter gaps at a track's start or end stay open

// The name the source registers under. mulsrcClaims and jx_input_files compare it exactly, and
// readTrack refuses it as a track's format in any case.
const char kFormatName[] = "jxmulsrc";

// ---------------------------------------------------------------------------------------------
// Reading the description.

// An integer attribute: missing or empty gives the default; otherwise it must lie in [lo, hi].
bool intAttribute(const TiXmlElement *el, const char *name, int def, int lo, int hi, int *out) {
    const char *text = el->Attribute(name);
    if (!text || !*text) {
        *out = def;
        return true;
    }
    // errno is cleared first so that an ERANGE can only come from this strtol.
    errno = 0;
    // Text after the digits is ignored, and text with no digits reads as 0: "640px" gives 640, and
    // "abc" gives 0, which a lo of 1 refuses.
    long v = std::strtol(text, nullptr, 10);
    if (errno == ERANGE || v < lo || v > hi) {
        jx_log(JX_LOG_INFO, "Refused %s [%s], allowed %d to %d!\r\n", name, text, lo, hi);
        return false;
    }
    *out = (int)v;
    return true;
}

// A duration attribute in microseconds; missing or empty gives the default.
bool timeAttribute(const TiXmlElement *el, const char *name, int64_t def, int64_t *out) {
    const char *text = el->Attribute(name);
    *out = def;
    if (!text || !*text) return true;
    // With its duration flag set, av_parse_time reads "[-][HH:]MM:SS[.m]" or plain seconds into
    // microseconds: "1:30" gives 90000000.
    if (av_parse_time(out, text, 1) < 0) {
        jx_log(JX_LOG_INFO, "Refused %s [%s]!\r\n", name, text);
        return false;
    }
    return true;
}

// Width and height default to 352x288 and must lie in 1..JX_MULSRC_MAX_SIZE. av_image_check_size
// also refuses sides whose picture size would overflow.
int readVideoGroup(const TiXmlElement *el, CJXAVGroup *group) {
    int width, height;
    if (!intAttribute(el, "width", 352, 1, JX_MULSRC_MAX_SIZE, &width) ||
        !intAttribute(el, "height", 288, 1, JX_MULSRC_MAX_SIZE, &height) ||
        av_image_check_size((unsigned)width, (unsigned)height, 0, nullptr) < 0)
        return AVERROR_INVALIDDATA;
    const char *name = el->Attribute("pix_fmt");
    // An unknown or missing pix_fmt name falls back to yuv420p instead of being refused. Only a
    // known format that cannot be a plain output is refused below.
    AVPixelFormat fmt = name && *name ? av_get_pix_fmt(name) : AV_PIX_FMT_NONE;
    if (fmt == AV_PIX_FMT_NONE) fmt = AV_PIX_FMT_YUV420P;
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(fmt);
    // Every track's picture is converted into this format by the scaler and copied as plain
    // planes. For that reason, hardware, bitstream and paletted formats are refused, as are
    // formats sws cannot write.
    if (!desc || (desc->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM |
                                 AV_PIX_FMT_FLAG_PAL)) ||
        !sws_isSupportedOutput(fmt)) {
        jx_log(JX_LOG_INFO, "Refused pix_fmt [%s]!\r\n", name ? name : "");
        return AVERROR_INVALIDDATA;
    }
    // fps defaults to 25/1. av_parse_video_rate takes "30000/1001", "29.97" or names such as
    // "ntsc", and the result must be positive and at most JX_MULSRC_MAX_FPS.
    AVRational fps{25, 1};
    const char *rate = el->Attribute("fps");
    if (rate && *rate &&
        (av_parse_video_rate(&fps, rate) < 0 || fps.num <= 0 || fps.den <= 0 ||
         av_cmp_q(fps, AVRational{JX_MULSRC_MAX_FPS, 1}) > 0)) {
        jx_log(JX_LOG_INFO, "Refused fps [%s], allowed above 0 to %d!\r\n", rate,
               JX_MULSRC_MAX_FPS);
        return AVERROR_INVALIDDATA;
    }
    group->set_video_property(width, height, fmt, fps);
    return 0;
}

// The PCM codec that declares interleaved samples of fmt. The media libraries name none for 64-bit
// integers, though they read them as pcm_s64le.
AVCodecID pcmCodec(AVSampleFormat fmt) {
    // A planar format maps to its packed form first: s16p gives s16, hence pcm_s16le. The 0 asks
    // for the little-endian codec.
    fmt = av_get_packed_sample_fmt(fmt);
    return fmt == AV_SAMPLE_FMT_S64 ? AV_CODEC_ID_PCM_S64LE : av_get_pcm_codec(fmt, 0);
}

// Defaults are 44100 Hz, 2 channels and s16. An unknown sample_fmt name also falls back to s16
// rather than being refused.
int readAudioGroup(const TiXmlElement *el, CJXAVGroup *group) {
    int rate, channels;
    if (!intAttribute(el, "sample_rate", 44100, 1, JX_MULSRC_MAX_RATE, &rate) ||
        !intAttribute(el, "channels", 2, 1, JX_MULSRC_MAX_CHANNELS, &channels))
        return AVERROR_INVALIDDATA;
    const char *name = el->Attribute("sample_fmt");
    AVSampleFormat fmt = name && *name ? av_get_sample_fmt(name) : AV_SAMPLE_FMT_NONE;
    if (fmt == AV_SAMPLE_FMT_NONE) fmt = AV_SAMPLE_FMT_S16;
    // The stream is interleaved PCM: a planar name stands for its interleaved form.
    group->set_audio_property(rate, channels, av_get_packed_sample_fmt(fmt));
    return 0;
}

// A later group of a type delivers on the stream of the first: it takes that group's format.
void takeFormat(const CJXAVGroup *first, CJXAVGroup *group) {
    // a and b are width and height for video, and sample rate and channels for audio; any group
    // that is not video is handled as audio.
    int a, b;
    if (group->get_type() == JX_GROUP_VIDEO) {
        AVPixelFormat fmt;
        AVRational fps;
        first->get_video_property(&a, &b, &fmt, &fps);
        group->set_video_property(a, b, fmt, fps);
    } else {
        AVSampleFormat fmt;
        first->get_audio_property(&a, &b, &fmt);
        group->set_audio_property(a, b, fmt);
    }
}

// Every video group holds pictures of its size while it is read, and so does the reader's user:
// the bytes of one picture of every video group together are bounded, not only its sides. *total
// grows by the group's picture.
int checkPictureBytes(const CJXAVGroup *group, int64_t *total) {
    int width, height;
    AVPixelFormat fmt;
    AVRational fps;
    group->get_video_property(&width, &height, &fmt, &fps);
    // With align 1 this is the unpadded size: 1920x1080 yuv420p gives 1920*1080*3/2 = 3110400
    // bytes.
    const int bytes = av_image_get_buffer_size(fmt, width, height, 1);
    *total += bytes > 0 ? bytes : (int64_t)JX_MULSRC_MAX_PICTURE_BYTES + 1;
    if (*total <= JX_MULSRC_MAX_PICTURE_BYTES) return 0;
    jx_log(JX_LOG_INFO,
           "Refused picture [%dx%d %s]: the video groups' pictures take %lld bytes, allowed up to "
           "%d bytes!\r\n",
           width, height, av_get_pix_fmt_name(fmt), (long long)*total,
           (int)JX_MULSRC_MAX_PICTURE_BYTES);
    return AVERROR_INVALIDDATA;
}

// A track without a file is skipped, not refused. start defaults to 0, and end defaults to -1,
// which means no end.
int readTrack(const TiXmlElement *el, CJXAVGroup *group) {
    const char *file = el->Attribute("file");
    if (!file || !*file) return 0;
    int64_t start, end;
    if (!timeAttribute(el, "start", 0, &start) || !timeAttribute(el, "end", -1, &end))
        return AVERROR_INVALIDDATA;
    const char *format = el->Attribute("format");
    if (format && *format) {
        // A track is a media file: never another description, nor a format that opens further
        // resources (a playlist, a script, a device or a filter graph).
        if (strcasecmp(format, kFormatName) == 0 || jx_input_format_opens_others(format)) {
            jx_log(JX_LOG_INFO, "Refused track format [%s]!\r\n", format);
            return AVERROR_INVALIDDATA;
        }
    }
    // AddTrack adds end - start to the group's duration only when both times are set and end is
    // not before start.
    group->AddTrack(file, start, end, format);
    return 0;
}

// Returns a frame with its own buffers of the given format and size, or null. Alignment 0 lets
// av_frame_get_buffer choose one for the CPU.
AVFrame *newPicture(AVPixelFormat fmt, int width, int height) {
    AVFrame *pic = av_frame_alloc();
    if (!pic) return nullptr;
    pic->format = fmt;
    pic->width = width;
    pic->height = height;
    if (av_frame_get_buffer(pic, 0) < 0) av_frame_free(&pic);
    return pic;
}

// Pointers to the picture's region that lies inside its top and left bands.
void innerRegion(AVFrame *pic, AVPixelFormat fmt, int top, int left, uint8_t *data[4],
                 int linesize[4]) {
    const AVPixFmtDescriptor *desc = av_pix_fmt_desc_get(fmt);
    for (int p = 0; p < 4; p++) {
        data[p] = pic->data[p];
        linesize[p] = pic->linesize[p];
        if (!data[p]) continue;
        // step is the byte distance between pixels of the first component stored in plane p. It is
        // 1 on each yuv420p plane, 2 on the nv12 UV plane and 3 for rgb24.
        int step = 0;
        for (int c = 0; c < desc->nb_components; c++)
            if (desc->comp[c].plane == p && !step) step = desc->comp[c].step;
        // A plane is chroma when it holds component 1 or 2 and not the luma, and its offsets are
        // then shifted by the subsampling. With yuv420p, top 60 and left 40, the U and V planes
        // start 30 rows and 20 bytes in; alpha keeps full offsets.
        const bool chroma = p != desc->comp[0].plane &&
                            ((desc->nb_components > 1 && desc->comp[1].plane == p) ||
                             (desc->nb_components > 2 && desc->comp[2].plane == p));
        const int y = chroma ? top >> desc->log2_chroma_h : top;
        const int x = chroma ? left >> desc->log2_chroma_w : left;
        data[p] += (ptrdiff_t)y * linesize[p] + (ptrdiff_t)x * step;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tracks.

CJxTrack::CJxTrack(CJXAVGroup *group, jxtrack_type type, const char *file, const char *format)
    : group_(group), type_(type), file_(file ? file : ""), format_(format ? format : "") {}

// The qualified call releases only what this class holds: decoder, packet, frame and input. The
// derived destructors release their own resampler or scaler first.
CJxTrack::~CJxTrack() { CJxTrack::Close(); }

const char *CJxTrack::get_tracktype_str() const {
    switch (type_) {
    case JX_TRACK_VIDEO: return "Video";
    case JX_TRACK_AUDIO: return "Audio";
    }
    return "";
}

// A negative index keeps the earlier choice. open_input uses the choice only when that stream
// exists and is of the track's kind, and otherwise takes the first stream of that kind.
void CJxTrack::set_stream_index(int index) {
    if (index >= 0) stream_choice_ = index;
}

// A negative start keeps the current start, and an end of exactly 0 keeps the current end. Any
// other end, including -1 for none, is taken.
void CJxTrack::set_time(int64_t start, int64_t end) {
    if (start >= 0) start_ = start;
    if (end != 0) end_ = end;
}

// This is -1 when there is no end. It is zero or negative when end is not after start, a case that
// span turns into -1.
int64_t CJxTrack::get_duration() const { return end_ > 0 ? end_ - start_ : -1; }

// Track times count from the track's start, so span is the time at which the track ends: start 10
// s and end 25 s give 15 s.
int64_t CJxTrack::span() const { return end_ > 0 && end_ - start_ > 0 ? end_ - start_ : -1; }

// Only a track with a positive span ends by time, and only a time strictly past the span ends it;
// a block at exactly the span is still delivered.
bool CJxTrack::is_end(int64_t time) const {
    return span() > 0 && time != AV_NOPTS_VALUE && span() < time;
}

int64_t CJxTrack::cal_pts(int64_t ts) const {
    if (ts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
    // Times count from the file's own start, which a clock-stamped stream (MPEG-TS) or a damaged
    // header can put hours away from 0.
    const int64_t t = av_rescale_q(ts, ic_->streams[stream_]->time_base, AV_TIME_BASE_Q);
    // Example: a TS file starting at 3600 s, with a packet at 3610 s, start_ 5 s and offset_ts_ 0,
    // gives 3610 - 3600 + 0 - 5 = 5 s. Saturating arithmetic keeps wild timestamps from wrapping.
    return av_sat_sub64(av_sat_add64(av_sat_sub64(t, origin_), offset_ts_), start_);
}

// A frame without a timestamp is placed right after the last delivered block, or at 0 before any
// block was delivered.
int64_t CJxTrack::frame_time() const {
    int64_t t = cal_pts(frame_->best_effort_timestamp);
    if (t != AV_NOPTS_VALUE) return t;
    return delivered_ ? last_pts_ + last_duration_ : 0;
}

int CJxTrack::Open() {
    if (file_.empty()) return -1;
    int ret = jx_input_open(&ic_, file_.c_str(), format_.empty() ? nullptr : format_.c_str(),
                            nullptr, JX_INPUT_REGULAR_FILE);
    if (ret < 0) {
        jx_log(JX_LOG_INFO, "Failed Open File [%s]!\r\n", file_.c_str());
        return -1;
    }
    if (jx_input_find_stream_info(ic_) < 0) {
        jx_log(JX_LOG_INFO, "Failed find stream info!\r\n");
        Close();
        return -1;
    }
    // origin_ is the file's own first instant, so a track time of 0 is the file's start plus
    // nothing.
    origin_ = ic_->start_time != AV_NOPTS_VALUE ? ic_->start_time : 0;
    // When the seek fails or lands early, packets before start are still dropped by next_packet
    // until the first block is decoded.
    if (start_ != 0) {
        const int64_t at = av_sat_add64(origin_, start_);
        jx_input_seek(ic_, -1, INT64_MIN, at, at, 0);  // failure ignored
    }
    // Each Open starts delivery afresh. first_block_ lets next_packet drop early packets and lets
    // Read fill a late start.
    first_block_ = true;
    eof_ = fill_ = draining_ = reached_end_time_ = false;
    last_pts_ = last_duration_ = delivered_ = repeat_ = 0;
    return 0;
}

int CJxTrack::open_input(AVMediaType kind) {
    if (CJxTrack::Open() < 0) return -1;
    stream_ = -1;
    if (stream_choice_ >= 0 && stream_choice_ < (int)ic_->nb_streams &&
        ic_->streams[stream_choice_]->codecpar->codec_type == kind)
        stream_ = stream_choice_;
    for (unsigned i = 0; i < ic_->nb_streams && stream_ < 0; i++)
        if (ic_->streams[i]->codecpar->codec_type == kind) stream_ = (int)i;
    if (stream_ < 0) {
        jx_log(JX_LOG_INFO, "No %s stream in [%s]!\r\n", get_tracktype_str(), file_.c_str());
        return -1;
    }
    // Only the chosen stream is demuxed. next_packet still checks stream_index, because discard is
    // only a request.
    for (unsigned i = 0; i < ic_->nb_streams; i++)
        ic_->streams[i]->discard = (int)i == stream_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const AVCodecParameters *par = ic_->streams[stream_]->codecpar;
    const AVCodec *codec = avcodec_find_decoder(par->codec_id);
    dec_ = codec ? avcodec_alloc_context3(codec) : nullptr;
    pkt_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    // The comma expression sets pkt_timebase before avcodec_open2, so best_effort_timestamp comes
    // out in the stream's time base, which cal_pts expects. On failure the half-made state is
    // released by the derived Open's Close.
    if (!dec_ || !pkt_ || !frame_ || avcodec_parameters_to_context(dec_, par) < 0 ||
        (dec_->pkt_timebase = ic_->streams[stream_]->time_base,
         avcodec_open2(dec_, codec, nullptr) < 0)) {
        jx_log(JX_LOG_INFO, "Failed Open codec [%s]!\r\n", codec ? codec->name : "");
        return -1;
    }
    return 0;
}

// avcodec_free_context, av_packet_free and av_frame_free null the pointers they free.
void CJxTrack::Close() {
    avcodec_free_context(&dec_);
    av_packet_free(&pkt_);
    av_frame_free(&frame_);
    jx_input_close(&ic_);
}

// The next packet of the track's stream for the decoder: 1, or 0 at the end of the file or of
// the track's time.
int CJxTrack::next_packet() {
    for (;;) {
        // A read error counts as the end of the file.
        if (jx_input_read_packet(ic_, pkt_) < 0) return 0;
        if (pkt_->stream_index != stream_) {
            av_packet_unref(pkt_);
            continue;
        }
        // dts is preferred because it rises in decode order; pts is used only when dts is absent.
        int64_t t = cal_pts(pkt_->dts != AV_NOPTS_VALUE ? pkt_->dts : pkt_->pts);
        // Until the first block is decoded, packets earlier than the start are dropped, but only
        // when a start or a negative offset was set. After that, a packet past the span ends the
        // track and sets reached_end_time_, so no end fill follows.
        if (first_block_) {
            // Before the start the seek landed on: skipped. A first packet beyond the end is
            // decoded all the same: the gap up to the end is filled from its block.
            if ((start_ != 0 || offset_ts_ < 0) && t != AV_NOPTS_VALUE && t < 0) {
                av_packet_unref(pkt_);
                continue;
            }
        } else if (is_end(t)) {
            av_packet_unref(pkt_);
            reached_end_time_ = true;
            return 0;
        }
        return 1;
    }
}

// Returns 1 with a frame in frame_, or 0 once the decoder is drained. On EAGAIN it feeds the next
// packet. When packets run out, it sends one null packet and then takes the remaining frames until
// EOF.
int CJxTrack::decode_next() {
    for (;;) {
        int ret = avcodec_receive_frame(dec_, frame_);
        if (ret >= 0) return 1;
        // Once draining, any answer other than a frame ends the track.
        if (ret == AVERROR_EOF || draining_) return 0;
        if (ret != AVERROR(EAGAIN)) continue;  // a decode error: that packet is dropped
        if (!next_packet()) {
            draining_ = true;
            avcodec_send_packet(dec_, nullptr);
            continue;
        }
        avcodec_send_packet(dec_, pkt_);  // a packet the decoder refuses is dropped
        av_packet_unref(pkt_);
    }
}

// ---------------------------------------------------------------------------------------------
// Audio tracks.

CJXAudioTrack::~CJXAudioTrack() { CJXAudioTrack::Close(); }

// Converts bytes to µs at the group's byte rate. For example, 4096 bytes of 16-bit stereo at 44100
// Hz (176400 bytes/s) give round(23219.95) = 23220 µs.
int64_t CJXAudioTrack::cal_audio_time(int64_t bytes) const {
    return byte_rate_ > 0 ? (int64_t)llround(1e6 * (double)bytes / (double)byte_rate_) : 0;
}

// Counts how many blocks of the last decoded size fit in span: 1 s with 23220 µs blocks gives 43.
// The result is 0 before any block was decoded.
int64_t CJXAudioTrack::need_dup_frames(int64_t span) const {
    int64_t d = cal_audio_time(fill_bytes_);
    return d > 0 ? span / d : 0;
}

int CJXAudioTrack::Open() {
    group_->get_audio_property(&rate_, &channels_, &format_);
    // One interleaved sample frame: for example, 2 bytes × 2 channels gives 4 for s16 stereo.
    frame_bytes_ = av_get_bytes_per_sample(format_) * channels_;
    byte_rate_ = (int64_t)frame_bytes_ * rate_;
    if (open_input(AVMEDIA_TYPE_AUDIO) < 0) {
        Close();
        return -1;
    }
    flushed_ = false;
    block_bytes_ = fill_bytes_ = 0;
    // The resampler is made now only when the decoder already knows its input; otherwise Read
    // makes it at the first frame.
    if (dec_->sample_fmt != AV_SAMPLE_FMT_NONE && dec_->sample_rate > 0 &&
        setup_resampler(dec_->ch_layout, dec_->sample_fmt, dec_->sample_rate) < 0) {
        Close();
        return -1;
    }
    return 0;
}

// Setting in_format_ to -1 and in_rate_ to 0, together with a null swr_, makes Read rebuild the
// resampler at the next frame.
void CJXAudioTrack::Close() {
    swr_free(&swr_);
    av_channel_layout_uninit(&in_layout_);
    in_format_ = -1;
    in_rate_ = 0;
    CJxTrack::Close();
}

int CJXAudioTrack::setup_resampler(const AVChannelLayout &layout, int format, int rate) {
    swr_free(&swr_);
    av_channel_layout_uninit(&in_layout_);
    // The frame's own layout is kept so that later frames can be compared with it. swr gets a
    // default layout of the same channel count when the given one is unspecified or invalid.
    av_channel_layout_copy(&in_layout_, &layout);
    in_format_ = format;
    in_rate_ = rate;
    AVChannelLayout in{}, out{};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC || !av_channel_layout_check(&layout))
        av_channel_layout_default(&in, layout.nb_channels);
    else
        av_channel_layout_copy(&in, &layout);
    // The output is the default layout for the group's channel count, such as stereo for 2.
    av_channel_layout_default(&out, channels_);
    int ret = swr_alloc_set_opts2(&swr_, &out, format_, rate_, &in, (AVSampleFormat)format, rate,
                                  0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    // The driver's mix: a single channel at full level in both of a pair, a pair averaged.
    if (ret >= 0) ret = set_channel_mix(swr_, layout.nb_channels, channels_);
    // A short resampling filter: 16 taps, 1024 phases, cut-off at 0.8 of the band.
    if (ret >= 0 && (ret = av_opt_set_int(swr_, "filter_size", 16, 0)) >= 0 &&
        (ret = av_opt_set_int(swr_, "phase_shift", 10, 0)) >= 0 &&
        (ret = av_opt_set_int(swr_, "linear_interp", 0, 0)) >= 0)
        ret = av_opt_set_double(swr_, "cutoff", 0.8, 0);
    if (ret >= 0) ret = swr_init(swr_);
    if (ret >= 0) return 0;
    // The message names the rate or channel change when there is one, and otherwise names the
    // sample formats.
    if (layout.nb_channels != channels_ || rate != rate_)
        jx_log(JX_LOG_INFO, "Can not resample %d channels @ %d Hz to %d channels @ %d Hz\r\n",
               layout.nb_channels, rate, channels_, rate_);
    else
        jx_log(JX_LOG_INFO, "Cannot convert %s sample format to %s sample format\r\n",
               av_get_sample_fmt_name((AVSampleFormat)format), av_get_sample_fmt_name(format_));
    swr_free(&swr_);
    return -1;
}

// Converts samples (null: the resampler's tail) into block_: its byte count, or -1.
int CJXAudioTrack::convert(const uint8_t **in, int samples) {
    // swr_get_out_samples bounds the output for this input plus what the resampler still holds. A
    // result of 0 means there is nothing to give.
    int room = swr_get_out_samples(swr_, samples);
    if (room < 0) return -1;
    if (room == 0) return 0;
    // The block's byte count is kept well within an int.
    if ((int64_t)room * frame_bytes_ > INT_MAX / 2) return -1;
    // block_ only grows and is reused across calls.
    if (block_.size() < (size_t)room * frame_bytes_) block_.resize((size_t)room * frame_bytes_);
    uint8_t *out = block_.data();
    // n may be less than room, and only the n converted sample frames are counted.
    int n = swr_convert(swr_, &out, room, in, samples);
    return n < 0 ? -1 : n * frame_bytes_;
}

// Gives one filled block: silence while more blocks remain, and last_ as the final one. Each
// advances last_pts_ by the block's length. At a late start of t 1 s with 23220 µs blocks, n is
// 43: 42 silent blocks, then the decoded block at 975240 µs. At an end fill, last_ is itself
// silent.
int CJXAudioTrack::dup_frames(const uint8_t **data, int *size, int64_t *time) {
    repeat_--;
    if (repeat_ == 0) {
        *data = last_.data();
    } else {
        // silence_ is only ever enlarged and holds zeros.
        if (silence_.size() < last_.size()) silence_.assign(last_.size(), 0);
        *data = silence_.data();
    }
    *size = (int)last_.size();
    *time = last_pts_;
    last_duration_ = cal_audio_time((int64_t)last_.size());
    last_pts_ += last_duration_;
    return 1;
}

// At the end of the file: silence up to the track's end when the file stopped short of it.
bool CJXAudioTrack::fill_end_frames() {
    // A fill needs a set end, at least one delivered block, and a decoded block size to repeat.
    if (end_ < 0 || delivered_ < 1 || fill_bytes_ <= 0) return false;
    // remaining counts from the last delivered block's start: with end 30 s, start 0 and the last
    // block at 20 s, 10 s remain.
    const int64_t remaining = end_ - start_ - last_pts_;
    if (remaining < kGapThreshold) return false;
    // Silence follows where the last block ends.
    const int64_t n = need_dup_frames(remaining - last_duration_);
    if (n < 1) return false;
    last_pts_ += last_duration_;
    // The silent block has the last decoded size, so dup_frames gives it the same duration.
    last_.assign((size_t)fill_bytes_, 0);
    repeat_ = n;
    // fill_ stops further decoding, so the track ends once the repeats are given.
    fill_ = true;
    return true;
}

// Returns a positive byte count with *data pointing into the track's buffers, which the next call
// reuses; 0 at the end; -1 on failure. Times are the track's own, counting from its start.
int CJXAudioTrack::Read(const uint8_t **data, int *size, int64_t *time) {
    for (;;) {
        if (repeat_ > 0) {
            delivered_++;
            return dup_frames(data, size, time);
        }
        // The file is no longer read once a fill was set or the decoder is gone.
        if (fill_ || eof_ || !dec_) {
            eof_ = true;
            return 0;
        }
        int bytes;
        int64_t t;
        int ret = decode_next();
        if (ret < 0) return ret;
        if (ret == 0) {
            // At the decoder's end, the samples the resampler still holds are flushed once.
            bytes = swr_ && !flushed_ ? convert(nullptr, 0) : 0;
            flushed_ = true;
            if (bytes < 0) return -1;
            if (bytes == 0) {
                // A track cut off by its end time gets no silence. A file that simply ran out may
                // be padded up to the end.
                if (!reached_end_time_ && fill_end_frames()) continue;
                eof_ = true;
                return 0;
            }
            // The flushed tail follows the last delivered block.
            t = delivered_ ? last_pts_ + last_duration_ : 0;
        } else {
            // A frame whose format, rate or layout differs from what the resampler was made for
            // rebuilds it, for example a stream that turns from mono to stereo mid-file.
            if (!swr_ || frame_->format != in_format_ || frame_->sample_rate != in_rate_ ||
                av_channel_layout_compare(&frame_->ch_layout, &in_layout_) != 0) {
                if (setup_resampler(frame_->ch_layout, frame_->format, frame_->sample_rate) < 0)
                    return -1;
            }
            bytes = convert(const_cast<const uint8_t **>(frame_->extended_data),
                            frame_->nb_samples);
            t = frame_time();
            av_frame_unref(frame_);
            if (bytes < 0) return -1;
            // A frame that the resampler only buffered yields no block.
            if (bytes == 0) continue;
            // fill_bytes_ holds the last converted size, which is the unit of every silence fill.
            fill_bytes_ = bytes;
        }
        last_.assign(block_.begin(), block_.begin() + bytes);
        const int64_t d = cal_audio_time(bytes);
        if (first_block_ && t > kGapThreshold) {
            // The file starts late: silence from the start, ending with this block; when the
            // block lies at or beyond the track's end, silence up to the end and nothing more.
            first_block_ = false;
            const bool beyond = span() > 0 && t >= span();
            // Example: t 2 s and d 23220 µs give n 86, which is 85 silent blocks and then this
            // block at 1973700 µs. If the block lies beyond a 1 s span, n is 43 and all of them
            // are silent.
            const int64_t n = d > 0 ? (beyond ? span() : t) / d : 0;
            if (beyond) {
                std::fill(last_.begin(), last_.end(), 0);
                fill_ = true;
            }
            // n is 0 only when one block is longer than the gap, or d is 0. The block then goes on
            // below unless it lies beyond the end.
            if (n >= 1) {
                repeat_ = n;
                last_pts_ = 0;
                continue;
            }
        }
        first_block_ = false;
        if (fill_ || is_end(t)) continue;  // beyond the track's end: not delivered
        // last_pts_ and last_duration_ are read back by the group and used by end fills as their
        // starting point.
        last_pts_ = t;
        last_duration_ = d;
        delivered_++;
        *data = last_.data();
        *size = bytes;
        *time = t;
        return bytes;
    }
}

// ---------------------------------------------------------------------------------------------
// Video tracks.

CJXVideoTrack::~CJXVideoTrack() { CJXVideoTrack::Close(); }

// The order is top, bottom, left, right.
void CJXVideoTrack::get_bands(int bands[4]) const {
    bands[0] = pad_top_;
    bands[1] = pad_bottom_;
    bands[2] = pad_left_;
    bands[3] = pad_right_;
}

int CJXVideoTrack::Open() {
    AVRational fps;
    group_->get_video_property(&width_, &height_, &format_, &fps);
    // 25/1 gives 40000 µs, and 30000/1001 gives round(33366.67) = 33367 µs.
    frame_duration_ = (int64_t)llround(1e6 * fps.den / fps.num);
    int size = av_image_get_buffer_size(format_, width_, height_, 1);
    // out_ holds one packed picture of the group's size; a size of 0 or less fails the open.
    if (size <= 0 || open_input(AVMEDIA_TYPE_VIDEO) < 0) {
        Close();
        return -1;
    }
    out_.assign((size_t)size, 0);
    // The scaler is set up now only when the decoder already knows the picture; otherwise
    // convert_picture sets it up at the first frame.
    if (dec_->width > 0 && dec_->height > 0 && dec_->pix_fmt != AV_PIX_FMT_NONE &&
        setup_picture(dec_->width, dec_->height, dec_->pix_fmt) < 0) {
        Close();
        return -1;
    }
    return 0;
}

void CJXVideoTrack::Close() {
    sws_freeContext(sws_);
    sws_ = nullptr;
    av_frame_free(&picture_);
    av_frame_free(&scaled_);
    src_width_ = src_height_ = 0;
    src_format_ = AV_PIX_FMT_NONE;
    CJxTrack::Close();
}

// The bands that keep the source's shape inside the group's picture.
void CJXVideoTrack::video_resize(int width, int height) {
    pad_top_ = pad_bottom_ = pad_left_ = pad_right_ = 0;
    // Example: a 640x480 source in 720x576 gives wr 1.125 and hr 1.2, so height is left over. 576
    // - int(480*1.125) = 36, which gives bands of 18 at top and bottom and an inner 720x540.
    const float wr = (float)width / (float)src_width_;
    const float hr = (float)height / (float)src_height_;
    if (hr > wr) {
        int leftover = height - (int)((float)src_height_ * wr);
        // Bands are even so that they divide by 4:2:0 subsampling. A leftover under 4 gets no
        // bands, and the picture is stretched to fill the whole picture instead.
        if (leftover >= 4) pad_top_ = pad_bottom_ = (leftover / 2) & ~1;
    } else if (wr > hr) {
        int leftover = width - (int)((float)src_width_ * hr);
        if (leftover >= 4) pad_left_ = pad_right_ = (leftover / 2) & ~1;
    }
    pad_ = pad_top_ || pad_bottom_ || pad_left_ || pad_right_;
}

int CJXVideoTrack::setup_picture(int width, int height, AVPixelFormat format) {
    sws_freeContext(sws_);
    sws_ = nullptr;
    av_frame_free(&picture_);
    av_frame_free(&scaled_);
    src_width_ = width;
    src_height_ = height;
    src_format_ = format;
    video_resize(width_, height_);
    const int inner_w = width_ - pad_left_ - pad_right_, inner_h = height_ - pad_top_ - pad_bottom_;
    // Scaling is skipped only when the decoded picture already has the inner size and the group's
    // format.
    scale_ = !(width == inner_w && height == inner_h && format == format_);
    // picture_ is needed only when there are bands, and scaled_ only when the picture is scaled.
    if ((pad_ && !(picture_ = newPicture(format_, width_, height_))) ||
        (scale_ && !(scaled_ = newPicture(format_, inner_w, inner_h)))) {
        jx_log(JX_LOG_INFO, "Failed Alloc Picture[pix_fmt:%d width:%d height:%d]!\r\n", format_,
               width_, height_);
        return -1;
    }
    if (pad_) {
        // The bands stay black: every picture is written inside them only.
        ptrdiff_t lines[4];
        for (int i = 0; i < 4; i++) lines[i] = picture_->linesize[i];
        // The fill uses limited-range black, and only the inner region is written afterwards.
        av_image_fill_black(picture_->data, lines, format_, AVCOL_RANGE_MPEG, width_, height_);
    }
    if (!scale_) return 0;
    // The scaler writes the inner size in the group's format, with bicubic filtering.
    sws_ = sws_getContext(width, height, format, inner_w, inner_h, format_, SWS_BICUBIC, nullptr,
                          nullptr, nullptr);
    if (!sws_) {
        jx_log(JX_LOG_INFO,
               "Failed Create resample context, src[pix_fmt:%d width:%d height:%d] "
               "dst[pix_fmt:%d width:%d height:%d]!\r\n",
               format, width, height, format_, width_, height_);
        return -1;
    }
    return 0;
}

// Brings the decoded picture to the group's size and format, packed into out_.
int CJXVideoTrack::convert_picture() {
    // A frame whose size or format changed from the last one rebuilds the bands and the scaler.
    if (frame_->width != src_width_ || frame_->height != src_height_ ||
        frame_->format != src_format_) {
        if (setup_picture(frame_->width, frame_->height, (AVPixelFormat)frame_->format) < 0)
            return -1;
    }
    // A matching frame goes straight to out_. Otherwise it is scaled into scaled_, copied inside
    // the black bands of picture_, or both.
    const AVFrame *src = frame_;
    if (scale_) {
        if (sws_scale(sws_, frame_->data, frame_->linesize, 0, src_height_, scaled_->data,
                      scaled_->linesize) <= 0)
            return -1;
        src = scaled_;
    }
    if (pad_) {
        uint8_t *data[4];
        int lines[4];
        innerRegion(picture_, format_, pad_top_, pad_left_, data, lines);
        av_image_copy(data, lines, const_cast<const uint8_t **>(src->data), src->linesize,
                      format_, width_ - pad_left_ - pad_right_, height_ - pad_top_ - pad_bottom_);
        src = picture_;
    }
    // Align 1 packs the planes without row padding, which is the same size Open gave out_.
    int n = av_image_copy_to_buffer(out_.data(), (int)out_.size(), src->data, src->linesize,
                                    format_, width_, height_, 1);
    return n < 0 ? -1 : 0;
}

// At the end of the file: the last picture again up to the track's end when the file stopped
// short of it.
bool CJXVideoTrack::fill_end_frames() {
    // A fill needs a set end and one delivered picture; out_ still holds that picture.
    if (end_ < 0 || delivered_ < 1) return false;
    const int64_t remaining = end_ - start_ - last_pts_;
    // Example: end 10 s, start 0, the last picture at 8 s and 40000 µs frames give 2 s remaining
    // and 50 frames. That means 49 repeats from 8.04 s to 9.96 s.
    const double frames = (double)remaining / (double)frame_duration_;
    // Within 1.1 frames of the end, the last picture is taken to cover what remains.
    if (remaining < kGapThreshold || frames <= 1.1) return false;
    // The last picture already covers the first frame of what remains.
    const int64_t n = (int64_t)frames - 1;
    if (n < 1) return false;
    last_pts_ += frame_duration_;
    repeat_ = n;
    fill_ = true;
    return true;
}

int CJXVideoTrack::Read(const uint8_t **data, int *size, int64_t *time) {
    for (;;) {
        if (repeat_ > 0) {
            delivered_++;
            repeat_--;
            *data = out_.data();
            *size = (int)out_.size();
            *time = last_pts_;
            last_duration_ = frame_duration_;
            last_pts_ += frame_duration_;
            return 1;
        }
        if (fill_ || eof_ || !dec_) {
            eof_ = true;
            return 0;
        }
        int ret = decode_next();
        if (ret < 0) return ret;
        if (ret == 0) {
            if (!reached_end_time_ && fill_end_frames()) continue;
            eof_ = true;
            return 0;
        }
        // The picture is converted before its time is taken, and av_frame_unref then clears frame_
        // for the next decode.
        ret = convert_picture();
        const int64_t t = frame_time();
        av_frame_unref(frame_);
        if (ret < 0) return -1;
        // Example: t 1 s with 40000 µs frames gives frames 25, so 25 copies at 0, 0.04 … 0.96 s,
        // and this picture is not given again at its own time.
        if (first_block_ && t > kGapThreshold) {
            // The file starts late: this picture from the start on, up to the track's end when
            // the picture lies at or beyond it. A picture less than 1.1 frames late has no
            // room before it: it is not delivered, and the next one comes at its own time.
            first_block_ = false;
            const bool beyond = span() > 0 && t >= span();
            const double frames = (double)(beyond ? span() : t) / (double)frame_duration_;
            if (beyond) fill_ = true;
            if (frames > 1.1) {
                repeat_ = (int64_t)frames;
                last_pts_ = 0;
            }
            continue;
        }
        first_block_ = false;
        if (is_end(t)) continue;  // beyond the track's end: not delivered
        last_pts_ = t;
        last_duration_ = frame_duration_;
        delivered_++;
        *data = out_.data();
        *size = (int)out_.size();
        *time = t;
        return *size;
    }
}

// ---------------------------------------------------------------------------------------------
// Groups.

CJXAVGroup::~CJXAVGroup() {
    for (CJxTrack *t : tracks_) delete t;
}

CJxTrack *CJXAVGroup::AddTrack(const char *file, int64_t start, int64_t end, const char *format) {
    // The track's kind follows the group's type, and the group owns it and deletes it.
    CJxTrack *t = type_ == JX_GROUP_VIDEO
                      ? static_cast<CJxTrack *>(new CJXVideoTrack(this, file, format))
                      : static_cast<CJxTrack *>(new CJXAudioTrack(this, file, format));
    t->set_time(start, end);
    // Only tracks with both times add to duration_, which is capped at INT64_MAX: tracks 0-10 s
    // and 5-20 s give 25 s.
    if (start >= 0 && end >= 0 && end >= start)
        duration_ = end - start > INT64_MAX - duration_ ? INT64_MAX : duration_ + (end - start);
    tracks_.push_back(t);
    return t;
}

void CJXAVGroup::get_audio_property(int *rate, int *channels, AVSampleFormat *format) const {
    *rate = sample_rate_;
    *channels = channels_;
    *format = sample_fmt_;
}

void CJXAVGroup::get_video_property(int *width, int *height, AVPixelFormat *format,
                                    AVRational *fps) const {
    *width = width_;
    *height = height_;
    *format = pix_fmt_;
    *fps = fps_;
}

void CJXAVGroup::set_video_property(int width, int height, AVPixelFormat format, AVRational fps) {
    width_ = width;
    height_ = height;
    pix_fmt_ = format;
    fps_ = fps;
}

void CJXAVGroup::set_audio_property(int rate, int channels, AVSampleFormat format) {
    sample_rate_ = rate;
    channels_ = channels;
    sample_fmt_ = format;
}

CJxTrack *CJXAVGroup::getcurtrack() const {
    // Returns null when current_ lies outside the tracks, which sends Read on to nexttrack.
    return current_ >= 0 && current_ < (int)tracks_.size() ? tracks_[current_] : nullptr;
}

bool CJXAVGroup::nexttrack() {
    if (eof_) return false;
    current_++;
    if (current_ >= (int)tracks_.size()) {
        eof_ = true;
        return false;
    }
    // The previous track is closed before the next opens, so a group keeps one file open at a
    // time.
    if (current_ > 0) tracks_[current_ - 1]->Close();
    // Example: a last block at 9.96 s lasting 40000 µs gives the next track an offset of 10 s.
    offset_ = end_pts_;  // the new track goes on where the last block ended
    if (tracks_[current_]->Open() < 0) {
        tracks_[current_]->Close();
        eof_ = true;  // a track that cannot be opened ends its group
        return false;
    }
    return true;
}

// Group times are track times plus offset_. end_pts_ keeps the latest block end for the next
// track's offset. A 0 from the track loops back to getcurtrack and is_eof to move on.
int CJXAVGroup::Read(const uint8_t **data, int *size, int64_t *time) {
    for (;;) {
        if (eof_) return 0;
        CJxTrack *track = getcurtrack();
        if (!track || track->is_eof()) {
            if (!nexttrack()) return 0;
            continue;
        }
        int ret = track->Read(data, size, time);
        if (ret > 0) {
            *time += offset_;
            last_pts_ = *time;
            last_duration_ = track->last_block_duration();
            // max keeps end_pts_ from going back if a block comes earlier than the one before it.
            end_pts_ = std::max(end_pts_, *time + last_duration_);
            return ret;
        }
        if (ret < 0) return ret;
    }
}

// ---------------------------------------------------------------------------------------------
// The reader.

CJXMulScr::~CJXMulScr() {
    for (CJXAVGroup *g : groups_) delete g;
}

// The reader owns every group and deletes them in its destructor.
CJXAVGroup *CJXMulScr::AddAVGroup(jxavgroup_type type) {
    groups_.push_back(new CJXAVGroup(type));
    return groups_.back();
}

// Returns the first group of a type, in description order; its stream and format are shared by the
// later ones.
CJXAVGroup *CJXMulScr::get_grp(jxavgroup_type type) const {
    for (CJXAVGroup *g : groups_)
        if (g->get_type() == type) return g;
    return nullptr;
}

// Ties go to the earlier group. With video at 1.00 s and audio at 0.98 s, audio is read next,
// which interleaves the streams by time.
CJXAVGroup *CJXMulScr::get_workgrp() const {
    CJXAVGroup *best = nullptr;
    for (CJXAVGroup *g : groups_)
        if (!g->is_eof() && (!best || g->get_lastpts() < best->get_lastpts())) best = g;
    return best;
}

bool CJXMulScr::is_eof() const { return get_workgrp() == nullptr; }

// Returns 0 when the file cannot be loaded or has no root, leaving no groups, which read_header
// refuses. Otherwise it returns a negative code at the first refused group or track.
int CJXMulScr::init_profile(const char *path) {
    int64_t pictures = 0;  // bytes of one picture of every video group
    TiXmlDocument doc;
    if (!path || !*path || !JxLoadXmlFile(doc, path, TIXML_ENCODING_UNKNOWN)) return 0;
    const TiXmlElement *root = doc.FirstChildElement();
    if (!root) return 0;
    // Only direct children of the root named jxgroup in any case, with type video or audio, are
    // taken.
    for (const TiXmlElement *el = root->FirstChildElement(); el; el = el->NextSiblingElement()) {
        if (strcasecmp(el->Value(), "jxgroup") != 0) continue;
        const char *type = el->Attribute("type");
        if (!type) continue;
        CJXAVGroup *group;
        int ret;
        if (strcasecmp(type, "video") == 0) {
            // The group is added before its attributes are checked, so a refused group is still
            // owned and deleted with the reader.
            group = AddAVGroup(JX_GROUP_VIDEO);
            ret = readVideoGroup(el, group);
        } else if (strcasecmp(type, "audio") == 0) {
            group = AddAVGroup(JX_GROUP_AUDIO);
            ret = readAudioGroup(el, group);
        } else {
            continue;
        }
        const CJXAVGroup *first = get_grp(group->get_type());
        // Later groups of a type copy the first group's format whatever their own attributes say,
        // since they deliver on its stream.
        if (ret == 0 && first != group) takeFormat(first, group);
        // Pictures are counted after takeFormat, so a later video group adds the first group's
        // picture size again.
        if (ret == 0 && group->get_type() == JX_GROUP_VIDEO)
            ret = checkPictureBytes(group, &pictures);
        // Tracks are read in order, and reading stops at the first refused one.
        for (const TiXmlElement *tr = el->FirstChildElement(); tr && ret == 0;
             tr = tr->NextSiblingElement())
            if (strcasecmp(tr->Value(), "jxtrack") == 0) ret = readTrack(tr, group);
        if (ret < 0) return ret;
    }
    return 0;
}

int CJXMulScr::addvideostream(AVFormatContext *ctx, CJXAVGroup *group) {
    AVStream *st = avformat_new_stream(ctx, nullptr);
    if (!st) return AVERROR(ENOMEM);
    int width, height;
    AVPixelFormat fmt;
    AVRational fps;
    group->get_video_property(&width, &height, &fmt, &fps);
    // st->id numbers streams in creation order, while packets use st->index.
    st->id = nb_streams_++;
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
    st->codecpar->format = fmt;
    st->codecpar->width = width;
    st->codecpar->height = height;
    st->codecpar->bits_per_coded_sample = av_get_bits_per_pixel(av_pix_fmt_desc_get(fmt));
    // A microsecond time base, so group times go into packets unchanged.
    st->time_base = AVRational{1, 1000000};
    st->avg_frame_rate = st->r_frame_rate = fps;
    group->stream_index = st->index;
    return 0;
}

int CJXMulScr::addaudiostream(AVFormatContext *ctx, CJXAVGroup *group) {
    AVStream *st = avformat_new_stream(ctx, nullptr);
    if (!st) return AVERROR(ENOMEM);
    int rate, channels;
    AVSampleFormat fmt;
    group->get_audio_property(&rate, &channels, &fmt);
    st->id = nb_streams_++;
    AVCodecParameters *par = st->codecpar;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = pcmCodec(fmt);
    par->format = fmt;
    par->sample_rate = rate;
    av_channel_layout_default(&par->ch_layout, channels);
    par->bits_per_coded_sample = av_get_bytes_per_sample(fmt) * 8;
    par->block_align = av_get_bytes_per_sample(fmt) * channels;
    // Example: s16 stereo at 44100 Hz gives block_align 4 and bit_rate 1411200.
    par->bit_rate = (int64_t)par->block_align * rate * 8;
    st->time_base = AVRational{1, 1000000};
    group->stream_index = st->index;
    return 0;
}

int CJXMulScr::read_header(AVFormatContext *ctx) {
    path_ = ctx->url ? ctx->url : "";
    if (path_.size() > JX_MULSRC_MAX_PATH) {
        jx_log(JX_LOG_INFO, "Refused description path longer than %d bytes!\r\n",
               JX_MULSRC_MAX_PATH);
        return AVERROR(ENAMETOOLONG);
    }
    int ret = init_profile(path_.c_str());
    if (ret < 0) return ret;
    // A description with no usable group is refused.
    if (groups_.empty()) return AVERROR_INVALIDDATA;
    // The first group of each type makes its stream, video first; later groups of that type
    // deliver on it.
    for (jxavgroup_type type : {JX_GROUP_VIDEO, JX_GROUP_AUDIO}) {
        CJXAVGroup *first = get_grp(type);
        if (!first) continue;
        ret = type == JX_GROUP_VIDEO ? addvideostream(ctx, first) : addaudiostream(ctx, first);
        if (ret < 0) return ret;
        // The stream's duration is the first group's sum of track spans; later groups of the type
        // add nothing to it.
        if (first->GetDuration() > 0)
            ctx->streams[first->stream_index]->duration = first->GetDuration();
        for (CJXAVGroup *g : groups_)
            if (g->get_type() == type) g->stream_index = first->stream_index;
    }
    // main is never null here: groups_ is not empty, and every group is video or audio.
    CJXAVGroup *main = get_grp(JX_GROUP_VIDEO) ? get_grp(JX_GROUP_VIDEO) : get_grp(JX_GROUP_AUDIO);
    ctx->duration = main->GetDuration() > 0 ? main->GetDuration() : AV_NOPTS_VALUE;
    ctx->start_time = 0;
    return 0;
}

int CJXMulScr::read_packet(AVFormatContext *, AVPacket *pkt) {
    for (;;) {
        CJXAVGroup *group = get_workgrp();
        if (!group) return AVERROR_EOF;
        const uint8_t *data = nullptr;
        int size = 0;
        int64_t time = 0;
        int ret = group->Read(&data, &size, &time);
        if (ret < 0) return AVERROR(EIO);
        if (ret == 0) continue;  // that group has ended; the others go on
        if ((ret = av_new_packet(pkt, size)) < 0) return ret;
        // The block is copied because the track reuses its buffer on the next read.
        std::memcpy(pkt->data, data, (size_t)size);
        pkt->pts = pkt->dts = time;
        pkt->duration = group->last_block_duration();
        pkt->stream_index = group->stream_index;
        // Raw pictures and PCM need no earlier packet, so every packet is marked key.
        pkt->flags |= AV_PKT_FLAG_KEY;
        return 0;
    }
}

int CJXMulScr::read_close(AVFormatContext *) {
    for (CJXAVGroup *g : groups_) g->Close();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The source behind jx_input_open.
namespace {

// A minimal input format, made once, whose only roles are to name the format on the context and to
// mark it as needing no file.
const AVInputFormat *describedFormat() {
    static AVInputFormat fmt = [] {
        AVInputFormat f{};
        f.name = kFormatName;
        f.long_name = kFormatName;
        f.flags = AVFMT_NOFILE;
        return f;
    }();
    return &fmt;
}

// Claims an input only when "jxmulsrc" is asked for by format; the name itself is not examined.
int mulsrcClaims(const char *, const char *format_name) {
    return format_name && std::strcmp(format_name, kFormatName) == 0;
}

// Builds a context owning a copy of url, reads the description into it, and hands out the context
// and reader together. On any failure both are freed and neither *pctx nor *priv is written.
int mulsrcOpen(AVFormatContext **pctx, const char *url, const char *, AVDictionary **,
               void **priv) {
    AVFormatContext *ctx = avformat_alloc_context();
    CJXMulScr *reader = new (std::nothrow) CJXMulScr;
    if (!ctx || !reader || !(ctx->url = av_strdup(url))) {
        delete reader;
        avformat_free_context(ctx);
        return AVERROR(ENOMEM);
    }
    ctx->iformat = describedFormat();
    int ret;
    // Allocation failures in the reader's containers throw bad_alloc; these become ENOMEM here, so
    // no exception leaves the source.
    try {
        ret = reader->read_header(ctx);
    } catch (const std::bad_alloc &) {
        ret = AVERROR(ENOMEM);
    }
    if (ret < 0) {
        delete reader;
        avformat_free_context(ctx);
        return ret;
    }
    *pctx = ctx;
    *priv = reader;
    return 0;
}

int mulsrcRead(void *priv, AVFormatContext *ctx, AVPacket *pkt) {
    try {
        return static_cast<CJXMulScr *>(priv)->read_packet(ctx, pkt);
    } catch (const std::bad_alloc &) {
        return AVERROR(ENOMEM);
    }
}

int mulsrcSeek(void *, AVFormatContext *, int, int64_t, int64_t, int64_t, int) {
    return AVERROR(ENOSYS);  // the description is read once, from its start
}

void mulsrcClose(void *priv, AVFormatContext *ctx) {
    CJXMulScr *reader = static_cast<CJXMulScr *>(priv);
    reader->read_close(ctx);
    delete reader;
    avformat_free_context(ctx);
}

int mulsrcStreamInfo(void *, AVFormatContext *) { return 0; }  // the streams are made whole

}  // namespace

// The source is static, so its address stays valid for as long as it is registered.
extern "C" int jx_mulsrc_init(void) {
    static const JxInputSource source{kFormatName, mulsrcClaims, mulsrcOpen, mulsrcRead,
                                      mulsrcSeek,  mulsrcClose,  mulsrcStreamInfo};
    jx_input_register(&source);
    return 0;
}

// Walks the same elements as init_profile but checks nothing. It lists every jxtrack file of every
// jxgroup, including groups of another type and tracks after one that init_profile would refuse.
std::vector<std::string> jx_mulsrc_track_files(const char *path) {
    std::vector<std::string> files;
    TiXmlDocument doc;
    if (!path || !*path || !JxLoadXmlFile(doc, path, TIXML_ENCODING_UNKNOWN)) return files;
    const TiXmlElement *root = doc.FirstChildElement();
    for (const TiXmlElement *el = root ? root->FirstChildElement() : nullptr; el;
         el = el->NextSiblingElement()) {
        if (strcasecmp(el->Value(), "jxgroup") != 0) continue;
        for (const TiXmlElement *tr = el->FirstChildElement(); tr; tr = tr->NextSiblingElement()) {
            const char *file = tr->Attribute("file");
            if (strcasecmp(tr->Value(), "jxtrack") == 0 && file && *file) files.push_back(file);
        }
    }
    return files;
}
