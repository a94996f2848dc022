// The option table: each row kind, the handlers, the catch-all to the libraries' options, fatal
// values, and names that no table knows.
#include <clocale>
#include <cmath>
#include <cstring>

#include "cmdutils.h"
#include "driver_support.h"
#include "jxcommalocale.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {

using drv::codecOpt;
using drv::opt;

// One row of the non-fatal table: an option name and value given to opt inside a run, a predicate
// on the state the option should leave, and the text the run must print to the error stream.
struct Case {
    const char *name;
    const char *value;
    std::function<bool()> holds;   // checked right after the option, inside the run
    const char *err;               // expected on the standard error stream ("" for nothing)
};

// The table is a function-local static, built on the first call and shared by the plain and the
// comma-locale tests. Each predicate reads the driver's globals only when it is called, so
// building the table touches no run.
const std::vector<Case> &nonFatalCases() {
    // The string is static so that its c_str() pointer, stored in the last row, stays valid as
    // long as the table does. At 600 characters the value is refused with "does not fit".
    static const std::string too_long(600, 'p');
    static const std::vector<Case> cases = {
        // flags ignore their value
        {"vn", "0", [] { return g_opt.video_disable == 1; }, ""},
        {"y", nullptr, [] { return g_opt.file_overwrite == 1; }, ""},
        {"shortest", "", [] { return g_opt.opt_shortest == 1; }, ""},
        // numbers
        {"vol", "512", [] { return g_opt.audio_volume == 512; }, ""},
        {"vol", "-2147483648", [] { return g_opt.audio_volume == INT32_MIN; }, ""},
        {"aframes", "0x10", [] { return g_opt.max_frames[AVMEDIA_TYPE_AUDIO] == 16; }, ""},
        {"fs", "1e6", [] { return g_opt.limit_filesize == 1000000; }, ""},
        {"aq", "3.5", [] { return g_opt.audio_qscale == 3.5f; }, ""},
        {"muxdelay", "abc", [] { return g_opt.mux_max_delay == 0.0f; }, ""},
        {"ar", "8000", [] { return g_opt.audio_sample_rate == 8000; }, ""},
        {"ac", "2", [] { return g_opt.audio_channels == 2; }, ""},
        {"threads", "0", [] { return g_opt.thread_count == 0; }, ""},
        // times, microseconds
        {"t", "1.5", [] { return g_opt.recording_time == 1500000; }, ""},
        {"ss", "00:01:02.25", [] { return g_opt.start_time == 62250000; }, ""},
        {"itsoffset", "-2", [] { return g_opt.input_ts_offset == -2000000; }, ""},
        {"timestamp", "1970-01-01 00:00:10Z", [] { return g_opt.rec_timestamp == 10; }, ""},
        // stream maps: base prefixes, separators, the sync part
        {"map", "0:1",
         [] {
             // Without a sync part, the sync file and stream equal the mapped ones, so "0:1" gives
             // file 0, stream 1 and sync 0:1.
             return stream_maps.size() == 1 && stream_maps[0].file_index == 0 &&
                    stream_maps[0].stream_index == 1 && stream_maps[0].sync_file_index == 0 &&
                    stream_maps[0].sync_stream_index == 1;
         },
         ""},
        {"map", "0:010", [] { return stream_maps.size() == 1 && stream_maps[0].stream_index == 8; },
         ""},
        {"map", "1.0x2:0.3",
         [] {
             // Numbers are read with their base prefix and either separator. In "1.0x2:0.3" the
             // file is 1, the stream 0x2 = 2 and the sync part gives file 0, stream 3; the row
             // above reads 010 as octal 8. at(0) throws on an empty vector instead of reading past
             // it.
             const StreamMap &m = stream_maps.at(0);
             return m.file_index == 1 && m.stream_index == 2 && m.sync_file_index == 0 &&
                    m.sync_stream_index == 3;
         },
         ""},
        {"map_meta_data", "0:1",
         [] {
             // The first number is the output file and the second the input, so "0:1" gives
             // out_file 0 and in_file 1.
             return meta_data_maps.size() == 1 && meta_data_maps[0].out_file == 0 &&
                    meta_data_maps[0].in_file == 1;
         },
         ""},
        {"itsscale", "1:2.5", [] { return input_files_ts_scale[0][1] == 2.5; }, ""},
        {"itsscale", "25:2", [] { return input_files_ts_scale[0][0] == 0; }, ""},
        // metadata: split at the first '='
        {"metadata", "title=a=b",
         [] {
             // Only the first '=' splits, so "title=a=b" keeps "a=b" as the value. The next row
             // has no '=', adds nothing and prints "Missing =".
             return g_opt.metadata.size() == 1 && g_opt.metadata[0].first == "title" &&
                    g_opt.metadata[0].second == "a=b";
         },
         ""},
        {"metadata", "novalue", [] { return g_opt.metadata.empty(); }, "Missing =\n"},
        // forced formats
        {"f", "nosuchformat", [] { return g_opt.file_iformat.empty() && !g_opt.file_oformat; },
         "Unknown input or output format: nosuchformat\n"},
        {"f", "mp4",
         [] {
             // "mp4" names both a demuxer and a muxer, so the forced input name and the output
             // format are both set. "ipod" is a muxer only and leaves the input name empty.
             return g_opt.file_iformat == "mp4" && g_opt.file_oformat &&
                    std::strcmp(g_opt.file_oformat->name, "mp4") == 0;
         },
         ""},
        {"f", "ipod",   // a muxer only
         [] { return g_opt.file_iformat.empty() && g_opt.file_oformat; }, ""},
        {"f", "jxmulsrc", [] { return g_opt.file_iformat == "jxmulsrc"; }, ""},
        // codecs and tags
        {"acodec", "copy",
         [] { return g_opt.audio_stream_copy == 1 && g_opt.audio_codec_name.empty(); }, ""},
        {"acodec", "libmp3lame", [] { return g_opt.audio_codec_name == "libmp3lame"; }, ""},
        {"atag", "mp4a", [] { return g_opt.audio_codec_tag == MKTAG('m', 'p', '4', 'a'); }, ""},
        {"vtag", "0x55", [] { return g_opt.video_codec_tag == 0x55; }, ""},
        {"vtag", "ab", [] { return g_opt.video_codec_tag == MKTAG('a', 'b', 0, 0); }, ""},
        // picture handlers; refused values do not stay
        {"s", "640x480", [] { return g_opt.frame_width == 640 && g_opt.frame_height == 480; }, ""},
        {"s", "641x480", [] { return g_opt.frame_width == 0; }, "Frame size must be a multiple of 2\n"},
        {"s", "huge", [] { return g_opt.frame_width == 0; }, "Incorrect frame size\n"},
        {"aspect", "16:9", [] { return std::fabs(g_opt.frame_aspect_ratio - 16.0 / 9) < 1e-6; }, ""},
        {"aspect", "1.5", [] { return g_opt.frame_aspect_ratio == 1.5f; }, ""},
        {"aspect", "0:9", [] { return g_opt.frame_aspect_ratio == 0; },
         "Incorrect aspect ratio specification.\n"},
        {"croptop", "-2", [] { return g_opt.frame_topBand == 0; }, "Incorrect top crop size\n"},
        {"cropleft", "4", [] { return g_opt.frame_leftBand == 0; },
         "Horizontal crop dimensions are outside the range of the original image.\n"},
        {"padright", "-1", [] { return g_opt.frame_padright == 0; }, "Incorrect right pad size\n"},
        {"padcolor", "FF0000",
         [] { return g_opt.padcolor[0] == 76 && g_opt.padcolor[1] == 85 && g_opt.padcolor[2] == 255; },
         ""},
        {"qscale", "300", [] { return g_opt.video_qscale == 0; }, "qscale must be > 0.0 and <= 255\n"},
        {"qscale", "2.5", [] { return g_opt.video_qscale == 2.5f; }, ""},
        {"pix_fmt", "yuv422p", [] { return g_opt.frame_pix_fmt == AV_PIX_FMT_YUV422P; }, ""},
        {"pix_fmt", "nosuch", [] { return g_opt.frame_pix_fmt == AV_PIX_FMT_NONE; },
         "Unknown pixel format requested: nosuch\n"},
        {"sample_fmt", "s16", [] { return g_opt.audio_sample_fmt == AV_SAMPLE_FMT_S16; }, ""},
        {"r", "ntsc", [] { return frame_rate.num == 30000 && frame_rate.den == 1001; }, ""},
        {"r", "fast", [] { return frame_rate.num == 30000; }, "Incorrect value for r: fast\n"},
        {"absf", "aac_adtstoasc", [] { return g_opt.audio_bitstream_filters.size() == 1; }, ""},
        {"pass", "2", [] { return g_opt.do_pass == 2; }, ""},
        // the libraries' options: generic codec, format and scaler options, first-letter rule
        {"ab", "128k", [] { return codecOpt(AVMEDIA_TYPE_AUDIO, "b") == 128000; }, ""},
        {"ab", "12.20k", [] { return codecOpt(AVMEDIA_TYPE_AUDIO, "b") == 12200; }, ""},
        {"ab", "64", [] { return codecOpt(AVMEDIA_TYPE_AUDIO, "b") == 64; },
         "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s\n"},
        {"b", "300k",
         [] {
             // "b" sets the bitrate in both the video and the audio codec context, so "300k" gives
             // 300000 in each. It is recorded once, under its own name, in opt_names.
             return codecOpt(AVMEDIA_TYPE_VIDEO, "b") == 300000 &&
                    codecOpt(AVMEDIA_TYPE_AUDIO, "b") == 300000 &&
                    opt_names.size() == 1 && opt_names[0] == "b";
         },
         ""},
        {"vb", "400k",
         [] {
             // "vb" reaches only the video context, so the audio "b" must not take the same
             // 400000.
             return codecOpt(AVMEDIA_TYPE_VIDEO, "b") == 400000 &&
                    codecOpt(AVMEDIA_TYPE_AUDIO, "b") != 400000;
         },
         ""},
        {"g", "15", [] { return codecOpt(AVMEDIA_TYPE_VIDEO, "g") == 15; }, ""},
        {"qcomp", "0.75",
         [] {
             // qcomp is a double, so it is read back from the video codec context with
             // av_opt_get_double rather than through codecOpt.
             double q = 0;
             av_opt_get_double(avcodec_opts[AVMEDIA_TYPE_VIDEO], "qcomp", 0, &q);
             return q == 0.75;
         },
         ""},
        {"packetsize", "2324", [] { return avformat_opts->packet_size == 2324; }, ""},
        {"sws_flags", "bilinear",
         [] {
             // sws_flags belongs to the scaler's option context, and its named value "bilinear"
             // must read back as SWS_BILINEAR.
             int64_t f = 0;
             av_opt_get_int(sws_opts, "sws_flags", 0, &f);
             return f == SWS_BILINEAR;
         },
         ""},
        {"scan_offset", "1", [] { return av_dict_get(codec_private_opts, "scan_offset", nullptr, 0); },
         ""},
        {"muxrate", "1411200",
         [] { return av_dict_get(format_private_opts, "muxrate", nullptr, 0); }, ""},
        {"aac_coder", "fast",
         [] { return av_dict_get(codec_private_opts, "aac_coder", nullptr, 0); }, ""},
        // another case, or no table at all: ignored without a message
        {"AB", "64000",
         [] { return codecOpt(AVMEDIA_TYPE_AUDIO, "b") != 64000 && opt_names.empty(); }, ""},
        {"VN", "1", [] { return g_opt.video_disable == 0; }, ""},
        {"ff_winutf8", "1", [] { return opt_names.empty(); }, ""},
        {"wmvprofile", "x", [] { return std::strcmp(g_wmvprofile, "x") == 0; }, ""},
        {"RMProfile", too_long.c_str(), [] { return g_wmvprofile[0] == 0; },
         "does not fit"},
    };
    // Times in the rows above are microseconds, except "timestamp", which is seconds.
    // "00:01:02.25" is 62.25 s = 62250000 and "1970-01-01 00:00:10Z" is 10. Likewise "12.20k"
    // reads as 12200 and "0x10" as 16.
    return cases;
}

