// The run protocol: callback kinds and their order, set-up failures, stop requests, runs that
// follow one another, signals, log lines, progress, and a stream-copy run judged by ffprobe.
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cmath>
#include <deque>

#include "driver_support.h"
#include "jxlog.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {

using drv::Client;
using drv::Options;
using drv::Outcome;

Options copyOptions(const std::string &input) {
    static std::deque<std::string> kept;   // never moves what it holds
    kept.push_back(input);
    return {{"i", kept.back().c_str()}, {"acodec", "copy"}};
}

bool onlyKinds(const std::vector<int> &kinds, size_t from, size_t to, std::vector<int> allowed) {
    for (size_t i = from; i < to; i++)
        if (std::find(allowed.begin(), allowed.end(), kinds[i]) == allowed.end()) return false;
    return true;
}

long noCalls(int, long) {
    ADD_FAILURE() << "the callback was called";
    return 0;
}

TEST(DriverRun, NullCallbackOrOutputCallsNothing) {
    jx_encorder_init();
    EXPECT_EQ(jx_encodrder_start(nullptr, "/tmp/x.wav"), -1);
    EXPECT_EQ(jx_encodrder_start(noCalls, nullptr), -1);
    EXPECT_EQ(jx_encodrder_start(noCalls, ""), -1);
    EXPECT_EQ(jx_encorder_init(), 0);   // a second call does nothing
}

TEST(DriverRun, NoInputSendsErrorAndNoDone) {
    jxtest::TempDir dir;
    struct Case {
        Options options;
        const char *err;
    };
    std::string missing = dir.file("missing.wav"), random = jxtest::media("random.mp3");
    const Case cases[] = {
        {{}, ""},
        {{{"i", missing.c_str()}}, "missing.wav: no such file or directory\n"},
        {{{"i", random.c_str()}}, "random.mp3: "},
    };
    for (const Case &c : cases) {
        Outcome r = drv::runDriver(c.options, dir.file("out.wav"));
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.kinds(), (std::vector<int>{JXEN_CB_OPTIONS, JXEN_CB_ERROR}));
        EXPECT_TRUE(r.hasError("no source file!\r\n"));
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_FALSE(jxtest::fileExists(dir.file("out.wav")));
    }
}

