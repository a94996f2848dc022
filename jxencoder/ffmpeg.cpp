// The transcoder driver's run: the client protocol, the reset before and after every run, the
// packet loop, the end of a run, the status line, and the signal and terminal handling.
#include "ffmpeg_internal.h"

#include <fcntl.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/time.h>
}

#include "filecat.h"
#include "jxmultiple.h"
#include "jxinput.h"
#include "jxsignals.h"

// ---------------------------------------------------------------------------------------------
// Process-wide state.
DriverOptions g_opt;

AVRational frame_rate = {0, 0};
std::string video_rc_override_string;
std::string pass_logfilename_prefix;
int copy_initial_nonkeyframes = 0;
unsigned subtitle_codec_tag = 0;

AVFormatContext *input_files[MAX_FILES];
int nb_input_files = 0;
int64_t input_files_ts_offset[MAX_FILES];
double input_files_ts_scale[MAX_FILES][MAX_STREAMS];
AVFormatContext *output_files[MAX_FILES];
int nb_output_files = 0;
std::vector<const AVCodec *> input_codecs;
std::vector<const AVCodec *> output_codecs;
std::vector<StreamMap> stream_maps;
std::vector<MetaDataMap> meta_data_maps;
std::vector<const AVBitStreamFilter *> bitstream_filters[MAX_FILES][MAX_STREAMS];

AVCodecContext *avcodec_opts[AVMEDIA_TYPE_NB];
AVFormatContext *avformat_opts = nullptr;
SwsContext *sws_opts = nullptr;
std::vector<std::string> opt_names;
AVDictionary *codec_private_opts = nullptr;
AVDictionary *format_private_opts = nullptr;

jxen_callback_t g_callback = nullptr;
int g_Stop_Encode = 0;
int g_needvideofilter = 0;
int jx_exit_on_error = 0;
int g_run_failed = 0;
std::atomic<int> g_run_active{0};
int64_t g_audio_samples = 0;
int g_write_error = 0;
char g_wmvprofile[512];

std::vector<InputFileState> file_table;
std::vector<InputStreamState *> ist_table;
std::vector<OutputStreamState *> ost_table;

