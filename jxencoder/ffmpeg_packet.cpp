// One packet of an input stream on its way to the outputs: decoding, the run's volume, then for
// every output stream that this input feeds either the audio step (resampling and sample-format
// conversion, audio sync, framing through a FIFO, encoding, writing), the picture or subtitle step
// (ffmpeg_video.cpp) or the copy step. A call
// without a packet drains the decoder, the resamplers and the encoders at the end of the input.
#include <algorithm>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
}

#include "ffmpeg_internal.h"
#include "jxlog.h"

namespace {

// Work buffers of the run: the converted samples of one block and the packets produced.
struct PacketBuffers {
    uint8_t **samples = nullptr;  // resampler output, in the encoder's format
    int samples_capacity = 0;     // samples per channel
    int samples_channels = 0;
    AVSampleFormat samples_fmt = AV_SAMPLE_FMT_NONE;
    AVPacket *pkt = nullptr;      // encoder output
    AVPacket *copy = nullptr;     // copied packets

    void free() {
        if (samples) av_freep(&samples[0]);
        av_freep(&samples);
        samples_capacity = samples_channels = 0;
        samples_fmt = AV_SAMPLE_FMT_NONE;
        av_packet_free(&pkt);
        av_packet_free(&copy);
    }
    ~PacketBuffers() { free(); }
} g_buf;

AVPacket *packetBuffer(AVPacket *&p) {
    if (!p && !(p = av_packet_alloc())) fatal_error("Could not allocate a packet\n");
    return p;
}

// Room for n samples of the encoder's format; grows only.
uint8_t **sampleBuffer(int n, int channels, AVSampleFormat fmt) {
    if (g_buf.samples && n <= g_buf.samples_capacity && channels == g_buf.samples_channels &&
        fmt == g_buf.samples_fmt)
        return g_buf.samples;
    if (g_buf.samples) av_freep(&g_buf.samples[0]);
    av_freep(&g_buf.samples);
    int capacity = std::max(n, std::max(g_buf.samples_capacity, 8192));
    if (av_samples_alloc_array_and_samples(&g_buf.samples, nullptr, channels, capacity, fmt, 0) < 0) {
        g_buf.samples = nullptr;
        g_buf.samples_capacity = 0;
        return nullptr;
    }
    g_buf.samples_capacity = capacity;
    g_buf.samples_channels = channels;
    g_buf.samples_fmt = fmt;
    return g_buf.samples;
}

template <typename T>
T clampTo(int64_t v, int64_t lo, int64_t hi) {
    return static_cast<T>(v < lo ? lo : v > hi ? hi : v);
}

// Integer samples: (s * volume + 128) >> 8, limited to the sample's range (the arithmetic shift
// is a floor division, so -1 at volume 384 stays -1 and at 128 becomes 0).
template <typename T>
void scaleInt(T *p, size_t n, int volume, int64_t lo, int64_t hi, int64_t bias) {
    for (size_t i = 0; i < n; ++i) {
        int64_t s = static_cast<int64_t>(p[i]) - bias;
        p[i] = clampTo<T>(((s * volume + 128) >> 8) + bias, lo, hi);
    }
}

template <typename T>
void scaleFloat(T *p, size_t n, int volume) {
    const T gain = static_cast<T>(volume) / 256;
    for (size_t i = 0; i < n; ++i) {
        T s = p[i] * gain;
        p[i] = s > 1 ? 1 : s < -1 ? -1 : s;
    }
}

// The run's volume on decoded audio, in the decoder's own sample format: 16-bit (and other
// integer) samples by the integer rule above, floating-point samples by the same gain, limited to
// full scale. 256 leaves the samples untouched.
void applyVolume(AVFrame *frame, int volume) {
    if (volume == 256 || !frame || frame->nb_samples <= 0) return;
    AVSampleFormat fmt = static_cast<AVSampleFormat>(frame->format);
    int channels = frame->ch_layout.nb_channels;
    bool planar = av_sample_fmt_is_planar(fmt);
    int planes = planar ? channels : 1;
    size_t per_plane = static_cast<size_t>(frame->nb_samples) * (planar ? 1 : channels);
    for (int p = 0; p < planes; ++p) {
        uint8_t *d = frame->extended_data[p];
        switch (av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_U8: scaleInt(d, per_plane, volume, 0, 255, 128); break;
        case AV_SAMPLE_FMT_S16:
            scaleInt(reinterpret_cast<int16_t *>(d), per_plane, volume, INT16_MIN, INT16_MAX, 0);
            break;
        case AV_SAMPLE_FMT_S32:
            scaleInt(reinterpret_cast<int32_t *>(d), per_plane, volume, INT32_MIN, INT32_MAX, 0);
            break;
        case AV_SAMPLE_FMT_S64: {
            auto *q = reinterpret_cast<int64_t *>(d);
            for (size_t i = 0; i < per_plane; ++i) {
                long double v = static_cast<long double>(q[i]) * volume / 256;
                q[i] = v >= 9.2233720368547758e18L ? INT64_MAX
                       : v <= -9.2233720368547758e18L ? INT64_MIN : static_cast<int64_t>(v);
            }
            break;
        }
        case AV_SAMPLE_FMT_FLT: scaleFloat(reinterpret_cast<float *>(d), per_plane, volume); break;
        case AV_SAMPLE_FMT_DBL: scaleFloat(reinterpret_cast<double *>(d), per_plane, volume); break;
        default: break;
        }
    }
}

const char *fmtName(int fmt) {
    const char *n = av_get_sample_fmt_name(static_cast<AVSampleFormat>(fmt));
    return n ? n : "none";
}

void audioFailure(const char *format, ...) __attribute__((format(printf, 1, 2)));
void audioFailure(const char *format, ...) {
    char line[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    std::fputs(line, stderr);
    jx_log(JX_LOG_ERROR, "%s", line);
}

// The layout of a decoded frame, or the usual one for its channel count when it has none.
void frameLayout(const AVFrame *frame, AVChannelLayout *out) {
    if (frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_copy(out, &frame->ch_layout);
    else
        av_channel_layout_default(out, frame->ch_layout.nb_channels);
}

// Whether the stream's resampler was made for this decoded audio; a change of the decoder's
// output makes a new one. Asked for every frame, so it compares what was kept when it was made.
bool swrMatches(const OutputStreamState *ost, const AVFrame *frame) {
    return ost->swr_in_rate == frame->sample_rate && ost->swr_in_format == frame->format &&
           av_channel_layout_compare(&ost->swr_in_layout, &frame->ch_layout) == 0;
}

}  // namespace

// The library's own mix puts a single channel into both of a pair at -3 dB each, and into
// floating-point output it sums a pair into one at -3 dB each (+3 dB for the same sound in both):
// a mono source would come out quieter on every pass through two channels. The matrix is
// [output channel][input channel].
int set_channel_mix(SwrContext *swr, int in_channels, int out_channels) {
    static const double kCopy[2] = {1.0, 1.0};
    static const double kAverage[2] = {0.5, 0.5};
    if (in_channels == 1 && out_channels == 2) return swr_set_matrix(swr, kCopy, 1);
    if (in_channels == 2 && out_channels == 1) return swr_set_matrix(swr, kAverage, 2);
    return 0;
}

namespace {

// Makes the resampler or sample-format converter of ost when its decoded audio needs one.
// -1 after reporting a failure.
int ensureResampler(OutputStreamState *ost, const AVFrame *frame) {
    AVCodecContext *enc = ost->enc_ctx;
    if (enc->ch_layout.nb_channels != frame->ch_layout.nb_channels ||
        enc->sample_rate != frame->sample_rate)
        ost->audio_resample = 1;
    bool convert = ost->audio_resample || enc->sample_fmt != frame->format;
    if (!convert) {
        swr_free(&ost->swr);
        return 0;
    }
    if (ost->swr && swrMatches(ost, frame)) return 0;
    swr_free(&ost->swr);
    AVChannelLayout in{};
    frameLayout(frame, &in);
    SwrContext *swr = nullptr;
    int ret = swr_alloc_set_opts2(&swr, &enc->ch_layout, enc->sample_fmt, enc->sample_rate, &in,
                                  static_cast<AVSampleFormat>(frame->format), frame->sample_rate,
                                  0, nullptr);
    av_channel_layout_uninit(&in);
    if (ret >= 0)
        ret = set_channel_mix(swr, frame->ch_layout.nb_channels, enc->ch_layout.nb_channels);
    if (ret >= 0) {
        av_opt_set_int(swr, "filter_size", 16, 0);
        av_opt_set_int(swr, "phase_shift", 10, 0);
        av_opt_set_int(swr, "linear_interp", 0, 0);
        av_opt_set_double(swr, "cutoff", 0.8, 0);
        ret = swr_init(swr);
    }
    if (ret < 0) {
        swr_free(&swr);
        if (ost->audio_resample)
            audioFailure("Can not resample %d channels @ %d Hz to %d channels @ %d Hz\n",
                         frame->ch_layout.nb_channels, frame->sample_rate,
                         enc->ch_layout.nb_channels, enc->sample_rate);
        else
            audioFailure("Cannot convert %s sample format to %s sample format\n",
                         fmtName(frame->format), fmtName(enc->sample_fmt));
        return -1;
    }
    // The decoded layout as the decoder gave it (also one without a channel order), to compare
    // the next frames with.
    if (av_channel_layout_copy(&ost->swr_in_layout, &frame->ch_layout) < 0) {
        swr_free(&swr);
        fatal_error("Could not allocate a channel layout\n");
    }
    ost->swr_in_rate = frame->sample_rate;
    ost->swr_in_format = frame->format;
    ost->swr = swr;
    return 0;
}

void fifoWrite(OutputStreamState *ost, void **data, int n) {
    if (n <= 0) return;
    if (av_audio_fifo_write(ost->fifo, data, n) < n) fatal_error("av_fifo_realloc2() failed\n");
}

// n samples of silence into the FIFO, in the encoder's format.
void fifoSilence(OutputStreamState *ost, int n) {
    AVCodecContext *enc = ost->enc_ctx;
    uint8_t **buf = sampleBuffer(n, enc->ch_layout.nb_channels, enc->sample_fmt);
    if (!buf) fatal_error("av_fifo_realloc2() failed\n");
    av_samples_set_silence(buf, 0, n, enc->ch_layout.nb_channels, enc->sample_fmt);
    fifoWrite(ost, reinterpret_cast<void **>(buf), n);
}

// Packets the encoder has ready, written with the stream's filters. -1 on an encoder failure.
int receivePackets(AVFormatContext *oc, OutputStreamState *ost) {
    AVCodecContext *enc = ost->enc_ctx;
    AVPacket *pkt = packetBuffer(g_buf.pkt);
    for (;;) {
        int ret = avcodec_receive_packet(enc, pkt);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return 0;
        if (ret < 0) return -1;
        pkt->stream_index = ost->index;
        // The samples of the input an audio packet shows, in the encoder's time base: the part of
        // the packet from time 0 (before it lies the encoder's priming) up to the samples handed to
        // the encoder (beyond them an encoder may flush a frame of its own); a packet of unknown
        // length shows one.
        int64_t shown = 0;
        if (enc->codec_type == AVMEDIA_TYPE_AUDIO && pkt->size > 0) {
            int64_t begin = pkt->pts == AV_NOPTS_VALUE ? 0 : pkt->pts;
            int64_t end = ts_add(begin, pkt->duration > 0 ? pkt->duration : 1);
            shown = std::max<int64_t>(0, std::min(end, ost->sync_opts) - std::max<int64_t>(begin, 0));
        }
        av_packet_rescale_ts(pkt, enc->time_base, ost->st->time_base);
        if (enc->codec_type == AVMEDIA_TYPE_AUDIO) {
            pkt->flags |= AV_PKT_FLAG_KEY;
            g_opt.audio_size += pkt->size;
        } else {
            g_opt.video_size += pkt->size;
            do_video_stats(ost, pkt);
        }
        if (ost->logfile && enc->stats_out) std::fputs(enc->stats_out, ost->logfile);
        write_frame(oc, pkt, ost);
        g_audio_samples += shown;
        // A video stream counts the pictures it hands to its encoder (the video step).
        if (enc->codec_type == AVMEDIA_TYPE_AUDIO) ost->frame_number++;
    }
}

// Sends n samples from the FIFO (padded with silence to pad_to samples) as one encoder frame.
int encodeFromFifo(AVFormatContext *oc, OutputStreamState *ost, int n, int pad_to) {
    AVCodecContext *enc = ost->enc_ctx;
    AVFrame *f = ost->frame;
    int size = std::max(n, pad_to);
    int capacity = 0;
    if (f && f->data[0]) {
        int bps = av_get_bytes_per_sample(enc->sample_fmt);
        int per = av_sample_fmt_is_planar(enc->sample_fmt) ? 1 : enc->ch_layout.nb_channels;
        capacity = f->linesize[0] / (bps * per);
    }
    if (!f || capacity < size) {
        av_frame_free(&ost->frame);
        f = ost->frame = av_frame_alloc();
        if (!f) fatal_error("Could not allocate an audio frame\n");
        f->format = enc->sample_fmt;
        f->sample_rate = enc->sample_rate;
        av_channel_layout_copy(&f->ch_layout, &enc->ch_layout);
        f->nb_samples = std::max(size, enc->frame_size);
        if (av_frame_get_buffer(f, 0) < 0) fatal_error("Could not allocate an audio frame\n");
    }
    // The encoder may still hold the previous frame's buffer.
    f->nb_samples = size;
    if (av_frame_make_writable(f) < 0) fatal_error("Could not allocate an audio frame\n");
    int got = av_audio_fifo_read(ost->fifo, reinterpret_cast<void **>(f->extended_data), n);
    if (got < size)
        av_samples_set_silence(f->extended_data, std::max(got, 0), size - std::max(got, 0),
                               enc->ch_layout.nb_channels, enc->sample_fmt);
    // Time stamps follow the sync counter and never go back.
    int64_t pts = ost->sync_opts;
    if (ost->next_frame_pts != AV_NOPTS_VALUE && pts < ost->next_frame_pts) pts = ost->next_frame_pts;
    f->pts = pts;
    ost->next_frame_pts = ts_add(pts, size);
    ost->sync_opts = ts_add(ost->sync_opts, size);
    if (avcodec_send_frame(enc, f) < 0) return -1;
    return receivePackets(oc, ost);
}

// Encodes what the FIFO holds in whole frames (everything at once for encoders that take any
// frame size). -1 when the encoder failed.
int encodeFifo(AVFormatContext *oc, OutputStreamState *ost) {
    AVCodecContext *enc = ost->enc_ctx;
    int frame_size = enc->frame_size;
    bool any_size = frame_size <= 1 || (enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    int ret = 0;
    if (any_size) {
        int n = av_audio_fifo_size(ost->fifo);
        if (n > 0) ret = encodeFromFifo(oc, ost, n, 0);
    } else {
        while (ret >= 0 && av_audio_fifo_size(ost->fifo) >= frame_size)
            ret = encodeFromFifo(oc, ost, frame_size, 0);
    }
    return ret;
}

// Resamples or converts in_count samples starting at in into the FIFO (in null: the
// resampler's buffered tail).
void convertIntoFifo(OutputStreamState *ost, const uint8_t **in, int in_count) {
    AVCodecContext *enc = ost->enc_ctx;
    if (!ost->swr) {
        fifoWrite(ost, reinterpret_cast<void **>(const_cast<uint8_t **>(in)), in_count);
        return;
    }
    for (;;) {
        int room = swr_get_out_samples(ost->swr, in ? in_count : 0);
        if (room <= 0) return;
        uint8_t **out = sampleBuffer(room, enc->ch_layout.nb_channels, enc->sample_fmt);
        if (!out) fatal_error("av_fifo_realloc2() failed\n");
        int got = swr_convert(ost->swr, out, room, in, in ? in_count : 0);
        if (got <= 0) return;
        fifoWrite(ost, reinterpret_cast<void **>(out), got);
        if (in) return;  // a flush goes on until the resampler is empty
    }
}

// The audio step for one decoded frame and one output stream. 1 when done, -1 on failure.
// trim: samples at the front of the frame that lie before the clip.
int do_audio_out(AVFormatContext *oc, OutputStreamState *ost, InputStreamState *ist,
                 const AVFrame *frame, int trim) {
    AVCodecContext *enc = ost->enc_ctx;
    if (ensureResampler(ost, frame) < 0) return -1;

    const InputStreamState *sync = ist_table[ost->sync_index];
    const double sync_ipts = static_cast<double>(ts_sub(sync->pts, g_opt.start_time)) / AV_TIME_BASE;
    const int fifo = av_audio_fifo_size(ost->fifo);
    const int in_count = frame->nb_samples;
    int skip = std::max(0, std::min(trim, in_count));  // input samples dropped from the front
    int silence = 0;  // encoder samples of silence put before the block
    if (g_opt.audio_sync_method == 0) {
        // Rounded in single precision; a time far outside any clip is held to +-2^62 samples.
        const double limit = 4.611686018427388e18;
        double want = std::rint(static_cast<float>(sync_ipts * enc->sample_rate));
        ost->sync_opts = static_cast<int64_t>(std::max(-limit, std::min(limit, want))) - fifo;
    } else {
        double delta = sync_ipts * enc->sample_rate - ost->sync_opts - fifo;
        int in_delta = static_cast<int>(std::max<double>(INT_MIN, std::min<double>(
            INT_MAX, delta * frame->sample_rate / enc->sample_rate)));
        if (std::fabs(delta) > 50) {
            if (ist->is_start || std::fabs(delta) > g_opt.audio_drift_threshold * enc->sample_rate) {
                if (in_delta < 0) {
                    skip = static_cast<int>(std::min<int64_t>(int64_t(skip) - in_delta, in_count));
                    if (g_opt.verbose > 2)
                        std::fprintf(stderr, "discarding %d audio samples\n", static_cast<int>(-delta));
                    if (skip == in_count) return 1;
                    ist->is_start = 0;
                } else {
                    // At most 131072 bytes of 16-bit audio, silence included.
                    int limit = 65536 / std::max(1, frame->ch_layout.nb_channels);
                    if (in_count > limit) {
                        in_delta = 0;
                    } else if (in_delta + in_count > limit) {
                        in_delta = limit - in_count;
                    } else {
                        ist->is_start = 0;
                    }
                    silence = static_cast<int>(static_cast<int64_t>(in_delta) * enc->sample_rate /
                                               frame->sample_rate);
                    if (g_opt.verbose > 2)
                        std::fprintf(stderr, "adding %d audio samples of silence\n", static_cast<int>(delta));
                }
            } else if (g_opt.audio_sync_method > 1 && ost->swr) {
                int comp = static_cast<int>(std::max<double>(-g_opt.audio_sync_method,
                                                             std::min<double>(g_opt.audio_sync_method, delta)));
                if (g_opt.verbose > 2)
                    std::fprintf(stderr, "compensating audio timestamp drift:%f compensation:%d in:%d\n",
                                 delta, comp, enc->sample_rate);
                swr_set_compensation(ost->swr, comp, enc->sample_rate);
            }
        }
    }

    if (silence > 0) fifoSilence(ost, silence);
    const uint8_t *in[AV_NUM_DATA_POINTERS * 8];
    int planes = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format))
                     ? frame->ch_layout.nb_channels : 1;
    if (planes > static_cast<int>(sizeof in / sizeof in[0])) return -1;
    int stride = av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format)) *
                 (planes == 1 ? frame->ch_layout.nb_channels : 1);
    for (int p = 0; p < planes; ++p) in[p] = frame->extended_data[p] + static_cast<size_t>(skip) * stride;
    convertIntoFifo(ost, in, in_count - skip);
    if (encodeFifo(oc, ost) < 0) {
        audioFailure("Audio encoding failed\n");
        return -1;
    }
    return 1;
}