TEST(DriverRun, OutputThatCannotBeSetUp) {
    jxtest::TempDir dir;
    struct Case {
        std::string output;
        const char *err;
    };
    const Case cases[] = {
        {dir.file("out.unknownext"), "Unable to find a suitable output format for '"},
        {dir.file("no-such-folder/out.wav"), "Could not open '"},
    };
    for (const Case &c : cases) {
        Outcome r = drv::runDriver(copyOptions(jxtest::media("mono22050.wav")), c.output);
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.kinds(), (std::vector<int>{JXEN_CB_OPTIONS, JXEN_CB_ERROR}));
        EXPECT_TRUE(r.hasError("Failed Open Target file!\r\n"));
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

TEST(DriverRun, KindsOfASuccessfulRunInOrder) {
    jxtest::TempDir dir;
    std::string out = dir.file("out.wav");
    auto started = std::chrono::steady_clock::now();
    Outcome r = drv::runDriver(copyOptions(jxtest::media("mono22050.wav")), out);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(r.result, 0) << r.err;
    std::vector<int> k = r.kinds();
    ASSERT_GE(k.size(), 6u);
    EXPECT_EQ(std::vector<int>(k.begin(), k.begin() + 3),
              (std::vector<int>{JXEN_CB_OPTIONS, JXEN_CB_LATE_OPTIONS, JXEN_CB_WANT_VIDEO}));
    EXPECT_EQ(k[k.size() - 2], JXEN_CB_STATUS);
    EXPECT_EQ(k.back(), JXEN_CB_DONE);
    EXPECT_TRUE(onlyKinds(k, 3, k.size() - 2, {JXEN_CB_PROGRESS, JXEN_CB_STATUS}));
    EXPECT_EQ(r.count(JXEN_CB_DONE), 1);
    EXPECT_GT(r.count(JXEN_CB_PROGRESS), 10);
    // Status lines come at most every 500 ms, and one at the end.
    EXPECT_LE(r.count(JXEN_CB_STATUS), (int)(seconds / 0.5) + 2);
    const std::string &status = r.calls[k.size() - 2].text;
    EXPECT_EQ(status.rfind("size=", 0), 0u) << status;
    size_t at = status.find("kB time=");
    ASSERT_NE(at, std::string::npos) << status;
    EXPECT_NEAR(std::atof(status.c_str() + at + 8), 10.0, 0.05) << status;   // 10 s copied

    jxtest::Probe p = jxtest::ffprobe(out);
    ASSERT_TRUE(p.ok);
    EXPECT_NEAR(p.duration, 10.0, 0.05);
    ASSERT_NE(p.firstAudio(), nullptr);
    EXPECT_EQ(p.firstAudio()->sampleRate, 22050);
}

TEST(DriverRun, StopDuringOptionsLateOptionsOrProgress) {
    jxtest::TempDir dir;
    for (int stopAt : {JXEN_CB_OPTIONS, JXEN_CB_LATE_OPTIONS, JXEN_CB_PROGRESS}) {
        SCOPED_TRACE(stopAt);
        Client c;
        c.early = copyOptions(jxtest::media("tone.wav"));
        c.onCall = [&](int kind, long) {
            if (kind == stopAt) jx_encorder_stop();
        };
        std::string out = dir.file("stop" + std::to_string(stopAt) + ".wav");
        Outcome r = drv::runDriver(c, out);
        EXPECT_EQ(r.result, 0) << r.err;
        EXPECT_EQ(r.count(JXEN_CB_DONE), 1);
        EXPECT_EQ(r.kinds().back(), JXEN_CB_DONE);
        // Stopped before the first read, or right after the packet that asked.
        EXPECT_EQ(r.count(JXEN_CB_PROGRESS), stopAt == JXEN_CB_PROGRESS ? 1 : 0);
        jxtest::Probe p = jxtest::ffprobe(out);   // header and trailer written
        EXPECT_TRUE(p.ok);
        EXPECT_LT(p.duration, 0.1);
    }
}

TEST(DriverRun, StartWhileARunIsActiveIsRefused) {
    jxtest::TempDir dir;
    int nested = 0;
    Client c;
    c.early = copyOptions(jxtest::media("mono22050.wav"));
    c.onCall = [&](int kind, long) {
        if (kind == JXEN_CB_OPTIONS) nested = jx_encodrder_start(noCalls, "/tmp/nested.wav");
    };
    Outcome r = drv::runDriver(c, dir.file("out.wav"));
    EXPECT_EQ(nested, -1);
    EXPECT_EQ(r.result, 0);
    EXPECT_NEAR(jxtest::ffprobe(dir.file("out.wav")).duration, 10.0, 0.05);
}

TEST(DriverRun, RunsFollowOneAnotherFromTheDefaults) {
    jxtest::TempDir dir;
    std::string src = jxtest::media("mono22050.wav");
    Options first = copyOptions(src);
    first.insert(first.begin(), {{"t", "1"}, {"r", "ntsc"}, {"copyinkf", nullptr}});
    first.push_back({"metadata", "title=x"});
    first.push_back({"ar", "8000"});
    first.push_back({"g", "7"});
    Outcome r1 = drv::runDriver(first, dir.file("a.wav"));
    ASSERT_EQ(r1.result, 0) << r1.err;
    EXPECT_NEAR(jxtest::ffprobe(dir.file("a.wav")).duration, 1.0, 0.05);

    Outcome r2 = drv::duringOptions([] {
        EXPECT_EQ(g_opt.recording_time, INT64_MAX);
        EXPECT_EQ(g_opt.audio_sample_rate, 44100);
        EXPECT_EQ(g_opt.audio_channels, 1);
        EXPECT_EQ(g_opt.audio_volume, 256);
        EXPECT_EQ(g_opt.audio_stream_copy, 0);
        EXPECT_TRUE(g_opt.metadata.empty());
        EXPECT_TRUE(opt_names.empty());
        EXPECT_EQ(nb_input_files, 0);
        EXPECT_EQ(nb_output_files, 0);
        int64_t g = 0;
        av_opt_get_int(avcodec_opts[AVMEDIA_TYPE_VIDEO], "g", 0, &g);
        EXPECT_EQ(g, 12);
        // Kept from one run to the next.
        EXPECT_EQ(frame_rate.num, 30000);
        EXPECT_EQ(copy_initial_nonkeyframes, 1);
    });
    EXPECT_TRUE(r2.hasError("no source file!\r\n"));

    // The same options give the same output.
    ASSERT_EQ(drv::runDriver(copyOptions(src), dir.file("b.wav")).result, 0);
    ASSERT_EQ(drv::runDriver(copyOptions(src), dir.file("c.wav")).result, 0);
    std::string b = jxtest::readFile(dir.file("b.wav"));
    EXPECT_GT(b.size(), 400000u);
    EXPECT_TRUE(b == jxtest::readFile(dir.file("c.wav")));
}

// What a client's own signal handler saw.
struct Seen {
    int calls = 0;
    int signo = 0;
    int code = 0;    // si_code
    int value = 0;   // si_value.sival_int
    pid_t pid = 0;   // si_pid
};
Seen g_seen;

void infoHandler(int sig, siginfo_t *info, void *) {
    g_seen.calls++;
    g_seen.signo = sig;
    if (!info) return;
    g_seen.code = info->si_code;
    g_seen.value = info->si_value.sival_int;
    g_seen.pid = info->si_pid;
}

void plainHandler(int sig) {
    g_seen.calls++;
    g_seen.signo = sig;
}

enum class Earlier { Default, Ignored, Plain, Info };

void setEarlier(int sig, Earlier earlier) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sigemptyset(&sa.sa_mask);
    if (earlier == Earlier::Info) {
        sa.sa_flags = SA_SIGINFO;
        sa.sa_sigaction = infoHandler;
    } else {
        sa.sa_handler = earlier == Earlier::Default  ? SIG_DFL
                        : earlier == Earlier::Ignored ? SIG_IGN
                                                      : plainHandler;
    }
    sigaction(sig, &sa, nullptr);
}

