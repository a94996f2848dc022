// The "jxmulsrc" description input: tracks in sequence on one time line, gaps filled at a
// track's start and end, pictures fitted into the group's size, groups interleaved in time,
// descriptions that are refused, and a description converted by the driver.
#include "jxmultiple.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver_support.h"
#include "jxinput.h"
#include "jxtest.h"
#include "mediainfo_ffmpeg.h"
#include "streams_support.h"

namespace {

// The source's interleaved 16-bit samples from a time on.
std::vector<int16_t> samplesAt(const std::string &path, double seconds, int count) {
    std::string raw;
    jxtest::run("ffmpeg -nostdin -v error -ss " + std::to_string(seconds) + " -i " +
                    jxtest::shellQuote(path) + " -f s16le -acodec pcm_s16le -t 0.1 - 2>/dev/null",
                &raw);
    std::vector<int16_t> s(raw.size() / 2);
    std::copy(raw.data(), raw.data() + s.size() * 2, reinterpret_cast<char *>(s.data()));
    s.resize(std::min(s.size(), (size_t)count));
    return s;
}

struct Packet {
    int stream;
    int64_t pts, duration;
    std::string data;
};

// What the tests look at of a stream's parameters.
struct Params {
    AVMediaType codec_type;
    AVCodecID codec_id;
    int format, width, height, sample_rate, channels, block_align;
};

struct Read {
    int open = -1;          // jx_input_open's result
    int streams = 0;
    std::vector<Params> pars;
    std::vector<AVRational> rates;
    int64_t duration = 0;
    std::vector<Packet> packets;

