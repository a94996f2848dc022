// Damaged files at scale: truncated and byte-mutated copies of a short file of each kind go
// through Jx_Ea_AddMediaFile. None may crash, hang, leak or leave a descriptor open; what is
// accepted must be a consistent job.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "jobs_test_util.h"
#include "jxtest.h"

namespace {

struct Kind {
    const char* name;  // file name, its extension picks the container
    const char* args;  // ffmpeg arguments that make it
};

const char* const kVideo = "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.4 ";
const char* const kAudio = "-f lavfi -i sine=sample_rate=22050:duration=0.4 ";

const Kind kKinds[] = {
    {"a.mp3", "-c:a libmp3lame -b:a 32k -id3v2_version 3 -metadata title=T -metadata album=A"},
    {"a.wav", "-c:a pcm_s16le -ac 1"},
    {"a.m4a", "-c:a aac -b:a 32k -metadata title=T"},
    {"a.ogg", "-c:a libvorbis"},
    {"a.ac3", "-c:a ac3 -b:a 64k"},
    {"a.mkv", "V -c:v mpeg4 -c:a aac -b:a 32k -metadata title=T"},
    {"a.mp4", "V -c:v mpeg4 -c:a aac -b:a 32k"},
    {"a.avi", "V -c:v mpeg4 -c:a libmp3lame"},
    {"a.flv", "V -c:v flv1 -c:a libmp3lame -ar 22050"},
    {"a.mpg", "V -c:v mpeg1video -c:a mp2 -ar 44100 -f mpeg"},
    {"a.wmv", "V -c:v wmv2 -c:a wmav2"},
};

class JobFuzz : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        av_log_set_level(AV_LOG_QUIET);  // damaged input makes the libraries talk a lot
        Jx_Ea_ClearMediaFile();
    }
    void TearDown() override { Jx_Ea_ClearMediaFile(); }
};

// Every job accepted from damaged input still answers consistently.
void checkJob(int n) {
    ASSERT_EQ(jobs::count() - 1, n);
    int idx[JX_EA_MAX_AUDIO_STREAMS], ids[JX_EA_MAX_AUDIO_STREAMS];
    int audios = Jx_Ea_GetAudioList(n, idx, ids);
    ASSERT_GE(audios, 0);
    ASSERT_LE(audios, JX_EA_MAX_AUDIO_STREAMS);
    int selected = Jx_Ea_GetAudio(n);
    if (audios == 0) EXPECT_EQ(-1, selected);
    else EXPECT_EQ(idx[0], selected);
    for (int i = 1; i < audios; ++i) EXPECT_LT(idx[i - 1], idx[i]);
    double d, s, e;
    ASSERT_EQ(1, Jx_Ea_GetRange(n, &d, &s, &e));
    EXPECT_EQ(d, e);
    wchar_t m[8][JX_EA_TAG_CHARS];
    EXPECT_EQ(1, Jx_Ea_GetMetadata(n, selected, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]));
    Jx_Ea_SetOutFileName(n, L"out");
    EXPECT_NE(nullptr, Jx_Ea_GetOutFileName(n));
}

TEST_P(JobFuzz, DamagedCopiesNeverHurt) {
    const Kind& kind = GetParam();
    jxtest::TempDir dir;
    std::string source = dir.file(kind.name);
    std::string args = kind.args;
    std::string inputs = kAudio;
    if (args.rfind("V ", 0) == 0) {
        inputs = std::string(kVideo) + kAudio;
        args = args.substr(2);
    }
    ASSERT_EQ(0, jxtest::run("ffmpeg -nostdin -v error -y " + inputs + args + " " +
                             jxtest::shellQuote(source)));
    const std::string good = jxtest::readFile(source);
    ASSERT_GT(good.size(), 2048u);
    ASSERT_EQ(0, jobs::add(source, 1));  // the undamaged file is accepted
    Jx_Ea_ClearMediaFile();

    std::string damaged = dir.file(std::string("damaged-") + kind.name);
    std::mt19937 rng(12345);
    auto below = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : 0; };
    const int fds = jxtest::openFdCount();
    const int copies = 240;
    int accepted = 0;
    double slowest = 0;
    for (int i = 0; i < copies; ++i) {
        std::string bytes = good;
        if (i < 60) {
            // Truncations: evenly over the whole file, then densely over its first 4 KiB.
            size_t len = i < 30 ? good.size() * i / 30 : 1000 + below(3096);
            bytes.resize(std::min(len, good.size()));
        } else {
            // Byte mutations, mostly in the headers, sometimes followed by a cut.
            int changes = 1 + int(below(24));
            for (int k = 0; k < changes; ++k) {
                size_t at = below(4) ? below(std::min<size_t>(bytes.size(), 4096)) : below(bytes.size());
                bytes[at] = char(below(4) ? below(256) : (below(2) ? 0xff : 0x00));
            }
            if (below(5) == 0) bytes.resize(1024 + below(bytes.size() - 1024));
        }
        jxtest::writeFile(damaged, bytes);
        auto t0 = std::chrono::steady_clock::now();
        int n = jobs::add(damaged, i % 2);
        slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (n >= 0) {
            ++accepted;
            checkJob(n);
        } else {
            EXPECT_EQ(0, jobs::count()) << "copy " << i;
        }
        Jx_Ea_ClearMediaFile();
        if (bytes.size() < 1024) {
            EXPECT_EQ(-1, n) << "copy " << i;
        }
    }
    EXPECT_EQ(fds, jxtest::openFdCount());
    EXPECT_LT(slowest, 10.0) << "one damaged copy took " << slowest << " s";
    RecordProperty("accepted", accepted);
}

INSTANTIATE_TEST_SUITE_P(Kinds, JobFuzz, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             std::string n = info.param.name;
                             return n.substr(n.find('.') + 1);
                         });

}  // namespace
