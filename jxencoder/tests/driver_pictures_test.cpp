// Pictures and subtitles through the driver: the client's picture hook, frame-rate sync, crop,
// pad, scaling when the picture size changes, deinterlacing, the statistics file and subtitle
// streams. Outputs are judged by ffprobe and by the pixels ffmpeg decodes from them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/intreadwrite.h>
#include <libswscale/swscale.h>
}

#include "driver_support.h"
#include "jxtest.h"

namespace {

using drv::Client;
using drv::Options;
using drv::Outcome;

struct VideoInfo {
    std::string codec;
    int width = 0, height = 0, frames = 0;
};

// The first video stream of a file as ffprobe sees it, its pictures counted by decoding.
VideoInfo probeVideo(const std::string &path) {
    std::string out;
    jxtest::run("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                "stream=codec_name,width,height,nb_read_frames -of default=nw=1 " +
                    jxtest::shellQuote(path) + " 2>/dev/null",
                &out);
    VideoInfo v;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string k = line.substr(0, eq), val = line.substr(eq + 1);
        if (k == "codec_name") v.codec = val;
        else if (k == "width") v.width = std::atoi(val.c_str());
        else if (k == "height") v.height = std::atoi(val.c_str());
        else if (k == "nb_read_frames") v.frames = std::atoi(val.c_str());
    }
    return v;
}

// Every picture of the first video stream of a file, decoded here into one pixel format and
// packed one after the other (the run's own library, without the cost of a tool's start).
struct Pictures {
    std::string raw;
    int frames = 0;
    std::vector<std::pair<int, int>> sizes;   // width, height of each
};

Pictures decodePictures(const std::string &path, const char *pix_fmt) {
    Pictures out;
    AVFormatContext *ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return out;
    const AVCodec *codec = nullptr;
    int index = avformat_find_stream_info(ic, nullptr) < 0
                    ? -1 : av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext *dec = index >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    SwsContext *sws = nullptr;
    const AVPixelFormat fmt = av_get_pix_fmt(pix_fmt);
    auto take = [&]() {
        while (avcodec_receive_frame(dec, frame) >= 0) {
            const int w = frame->width, h = frame->height;
            sws = sws_getCachedContext(sws, w, h, static_cast<AVPixelFormat>(frame->format), w, h,
                                       fmt, SWS_POINT, nullptr, nullptr, nullptr);
            AVFrame *conv = av_frame_alloc();
            conv->format = fmt;
            conv->width = w;
            conv->height = h;
            av_frame_get_buffer(conv, 0);
            sws_scale(sws, frame->data, frame->linesize, 0, h, conv->data, conv->linesize);
            int size = av_image_get_buffer_size(fmt, w, h, 1);
            std::string bytes(static_cast<size_t>(size), '\0');
            av_image_copy_to_buffer(reinterpret_cast<uint8_t *>(&bytes[0]), size, conv->data,
                                    conv->linesize, fmt, w, h, 1);
            av_frame_free(&conv);
            out.raw += bytes;
            out.sizes.push_back({w, h});
            ++out.frames;
        }
    };
    if (dec && avcodec_parameters_to_context(dec, ic->streams[index]->codecpar) >= 0 &&
        avcodec_open2(dec, codec, nullptr) >= 0) {
        while (av_read_frame(ic, pkt) >= 0) {
            if (pkt->stream_index == index && avcodec_send_packet(dec, pkt) >= 0) take();
            av_packet_unref(pkt);
        }
        avcodec_send_packet(dec, nullptr);
        take();
    }
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&ic);
    return out;
}

// The first subtitle stream of a file as SubRip text.
std::string subtitleText(const std::string &path) {
    std::string out;
    jxtest::run("ffmpeg -nostdin -v error -i " + jxtest::shellQuote(path) +
                    " -map 0:s:0 -f srt - 2>/dev/null",
                &out);
    return out;
}

std::string media(const char *name) { return jxtest::media(name); }

// The codec names of a file's streams, in order, as the demuxer reads them.
std::vector<std::string> streamCodecs(const std::string &path) {
    std::vector<std::string> names;
    AVFormatContext *ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return names;
    if (avformat_find_stream_info(ic, nullptr) >= 0)
        for (unsigned i = 0; i < ic->nb_streams; ++i)
            names.push_back(avcodec_get_name(ic->streams[i]->codecpar->codec_id));
    avformat_close_input(&ic);
    return names;
}

