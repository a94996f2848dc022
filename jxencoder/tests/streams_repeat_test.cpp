// Many runs in one process: each frees what it made, so memory and descriptors stay level.
#include <gtest/gtest.h>

#include <fstream>

#include "streams_support.h"

using namespace streams;

namespace {

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST(Repeat, AHundredRunsKeepMemoryAndDescriptorsLevel) {
    jxtest::TempDir dir;
    // A short clip through the resampler, the FIFO and the encoder's drain, with a volume
    // change; every fifth run is a set-up failure and every seventh a copy.
    auto runOnce = [&](int i) {
        DriverRun run;
        if (i % 5 == 4) {
            run.options = {{"i", jxtest::media("video-only.mp4")}, {"vn", "1"}};
            return drive(run, dir.file("none.mp3"));
        }
        if (i % 7 == 6) {
            run.options = {{"ss", "1"}, {"t", "0.3"}, {"i", jxtest::media("tone.mp3")},
                           {"acodec", "copy"}};
            return drive(run, dir.file("copy.mp3"));
        }
        Pass p;
        p.source = jxtest::media("mono22050.wav");
        p.start = 1;
        p.duration = 0.3;
        p.volume = 300;
        p.encoder = {{"ab", "64k"}};
        p.rate = 44100;
        DriverRun pass = passRun(p);
        return drive(pass, dir.file("clip.mp3"));
    };
    StderrCapture err(dir.file("stderr.txt"));
    for (int i = 0; i < 10; ++i) runOnce(i);
    const long rss = residentKiB();
    const int fds = jxtest::openFdCount();
    for (int i = 10; i < 100; ++i) {
        int result = runOnce(i);
        ASSERT_EQ(result, 0) << "run " << i;
    }
    EXPECT_EQ(jxtest::openFdCount(), fds);
    err.text();
#ifndef __SANITIZE_ADDRESS__
    // (Under AddressSanitizer freed memory is held back in quarantine; its leak check at exit
    // judges that build instead.)
    EXPECT_LT(residentKiB() - rss, 2048) << "resident KiB grew from " << rss;
#else
    (void)rss;
#endif
    // The source's packets hold 2048 samples (93 ms); the encoder adds its last frame.
    EXPECT_NEAR(jxtest::ffprobe(dir.file("clip.mp3")).duration, 0.3, 0.15);
}

}  // namespace