// Gives each row to opt in its own drv::duringOptions call, with the row's predicate evaluated in
// the same lambda right after it. Both the plain and the comma-locale tests use it, so they check
// the same rows.
void checkEachRowKindAndHandler() {
    for (const Case &c : nonFatalCases()) {
        // Names the row in every failed assertion; a null value prints as "(null)" because
        // std::string cannot be built from a null pointer.
        SCOPED_TRACE(std::string(c.name) + " " + (c.value ? c.value : "(null)"));
        bool holds = false;
        // -2 differs from the 0 and -1 that opt returns in these tests, so a run in which the
        // lambda never ran fails the check below.
        int ret = -2;
        // The value reaches opt through a local string's c_str(). A null value is still passed as
        // null, so the "y" flag row gets no value at all.
        std::string value = c.value ? c.value : "";
        drv::Outcome r = drv::duringOptions([&] {
            ret = opt(c.name, c.value ? value.c_str() : nullptr);
            holds = c.holds();
        });
        // Every row returns 0 and leaves g_run_failed clear, refused values included; only the
        // predicate and the error text tell a refusal apart.
        EXPECT_EQ(ret, 0);
        EXPECT_TRUE(holds);
        EXPECT_FALSE(g_run_failed);
        // The run went on to its input check: not a fatal condition.
        EXPECT_TRUE(r.hasError("no source file!\r\n"));
        // A non-empty expectation need only appear somewhere in err, while an empty one demands an
        // empty err, so a silent row fails on any extra warning.
        if (*c.err) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
}

TEST(DriverOptions, EachRowKindAndHandler) { checkEachRowKindAndHandler(); }

// Each fatal value is given from the JXEN_CB_OPTIONS callback of a run whose output lies in a
// directory that does not exist. The run must return -1, and its callback list must hold that
// options call alone.
void checkFatalValuesEndTheRunAfterTheCallback() {
    struct Fatal {
        const char *name;
        const char *value;
        const char *err;
    };
    // Each row pairs a value with the message that ends the run. They cover a fraction for the
    // integer "ac" and values outside the ranges of "ar" and "v", printed with six decimals. "fs"
    // gets 9223372036854775808 = 2^63, one above the int64 maximum, and the rest are refused by
    // one encoder's or format's own options.
    const Fatal cases[] = {
        {"ac", "2.5", "Expected int64 for ac but found 2.5\n"},
        {"ac", "x", "Expected number for ac but found: x\n"},
        {"ar", "-1", "The value for ar was -1 which is not within 0.000000 - 2147483647.000000\n"},
        {"vol", "nan", "Expected number for vol but found: nan\n"},
        {"fs", "9223372036854775808", "Expected int64 for fs but found 9223372036854775808\n"},
        {"v", "11", "The value for v was 11 which is not within -10.000000 - 10.000000\n"},
        {"t", "soon", "Invalid duration specification for t: soon\n"},
        {"timestamp", "yesterday", "Invalid date specification for timestamp: yesterday\n"},
        {"g", "many", "Invalid value 'many' for option 'g'\n"},
        // options of one encoder or one format only, checked when given
        {"scan_offset", "zzz", "Invalid value 'zzz' for option 'scan_offset'\n"},
        {"aac_coder", "slowest", "Invalid value 'slowest' for option 'aac_coder'\n"},
        {"muxrate", "zzz", "Invalid value 'zzz' for option 'muxrate'\n"},
        {"loglevel", "loud", "Invalid loglevel \"loud\". Possible levels are numbers or:\n\"quiet\"\n"},
        {"vbsf", "nosuchfilter", "Unknown bitstream filter nosuchfilter\n"},
        {"intra_matrix", "1,2,3", "Syntax error in matrix \"1,2,3\" at coeff 2\n"},
        {"pass", "3", "pass number can be only 1 or 2\n"},
        {"newaudio", nullptr, "At least one output file must be specified\n"},
    };
    for (const Fatal &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + (c.value ? c.value : ""));
        // Stays -2 unless the callback both ran and reached the later option.
        int later = -2;
        drv::Client client;
        client.onCall = [&](int kind, long) {
            if (kind != JXEN_CB_OPTIONS) return;
            // The fatal option's return value is not checked; g_run_failed is what marks the run
            // as ended.
            opt(c.name, c.value);
            EXPECT_TRUE(g_run_failed);
            // Later options are ignored, so this input is never opened.
            later = opt("i", jxtest::media("tone.wav").c_str());
            EXPECT_EQ(nb_input_files, 0);
        };
        drv::Outcome r = drv::runDriver(client, "/nonexistent-dir/out.wav");
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(later, 0);
        EXPECT_EQ(r.kinds(), std::vector<int>{JXEN_CB_OPTIONS});   // no kind 7, no kind 3
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    EXPECT_FALSE(g_run_failed);   // the next run starts clean
    // A valid value in the following run returns 0, and that run reaches its input check, so no
    // failure carries over.
    drv::Outcome next = drv::duringOptions([] { EXPECT_EQ(opt("ac", "2"), 0); });
    EXPECT_TRUE(next.hasError("no source file!\r\n"));
}

TEST(DriverOptions, FatalValuesEndTheRunAfterTheCallback) {
    checkFatalValuesEndTheRunAfterTheCallback();
}

TEST(DriverOptions, NumbersAreReadAndWrittenAlikeUnderADecimalCommaLocale) {
    jxtest::CommaLocale comma;
    // Skips the test when the system offers no locale with a decimal comma.
    if (!comma.ok()) GTEST_SKIP() << comma.why();
    // Every option, the libraries' among them, reads as under C, and the fatal messages write
    // their limits with a point.
    checkEachRowKindAndHandler();
    checkFatalValuesEndTheRunAfterTheCallback();
    // The client's callback writes numbers in the C form too.
    char during[8] = "";
    drv::duringOptions([&] { std::snprintf(during, sizeof during, "%.1f", 1.5); });
    EXPECT_STREQ("1.5", during);
    // The client's thread has its own locale again after the run.
    EXPECT_STREQ(",", localeconv()->decimal_point);
}

TEST(DriverOptions, NamesAndWhenOptionsApply) {
    jx_encorder_init();
    // Null or empty names are refused; any other name is taken, also between runs, where it
    // changes nothing.
    EXPECT_EQ(opt(nullptr, "1"), -1);
    EXPECT_EQ(opt("", "1"), -1);
    // A value given between runs must not reach the next run: inside it the rate is still 44100.
    EXPECT_EQ(opt("ar", "8000"), 0);
    // Likewise "i" between runs opens nothing.
    EXPECT_EQ(opt("i", jxtest::media("tone.wav").c_str()), 0);
    EXPECT_EQ(nb_input_files, 0);
    drv::duringOptions([] {
        EXPECT_EQ(g_opt.audio_sample_rate, 44100);
        // Options of a row that takes a value, given none, are refused.
        EXPECT_EQ(opt("ar", nullptr), 0);
        // opt returned 0 even so; only the unchanged 44100 shows the refusal.
        EXPECT_EQ(g_opt.audio_sample_rate, 44100);
        EXPECT_FALSE(g_run_failed);
    });
}

// The option table must match this list name by name and in order, with the flags checked for a
// sample of rows.
TEST(DriverOptions, TableHoldsEveryRowInOrder) {
    const char *names[] = {
        "L", "h", "version", "formats", "f", "i", "y", "map", "map_meta_data", "t", "fs", "ss",
        "itsoffset", "itsscale", "timestamp", "metadata", "dframes", "benchmark", "dump", "hex",
        "re", "loop_input", "loop_output", "v", "loglevel", "target", "threads", "vsync", "async",
        "adrift_threshold", "vglobal", "copyts", "shortest", "dts_delta_threshold", "programid",
        "xerror", "copyinkf", "b", "vb", "vframes", "r", "s", "aspect", "pix_fmt", "croptop",
        "cropbottom", "cropleft", "cropright", "padtop", "padbottom", "padleft", "padright",
        "padcolor", "intra", "vn", "vdt", "qscale", "rc_override", "vcodec", "me_threshold",
        "sameq", "pass", "passlogfile", "deinterlace", "psnr", "vstats", "vstats_file",
        "intra_matrix", "inter_matrix", "top", "dc", "vtag", "newvideo", "qphist", "force_fps",
        "ab", "aframes", "aq", "ar", "ac", "an", "acodec", "atag", "vol", "newaudio", "alang",
        "sample_fmt", "sn", "scodec", "newsubtitle", "slang", "stag", "vc", "tvstd", "isync",
        "muxdelay", "muxpreload", "absf", "vbsf", "sbsf", "apre", "vpre", "spre", "default"};
    // Both counts are checked, so the loop below covers every row and the list cannot be shorter
    // or longer than the table.
    ASSERT_EQ(nb_options, 104);
    ASSERT_EQ(sizeof names / sizeof names[0], 104u);
    for (int i = 0; i < nb_options; i++) EXPECT_STREQ(options[i].name, names[i]) << i;
    // The entry after the last row has a null name, which ends the table.
    EXPECT_EQ(options[nb_options].name, nullptr);
    struct Flags {
        const char *name;
        int flags;
    };
    // Expected flags are compared as whole numbers, and each name is found by a linear search of
    // the table.
    for (Flags f : {Flags{"i", 1}, {"f", 1}, {"ss", 1025}, {"t", 1025}, {"map", 5},
                    {"metadata", 1025}, {"vn", 18}, {"acodec", 33}, {"ab", 1057}, {"ac", 1057},
                    {"ar", 1057}, {"vol", 161}, {"threads", 1029}, {"xerror", 2},
                    {"default", 1077}}) {
        for (int i = 0; i < nb_options; i++) {
            if (std::strcmp(options[i].name, f.name) == 0) {
                EXPECT_EQ(options[i].flags, f.flags) << f.name;
            }
        }
    }
}

// Informational rows print to standard output and must neither fail the run nor stop it before its
// input check.
TEST(DriverOptions, InformationalRowsPrintAndTheRunGoesOn) {
    // Standard output is captured around the whole run, so all five rows' output lands in one
    // string.
    testing::internal::CaptureStdout();
    drv::Outcome r = drv::duringOptions([] {
        opt("L", nullptr);
        opt("version", nullptr);
        opt("sample_fmt", "list");
        // "list" prints the sample formats instead of choosing one, so the format stays
        // AV_SAMPLE_FMT_NONE.
        EXPECT_EQ(g_opt.audio_sample_fmt, AV_SAMPLE_FMT_NONE);
        opt("h", nullptr);
        opt("formats", nullptr);
        EXPECT_FALSE(g_run_failed);
    });
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("This version of FFmpeg has nonfree parts compiled in.\n"), std::string::npos);
    EXPECT_NE(out.find("libavcodec"), std::string::npos);
    EXPECT_NE(out.find("s16"), std::string::npos);
    EXPECT_NE(out.find("usage: ffmpeg [[infile options] -i infile]... {[outfile options] outfile}...\n"
                       "Hyper fast Audio and Video encoder\n\nMain options:\n-L                  "
                       "show license\n"),
              std::string::npos);
    EXPECT_NE(out.find("\n-f fmt              force format\n-i filename         input file name\n"),
              std::string::npos);
    EXPECT_NE(out.find("\nAudio options:\n-ab bitrate         set bitrate (in bits/s)\n"),
              std::string::npos);
    // The "formats" listing must show the wav format and the pcm_s16le codec with their capability
    // columns.
    EXPECT_NE(out.find(" DE wav "), std::string::npos);
    EXPECT_NE(out.find("\n DEA D  pcm_s16le "), std::string::npos);
    EXPECT_TRUE(r.hasError("no source file!\r\n"));
    // Further texts that reach standard output, each once: the version of every library in use,
    // the option lists of the libraries' contexts that "h" prints, and the frame size and rate
    // abbreviations that "formats" lists with their values.
    const char *printed[] = {
        "\n  libavutil ", "\n  libavcodec ", "\n  libavformat ", "\n  libavdevice ",
        "\n  libswscale ", "\n  libswresample ",
        "\nAVCodecContext AVOptions:\n", "\nAVFormatContext AVOptions:\n",
        "\nSWScaler AVOptions:\n",
        "\n\nFrame size abbreviations:\n ntsc       720x480\n pal        720x576\n",
        "\n qcif       176x144\n", "\n 4cif       704x576\n", "\n hd1080     1920x1080\n",
        "\n uhd2160    3840x2160\n",
        "\nFrame rate abbreviations:\n ntsc       30000/1001\n pal        25/1\n",
        "\n film       24/1\n ntsc-film  24000/1001\n\nNote, the names",
    };
    // Each text must be found, and a second search starting one character past the first match
    // must fail, so the text appears exactly once. A version line or an option list printed twice
    // fails here.
    for (const char *text : printed) {
        size_t at = out.find(text);
        EXPECT_NE(at, std::string::npos) << text;
        if (at != std::string::npos) {
            EXPECT_EQ(out.find(text, at + 1), std::string::npos) << text;
        }
    }
    // Nothing of the help reaches the standard error stream.
    EXPECT_EQ(r.err.find("AVOptions:"), std::string::npos);
}