// A run on the pictures of pictures.mkv alone (no sound, no subtitles) with this encoder and
// these options after the input.
Outcome runPictures(const char *vcodec, const Options &extra, const std::string &out) {
    std::string src = media("pictures.mkv");
    Options early = {{"i", src.c_str()}, {"vcodec", vcodec}, {"an", "1"}, {"sn", "1"}};
    early.insert(early.end(), extra.begin(), extra.end());
    return drv::runDriver(early, out);
}

// Runs check on every case of a table, each under its name.
template <typename Case, size_t N, typename Check>
void forEachCase(const Case (&table)[N], Check check) {
    for (const Case &c : table) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// A picture the client received, as it was handed over.
struct Received {
    int width, height, size;
    int64_t pts;
};

// A client that records the pictures it gets and paints them with paint (when set).
struct PaintingClient : Client {
    std::vector<Received> pictures;
    std::function<void(jxen_video_frame_t *, int index)> paint;
    PaintingClient() {
        wantVideo = 1;
        onCall = [this](int kind, long arg) {
            if (kind != JXEN_CB_VIDEO_FRAME) return;
            auto *f = reinterpret_cast<jxen_video_frame_t *>(arg);
            pictures.push_back({f->width, f->height, f->size, f->pts});
            if (paint) paint(f, static_cast<int>(pictures.size()) - 1);
        };
    }
};

// Fills the rectangle [x0, x1) x [y0, y1) of a packed BGR24 picture.
void fill(jxen_video_frame_t *f, int x0, int y0, int x1, int y1, uint8_t b, uint8_t g, uint8_t r) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            unsigned char *p = f->data + (static_cast<size_t>(y) * f->width + x) * 3;
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
}

// Whether every pixel of the rectangle of picture n (w x h, BGR24) is within tolerance of b, g, r.
::testing::AssertionResult near(const std::string &raw, int n, int w, int h, int x0, int y0, int x1,
                                int y1, int b, int g, int r, int tolerance) {
    size_t base = static_cast<size_t>(n) * w * h * 3;
    if (raw.size() < base + static_cast<size_t>(w) * h * 3)
        return ::testing::AssertionFailure() << "picture " << n << " missing";
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char *p = reinterpret_cast<const unsigned char *>(raw.data()) + base +
                                     (static_cast<size_t>(y) * w + x) * 3;
            if (std::abs(p[0] - b) > tolerance || std::abs(p[1] - g) > tolerance ||
                std::abs(p[2] - r) > tolerance)
                return ::testing::AssertionFailure()
                       << "picture " << n << " pixel " << x << "," << y << " is " << int(p[0]) << ","
                       << int(p[1]) << "," << int(p[2]) << ", expected " << b << "," << g << "," << r;
        }
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------------------------
// The picture hook.

struct HookCase {
    const char *name;
    long want;           // the answer to JXEN_CB_WANT_VIDEO
    Options extra;       // after "i"
    int pictures;        // JXEN_CB_VIDEO_FRAME calls
};

const HookCase kHookCases[] = {
    {"AskedFor", 1, {}, 10},
    {"AnyNonZeroAnswer", -7, {}, 10},
    {"NotAskedFor", 0, {}, 0},
    {"AskedForWithoutVideo", 1, {{"vn", "1"}}, 0},
    {"AskedForWithAStreamOfSoundOnly", 1, {{"vn", "1"}, {"acodec", "pcm_s16le"}}, 0},
};

