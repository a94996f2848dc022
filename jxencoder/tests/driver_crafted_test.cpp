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

}  // namespace