bool sameAction(const struct sigaction &a, const struct sigaction &b) {
    if ((a.sa_flags & SA_SIGINFO) != (b.sa_flags & SA_SIGINFO)) return false;
    return (a.sa_flags & SA_SIGINFO) ? a.sa_sigaction == b.sa_sigaction : a.sa_handler == b.sa_handler;
}

// SIGHUP, SIGINT, SIGQUIT or SIGTERM during a run (queued from the client at the third packet, with a
// value) fails the run after at most one more packet, with kind 3 still sent. Afterwards every
// signal has its earlier action again and the next run is not touched by the old signal; a
// signal whose earlier action was the default ends the process once the run is over; a handler
// of the client's own is called once, with the signal's real information; an ignored signal stays
// ignored and the run finishes. Each case runs in a child process.
TEST(DriverRun, ASignalFailsTheRunAndEarlierActionsComeBack) {
    jxtest::TempDir dir;
    std::string src = jxtest::media("mono22050.wav");
    const struct {
        const char *name;
        int sig;
        Earlier earlier;
    } cases[] = {
        {"SIGINT, default", SIGINT, Earlier::Default},
        {"SIGHUP, default", SIGHUP, Earlier::Default},
        {"SIGHUP, plain handler", SIGHUP, Earlier::Plain},
        {"SIGTERM, default", SIGTERM, Earlier::Default},
        {"SIGTERM, handler with siginfo", SIGTERM, Earlier::Info},
        {"SIGQUIT, plain handler", SIGQUIT, Earlier::Plain},
        {"SIGINT, ignored", SIGINT, Earlier::Ignored},
    };
    // Written by the child when the signalled run sends kind 3, and when both runs are over.
    struct AtDone {
        int progress, done;
    };
    struct AtEnd {
        int result, afterResult, actionsBack;
        double duration, afterDuration;
        Seen seen;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            setEarlier(c.sig, c.earlier);
            const int all[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
            struct sigaction before[4];
            for (int i = 0; i < 4; i++) sigaction(all[i], nullptr, &before[i]);
            Client client;
            client.early = copyOptions(src);
            int progress = 0;
            client.onCall = [&](int kind, long) {
                if (kind == JXEN_CB_PROGRESS && ++progress == 3) {
                    union sigval value;
                    value.sival_int = 4242;
                    sigqueue(getpid(), c.sig, value);
                }
                if (kind == JXEN_CB_DONE) {
                    AtDone d{progress, 1};
                    if (write(fds[1], &d, sizeof d) != sizeof d) _exit(3);
                }
            };
            AtEnd e{};
            e.result = drv::runDriver(client, dir.file("sig.wav")).result;
            e.duration = jxtest::ffprobe(dir.file("sig.wav")).duration;
            e.afterResult = drv::runDriver(copyOptions(src), dir.file("after.wav")).result;
            e.afterDuration = jxtest::ffprobe(dir.file("after.wav")).duration;
            e.actionsBack = 1;
            for (int i = 0; i < 4; i++) {
                struct sigaction now;
                sigaction(all[i], nullptr, &now);
                e.actionsBack &= sameAction(now, before[i]);
            }
            e.seen = g_seen;
            if (write(fds[1], &e, sizeof e) != sizeof e) _exit(3);
            _exit(0);
        }
        close(fds[1]);
        AtDone d{-9, -9};
        AtEnd e{};
        ssize_t got_done = read(fds[0], &d, sizeof d);
        ssize_t got_end = read(fds[0], &e, sizeof e);
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_EQ(got_done, (ssize_t)sizeof d);
        EXPECT_EQ(d.done, 1);
        if (c.earlier != Earlier::Ignored) {
            EXPECT_LE(d.progress, 4);   // at its next turn
        }
        if (c.earlier == Earlier::Default) {
            // Raised again once the run was over: the process ends before the next run.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
            EXPECT_EQ(got_end, 0);
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ASSERT_EQ(got_end, (ssize_t)sizeof e);
        EXPECT_EQ(e.result, c.earlier == Earlier::Ignored ? 0 : -1);
        if (c.earlier == Earlier::Ignored) {
            EXPECT_NEAR(e.duration, 10.0, 0.05);
        }
        EXPECT_EQ(e.afterResult, 0);
        EXPECT_NEAR(e.afterDuration, 10.0, 0.05);
        EXPECT_EQ(e.actionsBack, 1);
        EXPECT_EQ(e.seen.calls, c.earlier == Earlier::Ignored ? 0 : 1);
        if (c.earlier == Earlier::Info) {
            EXPECT_EQ(e.seen.signo, c.sig);
            EXPECT_EQ(e.seen.code, SI_QUEUE);
            EXPECT_EQ(e.seen.value, 4242);
            EXPECT_EQ(e.seen.pid, pid);
        }
    }
}

// A write on a pipe whose reader is gone fails the run; the process lives on, with SIGPIPE's
// action and the thread's signal mask as they were and no SIGPIPE left pending. Runs in a child
// whose standard output is that pipe.
TEST(DriverRun, BrokenPipeFailsTheRunNotTheProcess) {
    std::string src = jxtest::media("tone.wav");
    jxtest::ChildOutcome child = jxtest::inLimitedChild(
        [&] {
            int out[2];
            if (pipe(out) != 0) return 10;
            close(out[0]);
            if (dup2(out[1], STDOUT_FILENO) < 0) return 11;
            close(out[1]);
            signal(SIGPIPE, SIG_DFL);
            sigset_t mask_before, mask_after, pending;
            pthread_sigmask(SIG_SETMASK, nullptr, &mask_before);
            Outcome r = drv::runDriver({{"i", src.c_str()}, {"acodec", "copy"}, {"f", "wav"}}, "-");
            pthread_sigmask(SIG_SETMASK, nullptr, &mask_after);
            sigpending(&pending);
            struct sigaction now;
            sigaction(SIGPIPE, nullptr, &now);
            int code = 0;
            if (r.result != -1) code |= 1;
            if (sigismember(&pending, SIGPIPE)) code |= 2;
            if (sigismember(&mask_after, SIGPIPE) != sigismember(&mask_before, SIGPIPE)) code |= 4;
            if (now.sa_handler != SIG_DFL) code |= 8;
            return code;
        },
        30, 1024);
    EXPECT_TRUE(child.exited) << "signal " << child.signal;
    EXPECT_EQ(child.code, 0) << "1 result, 2 pending, 4 mask, 8 action";
}

// What one run in a child process gave: its result, jx_encorder_write_error() after it and after
// the next run (one without input), and what it wrote to the standard error stream.
struct ChildRun {
    int status = -1;   // the child's, as waitpid gives it
    int result = 99, writeError = 99, writeErrorAfter = 99;
    std::string err;
};

// One run in a child process whose standard error stream comes back through a pipe, so that a
// limit on the size of the files that the child writes (sizeLimit bytes, 0 for none; SIGXFSZ
// ignored) touches the run's output only. With signalAt, SIGTERM reaches a handler of the
// client's own at that packet.
ChildRun runInChild(const Options &options, const std::string &output, rlim_t sizeLimit,
                    int signalAt) {
    ChildRun r;
    int err[2], outcome[2];
    if (pipe(err) != 0) return r;
    if (pipe(outcome) != 0) {
        close(err[0]);
        close(err[1]);
        return r;
    }
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(err[0]);
        close(outcome[0]);
        if (dup2(err[1], STDERR_FILENO) < 0) _exit(2);
        close(err[1]);
        signal(SIGXFSZ, SIG_IGN);
        signal(SIGTERM, plainHandler);
        if (sizeLimit) {
            struct rlimit limit = {sizeLimit, sizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        }
        Client client;
        client.early = options;
        int progress = 0;
        client.onCall = [&](int kind, long) {
            if (signalAt && kind == JXEN_CB_PROGRESS && ++progress == signalAt) raise(SIGTERM);
        };
        jx_encorder_init();
        drv::currentClient() = &client;
        int got[3];
        got[0] = jx_encodrder_start(drv::clientCallback, output.c_str());
        got[1] = jx_encorder_write_error();
        Client none;
        drv::currentClient() = &none;
        jx_encodrder_start(drv::clientCallback, output.c_str());
        got[2] = jx_encorder_write_error();
        _exit(write(outcome[1], got, sizeof got) == (ssize_t)sizeof got ? 0 : 3);
    }
    close(err[1]);
    close(outcome[1]);
    if (pid > 0) {
        char buf[4096];
        for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) r.err.append(buf, (size_t)n);
        int got[3];
        if (read(outcome[0], got, sizeof got) == (ssize_t)sizeof got) {
            r.result = got[0];
            r.writeError = got[1];
            r.writeErrorAfter = got[2];
        }
        waitpid(pid, &r.status, 0);
    }
    close(err[0]);
    close(outcome[0]);
    return r;
}

