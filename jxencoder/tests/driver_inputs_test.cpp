// Opening inputs ("i"), preset files and targets.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "driver_support.h"
#include "jxinput.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {

using drv::codecOpt;
using drv::opt;

// Runs body during the options of a run, expecting no fatal condition.
std::string during(const std::function<void()> &body) {
    // The body runs inside drv::duringOptions, and the failure flag is checked only after the body
    // has run. The run's error text is returned so that a test can search it for the messages its
    // options wrote.
    drv::Outcome r = drv::duringOptions([&] {
        body();
        EXPECT_FALSE(g_run_failed);
    });
    return r.err;
}

// Runs body during the options of a run, expecting it to end the run with this message.
void expectFatal(const std::function<void()> &body, const std::string &message) {
    // Unlike during, the run must end with -1, with only one kind of callback: an options stage.
    // The message only has to be found somewhere in the error text, so a prefix such as "File for
    // preset 'nnn" is enough.
    drv::Outcome r = drv::duringOptions([&] {
        body();
        EXPECT_TRUE(g_run_failed);
    });
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.kinds(), std::vector<int>{JXEN_CB_OPTIONS});
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
}

// Times are in microseconds (AV_TIME_BASE): "ss" 2 becomes 2000000.
TEST(DriverInputs, StartTimeAndOffsets) {
    std::string tone = jxtest::media("tone.wav"), mono = jxtest::media("mono22050.wav");
    during([&] {
        // "ss" before "i": the input is sought and the offset brings its packets near 0.
        opt("ss", "2");
        opt("i", tone.c_str());
        ASSERT_EQ(nb_input_files, 1);
        // The pending start time is used up by the input, which then gets the negated seek as its
        // offset: 0 - 2000000. The global start time goes back to 0.
        EXPECT_EQ(input_files_ts_offset[0], -2000000);
        EXPECT_EQ(g_opt.start_time, 0);
        // A second input with its own offset.
        opt("itsoffset", "1");
        opt("ss", "3");
        opt("i", mono.c_str());
        ASSERT_EQ(nb_input_files, 2);
        // Offset plus negated seek: 1000000 (itsoffset 1) - 3000000 (ss 3) = -2000000.
        EXPECT_EQ(input_files_ts_offset[1], 1000000 - 3000000);
        // "ss" after the last "i" stays for the outputs.
        opt("ss", "4");
        EXPECT_EQ(g_opt.start_time, 4000000);
    });
    // One packet is used by the second run and freed after it. The first packet's time, moved by
    // the input's offset, lands within 30000 µs (30 ms) of 0.
    AVPacket *pkt = av_packet_alloc();
    during([&] {
        opt("ss", "2");
        opt("i", tone.c_str());
        ASSERT_EQ(nb_input_files, 1);
        ASSERT_EQ(av_read_frame(input_files[0], pkt), 0);
        AVStream *st = input_files[0]->streams[0];
        // Rescaling from the stream's time base to microseconds lets the offset, which is in
        // microseconds, be added directly.
        int64_t t = av_rescale_q(pkt->pts, st->time_base, AV_TIME_BASE_Q) + input_files_ts_offset[0];
        EXPECT_NEAR((double)t, 0, 30000);
        av_packet_unref(pkt);
    });
    av_packet_free(&pkt);
}