// The end of the input for an encoded audio stream: the resampler's tail, the last partial frame
// (a smaller frame where the encoder takes one, else padded with silence), then the encoder's
// own delay. Failures here are fatal.
void drainAudio(AVFormatContext *oc, OutputStreamState *ost) {
    AVCodecContext *enc = ost->enc_ctx;
    if (ost->swr) convertIntoFifo(ost, nullptr, 0);
    if (encodeFifo(oc, ost) < 0) fatal_error("Audio encoding failed\n");
    int left = av_audio_fifo_size(ost->fifo);
    if (left > 0) {
        bool small = enc->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
        if (encodeFromFifo(oc, ost, left, small ? 0 : enc->frame_size) < 0)
            fatal_error("Audio encoding failed\n");
    }
    int ret = avcodec_send_frame(enc, nullptr);
    if (ret < 0 && ret != AVERROR_EOF) fatal_error("Audio encoding failed\n");
    if (receivePackets(oc, ost) < 0) fatal_error("Audio encoding failed\n");
}

void drainVideo(AVFormatContext *oc, OutputStreamState *ost) {
    int ret = avcodec_send_frame(ost->enc_ctx, nullptr);
    if (ret < 0 && ret != AVERROR_EOF) fatal_error("Video encoding failed\n");
    if (receivePackets(oc, ost) < 0) fatal_error("Video encoding failed\n");
}