// A failed write of the output is told with its cause, never as an error while opening, and
// jx_encorder_write_error() gives the first one's code until the next run starts. /dev/full
// stands for a full disk; a file-size limit for a file that may grow no further. A signal cuts
// the last writes short without a failed write.
TEST(DriverRun, AFailedWriteIsToldWithItsCause) {
    jxtest::TempDir dir;
    const std::string src = jxtest::media("mono22050.wav"), file = dir.file("out.wav");
    const Options copy = {{"i", src.c_str()}, {"acodec", "copy"}, {"f", "wav"}};
    // Less than the output's buffer: nothing is written before the trailer.
    const Options shortCopy = {{"t", "0.5"}, {"i", src.c_str()}, {"acodec", "copy"}, {"f", "wav"}};
    // The first packet fails to decode and ends the run: the header is still in the buffer.
    const Options fatal = {{"xerror", nullptr}, {"acodec", "mp3"}, {"i", src.c_str()},
                           {"acodec", "pcm_s16le"}, {"f", "wav"}};
    const std::string sites[] = {"av_interleaved_write_frame(): ", "av_write_trailer(): ",
                                 "avio_close(): ", "avformat_write_header(): "};
    struct Case {
        const char *name;
        Options options;
        std::string output;
        rlim_t sizeLimit;
        int signalAt;
        std::string line;   // the one line of a failed write, or empty
        int code;
        int result;
    };
    const Case cases[] = {
        {"full disk, packets", copy, "/dev/full", 0, 0,
         "av_interleaved_write_frame(): No space left on device\n", AVERROR(ENOSPC), -1},
        {"full disk, trailer", shortCopy, "/dev/full", 0, 0,
         "av_write_trailer(): No space left on device\n", AVERROR(ENOSPC), -1},
        {"full disk, close after a fatal error", fatal, "/dev/full", 0, 0,
         "avio_close(): No space left on device\n", AVERROR(ENOSPC), -1},
        {"size limit, packets", copy, file, 100000, 0,
         "av_interleaved_write_frame(): File too large\n", AVERROR(EFBIG), -1},
        {"size limit, trailer", shortCopy, file, 10000, 0, "av_write_trailer(): File too large\n",
         AVERROR(EFBIG), -1},
        {"no failure", copy, file, 0, 0, "", 0, 0},
        {"a signal at the third packet", copy, file, 0, 3, "", 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChildRun r = runInChild(c.options, c.output, c.sizeLimit, c.signalAt);
        ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status << r.err;
        EXPECT_EQ(r.result, c.result) << r.err;
        EXPECT_EQ(r.writeError, c.code) << r.err;
        EXPECT_EQ(r.writeErrorAfter, 0);
        if (!c.line.empty()) {
            EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        }
        for (const std::string &site : sites)
            EXPECT_EQ(r.err.find(site) != std::string::npos, c.line.rfind(site, 0) == 0)
                << site << " in " << r.err;
        EXPECT_EQ(r.err.find("Error while opening file"), std::string::npos) << r.err;
        unlink(file.c_str());
    }
}

TEST(DriverRun, LogLinesGoToTheLastClient) {
    Client c;
    c.onCall = [](int kind, long) {
        if (kind != JXEN_CB_OPTIONS) return;
        jx_log(JX_LOG_INFO, "info %d", 1);
        jx_log(JX_LOG_ERROR, "%s", "failed");
        jx_log(JX_LOG_INFO, "%s", "");   // empty: not sent
        jx_log(JX_LOG_INFO, "%s", std::string(3000, 'x').c_str());
    };
    Outcome r = drv::runDriver(c, "/nonexistent/out.wav");
    ASSERT_EQ(r.calls.size(), 5u);
    EXPECT_EQ(r.calls[1].kind, JXEN_CB_LOG);
    EXPECT_EQ(r.calls[1].text, "info 1");
    EXPECT_EQ(r.calls[2].kind, JXEN_CB_ERROR);
    EXPECT_EQ(r.calls[2].text, "failed");
    EXPECT_EQ(r.calls[3].kind, JXEN_CB_LOG);
    EXPECT_EQ(r.calls[3].text, std::string(2047, 'x'));
    EXPECT_TRUE(r.hasError("no source file!\r\n"));
    // After the run, lines still reach its client.
    c.calls.clear();
    jx_log(JX_LOG_INFO, "later");
    ASSERT_EQ(c.calls.size(), 1u);
    EXPECT_EQ(c.calls[0].text, "later");
}

TEST(DriverRun, ProgressOverTheClipAndOverTheFile) {
    jxtest::TempDir dir;
    struct Case {
        Options options;
        double duration;
    };
    std::string src = jxtest::media("tone.wav");
    Case cases[] = {
        {{{"ss", "50"}, {"i", src.c_str()}, {"acodec", "copy"}}, 10.0},
        {{{"ss", "20"}, {"t", "3"}, {"i", src.c_str()}, {"acodec", "copy"}}, 3.0},
    };
    for (const Case &c : cases) {
        Outcome r = drv::runDriver(c.options, dir.file("p.wav"));
        ASSERT_EQ(r.result, 0) << r.err;
        std::vector<long> values;
        for (const drv::Call &call : r.calls)
            if (call.kind == JXEN_CB_PROGRESS) values.push_back(call.arg);
        ASSERT_GT(values.size(), 20u);
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        EXPECT_LE(values.front(), 1);
        EXPECT_GE(values.back(), 99);    // the clip's end (the recording-time packet passes 100)
        EXPECT_LE(values.back(), 101);
        EXPECT_NEAR(jxtest::ffprobe(dir.file("p.wav")).duration, c.duration, 0.05);
    }
}

TEST(DriverRun, CopyRunCutsTheClip) {
    jxtest::TempDir dir;
    int fds = jxtest::openFdCount();
    struct Case {
        const char *source;
        const char *output;
        const char *codec;
        double tolerance;
    };
    const Case cases[] = {
        {"tone.wav", "clip.wav", "pcm_s16le", 0.03},
        {"tone.mp3", "clip.mp3", "mp3", 0.06},
        {"tone.m4a", "clip.m4a", "aac", 0.06},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        std::string src = jxtest::media(c.source), out = dir.file(c.output);
        Outcome r = drv::runDriver(
            {{"ss", "12.5"}, {"t", "4"}, {"i", src.c_str()}, {"vn", nullptr}, {"acodec", "copy"}},
            out, {{"map", "0:0"}});
        ASSERT_EQ(r.result, 0) << r.err;
        jxtest::Probe p = jxtest::ffprobe(out);
        ASSERT_TRUE(p.ok);
        ASSERT_EQ(p.streams.size(), 1u);
        EXPECT_EQ(p.streams[0].codecName, c.codec);
        EXPECT_NEAR(p.duration, 4.0, c.tolerance);
    }
    EXPECT_EQ(jxtest::openFdCount(), fds);
}

TEST(DriverRun, DecodingErrorsDropPacketsOrEndTheRunWithXerror) {
    jxtest::TempDir dir;
    std::string src = jxtest::media("mono22050.wav");
    // PCM read by a forced MP3 decoder: every packet fails to decode.
    Options options = {{"acodec", "mp3"}, {"i", src.c_str()}, {"acodec", "pcm_s16le"}};
    Outcome dropped = drv::runDriver(options, dir.file("a.wav"));
    EXPECT_EQ(dropped.result, 0);
    EXPECT_EQ(dropped.count(JXEN_CB_DONE), 1);
    EXPECT_NE(dropped.err.find("Error while decoding stream #0.0\n"), std::string::npos);
    EXPECT_GT(dropped.count(JXEN_CB_PROGRESS), 10);   // the loop went on

    options.insert(options.begin(), {"xerror", nullptr});
    Outcome fatal = drv::runDriver(options, dir.file("b.wav"));
    EXPECT_EQ(fatal.result, -1);
    EXPECT_EQ(fatal.count(JXEN_CB_DONE), 0);
    EXPECT_EQ(fatal.count(JXEN_CB_PROGRESS), 1);
    EXPECT_NE(fatal.err.find("Error while decoding stream #0.0\n"), std::string::npos);
    // The failed run leaves no file behind; the run that went on keeps its own.
    EXPECT_FALSE(jxtest::fileExists(dir.file("b.wav")));
    EXPECT_TRUE(jxtest::fileExists(dir.file("a.wav")));
}

// A failed run through a symbolic link removes the file that it created at the link's target and
// keeps the link; a target that was there before the run stays. The run ends at its first packet
// (a decoding error with "xerror"), or by SIGTERM, whose default action then ends the child
// process that the run is in.
TEST(DriverRun, AFailedRunThroughALinkRemovesOnlyTheTargetItCreated) {
    jxtest::TempDir dir;
    const std::string src = jxtest::media("mono22050.wav");
    const Options fatal = {{"xerror", nullptr}, {"acodec", "mp3"}, {"i", src.c_str()},
                           {"acodec", "pcm_s16le"}};
    struct Case {
        const char *name;
        bool targetExisted;
        bool twoLinks;   // the link names a second link, which names the target
        bool bySignal;
    };
    const Case cases[] = {
        {"missing target, fatal error", false, false, false},
        {"missing target, SIGTERM", false, false, true},
        {"missing target behind two links, fatal error", false, true, false},
        {"existing target, fatal error", true, false, false},
        {"existing target, SIGTERM", true, false, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.file(std::to_string(n++));
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        const std::string target = folder + "/target.wav", link = folder + "/dang.wav";
        std::vector<std::string> links = {link};
        if (c.targetExisted) jxtest::writeFile(target, std::string(1000, 'x'));
        if (c.twoLinks) {
            links.push_back(folder + "/middle.wav");
            ASSERT_EQ(symlink("middle.wav", link.c_str()), 0);
            ASSERT_EQ(symlink("target.wav", links[1].c_str()), 0);
        } else {
            ASSERT_EQ(symlink("target.wav", link.c_str()), 0);
        }
        if (c.bySignal) {
            int status = jxtest::inChild([&] {
                signal(SIGTERM, SIG_DFL);
                Client client;
                client.early = copyOptions(src);
                int progress = 0;
                client.onCall = [&](int kind, long) {
                    if (kind == JXEN_CB_PROGRESS && ++progress == 3) raise(SIGTERM);
                };
                drv::runDriver(client, link);
                return 0;
            });
            EXPECT_EQ(status, 1000 + SIGTERM);
        } else {
            EXPECT_EQ(drv::runDriver(fatal, link).result, -1);
        }
        EXPECT_EQ(jxtest::fileExists(target), c.targetExisted);
        for (const std::string &l : links) {
            struct stat st {};
            EXPECT_TRUE(lstat(l.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << l;
        }
    }
}

TEST(DriverRun, SizeLimitAndVideoFrames) {
    jxtest::TempDir dir;
    std::string wav = jxtest::media("tone.wav"), mp4 = jxtest::media("video-only.mp4");
    Outcome limited = drv::runDriver({{"fs", "100000"}, {"i", wav.c_str()}, {"acodec", "copy"}},
                                     dir.file("fs.wav"));
    ASSERT_EQ(limited.result, 0) << limited.err;
    long long size = jxtest::fileSize(dir.file("fs.wav"));
    EXPECT_GT(size, 100000);
    EXPECT_LT(size, 120000);

    Outcome video = drv::runDriver({{"i", mp4.c_str()}, {"vcodec", "copy"}}, dir.file("v.mp4"));
    ASSERT_EQ(video.result, 0) << video.err;
    EXPECT_EQ(video.calls[video.calls.size() - 2].text.rfind("Frames:   250 size=", 0), 0u)
        << video.calls[video.calls.size() - 2].text;
}

// Raw input mode of a terminal only from its foreground group: a run started from a background
// group would otherwise be stopped by SIGTTOU. Runs in a child on a pseudo-terminal.
TEST(DriverRun, RawTerminalOnlyInTheForegroundGroup) {
    jxtest::TempDir dir;
    std::string src = jxtest::media("mono22050.wav");
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int code = 0;
        bool raw_during = false;
        Client c;
        c.early = copyOptions(src);
        c.onCall = [&](int kind, long) {
            struct termios t;
            if (kind == JXEN_CB_PROGRESS && tcgetattr(0, &t) == 0 && !(t.c_lflag & ICANON))
                raw_during = true;
        };
        Outcome fg = drv::runDriver(c, dir.file("fg.wav"));
        struct termios after;
        if (fg.result != 0 || !raw_during) code |= 1;
        if (tcgetattr(0, &after) != 0 || !(after.c_lflag & ICANON)) code |= 2;
        pid_t bg = fork();
        if (bg == 0) {
            setpgid(0, 0);
            Outcome r = drv::runDriver(copyOptions(src), dir.file("bg.wav"));
            _exit(r.result == 0 ? 0 : 1);
        }
        int st = 0;
        if (waitpid(bg, &st, WUNTRACED) != bg) code |= 4;
        if (WIFSTOPPED(st)) {
            kill(bg, SIGKILL);
            waitpid(bg, &st, 0);
            code |= 8;
        } else if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
            code |= 16;
        }
        _exit(code);
    }
    // Drain what the child writes to its terminal until it ends.
    int status = 0;
    char buf[4096];
    for (;;) {
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) {
            waitpid(pid, &status, 0);
            break;
        }
    }
    close(master);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);   // 1 raw mode, 2 restored, 8 stopped, 16 background run
}