TEST(DriverInputs, WhatTheInputTeachesAndWhatFollowsIt) {
    std::string mp3 = jxtest::media("tone.mp3"), mkv = jxtest::media("three-audio.mkv"),
                mono = jxtest::media("mono22050.wav");
    during([&] {
        // Before "i" a codec name forces the decoder of that input; after it, it names the
        // encoder.
        opt("acodec", "mp3");
        opt("i", mp3.c_str());
        // The file has one stream, so there is one decoder entry, and "acodec" given before "i"
        // chose it.
        ASSERT_EQ(input_codecs.size(), 1u);
        ASSERT_NE(input_codecs[0], nullptr);
        EXPECT_STREQ(input_codecs[0]->name, "mp3");
        // A codec name given before "i" is used up by that input and leaves no encoder name
        // behind.
        EXPECT_TRUE(g_opt.audio_codec_name.empty());
        opt("acodec", "libmp3lame");
        EXPECT_EQ(g_opt.audio_codec_name, "libmp3lame");
        // With no "ar" or "ac", the output's audio parameters come from the input: 44100 Hz and 2
        // channels.
        EXPECT_EQ(g_opt.audio_sample_rate, 44100);
        EXPECT_EQ(g_opt.audio_channels, 2);
    });
    during([&] {
        opt("an", nullptr);
        opt("i", mkv.c_str());
        ASSERT_EQ(nb_input_files, 1);
        // One decoder entry per stream; the last audio stream sets the audio defaults.
        EXPECT_EQ(input_codecs.size(), 4u);
        EXPECT_EQ(g_opt.audio_sample_rate, 32000);
        EXPECT_EQ(g_opt.frame_width, 160);
        EXPECT_EQ(g_opt.frame_height, 120);
        EXPECT_EQ(frame_rate.num * 1.0 / frame_rate.den, 25.0);
        // With "an" given first, stream 1 is set to AVDISCARD_ALL and stream 0 is still read.
        EXPECT_EQ(input_files[0]->streams[1]->discard, AVDISCARD_ALL);
        EXPECT_NE(input_files[0]->streams[0]->discard, AVDISCARD_ALL);
        // Options after "i" override what it taught.
        opt("ar", "8000");
        opt("ac", "2");
        EXPECT_EQ(g_opt.audio_sample_rate, 8000);
        EXPECT_EQ(g_opt.audio_channels, 2);
    });
    during([&] {
        // A forced input format with its parameters.
        std::string tone = jxtest::media("tone.wav");
        opt("f", "s16le");
        opt("ar", "8000");
        opt("ac", "2");
        opt("i", tone.c_str());
        ASSERT_EQ(nb_input_files, 1);
        EXPECT_STREQ(input_files[0]->iformat->name, "s16le");
        EXPECT_EQ(input_files[0]->streams[0]->codecpar->sample_rate, 8000);
        // The forced format, like a codec given before "i", is used up by the input that follows
        // it.
        EXPECT_TRUE(g_opt.file_iformat.empty());
        opt("i", mono.c_str());   // the forced format was for one input only
        ASSERT_EQ(nb_input_files, 2);
        EXPECT_STREQ(input_files[1]->iformat->name, "wav");
    });
    // A known decoder of the wrong media type is fatal, with a different message from an unknown
    // name.
    expectFatal([&] {
        opt("acodec", "h264");
        opt("i", mp3.c_str());
    }, "Invalid decoder type 'h264'\n");
    expectFatal([&] {
        opt("acodec", "nosuchcodec");
        opt("i", mp3.c_str());
    }, "Unknown decoder 'nosuchcodec'\n");
}

TEST(DriverInputs, InputsThatAreNotAdded) {
    std::string tone = jxtest::media("tone.wav");
    std::string err = during([&] {
        // A forced format applies to one "i" only, so after the failed open the later inputs are
        // probed from their content again.
        opt("f", "jxmulsrc");   // a media file is no description
        opt("i", tone.c_str());
        EXPECT_EQ(nb_input_files, 0);
        opt("i", jxtest::media("empty.mp3").c_str());
        EXPECT_EQ(nb_input_files, 0);
        // MAX_FILES + 1 attempts add only MAX_FILES inputs, and the extra one reports "Too many
        // input files".
        for (int i = 0; i < MAX_FILES + 1; i++) opt("i", tone.c_str());
        EXPECT_EQ(nb_input_files, MAX_FILES);
    });
    EXPECT_NE(err.find("tone.wav: Unknown format\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Too many input files"), std::string::npos);
}

