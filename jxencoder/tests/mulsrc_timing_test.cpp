// When the "jxmulsrc" description input delivers its blocks: the gap before a track's first
// picture or packet, counted from the file's own start, and a track's end, which bounds every
// fill. The media are made here, at test time: a clock-stamped MPEG-TS, a WMA with a damaged
// header, and small files whose first picture or packet lies late.
#include "jxmultiple.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver_support.h"
#include "jxinput.h"
#include "jxtest.h"

namespace {

// A reading stops once a stream has delivered this much: a fault that fills for hours fails the
// test in seconds.
const int64_t kReadLimit = 60000000;  // µs

struct Block {
    int64_t pts, duration;
    size_t size;
    bool silent;
    std::string data;  // kept for pictures only
};

struct Reading {
    int open = -1;
    std::vector<std::vector<Block>> streams;
    bool limited = false;  // stopped at kReadLimit

    double seconds(int stream) const {
        int64_t us = 0;
        for (const Block &b : streams[stream]) us += b.duration;
        return us / 1e6;
    }
    double silentSeconds(int stream) const {
        int64_t us = 0;
        for (const Block &b : streams[stream]) us += b.silent ? b.duration : 0;
        return us / 1e6;
    }
};

Reading readDescription(const std::string &path) {
    jx_encorder_init();
    Reading r;
    AVFormatContext *ctx = nullptr;
    r.open = jx_input_open(&ctx, path.c_str(), "jxmulsrc", nullptr, 0);
    if (r.open < 0) return r;
    r.streams.resize(ctx->nb_streams);
    AVPacket *pkt = av_packet_alloc();
    while (jx_input_read_packet(ctx, pkt) >= 0) {
        const bool video = ctx->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        const Block b{pkt->pts, pkt->duration, (size_t)pkt->size,
                std::all_of(pkt->data, pkt->data + pkt->size, [](uint8_t c) { return c == 0; }),
                video ? std::string((const char *)pkt->data, pkt->size) : std::string()};
        r.streams[pkt->stream_index].push_back(b);
        av_packet_unref(pkt);
        if (b.pts > kReadLimit) {
            r.limited = true;
            break;
        }
    }
    av_packet_free(&pkt);
    jx_input_close(&ctx);
    return r;
}

std::string description(const jxtest::TempDir &dir, const std::string &group) {
    static int n = 0;
    const std::string path = dir.file("timing" + std::to_string(n++) + ".xml");
    jxtest::writeFile(path, "<?xml version=\"1.0\"?>\n<jxmulsrc>\n" + group + "</jxmulsrc>\n");
    return path;
}

std::string audioGroup(const std::string &file, const std::string &attrs) {
    return " <jxgroup type=\"audio\">\n  <jxtrack file=\"" + file + "\" " + attrs +
           "/>\n </jxgroup>\n";
}

void makeMedia(const std::string &args, const std::string &out) {
    ASSERT_EQ(0, jxtest::run("ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " " +
                             jxtest::shellQuote(out)))
        << out;
}

const char kTone[] = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 -ac 2";

// A WMA whose file properties object holds the given preroll (milliseconds, the field's low 32
// bits, which is all the demuxer reads of it). A preroll above the payloads' own times wraps
// every time stamp to about 24 or 49 days.
std::string damagedWma(const jxtest::TempDir &dir, uint32_t preroll) {
    const std::string clean = dir.file("clean.wma");
    if (!jxtest::fileExists(clean)) makeMedia(std::string(kTone) + " -c:a wmav2", clean);
    std::string bytes = jxtest::readFile(clean);
    static const unsigned char fileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9,
                                                     0xCF, 0x11, 0x8E, 0xE4, 0x00, 0xC0,
                                                     0x0C, 0x20, 0x53, 0x65};
    const size_t at = bytes.find(std::string((const char *)fileProperties, 16));
    EXPECT_NE(std::string::npos, at);
    if (at == std::string::npos) return clean;
    // GUID, object size, file id, then five 64-bit fields before the preroll.
    const size_t field = at + 16 + 8 + 16 + 5 * 8;
    for (int i = 0; i < 4; i++) bytes[field + i] = (char)((preroll >> (8 * i)) & 0xff);
    const std::string path = dir.file("preroll-" + std::to_string(preroll) + ".wma");
    jxtest::writeFile(path, bytes);
    return path;
}

