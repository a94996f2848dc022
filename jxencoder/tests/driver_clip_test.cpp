// The driver's "t" on decoded audio: the clip ends at the recording time to the sample, also where
// one packet of the source holds about a second (TTA), with the start cut in the same packet,
// before the volume and through the resampler. Without time stamps nothing is cut.
#include <cmath>

#include "driver_support.h"

namespace {

using drv::Options;

// Frames [from, to) of interleaved stereo samples.
std::vector<int16_t> frames(const std::vector<int16_t> &s, size_t from, size_t to) {
    to = std::min(to, s.size() / 2);
    return from < to ? std::vector<int16_t>(s.begin() + 2 * from, s.begin() + 2 * to)
                     : std::vector<int16_t>();
}

class DriverClip : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new jxtest::TempDir;
        // 6 s of 16-bit stereo 44100 Hz: a sweep that never repeats itself (so that a cut a sample
        // off shows), in TTA, whose packets hold 46080 samples each (1.045 s).
        source = dir->file("sweep.tta");
        ASSERT_EQ(0, jxtest::run("ffmpeg -nostdin -v error -y -f lavfi -i "
                                 "\"aevalsrc=exprs='0.4*sin(2*PI*(200+150*t)*t)|0.3*sin(2*PI*(300+120*t)*t)'"
                                 ":s=44100:d=6\" -sample_fmt s16 -c:a tta " + jxtest::shellQuote(source)));
        decoded = jxtest::decodeS16(source);
        ASSERT_EQ(decoded.size(), 6u * 44100 * 2);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    // One run: options, the source as input, then the output options; its output decoded.
    std::vector<int16_t> clip(Options before, const Options &after, const char *output = "clip.wav") {
        before.push_back({"i", source.c_str()});
        before.insert(before.end(), after.begin(), after.end());
        const std::string out = dir->file(output);
        drv::Outcome r = drv::runDriver(before, out);
        EXPECT_EQ(r.result, 0) << r.err;
        return jxtest::decodeS16(out);
    }

    static jxtest::TempDir *dir;
    static std::string source;
    static std::vector<int16_t> decoded;
};

jxtest::TempDir *DriverClip::dir = nullptr;
std::string DriverClip::source;
std::vector<int16_t> DriverClip::decoded;

// The clip holds the source's samples from the start up to the end, neither fewer nor more.
TEST_F(DriverClip, DecodedAudioEndsAtTheEndToTheSample) {
    const Options pcm16 = {{"acodec", "pcm_s16le"}, {"f", "wav"}};
    struct Case {
        const char *name;
        Options options;
        size_t from, to;  // the clip in frames of the source
    } cases[] = {
        // The end lies 0.021 s into the packet that starts at 4.179 s.
        {"3.25 to 4.2", {{"ss", "3.25"}, {"t", "0.95"}}, 143325, 185220},
        // Start and end inside one packet (3.134 s to 4.179 s).
        {"3.3 to 3.7 in one packet", {{"ss", "3.3"}, {"t", "0.4"}}, 145530, 163170},
        {"the first 0.95 s", {{"t", "0.95"}}, 0, 41895},
        {"an end past the file's", {{"ss", "5.5"}, {"t", "2"}}, 242550, 264600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> got = clip(c.options, pcm16);
        EXPECT_EQ(got.size() / 2, c.to - c.from);
        EXPECT_TRUE(got == frames(decoded, c.from, c.to));
    }
}

// The volume works on the clip's samples only, and so does the resampler, whose delayed tail
// still reaches the output.
TEST_F(DriverClip, TheVolumeAndTheResamplerSeeTheClipOnly) {
    const Options range = {{"ss", "3.25"}, {"t", "0.95"}};
    std::vector<int16_t> twice = clip(range, {{"vol", "512"}, {"acodec", "pcm_s16le"}, {"f", "wav"}});
    std::vector<int16_t> want = frames(decoded, 143325, 185220);
    for (int16_t &v : want) v = static_cast<int16_t>(2 * v);  // the sweep's peaks stay below 0.5
    EXPECT_EQ(twice.size(), want.size());
    EXPECT_TRUE(twice == want);

    // 8000 Hz mono: 7600 samples, sound up to the last of them.
    std::vector<int16_t> low = clip(range, {{"ar", "8000"}, {"ac", "1"}, {"acodec", "pcm_s16le"}, {"f", "wav"}});
    EXPECT_NEAR(double(low.size()), 7600.0, 2.0);
    ASSERT_GT(low.size(), 40u);
    double sum = 0;
    for (size_t i = low.size() - 40; i < low.size(); ++i) sum += double(low[i]) * low[i];
    EXPECT_GT(std::sqrt(sum / 40), 0.25 * 0.35 * 32768 / std::sqrt(2.0));
}

// Packets whose time stamps are lost (a time scale that no time stamp survives): the time that the
// frames would have is only counted from where reading began, so nothing is cut by it and the run
// gives what it gives without "t".
TEST_F(DriverClip, WithoutTimeStampsNothingIsCut) {
    const Options pcm16 = {{"acodec", "pcm_s16le"}, {"f", "wav"}};
    std::vector<int16_t> all = clip({{"ss", "3.25"}, {"itsscale", "0:1e300"}}, pcm16, "all.wav");
    std::vector<int16_t> timed =
        clip({{"ss", "3.25"}, {"t", "0.95"}, {"itsscale", "0:1e300"}}, pcm16, "timed.wav");
    EXPECT_GT(all.size() / 2, 44100u * 2);
    EXPECT_TRUE(timed == all);
}

}  // namespace