// The copy step: the packet with its time stamps re-based on the output stream.
void copyPacket(OutputStreamState *ost, InputStreamState *ist, const AVPacket *pkt) {
    if (!ost->frame_number && !(pkt->flags & AV_PKT_FLAG_KEY) && !copy_initial_nonkeyframes) return;
    AVRational in_tb = ist->st->time_base, out_tb = ost->st->time_base;
    // Audio that ends before the clip's time zero (read from before a sought clip start).
    if (ost->st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && !g_opt.copy_ts &&
        pkt->pts != AV_NOPTS_VALUE && pkt->duration > 0 && ts_add(pkt->pts, pkt->duration) <= 0)
        return;
    int64_t start = av_rescale_q(g_opt.start_time, AV_TIME_BASE_Q, out_tb);
    AVPacket *opkt = packetBuffer(g_buf.copy);
    if (av_packet_ref(opkt, pkt) < 0) fatal_error("Could not allocate a packet\n");
    opkt->stream_index = ost->index;
    opkt->pts = pkt->pts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : ts_sub(ts_rescale(pkt->pts, in_tb, out_tb), start);
    opkt->dts = ts_sub(pkt->dts == AV_NOPTS_VALUE ? ts_rescale(ist->pts, AV_TIME_BASE_Q, out_tb)
                                                  : ts_rescale(pkt->dts, in_tb, out_tb), start);
    opkt->duration = av_rescale_q(pkt->duration, in_tb, out_tb);
    opkt->time_base = out_tb;
    if (ost->st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        g_opt.audio_size += pkt->size;
        g_audio_samples++;
    } else if (ost->st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        g_opt.video_size += pkt->size;
        ost->sync_opts++;
    }
    write_frame(output_files[ost->file_index], opkt, ost);
    ost->frame_number++;
}

