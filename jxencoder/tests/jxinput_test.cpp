// The shared input opener: local files only, whatever the name looks like.
#include "jxinput.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "jxtest.h"

namespace {

// Opens the path through the shared opener, then reads stream info and closes; returns the
// opener's error as is, the probe's error, or 0, and checks that the context is null after a
// failed open and after the close.
int openAndProbe(const std::string& path, int flags = 0) {
    AVFormatContext* ctx = nullptr;
    int ret = jx_input_open(&ctx, path.c_str(), nullptr, nullptr, flags);
    if (ret < 0) {
        EXPECT_EQ(ctx, nullptr);
        return ret;
    }
    // Stream info is read only after a successful open, so a negative result from here on comes
    // from the probe, not from the opener.
    ret = avformat_find_stream_info(ctx, nullptr);
    jx_input_close(&ctx);
    EXPECT_EQ(ctx, nullptr);
    // Any non-negative probe result becomes 0, so callers can compare with 0.
    return ret < 0 ? ret : 0;
}

TEST(JxInput, OpensLocalFilesWithAnyName) {
    jxtest::TempDir dir;
    // Names that the libraries would otherwise read as a URL, a protocol or standard input.
    for (const char* name : {"x:y.wav", "-", "pipe:0", "http:a.wav", "🎵 tone.wav"}) {
        std::string path = dir.file(name);
        // Each name is shell-quoted, so names such as "-" or one with a space reach cp as a single
        // file name.
        ASSERT_EQ(0, jxtest::run("cp " + jxtest::shellQuote(jxtest::media("tone.wav")) + " " +
                                 jxtest::shellQuote(path)));
        // Entering the folder lets the bare name resolve as a relative path.
        ASSERT_EQ(0, chdir(dir.path().c_str()));
        EXPECT_EQ(0, openAndProbe(name)) << name;  // relative name, in the current folder
        EXPECT_EQ(0, openAndProbe(path)) << path;
    }
    // Leaves the temporary folder before it goes out of scope.
    ASSERT_EQ(0, chdir("/"));
}

TEST(JxInput, RefusesWhatIsNotALocalMediaFile) {
    jxtest::TempDir dir;
    EXPECT_LT(openAndProbe(dir.file("missing.wav")), 0);
    EXPECT_LT(openAndProbe(""), 0);
    EXPECT_LT(openAndProbe(jxtest::media("random.mp3")), 0);
    // A playlist that points elsewhere is not followed to another protocol.
    std::string m3u = dir.file("list.mp3");
    // The file's name ends in .mp3 but its content is an HLS playlist; the open or the probe must
    // fail.
    jxtest::writeFile(m3u, "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://127.0.0.1:9/a.ts\n#EXT-X-ENDLIST\n");
    EXPECT_LT(openAndProbe(m3u), 0);
    AVFormatContext* ctx = nullptr;
    EXPECT_EQ(AVERROR_DEMUXER_NOT_FOUND,
              jx_input_open(&ctx, jxtest::media("tone.wav").c_str(), "no-such-format", nullptr, 0));
    EXPECT_EQ(ctx, nullptr);
    jx_input_close(&ctx);  // harmless on a null input
}

TEST(JxInput, ForcedFormatAndDemuxerOptions) {
    AVFormatContext* ctx = nullptr;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "sample_rate", "22050", 0);
    av_dict_set(&opts, "channels", "1", 0);
    // The forced raw format ignores the WAV header, so the rate comes only from the options, as
    // 588 checks; options the demuxer uses are taken out of opts.
    ASSERT_EQ(0, jx_input_open(&ctx, jxtest::media("tone.wav").c_str(), "s16le", &opts, 0));
    EXPECT_EQ(nullptr, av_dict_get(opts, "sample_rate", nullptr, 0));  // consumed
    ASSERT_GE(avformat_find_stream_info(ctx, nullptr), 0);
    EXPECT_EQ(22050, ctx->streams[0]->codecpar->sample_rate);
    jx_input_close(&ctx);
    // Frees whatever entries are still left in opts.
    av_dict_free(&opts);
}

// A source of the engine's own claims its inputs by name and serves them with its own reader.
struct CountingSource {
    // The counters are static because the callbacks are plain functions with no object; nothing
    // resets them, so the test expects exactly one of each.
    static int opened, closed, reads;
    static int claims(const char* url, const char*) { return std::string(url).rfind("counted:", 0) == 0; }
    static int open(AVFormatContext** pctx, const char* url, const char*, AVDictionary** options,
                    void** priv) {
        ++opened;
        *priv = &opened;
        // Adding 8 skips "counted:", so the rest of the name is opened by the shared opener, and
        // any failure is reported as AVERROR(EIO).
        return jx_input_open(pctx, url + 8, nullptr, options, 0) < 0 ? AVERROR(EIO) : 0;
    }
    static int read(void*, AVFormatContext* ctx, AVPacket* pkt) {
        ++reads;
        return av_read_frame(ctx, pkt);
    }
    static void close(void*, AVFormatContext* ctx) {
        ++closed;
        jx_input_close(&ctx);
    }
};
int CountingSource::opened, CountingSource::closed, CountingSource::reads;

TEST(JxInput, RegisteredSourceServesItsInputs) {
    JxInputSource src{"counted", CountingSource::claims, CountingSource::open, CountingSource::read,
                      nullptr, CountingSource::close, nullptr};
    ASSERT_EQ(0, jx_input_register(&src));
    // A second registration of the same source also returns 0, and the counts of 1 below show the
    // source still serves each input once.
    ASSERT_EQ(0, jx_input_register(&src));
    AVFormatContext* ctx = nullptr;
    std::string url = "counted:" + jxtest::media("tone.wav");
    ASSERT_EQ(0, jx_input_open(&ctx, url.c_str(), nullptr, nullptr, 0));
    AVPacket* pkt = av_packet_alloc();
    ASSERT_EQ(0, jx_input_read_packet(ctx, pkt));
    av_packet_free(&pkt);
    jx_input_close(&ctx);
    EXPECT_EQ(1, CountingSource::opened);
    EXPECT_EQ(1, CountingSource::reads);
    EXPECT_EQ(1, CountingSource::closed);
}

}  // namespace