TEST(Hook, OnePictureCallPerDecodedPictureInTheRunsOrder) {
    forEachCase(kHookCases, [](const HookCase &c) {
        jxtest::TempDir dir;
        PaintingClient client;
        client.wantVideo = c.want;
        std::string src = media("pictures.mkv");
        client.early = {{"i", src.c_str()}, {"vcodec", "mpeg4"}, {"sn", "1"}};
        client.early.insert(client.early.end(), c.extra.begin(), c.extra.end());
        Outcome r = drv::runDriver(client, dir.file("out.mkv"));
        ASSERT_EQ(r.result, 0) << r.err;
        ASSERT_EQ(r.count(JXEN_CB_VIDEO_FRAME), c.pictures);
        ASSERT_EQ(client.pictures.size(), static_cast<size_t>(c.pictures));
        // Every picture call comes inside the packet loop: after WANT_VIDEO, before the last status.
        std::vector<int> kinds = r.kinds();
        size_t want_at = 0, done_at = kinds.size();
        for (size_t i = 0; i < kinds.size(); ++i) {
            if (kinds[i] == JXEN_CB_WANT_VIDEO) want_at = i;
            if (kinds[i] == JXEN_CB_DONE) done_at = i;
        }
        for (size_t i = 0; i < kinds.size(); ++i)
            if (kinds[i] == JXEN_CB_VIDEO_FRAME) {
                EXPECT_GT(i, want_at);
                EXPECT_LT(i + 2, done_at);   // the final status line and DONE follow
            }
        for (size_t i = 0; i < client.pictures.size(); ++i) {
            const Received &p = client.pictures[i];
            EXPECT_EQ(p.width, 64);
            EXPECT_EQ(p.height, 48);
            EXPECT_EQ(p.size, 64 * 48 * 3);
            EXPECT_EQ(p.pts, static_cast<int64_t>(i) * 40000) << i;   // microseconds at 25/s
        }
        if (c.pictures) {
            EXPECT_EQ(decodePictures(dir.file("out.mkv"), "gray").frames, c.pictures);
        }
    });
}

TEST(Hook, PaintedPixelsOfADecodedPictureAreWhatIsEncoded) {
    // A YUV 4:2:0 source: the client paints a block whose colour changes with each picture, and
    // the lossless output holds it in every picture (within the colour conversion's error).
    jxtest::TempDir dir;
    PaintingClient client;
    client.paint = [](jxen_video_frame_t *f, int n) {
        fill(f, 0, 0, 16, 16, static_cast<uint8_t>(20 * n), 40, static_cast<uint8_t>(230 - 20 * n));
        fill(f, 32, 16, 64, 48, 250, 250, 250);
    };
    std::string src = media("pictures.mkv");
    client.early = {{"i", src.c_str()}, {"vcodec", "ffv1"}, {"an", "1"}, {"sn", "1"}};
    std::string out = dir.file("painted.mkv");
    Outcome r = drv::runDriver(client, out);
    ASSERT_EQ(r.result, 0) << r.err;
    ASSERT_EQ(client.pictures.size(), 10u);
    std::string raw = decodePictures(out, "bgr24").raw;
    ASSERT_EQ(raw.size(), 10u * 64 * 48 * 3);
    for (int n = 0; n < 10; ++n) {
        EXPECT_TRUE(near(raw, n, 64, 48, 0, 0, 16, 16, 20 * n, 40, 230 - 20 * n, 12));
        EXPECT_TRUE(near(raw, n, 64, 48, 32, 16, 64, 48, 250, 250, 250, 6));
    }
}

