// The transcoder driver's process-wide state: option values with their reset defaults, the run's
// tables, the per-run records of input files, input streams and output streams, and the functions
// that the run, the option intake, the output set-up and the packet processing call in each other.
//
// Files: ffmpeg.cpp (run, packet loop, reset, report, signals), ffmpeg_opt.cpp (option table,
// handlers, inputs, targets), cmdutils.cpp (option dispatch, library options, presets,
// print_error), ffmpeg_output.cpp (output file, streams, mapping, codecs, header, write_frame),
// ffmpeg_packet.cpp (output_packet: decoding, volume, resampling, encoding, copy, drain),
// ffmpeg_video.cpp (picture pre-processing and hook, the video step, the subtitle step).
#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "ffmpeg.h"
#include "jxnumeric.h"

// Capacities of the run's tables.
enum {
    MAX_FILES = 20,           // input files, output files
    MAX_STREAMS = 20,         // streams per file (time-stamp scales, bitstream-filter slots)
    MAX_STREAM_MAPS = 400,
    MAX_META_DATA_MAPS = 20,
    MAX_CODECS = 400,         // forced decoder and encoder choices
};

// jx_log levels.
#define JX_LOG_INFO 0xFF00           // reaches the client as JXEN_CB_LOG
#define JX_LOG_ERROR 0x7F000000      // packet processing failures: JXEN_CB_ERROR

#define QSCALE_NONE (-99999)