// Packets of an open input, read up to limit.
int packetsUpTo(AVFormatContext *ic, int limit) {
    AVPacket *pkt = av_packet_alloc();
    int n = 0;
    while (n < limit && jx_input_read_packet(ic, pkt) >= 0) {
        n++;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return n;
}

TEST(DriverInputs, LoopInputStartsPicturesOverAtTheirEnd) {
    jxtest::TempDir dir;
    // A binary greymap of 16 x 16 at maxval 255, followed by exactly 256 pixel bytes.
    const std::string grey = "P5\n16 16\n255\n" + std::string(256, '\x80');
    for (int n = 1; n <= 3; n++)
        jxtest::writeFile(dir.file("pic" + std::to_string(n) + ".pgm"), grey);
    jxtest::writeFile(dir.file("still.pgm"), grey);
    const struct {
        const char *name;
        int pictures;
    } inputs[] = {{"pic%d.pgm", 3}, {"still.pgm", 1}};
    for (const auto &in : inputs) {
        for (bool loop : {false, true}) {
            SCOPED_TRACE(std::string(in.name) + (loop ? " looped" : " once"));
            const std::string path = dir.file(in.name);
            int read = -1;
            during([&] {
                if (loop) opt("loop_input", nullptr);
                opt("i", path.c_str());
                ASSERT_EQ(nb_input_files, 1);
                read = packetsUpTo(input_files[0], 12);
            });
            // Played once, the input gives its picture count (3 or 1). Looped, it reaches the
            // limit of 12.
            EXPECT_EQ(read, loop ? 12 : in.pictures);
        }
    }
    // A whole run: the pictures fill the second asked for (25 a second), and the run ends there.
    const std::string seq = dir.file("pic%d.pgm"), out = dir.file("out.mkv");
    // One second at 25 pictures a second should give 25 frames, counted by ffprobe reading every
    // frame, within 1.
    drv::Outcome r = drv::runDriver(
        {{"loop_input", nullptr}, {"i", seq.c_str()}, {"t", "1"}, {"vcodec", "ffv1"}}, out);
    ASSERT_EQ(r.result, 0) << r.err;
    std::string frames;
    jxtest::run("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                "stream=nb_read_frames -of csv=p=0 " + jxtest::shellQuote(out),
                &frames);
    EXPECT_NEAR(std::atoi(frames.c_str()), 25, 1) << frames;
}

// Every case's container gives 25/1, and the message is expected only where the codec's time base
// counts 50 ticks a second and verbosity 0 lets it be printed.
TEST(DriverInputs, FrameRateMessageComparesTheDecodersTimeBase) {
    const std::string message = "\nSeems stream 0 codec frame rate differs from container frame "
                                "rate: 50.00 (50/1) -> 25.00 (25/1)\n";
    const struct {
        const char *file;
        const char *verbose;
        bool shown;
    } cases[] = {
        {"video.mp4", "0", true},            // H.264 counts two ticks a picture
        {"video.mp4", "-1", false},
        {"video640x480.avi", "0", false},    // MPEG-4 in AVI: one tick a picture
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " v " + c.verbose);
        const std::string path = jxtest::media(c.file);
        std::string err = during([&] {
            opt("v", c.verbose);
            opt("i", path.c_str());
            ASSERT_EQ(nb_input_files, 1);
            EXPECT_EQ(frame_rate.num, 25);
            EXPECT_EQ(frame_rate.den, 1);
        });
        // Both checks are needed: the first compares the whole text, and the second makes sure no
        // other form of the message appears either.
        EXPECT_EQ(err.find(message) != std::string::npos, c.shown) << err;
        EXPECT_EQ(err.find("Seems stream") != std::string::npos, c.shown) << err;
    }
}