    std::vector<Packet> of(int stream) const {
        std::vector<Packet> out;
        for (const Packet &p : packets)
            if (p.stream == stream) out.push_back(p);
        return out;
    }
    // Microseconds of PCM in the stream, from its byte count.
    double seconds(int stream) const {
        size_t bytes = 0;
        for (const Packet &p : of(stream)) bytes += p.data.size();
        const Params &par = pars[stream];
        return (double)bytes / (par.block_align * par.sample_rate);
    }
};

std::string writeDescription(const jxtest::TempDir &dir, const std::string &groups) {
    static int n = 0;
    std::string path = dir.file("desc" + std::to_string(n++) + ".xml");
    jxtest::writeFile(path, "<?xml version=\"1.0\"?>\n<jxmulsrc>\n" + groups + "</jxmulsrc>\n");
    return path;
}

// Opens a description the way the driver does and reads every packet.
Read readAll(const std::string &path) {
    jx_encorder_init();
    Read r;
    AVFormatContext *ctx = nullptr;
    r.open = jx_input_open(&ctx, path.c_str(), "jxmulsrc", nullptr, 0);
    if (r.open < 0) return r;
    EXPECT_GE(jx_input_find_stream_info(ctx), 0);
    EXPECT_STREQ("jxmulsrc", ctx->iformat->name);
    r.streams = (int)ctx->nb_streams;
    for (unsigned i = 0; i < ctx->nb_streams; i++) {
        const AVCodecParameters *p = ctx->streams[i]->codecpar;
        r.pars.push_back({p->codec_type, p->codec_id, p->format, p->width, p->height,
                          p->sample_rate, p->ch_layout.nb_channels, p->block_align});
        r.rates.push_back(ctx->streams[i]->r_frame_rate);
        EXPECT_EQ(1000000, ctx->streams[i]->time_base.den);
    }
    r.duration = ctx->duration;
    AVPacket *pkt = av_packet_alloc();
    while (jx_input_read_packet(ctx, pkt) >= 0) {
        r.packets.push_back({pkt->stream_index, pkt->pts, pkt->duration,
                             std::string((const char *)pkt->data, pkt->size)});
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    jx_input_close(&ctx);
    return r;
}

std::string track(const std::string &file, const std::string &attrs = "") {
    return "  <jxtrack file=\"" + file + "\" " + attrs + "/>\n";
}

std::string group(const std::string &attrs, const std::string &tracks) {
    return " <jxgroup " + attrs + ">\n" + tracks + " </jxgroup>\n";
}

// Every packet of a stream from `first` on starts where the one before it ended, within a
// millisecond (rounding, and a resampler's delay where a track begins).
void expectContinuous(const std::vector<Packet> &ps, size_t first = 0) {
    int64_t at = first ? ps[first].pts : 0;
    for (size_t i = first; i < ps.size(); i++) {
        ASSERT_NEAR(at, ps[i].pts, 1000) << "packet " << i;
        at = ps[i].pts + ps[i].duration;
    }
}

bool allZero(const std::string &bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

TEST(MulSrc, TwoAudioTracksInSequence) {
    jxtest::TempDir dir;
    const std::string tone = jxtest::media("tone.wav"), mono = jxtest::media("mono22050.wav");
    Read r = readAll(writeDescription(
        dir, group("type=\"audio\"", track(tone, "start=\"5\" end=\"10\"") + track(mono))));
    ASSERT_EQ(0, r.open);
    ASSERT_EQ(1, r.streams);
    EXPECT_EQ(AV_CODEC_ID_PCM_S16LE, r.pars[0].codec_id);
    EXPECT_EQ(44100, r.pars[0].sample_rate);
    EXPECT_EQ(2, r.pars[0].channels);
    EXPECT_EQ(5000000, r.duration);  // only the first track has an end
    // About 5 s from the first track, then the 10 s of the second on the same time line.
    std::vector<Packet> ps = r.of(0);
    expectContinuous(ps);
    EXPECT_NEAR(15.0, r.seconds(0), 0.15);
    // The first track is read from its start at 5 s.
    std::vector<int16_t> source = samplesAt(tone, 5, 100);
    ASSERT_EQ(100u, source.size());
    const int16_t *first = reinterpret_cast<const int16_t *>(ps[0].data.data());
    for (int i = 0; i < 100; i++) ASSERT_EQ(source[i], first[i]) << i;
}

TEST(MulSrc, GapAtTheStartIsSilence) {
    jxtest::TempDir dir;
    Read r = readAll(writeDescription(
        dir, group("type=\"audio\"", track(jxtest::media("late-start.nut")))));
    ASSERT_EQ(0, r.open);
    std::vector<Packet> ps = r.of(0);
    ASSERT_GT(ps.size(), 10u);
    // Silent blocks as long as the first decoded block fill the 2 s before it, from 0 on; that
    // block ends the run, and the file's own times follow.
    size_t sound = 0;
    while (sound < ps.size() && allZero(ps[sound].data)) {
        EXPECT_EQ(ps[0].data.size(), ps[sound].data.size());
        sound++;
    }
    ASSERT_LT(sound, ps.size());
    const int64_t block = ps[0].duration;
    EXPECT_EQ(2000000 / block - 1, (int64_t)sound);
    EXPECT_EQ(ps[sound].pts, (int64_t)sound * block);
    expectContinuous(std::vector<Packet>(ps.begin(), ps.begin() + sound + 1));
    EXPECT_EQ(2000000 + block, ps[sound + 1].pts);
    expectContinuous(ps, sound + 1);
    EXPECT_NEAR(5.0, r.seconds(0), 0.1);
}

TEST(MulSrc, EndIsFilledWhenTheFileRunsOut) {
    jxtest::TempDir dir;
    const std::string mono = jxtest::media("mono22050.wav");  // 10 s
    Read r = readAll(writeDescription(
        dir, group("type=\"audio\" sample_rate=\"22050\" channels=\"1\"", track(mono, "end=\"13\"")) +
                 group("type=\"video\"", track(jxtest::media("video352x288.nut"), "end=\"2\""))));
    ASSERT_EQ(0, r.open);
    ASSERT_EQ(2, r.streams);
    // The video group's stream comes first; its 0.4 s file is held to 2 s.
    EXPECT_EQ(AVMEDIA_TYPE_VIDEO, r.pars[0].codec_type);
    EXPECT_EQ(2000000, r.duration);
    std::vector<Packet> audio = r.of(1), video = r.of(0);
    expectContinuous(audio);
    expectContinuous(video);
    EXPECT_NEAR(13.0, r.seconds(1), 0.1);
    // What lies after 10 s is silence; what lies before is not.
    for (const Packet &p : audio)
        if (p.pts >= 10050000) {
            ASSERT_TRUE(allZero(p.data)) << p.pts;
        }
    EXPECT_FALSE(allZero(audio[audio.size() / 2].data));
    ASSERT_EQ(50u, video.size());  // 2 s at 25 frames a second
    EXPECT_EQ(1960000, video.back().pts);
    for (size_t i = 10; i < video.size(); i++) ASSERT_EQ(video[9].data, video[i].data) << i;
}

TEST(MulSrc, VideoDefaultsAndFitting) {
    jxtest::TempDir dir;
    Read r = readAll(writeDescription(
        dir, group("type=\"video\" pix_fmt=\"no-such-format\"", track(jxtest::media("video640x480.avi")))));
    ASSERT_EQ(0, r.open);
    ASSERT_EQ(1, r.streams);
    const Params &par = r.pars[0];
    EXPECT_EQ(AV_CODEC_ID_RAWVIDEO, par.codec_id);
    EXPECT_EQ(AV_PIX_FMT_YUV420P, par.format);
    EXPECT_EQ(352, par.width);
    EXPECT_EQ(288, par.height);
    EXPECT_EQ(0, av_cmp_q(AVRational{25, 1}, r.rates[0]));
    std::vector<Packet> ps = r.of(0);
    ASSERT_EQ(25u, ps.size());
    for (size_t i = 0; i < ps.size(); i++) {
        ASSERT_EQ((int64_t)i * 40000, ps[i].pts);
        ASSERT_EQ(40000, ps[i].duration);
        ASSERT_EQ(352u * 288 * 3 / 2, ps[i].data.size());
    }
    // Scaled to 352x264 between bands of 12 rows at the top and bottom, in black.
    const std::string &pic = ps[5].data;
    auto y = [&](int row, int col) { return (unsigned char)pic[row * 352 + col]; };
    auto u = [&](int row, int col) { return (unsigned char)pic[352 * 288 + row * 176 + col]; };
    for (int row : {0, 11, 276, 287})
        for (int col : {0, 100, 351}) ASSERT_EQ(16, y(row, col)) << row << "," << col;
    for (int row : {0, 5, 138, 143}) ASSERT_EQ(128, u(row, 50)) << row;
    int picture = 0;
    for (int row = 12; row < 276; row++) picture += y(row, 176) != 16;
    EXPECT_GT(picture, 200);

    // The track itself: its bands, and a source of the group's size that is left alone.
    CJXAVGroup g(JX_GROUP_VIDEO);
    g.AddTrack(jxtest::media("video640x480.avi").c_str(), 0, -1, nullptr);
    g.AddTrack(jxtest::media("video352x288.nut").c_str(), 0, -1, nullptr);
    const uint8_t *data;
    int size;
    int64_t time;
    ASSERT_GT(g.Read(&data, &size, &time), 0);
    auto *v = dynamic_cast<CJXVideoTrack *>(g.getcurtrack());
    ASSERT_NE(v, nullptr);
    int bands[4];
    v->get_bands(bands);
    EXPECT_EQ((std::vector<int>{12, 12, 0, 0}), std::vector<int>(bands, bands + 4));
    EXPECT_TRUE(v->is_scaled());
    EXPECT_TRUE(v->is_padded());
    EXPECT_EQ(40000, v->frame_duration());
    while (g.getcurtrack() == v) ASSERT_GT(g.Read(&data, &size, &time), 0);
    EXPECT_EQ(1000000, time);  // the second track goes on where the first one ended
    v = dynamic_cast<CJXVideoTrack *>(g.getcurtrack());
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->is_scaled());
    EXPECT_FALSE(v->is_padded());
    // Its pictures are the source's bytes.
    Read raw = readAll(writeDescription(dir, group("type=\"video\"", track(jxtest::media("video352x288.nut")))));
    std::string source;
    ASSERT_EQ(0, jxtest::run("ffmpeg -nostdin -loglevel error -i " +
                                 jxtest::shellQuote(jxtest::media("video352x288.nut")) +
                                 " -frames:v 1 -f rawvideo -",
                             &source));
    ASSERT_FALSE(raw.packets.empty());
    EXPECT_TRUE(raw.packets[0].data == source);
}

TEST(MulSrc, GroupsInterleaveInTime) {
    jxtest::TempDir dir;
    const std::string av = jxtest::media("video-sound.avi");
    const std::string video = group("type=\"video\" width=\"160\" height=\"120\" fps=\"10\"", track(av));
    const std::string audio = group("type=\"audio\"", track(av));
    for (bool videoFirst : {true, false}) {
        SCOPED_TRACE(videoFirst ? "video first" : "audio first");
        Read r = readAll(writeDescription(dir, videoFirst ? video + audio : audio + video));
        ASSERT_EQ(0, r.open);
        ASSERT_EQ(2, r.streams);
        ASSERT_EQ(AVMEDIA_TYPE_VIDEO, r.pars[0].codec_type);
        ASSERT_EQ(AVMEDIA_TYPE_AUDIO, r.pars[1].codec_type);
        ASSERT_GT(r.packets.size(), 20u);
        // The first packet comes from the group that comes first on equal times.
        EXPECT_EQ(videoFirst ? 0 : 1, r.packets[0].stream);
        EXPECT_EQ(0, r.packets[0].pts);
        // While both groups deliver, each packet comes from the group that is furthest behind.
        size_t both = r.packets.size();
        for (int s : {0, 1}) {
            size_t lastOf = 0;
            for (size_t i = 0; i < r.packets.size(); i++)
                if (r.packets[i].stream == s) lastOf = i;
            both = std::min(both, lastOf);
        }
        EXPECT_GT(both, r.packets.size() * 9 / 10);
        int64_t last[2] = {0, 0};
        for (size_t i = 0; i < both; i++) {
            const Packet &p = r.packets[i];
            ASSERT_LE(last[p.stream], last[1 - p.stream]) << p.stream << " at " << p.pts;
            last[p.stream] = p.pts;
        }
        EXPECT_EQ(20u, r.of(0).size());
        EXPECT_NEAR(2.0, r.seconds(1), 0.05);
    }
}

TEST(MulSrc, TrackThatDoesNotOpenEndsOnlyItsGroup) {
    jxtest::TempDir dir;
    // A playlist that leads to another protocol is not a local media file.
    const std::string list = dir.file("list.m3u8");
    jxtest::writeFile(list, "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://127.0.0.1:9/a.ts\n#EXT-X-ENDLIST\n");
    const std::string tone = jxtest::media("tone.wav");
    const std::string fifo = dir.file("fifo.wav");  // a named pipe that nothing writes to
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    for (const std::string &bad : {list, dir.file("missing.wav"), std::string("jxcat:") + tone + "**",
                                   fifo, dir.path()}) {
        SCOPED_TRACE(bad);
        Read r = readAll(writeDescription(
            dir, group("type=\"audio\"", track(bad) + track(tone)) +
                     group("type=\"video\"", track(jxtest::media("video352x288.nut")))));
        ASSERT_EQ(0, r.open);
        EXPECT_TRUE(r.of(1).empty());    // the later track of that group is not read
        EXPECT_EQ(10u, r.of(0).size());  // the other group goes on
    }
}

TEST(MulSrc, DescriptionsThatAreRefused) {
    jxtest::TempDir dir;
    const std::string tone = jxtest::media("tone.wav");
    const std::string notXml = dir.file("not.xml");
    jxtest::writeFile(notXml, "this is not a description");
    const std::string fifo = dir.file("fifo.xml");  // never read: nothing writes to it
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const std::string cases[] = {
        writeDescription(dir, ""),
        writeDescription(dir, group("type=\"subtitle\"", track(tone))),
        writeDescription(dir, group("", track(tone))),
        writeDescription(dir, "<jxtrack file=\"" + tone + "\"/>"),
        writeDescription(dir, group("type=\"audio\" sample_rate=\"0\"", track(tone))),
        writeDescription(dir, group("type=\"audio\" sample_rate=\"-44100\"", track(tone))),
        writeDescription(dir, group("type=\"audio\" sample_rate=\"99999999999999999999\"", track(tone))),
        writeDescription(dir, group("type=\"audio\" channels=\"0\"", track(tone))),
        writeDescription(dir, group("type=\"audio\" channels=\"65536\"", track(tone))),
        writeDescription(dir, group("type=\"video\" width=\"0\"", "")),
        writeDescription(dir, group("type=\"video\" height=\"70000\"", "")),
        writeDescription(dir, group("type=\"video\" fps=\"0\"", "")),
        writeDescription(dir, group("type=\"video\" fps=\"-25\"", "")),
        writeDescription(dir, group("type=\"video\" fps=\"25/0\"", "")),
        writeDescription(dir, group("type=\"video\" fps=\"1000000\"", "")),
        writeDescription(dir, group("type=\"video\" pix_fmt=\"vaapi\"", "")),
        // Pictures beyond 64 MiB: in one group, and in the video groups together.
        writeDescription(dir, group("type=\"video\" width=\"16384\" height=\"16000\" pix_fmt=\"rgba64le\"", "")),
        writeDescription(dir, group("type=\"video\" width=\"8192\" height=\"8192\"", "")),
        writeDescription(dir, group("type=\"video\" width=\"4097\" height=\"4096\" pix_fmt=\"rgba\"", "")),
        writeDescription(dir, group("type=\"video\" width=\"4096\" height=\"4096\" pix_fmt=\"rgba\"", "") +
                                  group("type=\"video\" width=\"16\" height=\"16\"", "")),
        writeDescription(dir, group("type=\"audio\"", track(tone, "format=\"jxmulsrc\""))),
        writeDescription(dir, group("type=\"audio\"", track(tone, "format=\"JXMULSRC\""))),
        writeDescription(dir, group("type=\"audio\"", track("sine=frequency=400", "format=\"lavfi\""))),
        writeDescription(dir, group("type=\"audio\"", track("default", "format=\"alsa\""))),
        writeDescription(dir, group("type=\"audio\"", track(tone, "format=\"hls\""))),
        writeDescription(dir, group("type=\"audio\"", track(tone, "format=\"concat\""))),
        writeDescription(dir, group("type=\"audio\"", track(tone, "format=\"sdp\""))),
        writeDescription(dir, group("type=\"audio\"", track(tone, "start=\"soon\""))),
        // Refused part-way: the groups and tracks read before the fault are let go.
        writeDescription(dir, group("type=\"audio\"", track(tone)) + group("type=\"video\" fps=\"0\"", "")),
        writeDescription(dir, group("type=\"audio\"", track(tone) + track(tone, "end=\"later\""))),
        notXml,
        fifo,
        dir.file("missing.xml"),
        "/" + std::string(300, 'x') + ".xml",
    };
    for (const std::string &path : cases) {
        Read r = readAll(path);
        EXPECT_LT(r.open, 0) << jxtest::readFile(path);
    }
    // The largest picture opens; the refusal of a larger one names the limit.
    Read largest = readAll(writeDescription(
        dir, group("type=\"video\" width=\"4096\" height=\"4096\" pix_fmt=\"rgba\"", "")));
    EXPECT_EQ(0, largest.open);
    const std::string huge = writeDescription(
        dir, group("type=\"video\" width=\"16384\" height=\"16000\" pix_fmt=\"rgba64le\"", track(tone)));
    drv::Outcome run = drv::runDriver({{"f", "jxmulsrc"}, {"i", huge.c_str()}}, dir.file("huge.wav"));
    EXPECT_EQ(-1, run.result);
    bool named = false;
    for (const drv::Call &c : run.calls)
        named |= c.kind == JXEN_CB_LOG && c.text.find("allowed up to 67108864 bytes") != std::string::npos;
    EXPECT_TRUE(named);
    // The same description with sound values opens; a group of other children than tracks is
    // read without them.
    Read ok = readAll(writeDescription(
        dir, group("type=\"AUDIO\" sample_rate=\"8000\" channels=\"1\"", "<note/>" + track(tone, "end=\"1\"")) +
                 "<other/>"));
    ASSERT_EQ(0, ok.open);
    EXPECT_NEAR(1.0, ok.seconds(0), 0.05);
}

TEST(MulSrc, PcmIsDeclaredInTheDeliveredFormat) {
    jxtest::TempDir dir;
    const std::string mono = jxtest::media("mono22050.wav");
    struct Case {
        const char *fmt;
        AVCodecID codec;
        int bytes;
    };
    const Case cases[] = {{"s16", AV_CODEC_ID_PCM_S16LE, 2}, {"fltp", AV_CODEC_ID_PCM_F32LE, 4},
                          {"u8", AV_CODEC_ID_PCM_U8, 1}, {"s32", AV_CODEC_ID_PCM_S32LE, 4},
                          {"dbl", AV_CODEC_ID_PCM_F64LE, 8}, {"s64", AV_CODEC_ID_PCM_S64LE, 8},
                          {"s64p", AV_CODEC_ID_PCM_S64LE, 8}, {"bogus", AV_CODEC_ID_PCM_S16LE, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fmt);
        Read r = readAll(writeDescription(
            dir, group(std::string("type=\"audio\" sample_fmt=\"") + c.fmt + "\"", track(mono, "end=\"2\""))));
        ASSERT_EQ(0, r.open);
        EXPECT_EQ(c.codec, r.pars[0].codec_id);
        EXPECT_EQ(c.bytes * 2, r.pars[0].block_align);
        EXPECT_NEAR(2.0, r.seconds(0), 0.05);
    }
}

// Only the first group of each type makes a stream; the blocks of later groups of that type are
// delivered on it, in its format.
struct StreamsCase {
    const char *name;
    std::vector<std::string> groups;  // the description's groups, in order
    std::vector<AVMediaType> streams;
    size_t pictures;                  // packets on the video stream
    double seconds;                   // of sound on the audio stream
    int64_t duration;                 // the input's
};

TEST(MulSrc, OneStreamPerType) {
    jxtest::TempDir dir;
    const std::string tone = jxtest::media("tone.wav"), mono = jxtest::media("mono22050.wav");
    const std::string small = jxtest::media("video352x288.nut"), large = jxtest::media("video640x480.avi");
    const std::string stereo = group("type=\"audio\"", track(tone, "end=\"1\""));
    const std::string other = group("type=\"audio\" sample_rate=\"22050\" channels=\"1\" sample_fmt=\"flt\"",
                                    track(mono, "end=\"2\""));
    const StreamsCase cases[] = {
        {"TwoAudioGroups", {stereo, other}, {AVMEDIA_TYPE_AUDIO}, 0, 3.0, 1000000},
        {"AudioVideoAudio", {stereo, group("type=\"video\"", track(small)), other},
         {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}, 10, 3.0, AV_NOPTS_VALUE},
        {"TwoVideoGroups",
         {group("type=\"video\"", track(small, "end=\"0.4\"")),
          group("type=\"video\" width=\"160\" height=\"120\" pix_fmt=\"rgb24\" fps=\"10\"", track(large))},
         {AVMEDIA_TYPE_VIDEO}, 35, 0, 400000},
    };
    for (const StreamsCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string groups;
        for (const std::string &g : c.groups) groups += g;
        Read r = readAll(writeDescription(dir, groups));
        ASSERT_EQ(0, r.open);
        ASSERT_EQ(c.streams.size(), (size_t)r.streams);
        EXPECT_EQ(c.duration, r.duration);
        for (int i = 0; i < r.streams; i++) {
            const Params &par = r.pars[i];
            ASSERT_EQ(c.streams[i], par.codec_type);
            if (par.codec_type == AVMEDIA_TYPE_VIDEO) {
                // The first video group's pictures: 352x288 in YUV 4:2:0.
                EXPECT_EQ(AV_PIX_FMT_YUV420P, par.format);
                EXPECT_EQ(352, par.width);
                const std::vector<Packet> ps = r.of(i);
                EXPECT_EQ(c.pictures, ps.size());
                for (const Packet &p : ps) ASSERT_EQ(352u * 288 * 3 / 2, p.data.size()) << p.pts;
            } else {
                // The first audio group's sound: 44100 Hz, two channels of 16 bits.
                EXPECT_EQ(AV_CODEC_ID_PCM_S16LE, par.codec_id);
                EXPECT_EQ(44100, par.sample_rate);
                EXPECT_EQ(2, par.channels);
                for (const Packet &p : r.of(i)) ASSERT_EQ(0u, p.data.size() % 4) << p.pts;
                // Each track ends with the source packet that reaches its end.
                EXPECT_NEAR(c.seconds, r.seconds(i), 0.15);
            }
        }
    }
}

// A track of one channel in a group of two, and two channels in a group of one: the level of
// the source in every channel, with or without a change of rate or sample format.
struct LevelCase {
    const char *name;
    int in_channels;
    const char *attrs;  // the group's
    int channels;
    bool flt;
};

// The level in dB of every channel that sox measures in a file ("RMS lev dB"; the first value is
// over all channels).
std::vector<double> soxLevels(const std::string &path) {
    std::string out;
    jxtest::run("sox " + jxtest::shellQuote(path) + " -n stats 2>&1", &out);
    std::vector<double> levels;
    const size_t at = out.find("RMS lev dB");
    if (at == std::string::npos) return levels;
    std::istringstream line(out.substr(at + 10, out.find('\n', at) - at - 10));
    double v;
    while (line >> v) levels.push_back(v);
    return levels;
}

TEST(MulSrc, TracksKeepTheirLevelWhenMixed) {
    const LevelCase cases[] = {
        {"MonoIntoTwo", 1, "sample_rate=\"22050\"", 2, false},
        {"MonoIntoTwoResampled", 1, "", 2, false},
        {"MonoIntoTwoFloat", 1, "sample_rate=\"22050\" sample_fmt=\"flt\"", 2, true},
        {"SameInBothIntoOne", 2, "sample_rate=\"22050\"", 1, false},
        {"SameInBothIntoOneFloat", 2, "sample_rate=\"22050\" sample_fmt=\"flt\"", 1, true},
    };
    jxtest::TempDir dir;
    for (const LevelCase &c : cases) {
        SCOPED_TRACE(c.name);
        // One second of 440 Hz at a quarter of full scale, the same in every channel.
        std::vector<int16_t> in;
        for (int i = 0; i < 22050; ++i)
            for (int ch = 0; ch < c.in_channels; ++ch)
                in.push_back((int16_t)std::lround(8192 * std::sin(2 * M_PI * 440 * i / 22050.0)));
        const std::string source = dir.file(std::string(c.name) + ".wav");
        streams::writeWav(source, in, c.in_channels, 22050);
        const std::string desc = writeDescription(
            dir, group(std::string("type=\"audio\" channels=\"") + std::to_string(c.channels) + "\" " + c.attrs,
                       track(source)));
        // What the input delivers, measured here.
        Read r = readAll(desc);
        ASSERT_EQ(0, r.open);
        ASSERT_EQ(c.channels, r.pars[0].channels);
        std::string bytes;
        for (const Packet &p : r.of(0)) bytes += p.data;
        std::vector<int16_t> out;
        if (c.flt) {
            for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
                float f;
                std::memcpy(&f, bytes.data() + i, 4);
                out.push_back((int16_t)std::lround(f * 32768));
            }
        } else {
            out.resize(bytes.size() / 2);
            std::memcpy(out.data(), bytes.data(), out.size() * 2);
        }
        const double level = streams::rms(in, c.in_channels, 0, 2205, 19845);
        const size_t frames = out.size() / c.channels;
        ASSERT_GT(frames, 20000u);
        for (int ch = 0; ch < c.channels; ++ch) {
            const double got = streams::rms(out, c.channels, ch, frames / 10, frames * 9 / 10);
            EXPECT_NEAR(0.0, 20 * std::log10(got / level), 0.1) << "channel " << ch;
        }
        // The same description converted by the driver, measured by sox against the source.
        const std::string wav = dir.file(std::string(c.name) + "-out.wav");
        drv::Outcome run = drv::runDriver({{"f", "jxmulsrc"}, {"i", desc.c_str()}}, wav);
        ASSERT_EQ(0, run.result) << run.err;
        const std::vector<double> want = soxLevels(source), got = soxLevels(wav);
        ASSERT_FALSE(want.empty());
        ASSERT_EQ((size_t)(c.channels == 1 ? 1 : c.channels + 1), got.size());
        for (double v : got) EXPECT_NEAR(want[0], v, 0.1);
    }
}

// The description given to the driver with its format forced, and to the probe.
TEST(MulSrc, ConvertsThroughTheDriverAndProbes) {
    jxtest::TempDir dir;
    const std::string tone = jxtest::media("tone.wav"), mono = jxtest::media("mono22050.wav");
    for (const char *fmt : {"s16", "flt", "s64"}) {
        SCOPED_TRACE(fmt);
        const std::string desc = writeDescription(
            dir, group(std::string("type=\"audio\" sample_fmt=\"") + fmt + "\"",
                       track(tone, "start=\"5\" end=\"10\"") + track(mono, "end=\"3\"")));
        const std::string out = dir.file(std::string("out-") + fmt + ".wav");
        drv::Outcome run = drv::runDriver({{"f", "jxmulsrc"}, {"i", desc.c_str()}}, out);
        ASSERT_EQ(0, run.result) << run.err;
        jxtest::Probe p = jxtest::ffprobe(out);
        ASSERT_TRUE(p.ok);
        EXPECT_NEAR(8.0, p.duration, 0.1);
        int channels = 0, rate = 0;
        std::vector<int16_t> s = jxtest::decodeS16(out, &channels, &rate);
        EXPECT_EQ(2, channels);
        EXPECT_EQ(44100, rate);
        // The first sample of the output is the source's sample at 5 s.
        std::vector<int16_t> src = samplesAt(tone, 5, 1000);
        ASSERT_EQ(1000u, src.size());
        ASSERT_GT(s.size(), 1000u);
        for (int i = 0; i < 1000; i += 100) EXPECT_EQ(src[i], s[i]) << i;

        JxStreamInfo streams[2];
        JxMediaFileInfo info{};
        info.streams = streams;
        info.streamCount = 2;
        ASSERT_EQ(1, JXGetMediaFileInfo(desc.c_str(), &info, "jxmulsrc"));
        EXPECT_STREQ("jxmulsrc", info.formatName);
        EXPECT_EQ(8000000, info.duration);
        EXPECT_STREQ("Audio", streams[0].type);
        EXPECT_EQ(44100, streams[0].sampleRate);
    }
    // Without the forced format a description is not recognised by its content.
    JxMediaFileInfo info{};
    const std::string desc = writeDescription(dir, group("type=\"audio\"", track(mono)));
    EXPECT_EQ(-1, JXGetMediaFileInfo(desc.c_str(), &info, ""));
    // A description without a group is an input that does not open: the run has no source and
    // leaves no output.
    const std::string empty = writeDescription(dir, group("type=\"subtitle\"", track(mono)));
    const std::string out = dir.file("none.wav");
    drv::Outcome run = drv::runDriver({{"f", "jxmulsrc"}, {"i", empty.c_str()}}, out);
    EXPECT_EQ(-1, run.result);
    EXPECT_TRUE(run.hasError("no source file!\r\n"));
    EXPECT_FALSE(jxtest::fileExists(out));
}

}  // namespace