// print_error writes the name, ": " and a text chosen by the error code. Each case checks only
// that standard error starts with that text, so further output after it is allowed.
TEST(DriverOptions, PrintErrorTextsBySymbol) {
    struct E {
        int err;
        const char *text;
    };
    const E cases[] = {
        {AVERROR(ENOENT), "f: no such file or directory\n"},
        {AVERROR(EIO), "f: I/O error occurred\nUsually that means that input file is truncated and/or corrupted.\n"},
        {AVERROR(ENOMEM), "f: memory allocation error occurred\n"},
        {AVERROR(EINVAL), "f: Error while parsing header\n"},
        {AVERROR(EDOM), "f: Incorrect image filename syntax.\nUse '%d' to specify the image number:\n"},
        {AVERROR_INVALIDDATA, "f: Unknown format\n"},
        {AVERROR(EPROTONOSUPPORT), "f: Unsupported network protocol\n"},
        {AVERROR(EACCES), "f: Error while opening file\n"},
    };
    for (const E &c : cases) {
        testing::internal::CaptureStderr();
        print_error("f", c.err);
        std::string err = testing::internal::GetCapturedStderr();
        // rfind from position 0 can only match at the very start of the string.
        EXPECT_EQ(err.rfind(c.text, 0), 0u) << err;
    }
}

}  // namespace