// ---------------------------------------------------------------------------------------------
class DriverPresets : public testing::Test {
protected:
    // HOME is pointed at a temporary folder so that preset names are looked up in its ".ffmpeg"
    // folder. TearDown restores the variable, or unsets it if it was unset.
    void SetUp() override {
        const char *home = std::getenv("HOME");
        if (home) saved_ = home;
        had_ = home != nullptr;
        setenv("HOME", home_.path().c_str(), 1);
        mkdir((home_.path() + "/.ffmpeg").c_str(), 0755);
    }
    void TearDown() override {
        if (had_) setenv("HOME", saved_.c_str(), 1);
        else unsetenv("HOME");
    }
    void preset(const std::string &name, const std::string &text) {
        jxtest::writeFile(home_.path() + "/.ffmpeg/" + name + ".ffpreset", text);
    }
    jxtest::TempDir home_;
    std::string saved_;
    bool had_ = false;
};

TEST_F(DriverPresets, LinesSetOptionsAndCodecs) {
    // This checks that comment lines and blank lines are skipped and that leading spaces before a
    // key are accepted.
    preset("good", "# a comment, then a blank line\n\ng=15\n  b=300000\nvcodec=mpeg4\n");
    // The file found for "apre fast" is named after the audio codec chosen so far, followed by a
    // hyphen and the preset name.
    preset("libmp3lame-fast", "ab=96000\n");
    during([] {
        EXPECT_EQ(opt("vpre", "good"), 0);
        EXPECT_EQ(g_opt.video_codec_name, "mpeg4");
        EXPECT_EQ(codecOpt(AVMEDIA_TYPE_VIDEO, "g"), 15);
        EXPECT_EQ(codecOpt(AVMEDIA_TYPE_VIDEO, "b"), 300000);
        // The codec-named file, for the audio codec chosen so far.
        opt("acodec", "libmp3lame");
        opt("apre", "fast");
        EXPECT_EQ(codecOpt(AVMEDIA_TYPE_AUDIO, "b"), 96000);
    });
}

// home/x.ffpreset sits beside the preset folder, so a full path or "./" reaches it, but "../x"
// resolved from the folder must not.
TEST_F(DriverPresets, PathsAreOpenedAsGivenAndNamesThatLeaveTheFolderAreNot) {
    // A file beside the preset folder that "../x" would reach from it.
    jxtest::writeFile(home_.path() + "/x.ffpreset", "g=21\n");
    std::string explicit_path = home_.file("x.ffpreset");
    during([&] {
        opt("vpre", explicit_path.c_str());
        EXPECT_EQ(codecOpt(AVMEDIA_TYPE_VIDEO, "g"), 21);
    });
    ASSERT_EQ(chdir(home_.path().c_str()), 0);
    during([] {
        opt("vpre", "./x.ffpreset");
        EXPECT_EQ(codecOpt(AVMEDIA_TYPE_VIDEO, "g"), 21);
    });
    // From "/", relative paths find nothing, so only the preset folder could supply a file.
    ASSERT_EQ(chdir("/"), 0);
    expectFatal([] { opt("vpre", "../x"); }, "File for preset '../x' not found\n");
    expectFatal([] { opt("vpre", "nothere"); }, "File for preset 'nothere' not found\n");
    std::string long_name(1000, 'n');
    expectFatal([&] { opt("vpre", long_name.c_str()); }, "File for preset 'nnn");
}

