// Probing a file into plain records, and its container metadata.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "jxtest.h"
#include "mediainfo_ffmpeg.h"

namespace {

struct Probed {
    int count = -1;
    JxMediaFileInfo info{};
    std::vector<JxStreamInfo> streams;
};

// Probes twice: the first call, with no info, only reports the stream count; that count sizes the
// records, and the second call fills them. For video.mp4 the first call returns 2, two records are
// made, and the second call fills both. A first result of 0 or -1 leaves the empty Probed with
// count -1.
Probed probe(const std::string& path, const char* format = nullptr) {
    Probed p;
    int n = JXGetMediaFileInfo(path.c_str(), nullptr, format);
    if (n <= 0) return p;
    p.streams.resize(n);
    p.info.streams = p.streams.data();
    p.info.streamCount = n;
    p.count = JXGetMediaFileInfo(path.c_str(), &p.info, format);
    return p;
}

// Each fixture is checked against ffprobe for stream count, format name, duration and, per stream,
// codec text and type; audio streams also match sample rate and channel count, and any other
// stream must report "Video". The two names written in non-Latin script and with an emoji check
// that paths outside ASCII open.
TEST(ProbeInfo, AgreesWithFfprobeOnEveryFixture) {
    struct Case {
        const char* file;
        std::vector<std::string> codecs;  // our codec text per stream
    } cases[] = {
        {"tone.wav", {"pcm_s16le"}},
        {"tone.mp3", {"mp3"}},
        {"tone.m4a", {"aac"}},
        {"tone.ogg", {"vorbis"}},
        {"mono22050.wav", {"pcm_s16le"}},
        {"surround51.ac3", {"ac3"}},
        {"surround51.dts", {"dca"}},
        {"video.mp4", {"h264", "aac"}},
        {"video-only.mp4", {"h264"}},
        {"three-audio.mkv", {"h264", "mp3", "aac", "vorbis"}},
        {"tagged.mp3", {"mp3"}},
        {"中文 音频.mp3", {"mp3"}},
        {"🎵 tone.wav", {"pcm_s16le"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = jxtest::media(c.file);
        jxtest::Probe ref = jxtest::ffprobe(path);
        ASSERT_TRUE(ref.ok);
        Probed p = probe(path);
        ASSERT_EQ(int(ref.streams.size()), p.count);
        ASSERT_EQ(p.count, p.info.streamCount);
        EXPECT_EQ(ref.formatName, p.info.formatName);
        // ffprobe's duration is in seconds and the library's in microseconds, so 1000 is a
        // tolerance of one millisecond.
        EXPECT_NEAR(ref.duration * 1e6, double(p.info.duration), 1000.0);  // within 1 ms
        ASSERT_EQ(c.codecs.size(), p.streams.size());
        for (size_t i = 0; i < p.streams.size(); ++i) {
            const JxStreamInfo& s = p.streams[i];
            const jxtest::ProbeStream& r = ref.streams[i];
            EXPECT_EQ(c.codecs[i], s.codec) << "stream " << i;
            if (r.codecType == "audio") {
                EXPECT_STREQ("Audio", s.type);
                EXPECT_EQ(r.sampleRate, s.sampleRate);
                EXPECT_EQ(r.channels, s.channels);
            } else {
                EXPECT_STREQ("Video", s.type);
            }
        }
    }
}

TEST(ProbeInfo, StreamDetails) {
    Probed wav = probe(jxtest::media("tone.wav"));
    ASSERT_EQ(1, wav.count);
    EXPECT_EQ(1411200, wav.streams[0].bitRate);  // 44100 Hz x 2 x 16 bits
    EXPECT_EQ(0, wav.info.startTime);
    Probed mono = probe(jxtest::media("mono22050.wav"));
    ASSERT_EQ(1, mono.count);
    // 22050 Hz x 1 channel x 16 bits gives 352800.
    EXPECT_EQ(352800, mono.streams[0].bitRate);

    Probed mp4 = probe(jxtest::media("video.mp4"));
    ASSERT_EQ(2, mp4.count);
    // Stream 0 is the picture and stream 1 the AAC sound, in the order the container lists them.
    const JxStreamInfo& v = mp4.streams[0];
    EXPECT_EQ(320, v.width);
    EXPECT_EQ(240, v.height);
    EXPECT_STREQ("yuv420p", v.pixelFormat);
    EXPECT_NEAR(25.0, v.frameRate, 0.01);
    EXPECT_GT(mp4.info.bitRate, 0);
    EXPECT_GT(mp4.streams[1].bitRate, 50000);  // 96k AAC
    EXPECT_STREQ("mov,mp4,m4a,3gp,3g2,mj2", mp4.info.formatName);

    Probed dts = probe(jxtest::media("surround51.dts"));
    ASSERT_EQ(1, dts.count);
    EXPECT_EQ(6, dts.streams[0].channels);
    EXPECT_EQ(48000, dts.streams[0].sampleRate);
}

TEST(ProbeInfo, FillsNoMoreRecordsThanTheRoomGiven) {
    // Room for two records of the four streams: the other two and what lies beyond stay untouched.
    std::vector<JxStreamInfo> room(4);
    // Filling every byte with 0x5a shows any write past the two records that were offered.
    std::memset(room.data(), 0x5a, sizeof(JxStreamInfo) * room.size());
    JxMediaFileInfo info{};
    info.streams = room.data();
    info.streamCount = 2;
    // The return value is the file's full stream count, 4, while streamCount is brought down to
    // the 2 records actually filled.
    EXPECT_EQ(4, JXGetMediaFileInfo(jxtest::media("three-audio.mkv").c_str(), &info, nullptr));
    EXPECT_EQ(2, info.streamCount);
    // Record 1 is the file's second stream, its mp3 track, so the offered room was filled in
    // stream order.
    EXPECT_STREQ("mp3", room[1].codec);
    for (size_t i = 2; i < room.size(); ++i) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(&room[i]);
        for (size_t k = 0; k < sizeof(JxStreamInfo); ++k) ASSERT_EQ(0x5a, b[k]);
    }
    // No room at all: the header is still filled.
    JxMediaFileInfo bare{};
    // Here streams is null and streamCount 0, yet the return value and formatName still come back.
    EXPECT_EQ(4, JXGetMediaFileInfo(jxtest::media("three-audio.mkv").c_str(), &bare, nullptr));
    EXPECT_EQ(0, bare.streamCount);
    EXPECT_STREQ("matroska,webm", bare.formatName);
}

TEST(ProbeInfo, FormatNames) {
    // A known format is used; an unknown one is ignored and the content probed.
    Probed raw = probe(jxtest::media("tone.wav"), "s16le");
    ASSERT_EQ(1, raw.count);
    EXPECT_STREQ("s16le", raw.info.formatName);
    Probed unknown = probe(jxtest::media("tone.wav"), "jxds");
    ASSERT_EQ(1, unknown.count);
    EXPECT_STREQ("wav", unknown.info.formatName);
    // An empty format name probes the content as no name does; with no info the call just returns
    // the stream count.
    EXPECT_EQ(1, JXGetMediaFileInfo(jxtest::media("tone.wav").c_str(), nullptr, ""));
}

TEST(ProbeInfo, RefusesWhatCannotBeProbedAndLeavesNothingOpen) {
    jxtest::TempDir dir;
    // Descriptors are counted before the failing calls so that any file left open by a refused
    // probe shows up at the end.
    int fds = jxtest::openFdCount();
    JxMediaFileInfo info{};
    // An empty path, a missing file, a directory, random bytes and an empty file must each be
    // refused by both calls and by JXGetMetadata.
    for (const std::string& path :
         {std::string(), dir.file("missing.mp3"), dir.path(), jxtest::media("random.mp3"),
          jxtest::media("empty.mp3")}) {
        EXPECT_EQ(-1, JXGetMediaFileInfo(path.c_str(), nullptr, nullptr)) << path;
        EXPECT_EQ(-1, JXGetMediaFileInfo(path.c_str(), &info, nullptr)) << path;
        EXPECT_EQ(nullptr, JXGetMetadata(path.c_str())) << path;
    }
    EXPECT_EQ(-1, JXGetMediaFileInfo(nullptr, nullptr, nullptr));
    EXPECT_EQ(nullptr, JXGetMetadata(nullptr));
    EXPECT_EQ(fds, jxtest::openFdCount());
}

// The list holds keys and values interleaved, so pair i is at 2i and 2i+1; a null list gives no
// pairs.
std::vector<std::pair<std::string, std::string>> pairs(const JxMetadataList* list) {
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; list && i < list->count; ++i) out.emplace_back(list->pairs[2 * i], list->pairs[2 * i + 1]);
    return out;
}

TEST(ProbeMetadata, ListsTheContainersPairsInOrder) {
    jxtest::TempDir dir;
    auto make = [&](const std::string& name, const std::string& meta) {
        std::string path = dir.file(name);
        // The bitexact flags keep ffmpeg from writing an encoder tag, so the file holds only the
        // pairs passed in meta.
        EXPECT_EQ(0, jxtest::run("ffmpeg -nostdin -v error -y -f lavfi -i sine=d=1 -fflags +bitexact "
                                 "-flags:a +bitexact " + meta + " " + jxtest::shellQuote(path)));
        return path;
    };
    std::string three = make("three.wav", "-metadata title=T -metadata artist=A -metadata comment=C");
    JxMetadataList* list = JXGetMetadata(three.c_str());
    ASSERT_NE(nullptr, list);
    using P = std::pair<std::string, std::string>;
    // The expected order, artist, comment, title, is not the order given on the command line; the
    // list follows the order the container holds.
    EXPECT_EQ((std::vector<P>{{"artist", "A"}, {"comment", "C"}, {"title", "T"}}), pairs(list));
    JXFreeMetadata(list);
    // A null list is passed to check that freeing nothing is accepted.
    JXFreeMetadata(nullptr);

    // Only a language, or nothing at all: no list.
    EXPECT_EQ(nullptr, JXGetMetadata(make("lang.wav", "-metadata language=eng").c_str()));
    EXPECT_EQ(nullptr, JXGetMetadata(make("bare.wav", "").c_str()));
    // A language beside another pair is listed.
    list = JXGetMetadata(make("two.wav", "-metadata language=eng -metadata title=T").c_str());
    ASSERT_NE(nullptr, list);
    // The language is counted here, beside the title, making two pairs.
    EXPECT_EQ(2, list->count);
    JXFreeMetadata(list);

    // UTF-8 texts come through unchanged; the stream's own tags are not listed.
    list = JXGetMetadata(jxtest::media("tagged.mp3").c_str());
    ASSERT_NE(nullptr, list);
    auto got = pairs(list);
    EXPECT_NE(got.end(), std::find(got.begin(), got.end(), P{"title", "Titel – 曲名"}));
    EXPECT_NE(got.end(), std::find(got.begin(), got.end(), P{"artist", "Künstler Ωmega"}));
    JXFreeMetadata(list);
}

}  // namespace
