// Crafted sources through the engine and the real driver: files written at test time to look like
// what an attacker or a careless user would hand the engine. Each job runs in a child process, so
// that a crash fails the case instead of the whole test program.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "encode_real_util.h"
#include "jxmkv.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

using enc::kSecond;
using enc::wide;
using realenc::EncodeReal;
using realenc::encodeInChild;
using realenc::Format;

// Time stamps at the top of the 64-bit range, converted with a clip start: the file's start time
// plus the clip start passes 2^63 microseconds, or the frames' times do. The job ends with a
// result, and what it wrote is at most the clip.
TEST_F(EncodeReal, TimeStampsNearTheLimitEndTheJobWithoutACrash)
{
    const uint64_t top = uint64_t(INT64_MAX) / 1000;  // the file's time unit is 1 ms
    const struct {
        const char* name;
        uint64_t first;  // time of the first of 50 blocks of 0.1 s
        double start;    // clip start, seconds; the clip is 2 s long
        int rate;
    } files[] = {{"below", top - 5200, 1.5, 8000}, {"across", top - 2000, 0.5, 22050},
                 {"at", top - 100, 6.0, 8000}, {"at", top - 100, 6.0, 22050}};
    for (const auto& f : files) {
        SCOPED_TRACE(std::string(f.name) + " clip start " + std::to_string(f.start) + " at " +
                     std::to_string(f.rate) + " Hz");
        std::vector<jxtest::MkvBlock> blocks;
        for (int i = 0; i < 50; ++i)
            blocks.push_back({1, f.first + uint64_t(i) * 100, jxtest::pcmTone(f.rate / 10, f.rate)});
        jxtest::MkvTrack track;
        track.sampleRate = f.rate;
        std::string source = out.file("huge.mkv");
        jxtest::writeFile(source, jxtest::matroska({track}, blocks));
        int result = encodeInChild([&] {
            Jx_Ea_ClearMediaFile();
            if (addJob(source, {AF_WAV, L"", f.rate, 1}, 100, f.start, f.start + 2) != 0) _exit(50);
        });
        std::remove(source.c_str());
        EXPECT_TRUE(result == 1 || result == -1) << result;  // no crash, no sanitizer report
        if (result == 1) {
            jxtest::Probe probe = jxtest::ffprobe(out.file("out.wav"));
            EXPECT_TRUE(probe.ok);
            EXPECT_LE(probe.duration, 2.05);
        }
        clearOut();
    }
}

// Comment lines that take a text file past the probe's 1024-byte minimum.
std::string padding(const std::string& before, const std::string& after)
{
    std::string out;
    for (int i = 0; i < 24; ++i)
        out += before + " padding line " + std::to_string(i) + " ........................................" + after + "\n";
    return out;
}

std::string g_driverInput;
long inputOnly(int kind, long)
{
    if (kind == JXEN_CB_OPTIONS) jx_encorder_opt_I("i", g_driverInput.c_str());
    return 0;
}

// Text files whose format, probed from their content, would open other files: HLS playlists and
// DASH manifests naming a local file by absolute path, an ffconcat script naming a file below its
// folder, playlists and scripts naming themselves (without end), a session description. Saved as
// "x.mp3", each is refused by the probe (no job) and by the driver's input ("no source file!"),
// at once and with little memory.
TEST_F(EncodeReal, FormatsThatOpenOtherResourcesAreNotProbed)
{
    std::string dir = out.file("crafted");
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    ASSERT_EQ(0, mkdir((dir + "/sub").c_str(), 0755));
    ASSERT_EQ(0, jxtest::run("cp " + jxtest::shellQuote(jxtest::media("tone.mp3")) + " " +
                             jxtest::shellQuote(dir + "/sub/tone.mp3")));
    ASSERT_EQ(0, jxtest::run("cp " + jxtest::shellQuote(jxtest::media("tone.m4a")) + " " +
                             jxtest::shellQuote(dir + "/sub/tone.m4a")));
    const std::string self = dir + "/x.mp3";
    std::string selfVariants = "#EXTM3U\n", selfScript = "ffconcat version 1.0\n";
    for (int i = 0; i < 10; ++i) {
        selfVariants += "#EXT-X-STREAM-INF:BANDWIDTH=" + std::to_string(i + 1) + "\nx.mp3\n";
        selfScript += "file x.mp3\n";
    }
    const struct {
        const char* name;
        std::string text;
    } files[] = {
        {"hls playlist", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:60\n#EXT-X-MEDIA-SEQUENCE:0\n"
                         "#EXTINF:60.0,\n" + dir + "/sub/tone.mp3\n#EXT-X-ENDLIST\n" + padding("#", "")},
        {"dash manifest",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" "
         "type=\"static\" mediaPresentationDuration=\"PT60S\" minBufferTime=\"PT1S\" "
         "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">\n<Period><AdaptationSet "
         "mimeType=\"audio/mp4\" contentType=\"audio\"><Representation id=\"a\" bandwidth=\"128000\" "
         "codecs=\"mp4a.40.2\" audioSamplingRate=\"44100\"><BaseURL>" + dir + "/sub/tone.m4a"
         "</BaseURL></Representation></AdaptationSet></Period></MPD>\n" + padding("<!--", " -->")},
        {"ffconcat script", "ffconcat version 1.0\nfile sub/tone.mp3\n" + padding("#", "")},
        {"hls playlist of itself", selfVariants + padding("#", "")},
        {"ffconcat script of itself", selfScript + padding("#", "")},
        {"session description", "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=x\r\nc=IN IP4 127.0.0.1\r\n"
                                "t=0 0\r\nm=audio 5004 RTP/AVP 0\r\n" + padding("a=x-jx:", "\r")},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        jxtest::writeFile(self, f.text);
        ASSERT_GT(jxtest::fileSize(self), 1024);
        jxtest::ChildOutcome child = jxtest::inLimitedChild(
            [&] {
                av_log_set_level(AV_LOG_QUIET);
                int refused = 0;
                if (Jx_Ea_AddMediaFile(wide(self).c_str(), 1) < 0) refused |= 1;
                g_driverInput = self;
                if (jx_encodrder_start(inputOnly, (dir + "/out.wav").c_str()) == -1) refused |= 2;
                return refused;
            },
            5, 512);
        EXPECT_FALSE(child.timedOut());
        EXPECT_TRUE(child.exited) << "signal " << child.signal;
        EXPECT_EQ(3, child.code) << "1: the probe refused it, 2: the driver did";
    }
}