void exitAtOnce(int) { _exit(7); }

// A signal during a run on a terminal: the terminal's settings are back when the process ends,
// whether the signal's default action ends it after the run or a handler of the client's own ends
// it inside the signal. Runs in a child on a pseudo-terminal, judged from the terminal's other end.
TEST(DriverRun, TerminalRestoredWhenASignalEndsTheProcess) {
    jxtest::TempDir dir;
    std::string src = jxtest::media("tone.wav");
    for (bool handler : {false, true}) {
        SCOPED_TRACE(handler ? "handler that exits" : "default action");
        int master = -1;
        fflush(nullptr);
        pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            signal(SIGTERM, handler ? exitAtOnce : SIG_DFL);
            Client c;
            c.early = copyOptions(src);
            int progress = 0;
            c.onCall = [&](int kind, long) {
                struct termios t;
                if (kind == JXEN_CB_PROGRESS && ++progress == 3 && tcgetattr(0, &t) == 0 &&
                    !(t.c_lflag & ICANON))
                    raise(SIGTERM);   // in raw mode now
            };
            drv::runDriver(c, dir.file("t.wav"));
            _exit(1);
        }
        int status = 0;
        char buf[4096];
        for (;;) {
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            if (read(master, buf, sizeof buf) <= 0) {
                waitpid(pid, &status, 0);
                break;
            }
        }
        struct termios t;
        ASSERT_EQ(tcgetattr(master, &t), 0);
        close(master);
        if (handler)
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
        else
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        EXPECT_TRUE(t.c_lflag & ICANON);
        EXPECT_TRUE(t.c_lflag & ECHO);
        EXPECT_TRUE(t.c_iflag & ICRNL);
    }
}