TEST_F(DriverPresets, EveryFormOfNameIsLookedForInTheFoldersFirst) {
    const std::string home = home_.path(), folder = home + "/.ffmpeg", cwd = home + "/cwd";
    // The preset folder with the home path appended to it lets an absolute name be looked for
    // inside the folder first: home/w is expected to give 36 from there, not 37.
    const std::string folders[] = {folder + "/sub", folder + home, cwd + "/sub"};
    for (const std::string &f : folders)
        ASSERT_EQ(jxtest::run("mkdir -p " + jxtest::shellQuote(f)), 0);
    jxtest::writeFile(folder + "/sub/x.ffpreset", "g=31\n");
    jxtest::writeFile(cwd + "/sub/x", "g=32\n");
    jxtest::writeFile(folder + "/y.ffpreset", "g=33\n");
    jxtest::writeFile(cwd + "/y", "g=34\n");
    jxtest::writeFile(cwd + "/z", "g=35\n");
    jxtest::writeFile(folder + home + "/w.ffpreset", "g=36\n");
    jxtest::writeFile(home + "/w", "g=37\n");
    jxtest::writeFile(folder + "/a..b.ffpreset", "g=38\n");
    // Files beside the preset folder, which names with a ".." part would reach from it.
    jxtest::writeFile(home + "/x.ffpreset", "g=21\n");
    jxtest::writeFile(home + "/mpeg4-p.ffpreset", "g=39\n");
    // g names the value each case expects. "./y" finds the folder's 33 ahead of the working
    // folder's 34, and "./z", which exists only in the working folder, gives 35.
    const struct {
        const char *vcodec;
        std::string name;
        int g;   // 0: no preset file found
    } cases[] = {
        {"", "sub/x", 31},           // in the folder, never beside the working folder
        {"", "./y", 33},             // the folder first, then the path itself
        {"", "./z", 35},
        {"", home + "/w", 36},
        {"", "a..b", 38},            // ".." inside a part is no way out
        {"", "../x", 0},
        {"", "sub/../../x", 0},
        {"", "sub/../y", 0},         // no ".." part at all, whether or not it leads out
        {"../mpeg4", "p", 0},        // nor through the codec's name
    };
    // The working folder is saved and restored after the loop, because changing into cwd lets
    // relative names reach the files written there.
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.vcodec) + " " + c.name);
        auto apply = [&] {
            if (*c.vcodec) opt("vcodec", c.vcodec);
            opt("vpre", c.name.c_str());
        };
        // A nonzero g means a preset file must be found with that value. Zero means the "not
        // found" message is fatal.
        if (c.g) {
            during([&] {
                apply();
                EXPECT_EQ(codecOpt(AVMEDIA_TYPE_VIDEO, "g"), c.g);
            });
        } else {
            expectFatal(apply, "File for preset '" + c.name + "' not found\n");
        }
    }
    ASSERT_EQ(chdir(saved), 0);
}

TEST_F(DriverPresets, BadLinesEndTheRun) {
    preset("noeq", "g=15\nnovalue\n");
    preset("badopt", "nosuchoption=1\n");
    preset("badvalue", "g=lots\n");
    std::string dir = home_.path() + "/.ffmpeg/";
    // The first line is valid, yet the line without "=" still ends the run, and the message names
    // the file by its full path.
    expectFatal([] { opt("vpre", "noeq"); }, dir + "noeq.ffpreset: Invalid syntax: 'novalue'\n");
    expectFatal([] { opt("vpre", "badopt"); },
                dir + "badopt.ffpreset: Invalid option or argument: 'nosuchoption=1', parsed as "
                      "'nosuchoption' = '1'\n");
    // A bad value is reported by option and value, with no file path.
    expectFatal([] { opt("vpre", "badvalue"); }, "Invalid value 'lots' for option 'g'\n");
}