// Sources named "-" and "pipe:0", added by a name relative to the working folder, are the local
// files of those names, for the probe and for the conversion alike; standard input (a pipe that
// stays open and silent) is never read.
TEST_F(EncodeReal, PipeNamesAreLocalFiles)
{
    std::string folder = out.file("names");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    for (const char* name : {"-", "pipe:0"})
    for (bool relative : {true, false}) {
        SCOPED_TRACE(std::string(name) + (relative ? ", relative" : ", as a path"));
        std::string file = folder + "/" + name;
        ASSERT_EQ(0, jxtest::run("ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:duration=3 -f wav " +
                                 jxtest::shellQuote(file)));
        int stdinPipe[2];
        ASSERT_EQ(0, pipe(stdinPipe));
        jxtest::ChildOutcome child = jxtest::inLimitedChild(
            [&] {
                dup2(stdinPipe[0], STDIN_FILENO);
                if (chdir(folder.c_str()) != 0) return 10;
                Jx_Ea_ClearMediaFile();
                if (addJob(relative ? name : file, {AF_WAV, L"", 8000, 1}, 100, 0, 2) != 0) return 11;
                return Jx_Ea_EncodeAudio(0, nullptr) == 1 ? 0 : 12;
            },
            20, 1024);
        close(stdinPipe[0]);
        close(stdinPipe[1]);
        EXPECT_FALSE(child.timedOut()) << "the job read standard input";
        EXPECT_EQ(0, child.code);
        jxtest::Probe probe = jxtest::ffprobe(out.file("out.wav"));
        EXPECT_NEAR(2.0, probe.duration, 0.05);
        // The tone of the file, not silence from elsewhere.
        EXPECT_GT(realenc::decodedRms(out.file("out.wav")), 1000);
        clearOut();
        std::remove(file.c_str());
    }
}

// A named pipe whose writer keeps it open (here with 4 KiB of an MP3 waiting in it) is no media
// file: adding it fails at once instead of blocking in the libraries' read.
TEST_F(EncodeReal, NamedPipeIsRefusedWithoutBlocking)
{
    std::string fifo = out.file("stream.mp3");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0644));
    int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    std::string head = jxtest::readFile(jxtest::media("tone.mp3")).substr(0, 4096);
    ASSERT_EQ(ssize_t(head.size()), write(writer, head.data(), head.size()));
    jxtest::ChildOutcome child = jxtest::inLimitedChild(
        [&] { return Jx_Ea_AddMediaFile(wide(fifo).c_str(), 1) == -1 ? 0 : 1; }, 10, 512);
    close(writer);
    EXPECT_FALSE(child.timedOut());
    EXPECT_EQ(0, child.code);
}