TEST(DriverRun, TimeStampScaleOfAnInputStream) {
    jxtest::TempDir dir;
    std::string src = jxtest::media("mono22050.wav");
    for (const char *scale : {"0:2", "0:1e30"}) {
        SCOPED_TRACE(scale);
        Outcome r = drv::runDriver({{"itsscale", scale}, {"i", src.c_str()}, {"acodec", "copy"}},
                                   dir.file("s.wav"));
        ASSERT_EQ(r.result, 0) << r.err;
        long last = 0;
        for (const drv::Call &c : r.calls)
            if (c.kind == JXEN_CB_PROGRESS) last = c.arg;
        // Twice the time stamps: twice the progress over the file's length. Stamps that no
        // longer fit are dropped, and the run still copies the whole input.
        if (std::string(scale) == "0:2") {
            EXPECT_NEAR(last, 200, 2);
        }
        EXPECT_NEAR(jxtest::ffprobe(dir.file("s.wav")).duration, 10.0, 0.05);
    }
}

}  // namespace

TEST(DriverRun, AudioSamplesAreThoseItsEncodersWrote) {
    // About as many samples as the output decodes to, at the output's rate, the AAC encoder's
    // priming left out: not the samples read. (The resampler's first few samples lie before time
    // 0 and are not counted; the AAC decoder may give up to a frame more at the end.)
    jxtest::TempDir dir;
    const std::string src = jxtest::media("tone.wav");
    const std::pair<const char *, double> cases[] = {{"a.wav", 64}, {"a.m4a", 1024}, {"a.ogg", 64}};
    for (const auto &[output, tolerance] : cases) {
        SCOPED_TRACE(output);
        const std::string out = dir.file(output);
        Outcome r = drv::runDriver({{"t", "2"}, {"i", src.c_str()}, {"ar", "8000"}, {"ac", "1"}}, out);
        ASSERT_EQ(r.result, 0) << r.err;
        std::string raw;
        jxtest::run("ffmpeg -nostdin -v error -i " + jxtest::shellQuote(out) + " -f s16le -", &raw);
        EXPECT_NEAR(double(jx_encorder_audio_samples()), double(raw.size() / 2), tolerance);
        EXPECT_NEAR(double(jx_encorder_audio_samples()), 16000.0, 400.0);
    }
}