namespace {

// "loglevel" and "debug" change the libraries' log level while their run lasts; the next run, and
// whatever the client logs between runs, see the level as it was before.
TEST(DriverOptions, LogLevelLastsForTheRunOnly) {
    // Each row names an option, its value and the log level expected while the run lasts. "8" is
    // taken as a number equal to AV_LOG_FATAL, and "debug" and "fdebug" both raise the level to
    // AV_LOG_DEBUG.
    const struct {
        const char *name, *value;
        int during;
    } cases[] = {
        {"loglevel", "debug", AV_LOG_DEBUG},
        {"loglevel", "8", AV_LOG_FATAL},
        {"debug", "1", AV_LOG_DEBUG},
        {"fdebug", "ts", AV_LOG_DEBUG},
    };
    const int before = av_log_get_level();
    // The starting level must differ from every expected level; otherwise a level that was never
    // changed would pass.
    ASSERT_NE(before, AV_LOG_DEBUG);
    ASSERT_NE(before, AV_LOG_FATAL);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value);
        // Read inside the run, right after the option.
        int during = 0;
        drv::duringOptions([&] {
            opt(c.name, c.value);
            during = av_log_get_level();
        });
        // The level seen during the run must be the row's level.
        EXPECT_EQ(during, c.during);
        // After each run the level is back to the one before, whichever row ran.
        EXPECT_EQ(av_log_get_level(), before);
    }
}

}  // namespace
