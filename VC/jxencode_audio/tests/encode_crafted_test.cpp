// Crafted sources through the engine and the real driver: files written at test time to look like
// what an attacker or a careless user would hand the engine. Each job runs in a child process, so
// that a crash fails the case instead of the whole test program.
#include <cstdint>

#include "encode_real_util.h"
#include "jxmkv.h"

namespace {

using enc::kSecond;
using enc::wide;
using realenc::EncodeReal;
using realenc::encodeInChild;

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