TEST(Hook, ABgr24SourceIsHandedOverAndEncodedWithoutConversion) {
    // Raw BGR24 in, raw BGR24 out: every byte the client writes comes out exactly.
    jxtest::TempDir dir;
    PaintingClient client;
    std::vector<std::string> seen;
    client.paint = [&seen](jxen_video_frame_t *f, int n) {
        seen.emplace_back(reinterpret_cast<const char *>(f->data), f->size);
        for (int i = 0; i < f->size; ++i) f->data[i] = static_cast<unsigned char>(i * 7 + n);
    };
    std::string src = media("bgr24.nut");
    client.early = {{"i", src.c_str()}, {"vcodec", "rawvideo"}};
    std::string out = dir.file("painted.nut");
    Outcome r = drv::runDriver(client, out);
    ASSERT_EQ(r.result, 0) << r.err;
    ASSERT_EQ(client.pictures.size(), 5u);
    // The client saw the decoded pictures themselves.
    std::string in = decodePictures(src, "bgr24").raw;
    ASSERT_EQ(in.size(), 5u * 32 * 24 * 3);
    for (int n = 0; n < 5; ++n) EXPECT_EQ(seen[n], in.substr(n * 32 * 24 * 3, 32 * 24 * 3)) << n;
    std::string raw = decodePictures(out, "bgr24").raw;
    ASSERT_EQ(raw.size(), 5u * 32 * 24 * 3);
    for (size_t i = 0; i < raw.size(); ++i) {
        size_t n = i / (32 * 24 * 3), k = i % (32 * 24 * 3);
        ASSERT_EQ(static_cast<unsigned char>(raw[i]), static_cast<unsigned char>(k * 7 + n)) << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Scaling follows the picture size.

struct SizeCase {
    const char *name;
    Options extra;
    int width, height;
    int messages;   // "frame size changed" lines
};

const SizeCase kSizeCases[] = {
    // The stream starts unscaled; the smaller pictures are scaled up to the first size.
    {"UnscaledAtFirst", {}, 64, 48, 1},
    {"ScaledFromTheStart", {{"s", "48x36"}}, 48, 36, 1},
    {"CroppedAndPadded", {{"croptop", "8"}, {"cropleft", "16"}, {"padright", "4"}}, 52, 40, 1},
};

TEST(SizeChange, TheScalerIsRebuiltAndEveryPictureKeepsTheOutputSize) {
    // size-change.mp4: five pictures of 64x48, then five of 32x24.
    forEachCase(kSizeCases, [](const SizeCase &c) {
        jxtest::TempDir dir;
        PaintingClient client;
        std::string src = media("size-change.mp4");
        client.early = {{"i", src.c_str()}, {"vcodec", "ffv1"}};
        client.early.insert(client.early.end(), c.extra.begin(), c.extra.end());
        std::string out = dir.file("out.mkv");
        Outcome r = drv::runDriver(client, out);
        ASSERT_EQ(r.result, 0) << r.err;
        const std::string changed = "Input Stream #0.0 frame size changed to 32x24, yuv420p\n";
        int messages = 0;
        for (size_t at = r.err.find(changed); at != std::string::npos;
             at = r.err.find(changed, at + 1))
            ++messages;
        EXPECT_EQ(messages, c.messages) << r.err;
        // The hook's converters follow the size.
        ASSERT_EQ(client.pictures.size(), 10u);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(client.pictures[i].width, i < 5 ? 64 : 32) << i;
            EXPECT_EQ(client.pictures[i].size, i < 5 ? 64 * 48 * 3 : 32 * 24 * 3) << i;
        }
        Pictures pictures = decodePictures(out, "gray");
        EXPECT_EQ(pictures.frames, 10);
        for (const auto &size : pictures.sizes) EXPECT_EQ(size, std::make_pair(c.width, c.height));
    });
}

// ---------------------------------------------------------------------------------------------
// Crop and pad.

struct CropCase {
    const char *name;
    Options extra;
    int width, height;
};

const CropCase kCropCases[] = {
    {"TopAndBottom", {{"croptop", "8"}, {"cropbottom", "6"}}, 64, 34},
    {"LeftAndRight", {{"cropleft", "16"}, {"cropright", "8"}}, 40, 48},
    {"PadAllFour",
     {{"padtop", "4"}, {"padbottom", "6"}, {"padleft", "8"}, {"padright", "2"}}, 74, 58},
    {"CropThenPad",
     {{"croptop", "8"}, {"cropleft", "8"}, {"padbottom", "8"}, {"padleft", "8"}}, 64, 48},
    {"CropScaleAndPad",
     {{"croptop", "8"}, {"s", "32x24"}, {"padtop", "2"}, {"padright", "6"}}, 38, 26},
    {"ScaleOnly", {{"s", "16x12"}}, 16, 12},
};

TEST(CropPad, TheOutputHasTheSizeTheOptionsAsk) {
    forEachCase(kCropCases, [](const CropCase &c) {
        jxtest::TempDir dir;
        std::string out = dir.file("out.mkv");
        Outcome r = runPictures("ffv1", c.extra, out);
        ASSERT_EQ(r.result, 0) << r.err;
        Pictures pictures = decodePictures(out, "gray");
        EXPECT_EQ(pictures.frames, 10);
        for (const auto &size : pictures.sizes) EXPECT_EQ(size, std::make_pair(c.width, c.height));
    });
}

TEST(CropPad, CropTakesTheInnerPartAndPadsHaveThePadColour) {
    // The client paints a red band of 8 rows at the top and a green one of 16 columns at the
    // left, the rest black; cropping exactly those bands leaves black, framed by blue pads.
    for (bool scale : {false, true}) {
        SCOPED_TRACE(scale ? "scaled" : "not scaled");
        jxtest::TempDir dir;
        PaintingClient client;
        client.paint = [](jxen_video_frame_t *f, int) {
            fill(f, 0, 0, f->width, f->height, 0, 0, 0);
            fill(f, 0, 0, f->width, 8, 0, 0, 255);
            fill(f, 0, 0, 16, f->height, 0, 255, 0);
        };
        std::string src = media("pictures.mkv");
        client.early = {{"i", src.c_str()}, {"vcodec", "ffv1"}, {"an", "1"}, {"sn", "1"},
                        {"croptop", "8"}, {"cropleft", "16"}};
        if (scale) client.early.push_back({"s", "24x20"});
        for (const char *pad : {"padtop", "padbottom", "padleft", "padright"})
            client.early.push_back({pad, "4"});
        client.early.push_back({"padcolor", "0000FF"});
        std::string out = dir.file("framed.mkv");
        Outcome r = drv::runDriver(client, out);
        ASSERT_EQ(r.result, 0) << r.err;
        const int w = (scale ? 24 : 48) + 8, h = (scale ? 20 : 40) + 8;
        VideoInfo v = probeVideo(out);
        EXPECT_EQ(v.codec, "ffv1");
        EXPECT_EQ(v.width, w);
        EXPECT_EQ(v.height, h);
        EXPECT_EQ(v.frames, 10);
        Pictures pictures = decodePictures(out, "bgr24");
        ASSERT_EQ(pictures.frames, 10);
        ASSERT_EQ(pictures.sizes[0], std::make_pair(w, h));
        const std::string &raw = pictures.raw;
        for (int n : {0, 9}) {
            EXPECT_TRUE(near(raw, n, w, h, 4, 4, w - 4, h - 4, 0, 0, 0, 10));
            EXPECT_TRUE(near(raw, n, w, h, 0, 0, w, 4, 255, 0, 0, 12));
            EXPECT_TRUE(near(raw, n, w, h, 0, h - 4, w, h, 255, 0, 0, 12));
            EXPECT_TRUE(near(raw, n, w, h, 0, 4, 4, h - 4, 255, 0, 0, 12));
            EXPECT_TRUE(near(raw, n, w, h, w - 4, 4, w, h - 4, 255, 0, 0, 12));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Deinterlacing.

// Luma of row y of picture n of a 64x48 YUV 4:2:0 decoding.
int lumaAt(const std::string &yuv, int n, int y, int x = 0) {
    return static_cast<unsigned char>(yuv[static_cast<size_t>(n) * 64 * 48 * 3 / 2 + y * 64 + x]);
}

TEST(Deinterlace, TheBottomFieldIsRebuiltFromItsNeighbours) {
    // stripes.mkv alternates white (235, even rows) and black (16) rows. Each odd row becomes
    // (-r[y-2] + 4 r[y-1] + 2 r[y] + 4 r[y+1] - r[y+2] + 4) / 8 with the picture's first and
    // last rows standing in beyond its edges: white inside, (-235 + 940 + 32 + 940 - 16 + 4) / 8
    // = 208 for row 1 and (-16 + 940 + 32 + 64 - 16 + 4) / 8 = 126 for row 47. Without the option
    // the stripes stay. The client, when it asks for pictures, gets the deinterlaced one.
    for (int want : {0, 1}) {
        SCOPED_TRACE(want ? "with the hook" : "without the hook");
        jxtest::TempDir dir;
        PaintingClient client;
        client.wantVideo = want;
        std::vector<std::string> seen;
        client.paint = [&seen](jxen_video_frame_t *f, int) {
            seen.emplace_back(reinterpret_cast<const char *>(f->data), f->size);
        };
        std::string src = media("stripes.mkv");
        client.early = {{"i", src.c_str()}, {"vcodec", "ffv1"}, {"deinterlace", "1"}};
        std::string out = dir.file("out.mkv");
        Outcome r = drv::runDriver(client, out);
        ASSERT_EQ(r.result, 0) << r.err;
        EXPECT_EQ(r.err.find("Deinterlacing failed"), std::string::npos);
        std::string yuv = decodePictures(out, "yuv420p").raw;
        ASSERT_EQ(yuv.size(), 4u * 64 * 48 * 3 / 2);
        for (int n = 0; n < 4; ++n)
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; x += 21)
                    // The hook's round trip through BGR24 may move a value by one.
                    ASSERT_NEAR(lumaAt(yuv, n, y, x), y == 1 ? 208 : y == 47 ? 126 : 235, want)
                        << n << " " << x << "," << y;
        ASSERT_EQ(seen.size(), want ? 4u : 0u);
        for (const std::string &p : seen)
            for (size_t i = 2 * 64 * 3; i < 46 * 64 * 3; ++i)
                ASSERT_GE(static_cast<unsigned char>(p[i]), 250) << i;
    }
    jxtest::TempDir dir;
    std::string src = media("stripes.mkv"), out = dir.file("kept.mkv");
    Outcome r = drv::runDriver({{"i", src.c_str()}, {"vcodec", "ffv1"}}, out);
    ASSERT_EQ(r.result, 0) << r.err;
    std::string yuv = decodePictures(out, "yuv420p").raw;
    ASSERT_EQ(yuv.size(), 4u * 64 * 48 * 3 / 2);
    for (int y = 0; y < 48; ++y) EXPECT_EQ(lumaAt(yuv, 3, y), y % 2 ? 16 : 235) << y;
}

TEST(Deinterlace, APictureFormatItCannotTakeIsEncodedAsDecoded) {
    jxtest::TempDir dir;
    std::string src = media("bgr24.nut"), out = dir.file("out.nut");
    Outcome r =
        drv::runDriver({{"i", src.c_str()}, {"vcodec", "rawvideo"}, {"deinterlace", "1"}}, out);
    ASSERT_EQ(r.result, 0) << r.err;
    EXPECT_NE(r.err.find("Deinterlacing failed\n"), std::string::npos);
    EXPECT_EQ(decodePictures(out, "bgr24").raw, decodePictures(src, "bgr24").raw);
}

// ---------------------------------------------------------------------------------------------
// Frame-rate sync.

struct SyncCase {
    const char *name;
    const char *output;
    Options extra;
    int frames;
    const char *message;   // on the error stream, or null
};

const SyncCase kSyncCases[] = {
    {"SameRate", "out.avi", {}, 10, nullptr},
    // Twice the rate: from the third picture on each one is written twice.
    {"TwiceTheRate", "out.avi", {{"r", "50"}, {"v", "3"}}, 18, "*** 1 dup!\n"},
    // Half the rate: every other picture from the fourth on is dropped.
    {"HalfTheRate", "out.avi", {{"r", "25/2"}, {"v", "3"}}, 6, "*** drop!\n"},
    // A muxer that takes a variable frame rate gets each picture once.
    {"VariableRateMuxer", "out.mkv", {{"r", "50"}}, 10, nullptr},
    {"NoSync", "out.avi", {{"r", "50"}, {"vsync", "0"}}, 10, nullptr},
    {"FrameLimit", "out.avi", {{"vframes", "4"}}, 4, nullptr},
};

TEST(Sync, PicturesAreRepeatedOrDroppedToKeepTheFrameRate) {
    // pictures.mkv: 10 pictures at 25/s.
    forEachCase(kSyncCases, [](const SyncCase &c) {
        jxtest::TempDir dir;
        std::string out = dir.file(c.output);
        Outcome r = runPictures("mpeg4", c.extra, out);
        ASSERT_EQ(r.result, 0) << r.err;
        EXPECT_EQ(decodePictures(out, "gray").frames, c.frames);
        if (c.message) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
    });
}

// ---------------------------------------------------------------------------------------------
// The statistics file.

TEST(VideoStats, OneLinePerEncodedPictureAndAFileThatCannotBeOpenedEndsTheRun) {
    jxtest::TempDir dir;
    std::string stats = dir.file("stats.log");
    Outcome r =
        runPictures("mpeg4", {{"psnr", "1"}, {"vstats_file", stats.c_str()}}, dir.file("out.avi"));
    ASSERT_EQ(r.result, 0) << r.err;
    std::istringstream in(jxtest::readFile(stats));
    std::string line, last;
    int lines = 0;
    while (std::getline(in, line)) {
        last = line;
        char head[32];
        std::snprintf(head, sizeof head, "frame= %5d q= ", lines);
        EXPECT_EQ(line.rfind(head, 0), 0u) << line;
        for (const char *part : {" PSNR= ", " f_size= ", " s_size= ", "kB time= ", " br= ",
                                 "kbits/s avg_br= ", "kbits/s type= "})
            EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
        char type = line.empty() ? 0 : line.back();
        EXPECT_TRUE(type == 'I' || type == 'P') << line;
        ++lines;
    }
    EXPECT_EQ(lines, 10);
    EXPECT_EQ(last.rfind("frame=     9 q= ", 0), 0u) << last;

    Outcome bad =
        runPictures("mpeg4", {{"vstats_file", "/nonexistent-dir/stats.log"}}, dir.file("bad.avi"));
    EXPECT_EQ(bad.result, -1);
    EXPECT_EQ(bad.count(JXEN_CB_DONE), 0);
    EXPECT_NE(bad.err.find("fopen: "), std::string::npos) << bad.err;
}

// ---------------------------------------------------------------------------------------------
// Subtitles.

struct SubtitleCase {
    const char *name;
    const char *output;
    Options extra;
    const char *codec;   // of the output's subtitle stream
};

const SubtitleCase kSubtitleCases[] = {
    {"CopiedIntoMatroska", "out.mkv", {{"scodec", "copy"}}, "subrip"},
    {"EncodedAsSubRip", "out.mkv", {{"scodec", "srt"}}, "subrip"},
    // Without "scodec" the stream takes the format's own subtitle encoder, as video and audio do.
    {"TheFormatsOwnCodec", "out.mkv", {}, "ass"},
    {"TimedTextInMp4", "out.mp4", {{"scodec", "mov_text"}}, "mov_text"},
};

TEST(Subtitles, AreCarriedIntoAContainerThatTakesThem) {
    forEachCase(kSubtitleCases, [](const SubtitleCase &c) {
        jxtest::TempDir dir;
        std::string src = media("pictures.mkv");
        Options early = {{"i", src.c_str()}, {"vcodec", "mpeg4"}, {"an", "1"}};
        early.insert(early.end(), c.extra.begin(), c.extra.end());
        std::string out = dir.file(c.output);
        Outcome r = drv::runDriver(early, out);
        ASSERT_EQ(r.result, 0) << r.err;
        EXPECT_EQ(streamCodecs(out), std::vector<std::string>({"mpeg4", c.codec}));
        std::string text = subtitleText(out);
        EXPECT_NE(text.find("00:00:00,100 --> 00:00:00,240\nFirst line"), std::string::npos) << text;
        EXPECT_NE(text.find("00:00:00,250 --> 00:00:00,400\nSecond line"), std::string::npos) << text;
    });
}

TEST(Subtitles, LeftOutWithSn) {
    jxtest::TempDir dir;
    std::string out = dir.file("out.mkv");
    Outcome r = runPictures("mpeg4", {}, out);
    ASSERT_EQ(r.result, 0) << r.err;
    jxtest::Probe p = jxtest::ffprobe(out);
    ASSERT_EQ(p.streams.size(), 1u);
    EXPECT_EQ(p.streams[0].codecType, "video");
}

// A Matroska file with one DVB subtitle stream: two bitmaps of 8x4 shown at 100 and 300 ms,
// each for 150 ms. Made here with the libraries; false when that failed.
bool makeDvbSubtitles(const std::string &path) {
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_DVB_SUBTITLE);
    AVCodecContext *enc = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFormatContext *oc = nullptr;
    bool ok = enc && avformat_alloc_output_context2(&oc, nullptr, "matroska", path.c_str()) >= 0;
    AVStream *st = ok ? avformat_new_stream(oc, nullptr) : nullptr;
    ok = st != nullptr;
    if (ok) {
        enc->width = 720;
        enc->height = 576;
        enc->time_base = AVRational{1, 1000};
        ok = avcodec_open2(enc, codec, nullptr) >= 0 &&
             avcodec_parameters_from_context(st->codecpar, enc) >= 0 &&
             avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
             avformat_write_header(oc, nullptr) >= 0;
    }
    uint8_t pixels[32], palette[16];
    for (int i = 0; i < 32; ++i) pixels[i] = static_cast<uint8_t>(i % 4);
    for (int i = 0; i < 4; ++i) AV_WN32(palette + 4 * i, 0xFF000000u | (0x404040u * i));
    for (int n = 0; ok && n < 2; ++n) {
        AVSubtitleRect rect{};
        rect.x = 10;
        rect.y = 10;
        rect.w = 8;
        rect.h = 4;
        rect.nb_colors = 4;
        rect.type = SUBTITLE_BITMAP;
        rect.data[0] = pixels;
        rect.linesize[0] = 8;
        rect.data[1] = palette;
        AVSubtitleRect *rects[1] = {&rect};
        AVSubtitle sub{};
        sub.end_display_time = 150;
        sub.num_rects = 1;
        sub.rects = rects;
        uint8_t buf[4096];
        int size = avcodec_encode_subtitle(enc, buf, sizeof buf, &sub);
        AVPacket *pkt = av_packet_alloc();
        ok = size > 0 && pkt && av_new_packet(pkt, size) >= 0;
        if (ok) {
            std::memcpy(pkt->data, buf, static_cast<size_t>(size));
            pkt->pts = pkt->dts = av_rescale_q(100 + 200 * n, AVRational{1, 1000}, st->time_base);
            pkt->duration = av_rescale_q(150, AVRational{1, 1000}, st->time_base);
            pkt->flags |= AV_PKT_FLAG_KEY;
            ok = av_interleaved_write_frame(oc, pkt) >= 0;
        }
        av_packet_free(&pkt);
    }
    if (ok) ok = av_write_trailer(oc) >= 0;
    if (oc) avio_closep(&oc->pb);
    avformat_free_context(oc);
    avcodec_free_context(&enc);
    return ok;
}

TEST(Subtitles, ADvbSubtitleIsShownAndClearedByTwoPackets) {
    // Each subtitle becomes a packet that shows it, at its time, and one that clears it at the
    // end of its display time (the page's time-out, decoded from the source). A clearing packet
    // that would come after the next subtitle is left out, since that one replaces it: here the
    // two subtitles show, and the second is cleared. Decoded again, the shown packets carry the
    // bitmap and the clearing one none.
    jxtest::TempDir dir;
    std::string src = dir.file("dvb.mkv"), out = dir.file("out.ts");
    ASSERT_TRUE(makeDvbSubtitles(src));
    Outcome r = drv::runDriver({{"i", src.c_str()}, {"scodec", "dvbsub"}}, out);
    ASSERT_EQ(r.result, 0) << r.err;
    AVFormatContext *ic = nullptr;
    ASSERT_GE(avformat_open_input(&ic, out.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(ic, nullptr), 0);
    ASSERT_EQ(ic->nb_streams, 1u);
    AVStream *st = ic->streams[0];
    EXPECT_EQ(st->codecpar->codec_id, AV_CODEC_ID_DVB_SUBTITLE);
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_DVB_SUBTITLE);
    AVCodecContext *dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, st->codecpar);
    ASSERT_GE(avcodec_open2(dec, codec, nullptr), 0);
    std::vector<double> times;
    std::vector<unsigned> rects;
    std::vector<double> shown;   // display time of each, seconds
    AVPacket *pkt = av_packet_alloc();
    while (av_read_frame(ic, pkt) >= 0) {
        times.push_back(pkt->pts * av_q2d(st->time_base));
        AVSubtitle sub{};
        int got = 0;
        avcodec_decode_subtitle2(dec, &sub, &got, pkt);
        rects.push_back(got ? sub.num_rects : 99);
        shown.push_back(got ? sub.end_display_time / 1000.0 : -1);
        if (got) avsubtitle_free(&sub);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&ic);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_NEAR(times[1] - times[0], 0.200, 0.001);
    EXPECT_GT(shown[1], 0);
    EXPECT_NEAR(times[2] - times[1], shown[1], 0.001);
    EXPECT_EQ(rects, std::vector<unsigned>({1, 1, 0}));
}

}  // namespace