bool feeds(const OutputStreamState *ost, int ist_index) { return ost->source_index == ist_index; }

// Duration of one decoded or copied video frame, microseconds (0 when the rate is unknown).
int64_t videoFrameDuration(const InputStreamState *ist, int repeat) {
    AVRational rate = ist->dec_ctx && ist->dec_ctx->framerate.num ? ist->dec_ctx->framerate
                                                                  : ist->st->avg_frame_rate;
    if (!rate.num || !rate.den) rate = ist->st->r_frame_rate;
    if (!rate.num || !rate.den) return 0;
    return av_rescale_q(1 + repeat, av_inv_q(rate), AV_TIME_BASE_Q);
}

// "re": waits until the wall-clock time since reading started reaches the stream's time.
void rateEmulate(const InputStreamState *ist) {
    if (!g_opt.rate_emu) return;
    int64_t now = av_gettime() - ist->start;
    if (ist->pts > now) av_usleep(static_cast<unsigned>(std::min<int64_t>(ist->pts - now, 10000000)));
}

// A decoded audio frame: its time, the clip's end and start cut to the sample, the volume, and
// every encoded output stream fed by it.
int serveAudio(InputStreamState *ist, int ist_index, OutputStreamState **osts, int n, AVFrame *frame) {
    // The decoder's own time for the frame where it has one: it accounts for the samples it
    // dropped (a gapless MP3's encoder delay) and for frames that leave it later than their
    // packet.
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
        ist->next_pts = ts_rescale(frame->best_effort_timestamp, ist->st->time_base, AV_TIME_BASE_Q);
    ist->pts = ist->next_pts;
    if (frame->sample_rate <= 0 || ist->pts == AV_NOPTS_VALUE) return 0;
    ist->next_pts = ts_add(ist->next_pts, static_cast<int64_t>(frame->nb_samples) * AV_TIME_BASE / frame->sample_rate);
    // The clip ends at the recording time to the sample: the frame that crosses it keeps only its
    // samples before it (a TTA or WavPack packet holds up to a second), and a frame from it on is
    // not part of the clip. Cut before the volume, the resampler and the encoder, so that these
    // never see what follows. Only a frame with a time stamp of its own is cut: a time counted on
    // from earlier frames may be off by whatever the input left out.
    if (g_opt.recording_time != INT64_MAX && frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        int64_t end = ts_add(g_opt.recording_time, g_opt.start_time);
        int64_t inside = av_rescale(ts_sub(end, ist->pts), frame->sample_rate, AV_TIME_BASE);
        if (inside <= 0) return 0;
        if (inside < frame->nb_samples) frame->nb_samples = static_cast<int>(inside);
    }
    // An input sought to the clip start ("ss") is read from the packet before it, which may lie
    // seconds earlier (a key frame of a video stream, an Ogg page): the samples before the
    // clip's time zero are not part of the clip.
    int trim = 0;
    if (!g_opt.copy_ts && ist->pts < 0) {
        int64_t before = av_rescale(-ist->pts, frame->sample_rate, AV_TIME_BASE);
        if (before < 0 || before >= frame->nb_samples) return 0;  // negative: too far to fit
        trim = static_cast<int>(before);
        ist->pts = 0;
    }
    if (g_opt.audio_volume != 256) {
        if (av_frame_make_writable(frame) < 0) fatal_error("Could not allocate an audio frame\n");
        applyVolume(frame, g_opt.audio_volume);
    }
    rateEmulate(ist);
    if (g_opt.start_time && ist->pts < g_opt.start_time) return 0;
    for (int i = 0; i < n; ++i) {
        OutputStreamState *ost = osts[i];
        if (!feeds(ost, ist_index) || !ost->encoding_needed) continue;
        if (do_audio_out(output_files[ost->file_index], ost, ist, frame, trim) < 0) {
            jx_exit_on_error = 1;
            return -1;
        }
    }
    return 0;
}

