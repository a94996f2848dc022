// Crafted inputs given to the driver directly: files that claim what no encoder makes, and
// inputs that would open further resources.
#include "driver_support.h"
#include "jxmkv.h"

namespace {

// A video stream that claims 20000 x 20000 pixels is copied: the size is only passed on to the
// output's header (which refuses it), it is never multiplied into a buffer size.
TEST(DriverCrafted, HugePictureSizeIsOnlyPassedOn) {
    jxtest::TempDir dir;
    jxtest::MkvTrack video;
    video.video = true;
    video.codecId = "V_JXTEST";   // no decoder: the size stays as the file claims it
    video.width = video.height = 20000;
    std::string source = dir.file("huge-picture.mkv");
    jxtest::writeFile(source, jxtest::matroska({jxtest::MkvTrack(), video},
                                               {{1, 0, jxtest::pcmTone(800)}, {2, 0, "frame"}}));
    drv::Outcome r = drv::runDriver(
        {{"i", source.c_str()}, {"an", "1"}, {"vcodec", "copy"}}, dir.file("out.mkv"));
    EXPECT_EQ(r.result, -22) << r.err;
    EXPECT_EQ(r.count(JXEN_CB_DONE), 1);
}

// A format the client forces is the client's choice: an ffconcat script read as "concat" plays
// the file it names, while the same script probed from its content is no input at all.
TEST(DriverCrafted, ForcedFormatIsTheClientsChoice) {
    jxtest::TempDir dir;
    ASSERT_EQ(0, jxtest::run("ffmpeg -nostdin -v error -f lavfi -i sine=duration=2 " +
                             jxtest::shellQuote(dir.file("part.wav"))));
    std::string script = dir.file("list.txt");
    jxtest::writeFile(script, "ffconcat version 1.0\nfile part.wav\n");
    drv::Outcome forced = drv::runDriver({{"f", "concat"}, {"i", script.c_str()}}, dir.file("out.wav"));
    EXPECT_EQ(forced.result, 0) << forced.err;
    EXPECT_NEAR(jxtest::ffprobe(dir.file("out.wav")).duration, 2.0, 0.05);

    drv::Outcome probed = drv::runDriver({{"i", script.c_str()}}, dir.file("probed.wav"));
    EXPECT_EQ(probed.result, -1);
    EXPECT_TRUE(probed.hasError("no source file!\r\n"));
}

}  // namespace
