// The output file, its streams and their mapping: what a run refuses, and how streams find their
// sources.
#include <gtest/gtest.h>

#include "streams_support.h"

using namespace streams;

namespace {

// One set-up refusal: the row's options follow "t" 1 and "i" source, late ones are sent during
// JXEN_CB_LATE_OPTIONS, result is what drive returns, and message need only appear somewhere in
// the captured standard error text. In the table, rows that return -1 expect no JXEN_CB_DONE call,
// and the rest expect one.
struct Refusal {
    const char *name;
    const char *source;
    const char *output;   // file name in the scratch folder
    Options options;      // after "i"
    Options late;
    int result;
    const char *message;  // on the standard error stream
    int done;             // JXEN_CB_DONE calls
};

// Several messages stop at the opening quote ("Could not open '") because the path that follows
// lies in a scratch folder that differs on every run.
const Refusal kRefusals[] = {
    {"NoStreamForTheOutput", "video-only.mp4", "out.mp3", {{"vn", "1"}}, {}, 0,
     "Output file #0 does not contain any stream\n", 1},
    {"MapCountDiffersFromStreams", "three-audio.mkv", "out.mka", {{"vn", "1"}},
     {{"newaudio", ""}, {"map", "0:1"}}, 0,
     "Number of stream maps must match number of output streams\n", 1},
    {"MapToAVideoStream", "video.mp4", "out.mp3", {{"vn", "1"}}, {{"map", "0:0"}}, 0,
     "Codec type mismatch for mapping #0.0 -> #0.0\n", 1},
    {"MapToAMissingStream", "video.mp4", "out.mp3", {{"vn", "1"}}, {{"map", "0:7"}}, 0,
     "Could not find input stream #0.7\n", 1},
    {"MapToAMissingSyncStream", "video.mp4", "out.mp3", {{"vn", "1"}}, {{"map", "0:1:0:9"}}, 0,
     "Could not find sync stream #0.9\n", 1},
    {"EncoderRefusesTheRate", "tone.wav", "out.amr",
     {{"acodec", "libopencore_amrnb"}, {"ac", "1"}, {"ar", "44100"}}, {}, -22,
     "Error while opening encoder for output stream #0.0 - maybe incorrect parameters", 1},
    {"NoEncoderOfThatName", "tone.wav", "out.mp3", {{"acodec", "nosuchcodec"}}, {}, -1,
     "Unknown encoder 'nosuchcodec'\n", 0},
    {"NoFormatClaimsM4r", "tone.wav", "out.m4r", {}, {}, -1,
     "Unable to find a suitable output format for '", 0},
    {"NoLiveFeedFormat", "tone.wav", "feed.ffm", {{"f", "ffm"}}, {}, -1,
     "Unknown input or output format: ffm\n", 0},
    {"FolderDoesNotExist", "tone.wav", "missing/out.mp3", {}, {}, -1, "Could not open '", 0},
    {"NewStreamWithoutAnOutput", "tone.wav", "out.mp3", {{"newaudio", ""}}, {}, -1,
     "At least one output file must be specified\n", 0},
};

class Refuse : public ::testing::TestWithParam<Refusal> {};

// Each row gets a fresh scratch folder and its own DriverRun, so done and errors count only this
// run's callbacks.
TEST_P(Refuse, EndsTheRunWithItsMessage) {
    const Refusal &r = GetParam();
    jxtest::TempDir dir;
    DriverRun run;
    run.options = {{"t", "1"}, {"i", jxtest::media(r.source)}};
    // Row options are appended after "i", so they apply to the output and never to the input.
    run.options.insert(run.options.end(), r.options.begin(), r.options.end());
    run.late = r.late;
    std::string out = dir.file(r.output);
    StderrCapture err(dir.file("stderr.txt"));
    // The capture must be in place before drive, because the driver's messages go straight to
    // descriptor 2.
    int result = drive(run, out);
    std::string text = err.text();
    EXPECT_EQ(result, r.result);
    EXPECT_NE(text.find(r.message), std::string::npos) << text;
    EXPECT_EQ(run.done, r.done);
    // Only three rows expect the "Failed Open Target file!" error callback: NoFormatClaimsM4r,
    // NoLiveFeedFormat and FolderDoesNotExist. The other -1 rows without DONE, unknown encoder and
    // no output file, are excluded by their messages, and rows with done 1 or result -22 never get
    // here.
    if (r.result == -1 && r.done == 0 && std::string(r.message) != "Unknown encoder 'nosuchcodec'\n" &&
        std::string(r.message) != "At least one output file must be specified\n") {
        ASSERT_EQ(run.errors.size(), 1u);
        EXPECT_EQ(run.errors[0], "Failed Open Target file!\r\n");
    }
    // A run that did not get to its packets leaves no file behind, not even a header.
    EXPECT_FALSE(jxtest::fileExists(out));
}

// The row's name becomes the test name, so each name must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(SetUp, Refuse, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal> &i) { return i.param.name; });

// Output bitstream filters: a filter that exists but cannot take the stream's codec is reported,
// and the packets go on unfiltered; only "xerror" makes that fatal.
struct FilterCase {
    // Doubles as the test name in the instantiation below.
    const char *name;
    Options options;       // after "i"
    const char *output;    // file name in the scratch folder
    int result;
    const char *message;   // on the standard error stream; "" for none
    const char *codec;     // of the file left behind; "" for no file
};

// A failure message names the filter, the stream index and the codec; with "acodec" "copy" the
// codec is reported as "copy". In the chain row the "null" filter passes, and the second filter is
// still tried and reported. Only the xerror row fails, and it leaves no file.
const FilterCase kFilterCases[] = {
    {"AdtsFilterOnAnMp3Encoder", {{"absf", "aac_adtstoasc"}, {"ab", "64k"}}, "out.mp3", 0,
     "aac_adtstoasc failed for stream 0, codec libmp3lame: ", "mp3"},
    {"Mp3FilterOnCopiedPcm", {{"acodec", "copy"}, {"absf", "mp3decomp"}}, "out.wav", 0,
     "mp3decomp failed for stream 0, codec copy: ", "pcm_s16le"},
    {"SecondFilterOfAChainStillRuns", {{"absf", "null"}, {"absf", "aac_adtstoasc"}}, "out.mp3", 0,
     "aac_adtstoasc failed for stream 0, codec libmp3lame: ", "mp3"},
    {"FilterThatTakesTheCodec", {{"absf", "null"}}, "out.mp3", 0, "", "mp3"},
    {"FatalWithXerror", {{"xerror", "1"}, {"absf", "aac_adtstoasc"}}, "out.mp3", -1,
     "aac_adtstoasc failed for stream 0, codec libmp3lame: ", ""},
};

class Filter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(Filter, AFilterThatCannotTakeTheCodecIsReportedNotUnknown) {
    const FilterCase &c = GetParam();
    jxtest::TempDir dir;
    DriverRun run;
    run.options = {{"t", "1"}, {"i", jxtest::media("tone.wav")}};
    run.options.insert(run.options.end(), c.options.begin(), c.options.end());
    std::string out = dir.file(c.output);
    StderrCapture err(dir.file("stderr.txt"));
    int result = drive(run, out);
    std::string text = err.text();
    EXPECT_EQ(result, c.result) << text;
    // Checked for every row, so a filter that exists but refuses the codec is never reported as
    // unknown.
    EXPECT_EQ(text.find("Unknown bitstream filter"), std::string::npos) << text;
    if (*c.message) {
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    } else {
        // With no message expected, no filter failure of any kind may be reported.
        EXPECT_EQ(text.find(" failed for stream "), std::string::npos) << text;
    }
    // DONE comes once for a run that returns 0 and never for the fatal one.
    EXPECT_EQ(run.done, c.result == 0 ? 1 : 0);
    // An empty codec means the run failed and its output must be gone, so there is nothing to
    // probe.
    if (!*c.codec) {
        EXPECT_FALSE(jxtest::fileExists(out));
        return;
    }
    jxtest::Probe probe = jxtest::ffprobe(out);
    ASSERT_TRUE(probe.ok) << text;
    ASSERT_EQ(probe.streams.size(), 1u);
    EXPECT_EQ(probe.streams[0].codecName, c.codec);
    // Because the packets went on unfiltered, the whole 1 s clip from "t" 1 is there, within 80
    // ms.
    EXPECT_NEAR(probe.duration, 1.0, 0.08);
}

INSTANTIATE_TEST_SUITE_P(Output, Filter, ::testing::ValuesIn(kFilterCases),
                         [](const ::testing::TestParamInfo<FilterCase> &i) { return i.param.name; });

// The first 0.5 s of one audio stream of a file, decoded to mono 16-bit.
std::vector<int16_t> decodeStream(const std::string &path, int audio_index) {
    // "-map 0:a:N" counts audio streams only, so a video stream never shifts the index. The output
    // is mono 44100 Hz 16-bit raw samples written to standard output and captured in raw.
    std::string raw;
    jxtest::run("ffmpeg -nostdin -v error -i " + jxtest::shellQuote(path) + " -map 0:a:" +
                    std::to_string(audio_index) + " -t 0.5 -ac 1 -ar 44100 -f s16le -",
                &raw);
    // Whole samples only: an odd trailing byte is dropped by the division, so 88201 bytes give
    // 44100 samples.
    std::vector<int16_t> s(raw.size() / 2);
    std::copy(raw.data(), raw.data() + s.size() * 2, reinterpret_cast<char *>(s.data()));
    return s;
}

// Both streams are decoded to mono at 44100 Hz. pitch then reads frames 0 to 22050, which is the
// 0.5 s that decodeStream yields.
TEST(Mapping, WithoutMapsEachNewAudioStreamTakesTheNextAudioInput) {
    // three-audio.mkv: video, then 300 Hz at 44100, 500 Hz at 48000, 700 Hz at 32000.
    jxtest::TempDir dir;
    DriverRun run;
    run.options = {{"t", "1"}, {"i", jxtest::media("three-audio.mkv")}, {"vn", "1"},
                   {"acodec", "libvorbis"}, {"ar", "44100"}, {"ac", "1"}};
    // The late options are sent in order, so this "acodec" comes before the "newaudio" that makes
    // the second output stream.
    run.late = {{"acodec", "libvorbis"}, {"newaudio", ""}};
    std::string out = dir.file("two.mka");
    ASSERT_EQ(drive(run, out), 0);
    jxtest::Probe probe = jxtest::ffprobe(out);
    ASSERT_EQ(probe.streams.size(), 2u);
    EXPECT_NEAR(pitch(decodeStream(out, 0), 1, 0, 44100, 0, 22050), 300, 3);
    EXPECT_NEAR(pitch(decodeStream(out, 1), 1, 0, 44100, 0, 22050), 500, 3);
}

TEST(Mapping, MapChoosesTheAudioStream) {
    jxtest::TempDir dir;
    // Input stream 0 is the video, so streams 1, 2 and 3 are the audio tones. The expected pitch
    // 100 + 200 * stream gives 300, 500 and 700 Hz.
    for (int stream : {1, 2, 3}) {
        SCOPED_TRACE(stream);
        Pass p;
        p.source = jxtest::media("three-audio.mkv");
        p.duration = 1;
        p.stream = stream;
        p.channels = 1;
        p.encoder = {{"ab", "64k"}};
        DriverRun run = passRun(p);
        std::string out = dir.file("pick.mp3");
        ASSERT_EQ(drive(run, out), 0);
        EXPECT_NEAR(pitch(decodeStream(out, 0), 1, 0, 44100, 0, 22050), 100 + 200 * stream, 3);
    }
}

// The 200000 'x' bytes are larger than a 1 s MP3. A size under 100000 shows the file was
// truncated, not written over in place with stale bytes left past the end.
TEST(Output, AnExistingFileIsReplaced) {
    jxtest::TempDir dir;
    std::string out = dir.file("out.mp3");
    jxtest::writeFile(out, std::string(200000, 'x'));
    Pass p;
    p.source = jxtest::media("tone.wav");
    p.duration = 1;
    DriverRun run = passRun(p);
    ASSERT_EQ(drive(run, out), 0);
    jxtest::Probe probe = jxtest::ffprobe(out);
    ASSERT_TRUE(probe.ok);
    EXPECT_NEAR(probe.duration, 1.0, 0.08);
    EXPECT_LT(jxtest::fileSize(out), 100000);
}

// The same path spelled two ways must both be refused before anything is written. Here out is
// either src itself or "./song.wav" in the same folder.
TEST(Output, NeverWritesOverItsOwnSource) {
    jxtest::TempDir dir;
    std::string src = dir.file("song.wav");
    std::string original = jxtest::readFile(jxtest::media("mono22050.wav"));
    jxtest::writeFile(src, original);
    // No "t" is sent (duration 0), so a run that did write would cover the whole source.
    for (const std::string &out : {src, dir.file("./song.wav")}) {
        Pass p;
        p.source = src;
        p.encoder = {{"acodec", "pcm_s16le"}, {"f", "wav"}};
        DriverRun run = passRun(p);
        StderrCapture err(dir.file("stderr.txt"));
        EXPECT_EQ(drive(run, out), -1);
        EXPECT_NE(err.text().find("Could not open '"), std::string::npos);
        EXPECT_EQ(jxtest::readFile(src), original);
    }
}

// This is the option set of the xerror row above, which fails only after the output path has been
// opened.
TEST(Output, AFailedRunRemovesOnlyAFileItCreated) {
    // A path that already named a file keeps it (as far as the run wrote it); a new one is gone.
    jxtest::TempDir dir;
    std::string had = dir.file("had.mp3"), fresh = dir.file("fresh.mp3");
    jxtest::writeFile(had, std::string(1000, 'x'));
    // Both paths go through the same failing run; only whether the file existed beforehand
    // differs.
    for (const std::string &out : {had, fresh}) {
        DriverRun run;
        run.options = {{"xerror", "1"}, {"i", jxtest::media("tone.wav")}, {"absf", "aac_adtstoasc"}};
        StderrCapture err(dir.file("stderr.txt"));
        EXPECT_EQ(drive(run, out), -1);
    }
    EXPECT_TRUE(jxtest::fileExists(had));
    EXPECT_FALSE(jxtest::fileExists(fresh));
}

TEST(Output, AFailedWriteIsAFailure) {
    // Every write to /dev/full fails: the run must not report success.
    jxtest::TempDir dir;
    DriverRun run;
    run.options = {{"i", jxtest::media("tone.wav")}, {"acodec", "pcm_s16le"}, {"f", "wav"}};
    StderrCapture err(dir.file("stderr.txt"));
    // With no clip options, the whole of tone.wav is written, so the write failures cannot be
    // missed.
    EXPECT_EQ(drive(run, "/dev/full"), -1);
}

TEST(Input, BadSourcesEndTheRunAndTheNextRunWorks) {
    jxtest::TempDir dir;
    // Each bad source may end the run with 0, -1 or -22; the test only requires that the run ends
    // and returns one of these.
    for (const char *bad : {"random.mp3", "small.mp3", "empty.mp3"}) {
        SCOPED_TRACE(bad);
        Pass p;
        p.source = jxtest::media(bad);
        DriverRun run = passRun(p);
        StderrCapture err(dir.file("stderr.txt"));
        int result = drive(run, dir.file("bad.mp3"));
        EXPECT_TRUE(result == 0 || result == -1 || result == -22) << result;
    }
    // A clean run straight after the bad ones must succeed and give the full second.
    Pass p;
    p.source = jxtest::media("tone.mp3");
    p.duration = 1;
    DriverRun run = passRun(p);
    ASSERT_EQ(drive(run, dir.file("good.mp3")), 0);
    EXPECT_NEAR(jxtest::ffprobe(dir.file("good.mp3")).duration, 1.0, 0.08);
}

}  // namespace

namespace {

TEST(Output, EncodedVideoAndAudioStreamsOpenWithTheirEncodersDefaults) {
    // Without "vn" a Matroska output of video.mp4 gets a video and an audio stream, each
    // opened with its encoder's own defaults (libx264 refuses the generic ones).
    jxtest::TempDir dir;
    DriverRun run;
    run.options = {{"t", "1"}, {"i", jxtest::media("video.mp4")}};
    std::string out = dir.file("both.mkv");
    StderrCapture err(dir.file("stderr.txt"));
    // gtest builds the streamed message only on failure, so err.text() then returns the captured
    // text. Otherwise the destructor restores descriptor 2.
    ASSERT_EQ(drive(run, out), 0) << err.text();
    jxtest::Probe probe = jxtest::ffprobe(out);
    ASSERT_EQ(probe.streams.size(), 2u);
    EXPECT_EQ(probe.streams[0].codecType, "video");
    EXPECT_EQ(probe.streams[1].codecType, "audio");
    EXPECT_EQ(probe.streams[1].sampleRate, 44100);
}

}  // namespace