// A decoded picture: its time, the pre-processing, and every encoded output stream fed by it.
void servePicture(InputStreamState *ist, int ist_index, OutputStreamState **osts, int n, AVFrame *frame) {
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
        ist->next_pts = ts_rescale(frame->best_effort_timestamp, ist->st->time_base, AV_TIME_BASE_Q);
    ist->pts = ist->next_pts;
    ist->next_pts = ts_add(ist->next_pts, videoFrameDuration(ist, frame->repeat_pict));
    pre_process_video_frame(ist, frame);
    rateEmulate(ist);
    if (g_opt.start_time && ist->pts < g_opt.start_time) return;
    for (int i = 0; i < n; ++i) {
        OutputStreamState *ost = osts[i];
        if (feeds(ost, ist_index) && ost->encoding_needed)
            do_video_out(output_files[ost->file_index], ost, ist, frame);
    }
}

// A subtitle packet: decoded, and every encoded output stream fed by it served.
int serveSubtitle(InputStreamState *ist, int ist_index, OutputStreamState **osts, int n,
                  const AVPacket *pkt) {
    AVSubtitle sub{};
    int got = 0;
    int ret = avcodec_decode_subtitle2(ist->dec_ctx, &sub, &got, const_cast<AVPacket *>(pkt));
    if (ret < 0) return -1;
    if (!got) return 0;
    struct Release {
        AVSubtitle *s;
        ~Release() { avsubtitle_free(s); }
    } release{&sub};
    rateEmulate(ist);
    if (g_opt.start_time && ist->pts < g_opt.start_time) return 0;
    for (int i = 0; i < n; ++i) {
        OutputStreamState *ost = osts[i];
        if (feeds(ost, ist_index) && ost->encoding_needed)
            do_subtitle_out(output_files[ost->file_index], ost, ist, &sub, pkt->pts);
    }
    return 0;
}