// ---------------------------------------------------------------------------------------------
// Fatal conditions. fatal_error writes its message to the standard error stream and throws
// JxFatal; the run catches it, frees what it holds (the output is closed as far as it was
// written, no trailer), calls the client no more and returns -1. jx_encorder_opt_I catches it at
// its own boundary, so it never unwinds through the client: the run is marked failed
// (g_run_failed), later options are ignored, and the run ends once the callback returns.
// Never throw from code that the media libraries call back (I/O, log or interrupt callbacks).
// Anything allocated before a call that may throw must already be owned by a run record or by
// the state below, so that the run's freeing reaches it.
struct JxFatal {};
[[noreturn]] void fatal_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------------------------------------
// Time arithmetic that a crafted file cannot overflow: sums and differences of time stamps are
// limited to -INT64_MAX..INT64_MAX, so that they never become INT64_MIN (the libraries' "no time
// stamp") and can always be negated.
inline int64_t ts_clamp(__int128 v) {
    return v > INT64_MAX ? INT64_MAX : v < -INT64_MAX ? -INT64_MAX : (int64_t)v;
}
inline int64_t ts_add(int64_t a, int64_t b) { return ts_clamp((__int128)a + b); }
inline int64_t ts_sub(int64_t a, int64_t b) { return ts_clamp((__int128)a - b); }
// A time stamp in another time base, limited likewise (the libraries answer INT64_MIN for a
// result that does not fit); AV_NOPTS_VALUE stays AV_NOPTS_VALUE.
inline int64_t ts_rescale(int64_t ts, AVRational from, AVRational to) {
    if (ts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
    int64_t r = av_rescale_q(ts, from, to);
    if (r == INT64_MIN) return ts > 0 ? INT64_MAX : -INT64_MAX;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Option values. Everything here is set back to these defaults before every run (init_G).
struct StreamMap {
    int file_index;
    int stream_index;
    int sync_file_index;
    int sync_stream_index;
};

struct MetaDataMap {
    int out_file;
    int in_file;
};

struct DriverOptions {
    // Forced formats ("f"): the next "i" uses and clears the input one, the output set-up the
    // output one. The input format is kept by name, so that the engine's own input formats
    // (which the libraries do not know) reach jx_input_open.
    std::string file_iformat;
    const AVOutputFormat *file_oformat = nullptr;
    int pgmyuv_compatibility_hack = 0;

    // Video.
    int frame_width = 0, frame_height = 0;                          // "s", taken from an input
    float frame_aspect_ratio = 0;                                   // "aspect"
    AVPixelFormat frame_pix_fmt = AV_PIX_FMT_NONE;                  // "pix_fmt"
    int frame_padtop = 0, frame_padbottom = 0, frame_padleft = 0, frame_padright = 0;
    int frame_topBand = 0, frame_bottomBand = 0, frame_leftBand = 0, frame_rightBand = 0;
    int padcolor[3] = {16, 128, 128};                               // Y, Cb, Cr
    float video_qscale = 0;                                         // "qscale"
    std::vector<uint16_t> intra_matrix, inter_matrix;               // 64 values, empty = none
    int video_disable = 0;                                          // "vn"
    int video_discard = 0;                                          // "vdt"
    std::string video_codec_name;                                   // "vcodec", empty = none
    int video_stream_copy = 0;
    unsigned video_codec_tag = 0;                                   // "vtag"
    int same_quality = 0, do_deinterlace = 0, intra_only = 0, qp_hist = 0, do_psnr = 0;
    int do_pass = 0;                                                // "pass" 1 or 2
    int top_field_first = -1;
    int me_threshold = 0;
    int intra_dc_precision = 8;                                     // "dc"
    int video_global_header = 0;                                    // "vglobal"
    int video_sync_method = -1;                                     // "vsync"
    int force_fps = 0;
    int video_channel = 0;                                          // "vc"
    std::string video_standard;                                     // "tvstd"

    // Audio.
    int audio_sample_rate = 44100;                                  // "ar"
    int audio_channels = 1;                                         // "ac"
    uint64_t channel_layout = 0;   // native channel mask taken from the input, 0 = unknown
    AVSampleFormat audio_sample_fmt = AV_SAMPLE_FMT_NONE;           // "sample_fmt"
    float audio_qscale = QSCALE_NONE;                               // "aq"
    int audio_disable = 0;                                          // "an"
    std::string audio_codec_name;                                   // "acodec", empty = none
    int audio_stream_copy = 0;
    unsigned audio_codec_tag = 0;                                   // "atag"
    std::string audio_language;                                     // "alang"
    int audio_volume = 256;                                         // "vol", 256 = unchanged
    int audio_sync_method = 0;                                      // "async"
    float audio_drift_threshold = 0.1f;                             // "adrift_threshold"

    // Subtitles.
    int subtitle_disable = 0;                                       // "sn"
    std::string subtitle_codec_name;                                // "scodec"
    int subtitle_stream_copy = 0;
    std::string subtitle_language;                                  // "slang"

    // Frame limits per media type ("vframes", "aframes", "dframes", subtitles), by AVMediaType.
    int max_frames[AVMEDIA_TYPE_NB] = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};

    // Times, microseconds.
    int64_t recording_time = INT64_MAX;                             // "t", INT64_MAX = none
    int64_t start_time = 0;                                         // "ss"
    int64_t rec_timestamp = 0;                                      // "timestamp", seconds
    int64_t input_ts_offset = 0;                                    // "itsoffset"
    float mux_preload = 0.5f, mux_max_delay = 0.7f;                 // seconds

    // Run switches.
    int file_overwrite = 0, do_benchmark = 0, do_hex_dump = 0, do_pkt_dump = 0;
    int copy_ts = 0, opt_shortest = 0, opt_programid = 0, rate_emu = 0, input_sync = 0;
    int exit_on_error = 0;                                          // "xerror"
    int loop_input = 0, loop_output = -1;
    int verbose = 1;                                                // "v"
    int thread_count = 1;                                           // "threads"
    int64_t limit_filesize = 0;                                     // "fs", 0 = none
    float dts_delta_threshold = 10;                                 // seconds
    int sws_flags = SWS_BICUBIC;
    std::string vstats_filename;                                    // "vstats", "vstats_file"
    FILE *vstats_file = nullptr;       // closed by the end-of-run reset

    // Pending bitstream filters ("vbsf", "absf", "sbsf"); the next stream of the type takes them.
    std::vector<const AVBitStreamFilter *> video_bitstream_filters;
    std::vector<const AVBitStreamFilter *> audio_bitstream_filters;
    std::vector<const AVBitStreamFilter *> subtitle_bitstream_filters;

    // "metadata" key/value pairs, in the order given; the output set-up writes and empties them.
    std::vector<std::pair<std::string, std::string>> metadata;

    // Counters of the run.
    int using_stdin = 0;
    int64_t video_size = 0, audio_size = 0, extra_size = 0;
    int nb_frames_dup = 0, nb_frames_drop = 0;
    int64_t timer_start = 0;           // av_gettime() when the packet loop started
};
extern DriverOptions g_opt;

// Option values that are not reset: a value given in one run stays for the later runs.
extern AVRational frame_rate;                         // "r"; {0, 0} until given or read
extern std::string video_rc_override_string;          // "rc_override"
extern std::string pass_logfilename_prefix;           // "passlogfile"
extern int copy_initial_nonkeyframes;                 // "copyinkf"
extern unsigned subtitle_codec_tag;                   // "stag"

// ---------------------------------------------------------------------------------------------
// The run's tables, emptied by init_G and freed by the end-of-run reset.
extern AVFormatContext *input_files[MAX_FILES];       // closed with jx_input_close
extern int nb_input_files;
extern int64_t input_files_ts_offset[MAX_FILES];      // microseconds
extern double input_files_ts_scale[MAX_FILES][MAX_STREAMS];   // 0 = none
extern AVFormatContext *output_files[MAX_FILES];
extern int nb_output_files;
// Forced decoders: one entry per stream of every input, in order (null = the library's choice).
extern std::vector<const AVCodec *> input_codecs;
// Forced encoders: one entry per output stream created, in order (null = the library's choice).
extern std::vector<const AVCodec *> output_codecs;
extern std::vector<StreamMap> stream_maps;            // at most MAX_STREAM_MAPS
extern std::vector<MetaDataMap> meta_data_maps;       // at most MAX_META_DATA_MAPS
// Bitstream filters of every output stream, by output file and stream number.
extern std::vector<const AVBitStreamFilter *> bitstream_filters[MAX_FILES][MAX_STREAMS];

// Option contexts: the libraries' generic codec options per media type, format options and
// scaler options, with the names set through them (in order); plus the codec- and format-private
// options ("scan_offset", "muxrate", ...), which exist only once the codec or format is known.
extern AVCodecContext *avcodec_opts[AVMEDIA_TYPE_NB];
extern AVFormatContext *avformat_opts;
extern SwsContext *sws_opts;
extern std::vector<std::string> opt_names;
extern AVDictionary *codec_private_opts;
extern AVDictionary *format_private_opts;

// Run control.
extern jxen_callback_t g_callback;    // the last run's client; never cleared
extern int g_Stop_Encode;             // jx_encorder_stop
extern int g_needvideofilter;         // client answered JXEN_CB_WANT_VIDEO non-zero
extern int jx_exit_on_error;          // audio encoding failed: the loop ends after this packet
extern int g_run_failed;              // a fatal option: later options are ignored, the run ends -1
extern std::atomic<int> g_run_active; // inside jx_encodrder_start, on any thread
extern int64_t g_audio_samples;       // audio samples the encoders wrote, and audio packets copied
extern int g_write_error;             // the first failed write of the run's output, or 0
extern char g_wmvprofile[512];

// ---------------------------------------------------------------------------------------------
// Per-run records: created by the transcoding set-up (transcode_init), worked on by the loop and
// the packet processing, destroyed (with everything they own) by the run's freeing step.
struct InputFileState {
    int eof_reached = 0;
    int ist_index = 0;       // table index of the file's first input stream
    int nb_streams = 0;      // stream count when the transcoding was set up
    int waiting = 0;         // the last read gave EAGAIN
};

struct InputStreamState {
    int file_index = 0;
    int index = 0;           // stream number in its file
    AVStream *st = nullptr;
    AVCodecContext *dec_ctx = nullptr;   // our own decoder context (parameters from st)
    const AVCodec *dec = nullptr;
    AVFrame *frame = nullptr;            // decoded frame
    int discard = 1;         // until the stream is chosen as the source of an output stream
    int decoding_needed = 0;
    int64_t sample_index = 0;
    int64_t start = 0;       // av_gettime() when reading started ("re")
    int64_t next_pts = AV_NOPTS_VALUE;   // microseconds
    int64_t pts = 0;                     // microseconds
    int is_start = 1;        // at the start and after a discontinuity
    int showed_multi_packet_warning = 0;
    int is_past_recording_time = 0;

    InputStreamState() = default;
    InputStreamState(const InputStreamState &) = delete;
    InputStreamState &operator=(const InputStreamState &) = delete;
    ~InputStreamState() {
        av_frame_free(&frame);
        avcodec_free_context(&dec_ctx);
    }
};

struct OutputStreamState {
    int file_index = 0;
    int index = 0;           // stream number in its file
    int source_index = -1;   // table index of its source input stream
    AVStream *st = nullptr;              // owned by its output file
    AVCodecContext *enc_ctx = nullptr;   // our own encoder context
    const AVCodec *enc = nullptr;
    int encoding_needed = 0;
    int frame_number = 0;
    int sync_index = -1;     // table index of the input stream it synchronises with
    int64_t sync_opts = 0;   // samples written (audio), frames (video)
    // End of what was written so far (pts + duration of the last packet), in st->time_base;
    // kept by write_frame. The loop chooses its next input and print_report its time by it.
    int64_t last_pts = 0;
    std::vector<AVBSFContext *> bsfs;    // this stream's bitstream-filter chain

    // Video.
    int video_resample = 0;
    AVFrame *pict_tmp = nullptr;
    SwsContext *img_resample_ctx = nullptr;
    int resample_width = 0, resample_height = 0;
    AVPixelFormat resample_pix_fmt = AV_PIX_FMT_NONE;
    int original_width = 0, original_height = 0;
    int video_crop = 0;
    int topBand = 0, bottomBand = 0, leftBand = 0, rightBand = 0;
    int original_topBand = 0, original_bottomBand = 0, original_leftBand = 0,
        original_rightBand = 0;
    int video_pad = 0;
    int padtop = 0, padbottom = 0, padleft = 0, padright = 0;

    // Audio.
    int audio_resample = 0;
    SwrContext *swr = nullptr;           // resampling and sample-format conversion
    // The decoded audio that swr was made for.
    int swr_in_rate = 0;
    int swr_in_format = -1;
    AVChannelLayout swr_in_layout{};
    AVAudioFifo *fifo = nullptr;
    AVFrame *frame = nullptr;            // one encoder frame
    int64_t next_frame_pts = AV_NOPTS_VALUE;  // where the next encoder frame starts (enc time base)

    FILE *logfile = nullptr;             // two-pass log
    // DVB subtitles: the packet that clears the last subtitle, held until the next one shows.
    AVPacket *pending_clear = nullptr;

    OutputStreamState() = default;
    OutputStreamState(const OutputStreamState &) = delete;
    OutputStreamState &operator=(const OutputStreamState &) = delete;
    ~OutputStreamState() {
        for (AVBSFContext *&b : bsfs) av_bsf_free(&b);
        av_frame_free(&pict_tmp);
        sws_freeContext(img_resample_ctx);
        swr_free(&swr);
        av_channel_layout_uninit(&swr_in_layout);
        if (fifo) av_audio_fifo_free(fifo);
        av_frame_free(&frame);
        if (enc_ctx) av_freep(&enc_ctx->stats_in);
        avcodec_free_context(&enc_ctx);
        if (logfile) fclose(logfile);
        av_packet_free(&pending_clear);
    }
};

extern std::vector<InputFileState> file_table;
extern std::vector<InputStreamState *> ist_table;
extern std::vector<OutputStreamState *> ost_table;

// ---------------------------------------------------------------------------------------------
// ffmpeg.cpp
void print_report(AVFormatContext **output_files, OutputStreamState **ost_table, int nb_ostreams,
                  int is_last);
void term_exit();
// A failed write of the output (what: the call that failed): its line "what: cause" to stderr,
// and the first one's code kept in g_write_error. A write that a signal cut short is neither.
void output_write_failed(const char *what, int err);

// cmdutils.cpp
struct OptionDef;
int opt_by_name(const char *name, const char *value, const OptionDef *table);
// The "default" row: 0 when a library option took the value, -1 when none knows the name.
int opt_default(const char *name, const char *value);
// Copies the options set so far (opt_names) whose flags hold all of flags from opts_ctx to ctx.
void set_context_opts(void *ctx, void *opts_ctx, int flags);
// The codec-private options given so far that this codec knows (for avcodec_open2); the caller
// frees the dictionary. Likewise the format-private ones that this format knows.
AVDictionary *private_codec_options(const AVCodec *codec);
AVDictionary *private_format_options(const AVClass *format_class);
double parse_number_or_die(const char *name, const char *text, int kind, double min, double max);
int64_t parse_time_or_die(const char *name, const char *text, int is_duration);
void print_error(const char *filename, int err);
void global_opts_reinit();
void global_opts_free();
int opt_preset(const char *opt, const char *arg);

// ffmpeg_opt.cpp
extern const OptionDef options[];   // the driver's option table, ended by a row without name
int opt_input_file(const char *filename);
void opt_target(const char *arg);
// A null name gives AV_CODEC_ID_NONE; an unknown name or one of another media type is fatal.
// *codec, when given, receives the encoder or decoder of that name.
AVCodecID find_codec_or_die(const char *name, AVMediaType type, int encoder,
                            const AVCodec **codec = nullptr);

// ffmpeg_output.cpp: the output file and its streams.
// Right after the options call: the output file for filename ("-" = standard output) with its streams, metadata
// and opened file, appended to output_files. 0, or -1 after writing its message to stderr.
int opt_output_file(const char *filename);
// After the end-of-run reset: a run that failed removes the output file it created (a run ended
// by a fatal condition, a signal or a failed write, or one whose transcoding set-up failed);
// through a symbolic link that file is the link's target, and the link stays. Either way the
// record of that file is forgotten.
void discard_created_output(bool failed);
// Frees the codec contexts of streams created by opt_output_file that no OutputStreamState took
// over (a run that ended before transcode_init); called by the end-of-run reset.
void free_output_streams();
void new_video_stream(AVFormatContext *oc);
void new_audio_stream(AVFormatContext *oc);
void new_subtitle_stream(AVFormatContext *oc);
void opt_new_video_stream();      // "newvideo", "newaudio", "newsubtitle"
void opt_new_audio_stream();
void opt_new_subtitle_stream();
// After the late options: file_table, ist_table and ost_table, the mapping, every output stream prepared,
// codecs opened, metadata maps, headers, "Stream mapping:". Returns 0 when the loop
// may run; else the run's result (0 or -22) is stored in *result and -1 is returned.
int transcode_init(int *result);
int write_frame(AVFormatContext *s, AVPacket *pkt, OutputStreamState *ost);

// ffmpeg_packet.cpp: one packet of ist (null: drain at the end of input). 0, or -1 when it could
// not be decoded or the audio step failed (then jx_exit_on_error is set first).
int output_packet(InputStreamState *ist, int ist_index, OutputStreamState **ost_table,
                  int nb_ostreams, const AVPacket *pkt);
// Frees the packet processing's work buffers (end of every run).
void free_packet_buffers();
// Gives a resampler that is not yet initialised the channel mix of this transcoder: one channel
// into two is copied at full level into both, two into one are averaged. Other channel counts
// keep the library's mix. A negative error code when the library refused the matrix. The
// multi-file input mixes its tracks with it too.
int set_channel_mix(SwrContext *swr, int in_channels, int out_channels);
// One picture to the encoder of ost, and the packets it has ready written. -1 when it failed.
int encode_video_frame(AVFormatContext *oc, OutputStreamState *ost, const AVFrame *frame);

// ffmpeg_video.cpp: pictures and subtitles.
// The scaler flags as the scaler options give them ("sws_flags").
int scaler_flags();
// Deinterlacing ("deinterlace") and the client's picture hook (JXEN_CB_VIDEO_FRAME) on a decoded
// picture; afterwards the picture refers to the processed copy. Without either, or when no copy
// can be made, the picture stays as decoded.
void pre_process_video_frame(InputStreamState *ist, AVFrame *picture);
// The video step: one decoded picture into the encoded output video stream ost.
void do_video_out(AVFormatContext *s, OutputStreamState *ost, InputStreamState *ist,
                  const AVFrame *in_picture);
// The statistics line ("vstats", "vstats_file") of one encoded video packet.
void do_video_stats(OutputStreamState *ost, const AVPacket *pkt);
// The subtitle step: one decoded subtitle, with its packet's pts (input time base), into ost.
void do_subtitle_out(AVFormatContext *s, OutputStreamState *ost, InputStreamState *ist,
                     AVSubtitle *sub, int64_t pts);
// The end of a subtitle stream: a clearing packet still held is written.
void flush_subtitle_out(AVFormatContext *s, OutputStreamState *ost);
// Frees the picture hook's converters and the subtitle buffer (end of every run).
void free_picture_buffers();