namespace {

// ---------------------------------------------------------------------------------------------
// Terminal and signals.
struct termios oldtty;
volatile sig_atomic_t tty_saved = 0;        // oldtty holds standard input's settings
volatile sig_atomic_t tty_changed = 0;      // standard input is in raw mode now
bool exit_handler_installed = false;

void restore_tty() {
    if (tty_changed) {
        tcsetattr(STDIN_FILENO, TCSANOW, &oldtty);
        tty_changed = 0;
    }
}

// The hook of the run's signal scope, inside the signal handler: the terminal is given back at
// once (the loop sees the signal at its next turn).
void sigterm_handler(int) { restore_tty(); }

// A write on a pipe whose reader has gone raises SIGPIPE in the writing thread: while a run lasts
// the signal is held on this thread, so that the write fails and ends the run, and a SIGPIPE that
// the run itself caused is taken away before the thread's mask is put back.
class PipeSignalHold {
public:
    PipeSignalHold() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
        sigset_t pending;
        pendingBefore_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE);
    }
    ~PipeSignalHold() {
        sigset_t pending;
        if (!pendingBefore_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
            const struct timespec now = {0, 0};
            sigtimedwait(&pipe_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    PipeSignalHold(const PipeSignalHold &) = delete;
    PipeSignalHold &operator=(const PipeSignalHold &) = delete;

private:
    sigset_t pipe_, old_;
    bool pendingBefore_ = false;
};

// Raw input only for a terminal whose foreground group this process is in: changing the
// settings from a background group would stop the process (SIGTTOU).
void set_raw_tty() {
    if (!isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
    struct termios tty;
    if (tcgetattr(STDIN_FILENO, &tty) != 0) return;
    oldtty = tty;
    tty_saved = 1;
    tty.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    tty.c_oflag |= OPOST;
    tty.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
    tty.c_cflag &= ~(CSIZE | PARENB);
    tty.c_cflag |= CS8;
    tty.c_cc[VMIN] = 1;
    tty.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &tty) == 0) tty_changed = 1;
}

// ---------------------------------------------------------------------------------------------
// Calls the client. A fatal option given during the call ends the run here, in the driver's own
// frames, once the client has returned.
long call_client(int kind, long arg) {
    long r = g_callback(kind, arg);
    if (g_run_failed) throw JxFatal();
    return r;
}

void init_G() {
    g_opt = DriverOptions();
    nb_input_files = 0;
    nb_output_files = 0;
    for (int i = 0; i < MAX_FILES; i++) {
        input_files[i] = nullptr;
        output_files[i] = nullptr;
        input_files_ts_offset[i] = 0;
        for (int j = 0; j < MAX_STREAMS; j++) {
            input_files_ts_scale[i][j] = 0;
            bitstream_filters[i][j].clear();
        }
    }
    input_codecs.clear();
    output_codecs.clear();
    stream_maps.clear();
    meta_data_maps.clear();
    jx_exit_on_error = 0;
}

// Step 12: the run's records.
void free_run_tables() {
    file_table.clear();
    for (InputStreamState *ist : ist_table) delete ist;
    ist_table.clear();
    for (OutputStreamState *ost : ost_table) delete ost;
    ost_table.clear();
}

// The end-of-run reset: everything a run holds is closed and freed; the process goes on.
int av_exit2(int status) {
    free_output_streams();
    for (int i = 0; i < nb_output_files; i++) {
        AVFormatContext *s = output_files[i];
        if (!s) continue;
        if (!(s->oformat && (s->oformat->flags & AVFMT_NOFILE)) && s->pb) {
            // The close writes what is still buffered. Its I/O error is the one a failed write
            // already told, if any: only a failure first seen here is told.
            int ret = avio_closep(&s->pb);
            if (ret < 0 && !g_write_error) output_write_failed("avio_close()", ret);
        }
        avformat_free_context(s);
        output_files[i] = nullptr;
    }
    nb_output_files = 0;
    for (int i = 0; i < nb_input_files; i++) jx_input_close(&input_files[i]);
    nb_input_files = 0;
    if (g_opt.vstats_file) {
        fclose(g_opt.vstats_file);
        g_opt.vstats_file = nullptr;
    }
    for (int i = 0; i < MAX_FILES; i++)
        for (int j = 0; j < MAX_STREAMS; j++) bitstream_filters[i][j].clear();
    g_opt = DriverOptions();   // frees the matrices, names, lists
    opt_names.clear();
    global_opts_free();
    free_packet_buffers();
    free_picture_buffers();
    g_wmvprofile[0] = '\0';
    jx_exit_on_error = 0;
    return status;
}

// ---------------------------------------------------------------------------------------------
// The packet loop.
bool wants_input_stream(const InputFileState &f, const AVPacket *pkt) {
    return pkt->stream_index >= 0 && pkt->stream_index < f.nb_streams;
}

// Progress of one packet in percent; t is the packet's dts in microseconds, or AV_NOPTS_VALUE.
long progress_value(int file_index, int64_t t, long last) {
    AVFormatContext *ic = input_files[file_index];
    double num, den;
    if (g_opt.recording_time != INT64_MAX) {
        num = (double)t;
        den = (double)g_opt.recording_time;
    } else if (ic->duration > 0) {
        num = (double)t;
        den = (double)ic->duration + (double)input_files_ts_offset[file_index];
    } else {
        int64_t size = ic->pb ? avio_size(ic->pb) : 0;
        if (size <= 0) return 0;
        int64_t pos = avio_tell(ic->pb);
        if (pos < 0) return 0;
        return (long)(pos > INT64_MAX / 100 ? pos / (size / 100 + 1) : pos * 100 / size);
    }
    // A packet without a time stamp has no place on the clip's time line: it repeats the last
    // value rather than send one made from the missing stamp. A clip without length gives 0.
    if (t == AV_NOPTS_VALUE) return last;
    if (!(den > 0)) return 0;
    double q = num * 100.0 / den;
    if (!std::isfinite(q)) return 0;
    if (q >= (double)LONG_MAX) return LONG_MAX;
    if (q <= (double)LONG_MIN) return LONG_MIN;
    return (long)q;
}

// A time stamp times an "itsscale" factor; one that no longer fits is dropped.
int64_t scaled_timestamp(int64_t ts, double scale) {
    double v = (double)ts * scale;
    return std::fabs(v) < 9.2e18 ? (int64_t)v : AV_NOPTS_VALUE;
}

void adjust_timestamps(int file_index, AVPacket *pkt, InputStreamState *ist) {
    AVFormatContext *ic = input_files[file_index];
    AVStream *st = ic->streams[pkt->stream_index];
    int64_t offset = ts_rescale(input_files_ts_offset[file_index], AV_TIME_BASE_Q, st->time_base);
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts = ts_add(pkt->dts, offset);
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts = ts_add(pkt->pts, offset);
    if (pkt->stream_index < MAX_STREAMS) {
        double scale = input_files_ts_scale[file_index][pkt->stream_index];
        if (scale) {
            if (pkt->pts != AV_NOPTS_VALUE) pkt->pts = scaled_timestamp(pkt->pts, scale);
            if (pkt->dts != AV_NOPTS_VALUE) pkt->dts = scaled_timestamp(pkt->dts, scale);
        }
    }
    if (pkt->dts != AV_NOPTS_VALUE && ist->next_pts != AV_NOPTS_VALUE && ic->iformat &&
        (ic->iformat->flags & AVFMT_TS_DISCONT)) {
        int64_t pkt_dts = ts_rescale(pkt->dts, st->time_base, AV_TIME_BASE_Q);
        int64_t delta = ts_sub(pkt_dts, ist->next_pts);
        if ((std::llabs(delta) > (int64_t)(g_opt.dts_delta_threshold * AV_TIME_BASE) ||
             ts_add(pkt_dts, 1) < ist->pts) &&
            !g_opt.copy_ts) {
            input_files_ts_offset[file_index] = ts_sub(input_files_ts_offset[file_index], delta);
            if (g_opt.verbose > 2)
                fprintf(stderr, "timestamp discontinuity %" PRId64 ", new offset= %" PRId64 "\n",
                        delta, input_files_ts_offset[file_index]);
            int64_t d = ts_rescale(delta, AV_TIME_BASE_Q, st->time_base);
            pkt->dts = ts_sub(pkt->dts, d);
            if (pkt->pts != AV_NOPTS_VALUE) pkt->pts = ts_sub(pkt->pts, d);
        }
    }
}

// The input file that should be read next, or -1: the one feeding the output stream that is
// furthest behind (by output time, or by input time with "isync").
int choose_input_file() {
    double ipts_min = 1e100, opts_min = 1e100;
    int chosen = -1;
    for (OutputStreamState *ost : ost_table) {
        InputStreamState *ist = ist_table[ost->source_index];
        const InputFileState &f = file_table[ist->file_index];
        if (ist->is_past_recording_time || f.waiting) continue;
        double opts = ost->last_pts * av_q2d(ost->st->time_base);
        double ipts = (double)ist->pts;
        if (!f.eof_reached) {
            if (ipts < ipts_min) {
                ipts_min = ipts;
                if (g_opt.input_sync) chosen = ist->file_index;
            }
            if (opts < opts_min) {
                opts_min = opts;
                if (!g_opt.input_sync) chosen = ist->file_index;
            }
        }
        int type = ost->st->codecpar->codec_type;
        if (type >= 0 && type < AVMEDIA_TYPE_NB && ost->frame_number >= g_opt.max_frames[type])
            return -1;
    }
    return chosen;
}

struct PacketDeleter {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};

void packet_loop() {
    std::unique_ptr<AVPacket, PacketDeleter> owned(av_packet_alloc());
    AVPacket *pkt = owned.get();
    if (!pkt) fatal_error("Could not allocate a packet\n");
    long last_progress = 0;
    for (;;) {
        if (JxSignalScope::interrupted()) break;
        if (g_run_failed) throw JxFatal();

        int file_index = choose_input_file();
        if (file_index < 0) {
            bool waiting = false;
            for (InputFileState &f : file_table) {
                waiting = waiting || f.waiting;
                f.waiting = 0;
            }
            if (waiting) {
                av_usleep(10000);
                continue;
            }
            break;
        }

        if (g_opt.limit_filesize && output_files[0]->pb &&
            avio_tell(output_files[0]->pb) > g_opt.limit_filesize)
            break;
        if (g_Stop_Encode) break;

        AVFormatContext *ic = input_files[file_index];
        int ret = jx_input_read_packet(ic, pkt);
        if (ret == AVERROR(EAGAIN)) {
            file_table[file_index].waiting = 1;
            continue;
        }
        if (ret < 0) {
            file_table[file_index].eof_reached = 1;
            if (g_opt.opt_shortest) break;
            continue;
        }
        for (InputFileState &f : file_table) f.waiting = 0;

        if (g_opt.do_pkt_dump)
            av_pkt_dump_log2(nullptr, AV_LOG_INFO, pkt, g_opt.do_hex_dump,
                             ic->streams[pkt->stream_index]);

        const InputFileState &f = file_table[file_index];
        InputStreamState *ist = nullptr;
        int ist_index = -1;
        if (wants_input_stream(f, pkt)) {
            ist_index = f.ist_index + pkt->stream_index;
            ist = ist_table[ist_index];
            if (ist->discard) ist = nullptr;
        }
        if (ist) {
            adjust_timestamps(file_index, pkt, ist);
            if (g_callback) {
                int64_t t = ts_rescale(pkt->dts, ist->st->time_base, AV_TIME_BASE_Q);
                last_progress = progress_value(file_index, t, last_progress);
                call_client(JXEN_CB_PROGRESS, last_progress);
            }
            if (g_opt.recording_time != INT64_MAX && pkt->pts != AV_NOPTS_VALUE &&
                ts_rescale(pkt->pts, ist->st->time_base, AV_TIME_BASE_Q) >=
                    ts_add(g_opt.recording_time, g_opt.start_time)) {
                ist->is_past_recording_time = 1;
            } else {
                int r = output_packet(ist, ist_index, ost_table.data(), (int)ost_table.size(), pkt);
                if (g_run_failed) throw JxFatal();
                if (r < 0) {
                    if (g_opt.exit_on_error)
                        fatal_error("Error while decoding stream #%d.%d\n", ist->file_index,
                                    ist->index);
                    if (g_opt.verbose >= 0)
                        fprintf(stderr, "Error while decoding stream #%d.%d\n", ist->file_index,
                                ist->index);
                    av_packet_unref(pkt);
                    if (jx_exit_on_error) break;
                    continue;
                }
            }
        }
        av_packet_unref(pkt);
        print_report(output_files, ost_table.data(), (int)ost_table.size(), 0);
    }
}

// Steps 9 to 11: terminal and signals, the loop, the drain, the trailer and the last status.
int transcode_run() {
    set_raw_tty();
    if (!exit_handler_installed) {
        exit_handler_installed = true;
        std::atexit(term_exit);
    }
    g_opt.timer_start = av_gettime();

    packet_loop();
    if (int sig = JxSignalScope::interrupted()) {
        // A run ended by a signal is not finished: it fails, with what it wrote so far.
        fprintf(stderr, "Received signal %d: the run fails.\n", sig);
        return -1;
    }

    for (size_t i = 0; i < ist_table.size(); i++)
        if (ist_table[i]->decoding_needed)
            output_packet(ist_table[i], (int)i, ost_table.data(), (int)ost_table.size(), nullptr);
    if (g_run_failed) throw JxFatal();
    restore_tty();

    int result = jx_exit_on_error ? -1 : 0;
    for (int i = 0; i < nb_output_files; i++) {
        int ret = av_write_trailer(output_files[i]);
        if (ret < 0) {
            output_write_failed("av_write_trailer()", ret);
            result = -1;
        }
    }
    print_report(output_files, ost_table.data(), (int)ost_table.size(), 1);
    return result;
}

// The transcoding set-up failed: the run ends with the set-up's result (0 among them) and
// without its output.
bool setup_failed = false;

int run(jxen_callback_t callback, const char *output) {
    setup_failed = false;
    global_opts_reinit();
    init_G();
    g_callback = callback;
    g_Stop_Encode = 0;
    g_needvideofilter = 0;
    g_run_failed = 0;
    g_audio_samples = 0;
    g_write_error = 0;

    call_client(JXEN_CB_OPTIONS, 0);
    if (nb_input_files == 0) {
        call_client(JXEN_CB_ERROR, (long)"no source file!\r\n");
        return -1;
    }
    if (opt_output_file(output) < 0) {
        call_client(JXEN_CB_ERROR, (long)"Failed Open Target file!\r\n");
        return -1;
    }
    call_client(JXEN_CB_LATE_OPTIONS, 0);
    g_needvideofilter = (int)call_client(JXEN_CB_WANT_VIDEO, 0) != 0;

    int result = 0;
    if (transcode_init(&result) == 0) result = transcode_run();
    else setup_failed = true;
    free_run_tables();
    g_callback(JXEN_CB_DONE, 0);
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void fatal_error(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
    g_run_failed = 1;
    throw JxFatal();
}

void term_exit() {
    restore_tty();
}

void output_write_failed(const char *what, int err) {
    // After a signal every write of the output ends at once (the interrupt callback): the run
    // fails for the signal, not for its output.
    if (err == AVERROR_EXIT && JxSignalScope::interrupted()) return;
    char cause[AV_ERROR_MAX_STRING_SIZE];
    av_strerror(err, cause, sizeof cause);
    fprintf(stderr, "%s: %s\n", what, cause);
    if (!g_write_error) g_write_error = err;
}

void print_report(AVFormatContext **outputs, OutputStreamState **osts, int nb_ostreams,
                  int is_last) {
    static int64_t last_time = -1;
    if (!is_last) {
        int64_t now = av_gettime();
        if (last_time == -1) {
            last_time = now;
            return;
        }
        if (now - last_time < 500000) return;
        last_time = now;
    }
    AVFormatContext *oc = outputs[0];
    int64_t total_size = 0;
    if (oc && oc->pb) {
        total_size = avio_size(oc->pb);
        if (total_size <= 0) total_size = avio_tell(oc->pb);
    }
    char buf[1024];
    size_t len = 0;
    buf[0] = '\0';
    double ti1 = 1e10;
    bool frames_shown = false;
    for (int i = 0; i < nb_ostreams; i++) {
        OutputStreamState *ost = osts[i];
        if (!frames_shown && ost->st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            len += snprintf(buf + len, sizeof buf - len, "Frames: %5d ", ost->frame_number);
            frames_shown = true;
        }
        double t = ost->last_pts * av_q2d(ost->st->time_base);
        if (t > 0 && t < ti1) ti1 = t;
    }
    if (ti1 < 0.01) ti1 = 0.01;
    snprintf(buf + len, sizeof buf - len, "size=%8.0fkB time=%0.2f ", total_size / 1024.0, ti1);
    if (g_callback) call_client(JXEN_CB_STATUS, (long)buf);
}

// ---------------------------------------------------------------------------------------------
// The C interface.
extern "C" long jx_encorder_init(void) {
    static std::once_flag once;
    std::call_once(once, [] {
        avdevice_register_all();
        jx_register_filecat();
        jx_mulsrc_init();
        global_opts_reinit();
    });
    return 0;
}

extern "C" int jx_encodrder_start(jxen_callback_t callback, const char *output) {
    if (!callback || !output || !*output) return -1;
    // All of a run's state is process-wide: the guard is taken in one step, so that a second
    // call, from inside the callback or from another thread, is refused before it touches any.
    int idle = 0;
    if (!g_run_active.compare_exchange_strong(idle, 1)) return -1;
    JxCNumericScope numbers;       // options, the libraries' option texts and messages
    // SIGHUP, SIGINT, SIGQUIT and SIGTERM end the run as a failure (a default action is taken once
    // the run is cleaned up); SIGPIPE fails a write instead of ending the process.
    JxSignalScope signals(sigterm_handler);
    PipeSignalHold pipe_hold;
    // "loglevel" and "debug" change the libraries' log level for this run only.
    const int log_level = av_log_get_level();
    int result;
    try {
        result = run(callback, output);
    } catch (const JxFatal &) {
        result = -1;
    } catch (const std::bad_alloc &) {
        fprintf(stderr, "Out of memory\n");
        result = -1;
    } catch (const std::exception &e) {
        fprintf(stderr, "%s\n", e.what());
        result = -1;
    }
    if (JxSignalScope::interrupted()) result = -1;
    restore_tty();
    free_run_tables();
    av_exit2(result);
    // An output that could not be flushed and closed was not written.
    if (g_write_error && !setup_failed) result = -1;
    discard_created_output(result < 0 || setup_failed);
    av_log_set_level(log_level);
    g_run_failed = 0;
    g_run_active.store(0);
    return result;
}

extern "C" void jx_encorder_stop(void) {
    g_Stop_Encode = 1;
}

extern "C" int64_t jx_encorder_audio_samples(void) {
    return g_audio_samples;
}

extern "C" int jx_encorder_write_error(void) {
    return g_write_error;
}