// ---------------------------------------------------------------------------------------------
TEST(DriverTargets, WithoutANormNothingIsSet) {
    // Only in a process where no frame rate was ever given or read: a child of its own, with
    // the frame rate that earlier tests of this process left forgotten.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Only the child's frame rate is reset, so the parent process keeps what earlier tests
        // left.
        frame_rate = AVRational{0, 0};
        bool ok = false;
        drv::Outcome r = drv::duringOptions([&] {
            opt("target", "vcd");
            // Results are gathered into one flag because assertions made in the child would not
            // reach the parent's report.
            ok = g_opt.video_codec_name.empty() && g_opt.frame_width == 0 && !g_opt.file_oformat;
        });
        ok = ok &&
             r.err.find("Could not determine norm (PAL/NTSC/NTSC-Film) for target.\n"
                        "Please prefix target with \"pal-\", \"ntsc-\" or \"film-\",\n"
                        "or set a framerate with \"-r xxx\".\n") != std::string::npos;
        // _exit skips the child's atexit handlers and static destructors, so only the exit status
        // carries the result.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The test passes only if the child exited normally with status 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(DriverTargets, TargetsSetTheirGroups) {
    during([] {
        opt("target", "pal-vcd");
        EXPECT_EQ(g_opt.frame_width, 352);
        EXPECT_EQ(g_opt.frame_height, 288);
        EXPECT_EQ(frame_rate.num, 25);
        EXPECT_EQ(frame_rate.den, 1);
        EXPECT_EQ(codecOpt(AVMEDIA_TYPE_VIDEO, "g"), 15);
        EXPECT_EQ(codecOpt(AVMEDIA_TYPE_VIDEO, "b"), 1150000);
        EXPECT_EQ(codecOpt(AVMEDIA_TYPE_AUDIO, "b"), 224000);
        EXPECT_EQ(g_opt.video_codec_name, "mpeg1video");
        EXPECT_EQ(g_opt.audio_codec_name, "mp2");
        ASSERT_NE(g_opt.file_oformat, nullptr);
        EXPECT_STREQ(g_opt.file_oformat->name, "vcd");
        EXPECT_EQ(g_opt.audio_sample_rate, 44100);
        EXPECT_EQ(g_opt.audio_channels, 2);
        // The exact comparison holds because both sides are the same float literal.
        EXPECT_EQ(g_opt.mux_preload, 0.44f);
        // 2324 is the packet size the vcd target sets on the format options.
        EXPECT_EQ(avformat_opts->packet_size, 2324);
        EXPECT_NE(av_dict_get(format_private_opts, "muxrate", nullptr, 0), nullptr);
    });
    during([] {
        opt("target", "ntsc-svcd");
        EXPECT_EQ(g_opt.frame_width, 480);
        EXPECT_EQ(g_opt.frame_height, 480);
        // NTSC uses 30000/1001, about 29.97 frames a second.
        EXPECT_EQ(frame_rate.num, 30000);
        EXPECT_EQ(frame_rate.den, 1001);
        EXPECT_EQ(codecOpt(AVMEDIA_TYPE_VIDEO, "g"), 18);
        EXPECT_EQ(g_opt.video_codec_name, "mpeg2video");
        // The codec flag of old is now an option of the MPEG-2 encoder.
        const AVCodec *mpeg2 = avcodec_find_encoder_by_name("mpeg2video");
        // The returned dictionary is owned by the test and freed right after the check.
        AVDictionary *priv = private_codec_options(mpeg2);
        EXPECT_NE(av_dict_get(priv, "scan_offset", nullptr, 0), nullptr);
        av_dict_free(&priv);
    });
    during([] {
        opt("target", "ntsc-dv50");
        EXPECT_EQ(g_opt.frame_width, 720);
        EXPECT_EQ(g_opt.frame_height, 480);
        EXPECT_EQ(g_opt.frame_pix_fmt, AV_PIX_FMT_YUV422P);
        EXPECT_EQ(frame_rate.num, 30000);
        EXPECT_EQ(g_opt.audio_sample_rate, 48000);
        EXPECT_EQ(g_opt.audio_channels, 2);
        EXPECT_STREQ(g_opt.file_oformat->name, "dv");
    });
    std::string err = during([] {
        opt("target", "pal-dvd");
        EXPECT_EQ(g_opt.audio_codec_name, "ac3");
        EXPECT_EQ(g_opt.frame_height, 576);
        EXPECT_EQ(g_opt.audio_sample_rate, 48000);
        // The frame rate of the last target decides the norm now.
        opt("target", "dv");
        // "dv" without a prefix takes PAL from the 25 fps that pal-dvd left, as the "Assuming PAL"
        // message confirms, and gets 4:2:0 where ntsc-dv50 got 4:2:2.
        EXPECT_EQ(g_opt.frame_pix_fmt, AV_PIX_FMT_YUV420P);
        // An unknown target only writes a message and does not end the run, since during expects
        // no failure.
        opt("target", "pal-xyz");
    });
    EXPECT_NE(err.find("Assuming PAL for target.\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Unknown target: xyz\n"), std::string::npos) << err;
}

}  // namespace