// Sends pkt (null: the end) to the decoder and serves every frame that comes out.
int decodeAudioOrVideo(InputStreamState *ist, int ist_index, OutputStreamState **osts, int n,
                       const AVPacket *pkt) {
    AVCodecContext *dec = ist->dec_ctx;
    int ret = avcodec_send_packet(dec, pkt);
    if (ret < 0 && !(ret == AVERROR_EOF && !pkt)) return -1;
    int frames = 0;
    for (;;) {
        ret = avcodec_receive_frame(dec, ist->frame);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) return -1;
        ++frames;
        if (frames == 2 && pkt && !(dec->codec->capabilities & AV_CODEC_CAP_SUBFRAMES) &&
            g_opt.verbose > 0 && !ist->showed_multi_packet_warning) {
            std::fprintf(stderr, "Multiple frames in a packet from stream %d\n", ist->index);
            ist->showed_multi_packet_warning = 1;
        }
        int r = 0;
        if (dec->codec_type == AVMEDIA_TYPE_AUDIO) {
            r = serveAudio(ist, ist_index, osts, n, ist->frame);
        } else {
            servePicture(ist, ist_index, osts, n, ist->frame);
        }
        av_frame_unref(ist->frame);
        if (r < 0) return r;
    }
    return 0;
}

}  // namespace