// A description track's end bounds the fill before its first packet, and that fill counts from
// the file's own start time, however far from 0 the file's time stamps lie.
TEST(MulSrcTiming, TrackEndBoundsTheFillBeforeTheFirstPacket) {
    jxtest::TempDir dir;
    const std::string ts = dir.file("clock.ts");
    makeMedia(std::string(kTone) + " -c:a mp2 -muxdelay 0 -muxpreload 0 -output_ts_offset 3601 -f mpegts", ts);
    jxtest::Probe probe = jxtest::ffprobe(ts);
    ASSERT_TRUE(probe.ok);
    // Sound from 2 s on, in a file that starts at 0 with a picture.
    const std::string late = dir.file("late.nut");
    makeMedia("-f lavfi -i testsrc2=size=64x48:rate=1:duration=1 -itsoffset 2 " + std::string(kTone) +
                  " -c:v rawvideo -c:a pcm_s16le",
              late);
    struct Case {
        std::string file, attrs;
        double seconds, silent;  // expected, within 0.1 s
    };
    const Case cases[] = {
        {ts, "start=\"0.5\" end=\"1.5\"", 1.0, 0},
        {ts, "", 3.0, 0},
        {damagedWma(dir, 0xffffffffu), "start=\"0.5\" end=\"1.5\"", 1.0, 0},
        {damagedWma(dir, 0x7fffffffu), "start=\"0.5\" end=\"1.5\"", 1.0, 0},
        {damagedWma(dir, 0x7fffffffu), "", 3.0, 0},
        {damagedWma(dir, 0x0000ffffu), "end=\"2\"", 2.0, 0},
        // The gap lies inside the file: silence, which the end cuts short.
        {late, "", 5.0, 2.0},
        {late, "end=\"1\"", 1.0, 1.0},
        {late, "start=\"0.5\" end=\"1.5\"", 1.0, 1.0},
        {late, "start=\"1\" end=\"2.5\"", 1.5, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file + " " + c.attrs);
        Reading r = readDescription(description(dir, audioGroup(c.file, c.attrs)));
        ASSERT_EQ(0, r.open);
        ASSERT_EQ(1u, r.streams.size());
        EXPECT_FALSE(r.limited);
        EXPECT_NEAR(c.seconds, r.seconds(0), 0.1);
        EXPECT_NEAR(c.silent, r.silentSeconds(0), 0.1);
        // The first block starts at 0, or where the seek to the track's start landed (a WMA
        // packet holds about 0.1 s); every later block starts where the one before it ended,
        // within a block (the silence before a late block is made of whole blocks).
        if (r.streams[0].empty()) continue;  // failed above
        int64_t at = r.streams[0][0].pts;
        EXPECT_LT(at, 150000);
        int64_t worst = 0;
        for (const Block &b : r.streams[0]) {
            worst = std::max(worst, std::abs(b.pts - at));
            at = b.pts + b.duration;
        }
        EXPECT_LE(worst, 30000);
    }
}

// The driver's "t" ends a run on a description whose track's time stamps are damaged; the run
// is bounded here by a child process, so that a run that never ends fails this test.
TEST(MulSrcTiming, RunOnADamagedTrackEnds) {
    jxtest::TempDir dir;
    const std::string desc = description(dir, audioGroup(damagedWma(dir, 0x7fffffffu), ""));
    const std::string out = dir.file("out.wav");
    jxtest::ChildOutcome child = jxtest::inLimitedChild(
        [&] {
            drv::Outcome run = drv::runDriver({{"f", "jxmulsrc"}, {"i", desc.c_str()}, {"t", "4"}}, out);
            return run.result == 0 ? 0 : 1;
        },
        60, 2048);
    ASSERT_FALSE(child.timedOut());
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(0, child.code);
    jxtest::Probe p = jxtest::ffprobe(out);
    ASSERT_TRUE(p.ok);
    EXPECT_NEAR(3.0, p.duration, 0.1);  // the file's 3 s of sound, within the 4 s asked for
    std::vector<int16_t> s = jxtest::decodeS16(out);
    ASSERT_GT(s.size(), 44100u * 2);
    // Sound from the first second on: the damaged times put no silence before it.
    int loud = 0;
    for (size_t i = 0; i < 44100 * 2; i++) loud += std::abs(s[i]) > 1000;
    EXPECT_GT(loud, 44100);
}

// A first picture later than 0.5 s is repeated from 0 when it is more than 1.1 frames late;
// otherwise it is not delivered, and the pictures after it come at their own times.
TEST(MulSrcTiming, VideoStartGap) {
    jxtest::TempDir dir;
    // Pictures at 10 a second from 0.7 s on, in a file whose sound starts at 0.
    const std::string file = dir.file("late-picture.nut");
    makeMedia("-f lavfi -i anullsrc=r=8000:cl=mono:d=2 -itsoffset 0.7 "
              "-f lavfi -i testsrc2=size=64x48:rate=10:duration=1 -c:v rawvideo -c:a pcm_s16le",
              file);
    std::string source;  // the file's pictures
    ASSERT_EQ(0, jxtest::run("ffmpeg -nostdin -loglevel error -i " + jxtest::shellQuote(file) +
                                 " -map 0:v -fps_mode passthrough -f rawvideo -",
                             &source));
    const size_t picture = 64 * 48 * 3 / 2;
    ASSERT_EQ(10 * picture, source.size());
    struct Case {
        const char *fps;
        int repeats;          // copies of the first picture from 0 on
        int64_t firstOwnTime; // the first picture delivered at its own time
        size_t firstOwnIndex; // which of the file's pictures that is
    };
    const Case cases[] = {
        {"3/2", 0, 800000, 1},  // 0.7 s is 1.05 frames of 2/3 s: not delivered
        {"1", 0, 800000, 1},    // 0.7 frames
        {"25", 17, 800000, 1},  // 17.5 frames: 17 copies, 0 to 0.68 s
        {"10", 7, 800000, 1},   // 7 frames
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fps);
        Reading r = readDescription(description(
            dir, std::string(" <jxgroup type=\"video\" width=\"64\" height=\"48\" fps=\"") + c.fps +
                     "\">\n  <jxtrack file=\"" + file + "\"/>\n </jxgroup>\n"));
        ASSERT_EQ(0, r.open);
        const std::vector<Block> &v = r.streams[0];
        ASSERT_EQ((size_t)c.repeats + 9, v.size());
        const int64_t frame = c.repeats ? v[0].duration : 0;
        for (int i = 0; i < c.repeats; i++) {
            ASSERT_EQ(i * frame, v[i].pts) << i;
            ASSERT_TRUE(v[i].data == source.substr(0, picture)) << i;
        }
        for (size_t i = c.repeats; i < v.size(); i++) {
            const size_t k = c.firstOwnIndex + (i - c.repeats);
            ASSERT_EQ(c.firstOwnTime + (int64_t)(k - c.firstOwnIndex) * 100000, v[i].pts) << i;
            ASSERT_TRUE(v[i].data == source.substr(k * picture, picture)) << i;
        }
    }
}

}  // namespace