// A job whose source has become a named pipe since it was added (its writer keeps it open and
// silent) fails at once instead of blocking in the driver's read.
TEST_F(EncodeReal, SourceReplacedByANamedPipeFailsWithoutBlocking)
{
    jxtest::TempDir in;
    std::string source = in.file("swapped.wav");
    jxtest::writeFile(source, jxtest::readFile(jxtest::media("mono22050.wav")));
    ASSERT_EQ(0, addJob(source, {AF_WAV, L"", 8000, 1}));
    ASSERT_EQ(0, std::remove(source.c_str()));
    ASSERT_EQ(0, mkfifo(source.c_str(), 0644));
    int writer = open(source.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    jxtest::ChildOutcome child = jxtest::inLimitedChild(
        [&] { return Jx_Ea_EncodeAudio(0, nullptr) == -1 ? 0 : 1; }, 10, 512);
    close(writer);
    EXPECT_FALSE(child.timedOut());
    EXPECT_EQ(0, child.code);
    EXPECT_TRUE(outFiles().empty());
}

struct SignalSeen {
    int calls = 0;
    int code = 0;   // si_code
    int value = 0;  // si_value.sival_int
};
SignalSeen g_signalSeen;

void recordSignal(int, siginfo_t* info, void*)
{
    g_signalSeen.calls++;
    if (!info) return;
    g_signalSeen.code = info->si_code;
    g_signalSeen.value = info->si_value.sival_int;
}

// A signal during a job (queued from the progress callback once the job is past a share) fails
// the job: the output folder holds only the file the user had at the output's name, unchanged,
// and none of the passes' files. A signal whose earlier action is the default ends the process
// once those files are gone; a handler of the client's own is called once, with the signal's
// information, and the job returns -1.
TEST_F(EncodeReal, SignalDuringAJobFailsItAndLeavesNothing)
{
    const struct {
        const char* name;
        int sig;
        bool handler;
        Format format;
        int volume;   // not 100: two passes, or three for AMR
        long atPercent;
    } cases[] = {
        {"SIGTERM, default, MP3 in one pass", SIGTERM, false, {AF_MP3, L"128", 44100, 2}, 100, 20},
        {"SIGINT, default, OGG in its second pass", SIGINT, false, {AF_OGG, L"", 44100, 2}, 50, 60},
        // Closing the terminal.
        {"SIGHUP, default, MP3 in its second pass", SIGHUP, false, {AF_MP3, L"128", 44100, 2}, 50, 60},
        {"SIGHUP, handler, WAV in one pass", SIGHUP, true, {AF_WAV, L"", 22050, 1}, 100, 20},
        {"SIGTERM, handler, AMR in its first of three passes", SIGTERM, true, {AF_AMR, L"", 8000, 1}, 50, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wchar_t ext[8] = L"";
        GetExtension(static_cast<_AudioFormat>(c.format.format), ext);
        const std::string old = "out." + enc::narrow(ext);
        jxtest::writeFile(out.file(old), "the user's earlier file");
        jxtest::ChildOutcome child = jxtest::inLimitedChild(
            [&] {
                struct sigaction sa;
                std::memset(&sa, 0, sizeof sa);
                sigemptyset(&sa.sa_mask);
                if (c.handler) {
                    sa.sa_flags = SA_SIGINFO;
                    sa.sa_sigaction = recordSignal;
                } else {
                    sa.sa_handler = SIG_DFL;
                }
                sigaction(c.sig, &sa, nullptr);
                Jx_Ea_ClearMediaFile();
                if (addJob(jxtest::media("tone.wav"), c.format, c.volume, 0, 20) != 0) return 10;
                bool sent = false;
                enc::g_progress.onCall = [&] {
                    if (sent || enc::g_progress.percents.back() < c.atPercent) return;
                    sent = true;
                    union sigval value;
                    value.sival_int = 77;
                    sigqueue(getpid(), c.sig, value);
                };
                int result = Jx_Ea_EncodeAudio(0, enc::record);
                if (!sent) return 11;
                if (result != -1) return 12;
                if (g_signalSeen.calls != 1 || g_signalSeen.code != SI_QUEUE || g_signalSeen.value != 77)
                    return 13;
                return 0;
            },
            60, 1024);
        if (c.handler) {
            EXPECT_TRUE(child.exited) << "signal " << child.signal;
            EXPECT_EQ(0, child.code) << "11 not sent, 12 result, 13 the handler's information";
        } else {
            EXPECT_EQ(c.sig, child.signal) << "exit " << child.code;
        }
        EXPECT_EQ(std::vector<std::string>{old}, outFiles());
        EXPECT_TRUE(jxtest::readFile(out.file(old)) == "the user's earlier file") << "changed";
        clearOut();
    }
}

// A stream-written WebM has no duration: the job's range is what the user sets, and its end is
// the clip's end.
TEST_F(EncodeReal, ClipEndHoldsWhenTheSourceHasNoDuration)
{
    std::string source = out.file("streamed.webm");
    ASSERT_EQ(0, jxtest::run("ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:duration=6 "
                             "-c:a libvorbis -f webm pipe:1 > " + jxtest::shellQuote(source)));
    ASSERT_EQ(0, Jx_Ea_AddMediaFile(wide(source).c_str(), 0));
    double duration = -1, s = -1, e = -1;
    ASSERT_EQ(1, Jx_Ea_GetRange(0, &duration, &s, &e));
    ASSERT_EQ(0, duration);
    ASSERT_EQ(1, Jx_Ea_SetRange(0, -1, 0.5 * kSecond, 1.5 * kSecond));
    ASSERT_EQ(1, Jx_Ea_SetFormat(0, AF_WAV, L"", L"", 44100, 1));
    Jx_Ea_SetOutFileName(0, L"out");
    ASSERT_EQ(1, Jx_Ea_EncodeAudio(0, nullptr));
    EXPECT_NEAR(1.0, jxtest::ffprobe(out.file("out.wav")).duration, 0.05);
}

}  // namespace
