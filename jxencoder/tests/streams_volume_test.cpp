// The run's volume ("vol", 256 = unchanged) on decoded audio.
#include <gtest/gtest.h>

#include <algorithm>

#include "streams_support.h"

using namespace streams;

namespace {

// Samples that show the rule at its edges: zero, the smallest steps either side, rounding at
// half, and full scale both ways.
const std::vector<int16_t> kEdges = {0,     1,     -1,    2,      -2,     3,     -3,   127, -127,
                                     128,   -128,  255,   -255,   1000,   -1000, 16383, -16384,
                                     16384, -16385, 20000, -20000, 32767, -32768};

constexpr int16_t expected(int16_t s, int volume) {
    int v = (s * volume + 128) >> 8;  // a floor division by 256
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}
static_assert(expected(1, 384) == 2 && expected(-1, 384) == -1, "384: 1 -> 2, -1 stays -1");
static_assert(expected(1, 128) == 1 && expected(-1, 128) == 0, "128: 1 stays 1, -1 -> 0");
static_assert(expected(20000, 512) == 32767 && expected(-20000, 512) == -32768, "512 limits");

class VolumeTable : public ::testing::TestWithParam<int> {};

TEST_P(VolumeTable, SixteenBitSamplesFollowTheIntegerRule) {
    const int volume = GetParam();
    jxtest::TempDir dir;
    // A second of the edge values, repeated, in both channels (left as given, right negated).
    std::vector<int16_t> in;
    for (int i = 0; in.size() < 2 * 8000; ++i) {
        int16_t s = kEdges[i % kEdges.size()];
        in.push_back(s);
        in.push_back(static_cast<int16_t>(s == -32768 ? 32767 : -s));
    }
    std::string src = dir.file("edges.wav");
    writeWav(src, in, 2, 8000);

    Pass p;
    p.source = src;
    p.volume = volume;
    p.encoder = {{"acodec", "pcm_s16le"}, {"f", "wav"}};
    p.rate = 8000;
    DriverRun run = passRun(p);
    std::string out = dir.file("out.wav");
    ASSERT_EQ(drive(run, out), 0);
    int channels = 0;
    std::vector<int16_t> got = jxtest::decodeS16(out, &channels);
    ASSERT_EQ(channels, 2);
    ASSERT_EQ(got.size(), in.size());
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(got[i], expected(in[i], volume)) << "sample " << in[i] << " at " << i;
}

// 256 unchanged, 512 doubled and limited, 0 silent, 384 and 128 with their rounding.
INSTANTIATE_TEST_SUITE_P(Levels, VolumeTable, ::testing::Values(256, 512, 0, 384, 128),
                         [](const ::testing::TestParamInfo<int> &i) {
                             return "Volume" + std::to_string(i.param);
                         });

// An MP3 source decodes to floating-point samples: the gain applies to the sound itself, so the
// output is the unchanged output scaled by the same factor, with no noise added.
TEST(Volume, FloatDecodedSourceIsScaledByTheGain) {
    jxtest::TempDir dir;
    Pass p;
    p.source = jxtest::media("tone.mp3");
    p.start = 5;
    p.duration = 2;
    p.encoder = {{"acodec", "pcm_s16le"}, {"f", "wav"}};
    DriverRun unity = passRun(p);
    ASSERT_EQ(drive(unity, dir.file("unity.wav")), 0);
    for (int volume : {384, 128}) {
        SCOPED_TRACE(volume);
        p.volume = volume;
        DriverRun scaled = passRun(p);
        ASSERT_EQ(drive(scaled, dir.file("scaled.wav")), 0);
        std::vector<int16_t> a = jxtest::decodeS16(dir.file("unity.wav"));
        std::vector<int16_t> b = jxtest::decodeS16(dir.file("scaled.wav"));
        ASSERT_EQ(a.size(), b.size());
        ASSERT_GT(a.size(), 44100u);
        const double gain = volume / 256.0;
        double signal = 0, error = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            double want = a[i] * gain;
            signal += want * want;
            error += (b[i] - want) * (b[i] - want);
        }
        // The residual is rounding only: more than 50 dB below the signal.
        EXPECT_LT(error / signal, 1e-5);
        EXPECT_NEAR(rms(b, 2, 0, 0, b.size() / 2) / rms(a, 2, 0, 0, a.size() / 2), gain, 0.005);
    }
}

TEST(Volume, LoudGainIsLimitedAtFullScale) {
    // tone.mp3 peaks near half scale on the left: four times that is limited, not wrapped.
    jxtest::TempDir dir;
    Pass p;
    p.source = jxtest::media("tone.mp3");
    p.duration = 1;
    p.volume = 1024;
    p.encoder = {{"acodec", "pcm_s16le"}, {"f", "wav"}};
    DriverRun run = passRun(p);
    ASSERT_EQ(drive(run, dir.file("loud.wav")), 0);
    std::vector<int16_t> s = jxtest::decodeS16(dir.file("loud.wav"));
    ASSERT_FALSE(s.empty());
    // A wrapped sample would flip sign between neighbours near the peaks.
    int flips = 0, clipped = 0;
    for (size_t i = 2; i < s.size(); i += 2) {
        if (std::abs(s[i] - s[i - 2]) > 30000) ++flips;
        if (s[i] >= 32766 || s[i] <= -32767) ++clipped;
    }
    EXPECT_EQ(flips, 0);
    EXPECT_GT(clipped, 1000);
}

}  // namespace