int output_packet(InputStreamState *ist, int ist_index, OutputStreamState **osts, int n,
                  const AVPacket *pkt) {
    if (ist->next_pts == AV_NOPTS_VALUE) ist->next_pts = ist->pts;
    if (pkt && pkt->dts != AV_NOPTS_VALUE)
        ist->next_pts = ist->pts = ts_rescale(pkt->dts, ist->st->time_base, AV_TIME_BASE_Q);
    const AVMediaType type = ist->st->codecpar->codec_type;

    if (ist->decoding_needed && ist->dec_ctx) {
        int ret = 0;
        switch (type) {
        case AVMEDIA_TYPE_AUDIO:
        case AVMEDIA_TYPE_VIDEO:
            ret = decodeAudioOrVideo(ist, ist_index, osts, n, pkt);
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            if (pkt) ret = serveSubtitle(ist, ist_index, osts, n, pkt);
            break;
        default: return -1;
        }
        if (ret < 0) return -1;
    } else if (pkt) {
        ist->pts = ist->next_pts;
        if (type == AVMEDIA_TYPE_AUDIO) {
            const AVCodecParameters *par = ist->st->codecpar;
            if (pkt->duration > 0)
                ist->next_pts = ts_add(ist->next_pts, ts_rescale(pkt->duration, ist->st->time_base, AV_TIME_BASE_Q));
            else if (par->sample_rate > 0)
                ist->next_pts = ts_add(ist->next_pts, static_cast<int64_t>(par->frame_size) * AV_TIME_BASE / par->sample_rate);
        } else if (type == AVMEDIA_TYPE_VIDEO) {
            ist->next_pts = ts_add(ist->next_pts, videoFrameDuration(ist, 0));
        }
    }

    if (pkt && !(g_opt.start_time && ist->pts < g_opt.start_time)) {
        if (!ist->decoding_needed) rateEmulate(ist);
        for (int i = 0; i < n; ++i)
            if (feeds(osts[i], ist_index) && !osts[i]->encoding_needed) copyPacket(osts[i], ist, pkt);
    }

    if (!pkt) {
        for (int i = 0; i < n; ++i) {
            OutputStreamState *ost = osts[i];
            if (!feeds(ost, ist_index) || !ost->encoding_needed || !ost->enc_ctx->codec) continue;
            AVFormatContext *oc = output_files[ost->file_index];
            if (ost->enc_ctx->codec_type == AVMEDIA_TYPE_AUDIO) drainAudio(oc, ost);
            else if (ost->enc_ctx->codec_type == AVMEDIA_TYPE_VIDEO) drainVideo(oc, ost);
            else if (ost->enc_ctx->codec_type == AVMEDIA_TYPE_SUBTITLE) flush_subtitle_out(oc, ost);
        }
    }
    return 0;
}

int encode_video_frame(AVFormatContext *oc, OutputStreamState *ost, const AVFrame *frame) {
    if (avcodec_send_frame(ost->enc_ctx, frame) < 0) return -1;
    return receivePackets(oc, ost);
}

void free_packet_buffers() { g_buf.free(); }
