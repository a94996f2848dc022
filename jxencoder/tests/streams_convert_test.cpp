// Real conversions through the driver with the option sequences the conversion passes send,
// judged by ffprobe and by the decoded samples.
#include <gtest/gtest.h>

#include <algorithm>

#include "streams_support.h"

using namespace streams;

namespace {

struct Conversion {
    const char *name;
    const char *source;
    int stream;           // "map" 0:stream
    const char *ext;      // output extension
    Options encoder;      // what the pass sends for the format
    int channels, rate;
    const char *codec;    // ffprobe's codec name of the output
    const char *format;   // ffprobe's format name (a prefix is enough)
    double slack;         // seconds: a source packet and an encoder frame
};

const Conversion kConversions[] = {
    {"WavToMp3", "tone.wav", 0, "mp3", {{"ab", "128k"}}, 2, 44100, "mp3", "mp3", 0.06},
    {"Mp3ToM4a", "tone.mp3", 0, "m4a", {{"ab", "128k"}}, 2, 44100, "aac", "mov", 0.06},
    {"AacToM4r", "tone.m4a", 0, "m4r", {{"f", "mp4"}, {"ab", "128k"}}, 2, 44100, "aac", "mov", 0.06},
    {"VorbisToOgg", "tone.ogg", 0, "ogg", {{"acodec", "libvorbis"}, {"ab", "128k"}}, 2, 48000,
     "vorbis", "ogg", 0.06},
    {"Ac3SurroundToWav", "surround51.ac3", 0, "wav", {{"acodec", "pcm_s16le"}, {"f", "wav"}}, 2,
     44100, "pcm_s16le", "wav", 0.04},
    {"DtsSurroundToAmr", "surround51.dts", 0, "amr", {{"acodec", "libopencore_amrnb"}, {"ab", "12.20k"}},
     1, 8000, "amr_nb", "amr", 0.04},
    {"VideoSoundToMp3", "video.mp4", 1, "mp3", {{"ab", "128k"}}, 2, 44100, "mp3", "mp3", 0.06},
    {"MonoToStereoM4a", "mono22050.wav", 0, "m4a", {{"ab", "96k"}}, 2, 48000, "aac", "mov", 0.12},
    {"AacNamedAsLibfaac", "tone.mp3", 0, "m4a", {{"acodec", "libfaac"}, {"ab", "128k"}}, 2, 44100,
     "aac", "mov", 0.06},
};

class Convert : public ::testing::TestWithParam<Conversion> {};

TEST_P(Convert, WritesTheClipInTheFormatAsked) {
    const Conversion &c = GetParam();
    jxtest::TempDir dir;
    std::string out = dir.file(std::string("clip.") + c.ext);
    Pass p;
    p.source = jxtest::media(c.source);
    p.start = 2;
    p.duration = 3;
    p.encoder = c.encoder;
    p.channels = c.channels;
    p.rate = c.rate;
    p.stream = c.stream;
    DriverRun run = passRun(p);
    ASSERT_EQ(drive(run, out), 0);
    EXPECT_EQ(run.done, 1);
    EXPECT_TRUE(run.errors.empty()) << run.errors[0];

    jxtest::Probe probe = jxtest::ffprobe(out);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.formatName.rfind(c.format, 0), 0u) << probe.formatName;
    ASSERT_EQ(probe.streams.size(), 1u);  // "vn": the sound only, as stream 0
    EXPECT_EQ(probe.streams[0].index, 0);
    EXPECT_EQ(probe.streams[0].codecName, c.codec);
    EXPECT_EQ(probe.streams[0].sampleRate, c.rate);
    EXPECT_EQ(probe.streams[0].channels, c.channels);

    int channels = 0, rate = 0;
    std::vector<int16_t> pcm = jxtest::decodeS16(out, &channels, &rate);
    ASSERT_EQ(channels, c.channels);
    ASSERT_EQ(rate, c.rate);
    double seconds = static_cast<double>(pcm.size()) / channels / rate;
    // Within a codec frame: the source's last packet (1536 samples at 48 kHz for AC-3, 2048
    // samples at 22050 Hz for the mono WAV) and the encoder's last frame.
    EXPECT_NEAR(seconds, 3.0, c.slack);
    // Sound, not silence, in every channel of the middle of the clip.
    size_t frames = pcm.size() / channels;
    for (int ch = 0; ch < channels; ++ch)
        EXPECT_GT(rms(pcm, channels, ch, frames / 4, frames * 3 / 4), 1000.0) << "channel " << ch;
}

INSTANTIATE_TEST_SUITE_P(EngineSequences, Convert, ::testing::ValuesIn(kConversions),
                         [](const ::testing::TestParamInfo<Conversion> &i) { return i.param.name; });

// The left channel of tone.wav rises by 20 Hz every second from 220 Hz: a cut and a resampling
// keep the pitch of the second they start in.
struct Rates {
    const char *name;
    const char *source;
    int channels, rate;
    double start;
    double left_hz, right_hz;  // expected pitch in the first half second of the clip
    double last_left_hz;       // and on the left in the last half second
    double slack;              // length: one source packet
    Options extra;
};

const Rates kRates[] = {
    {"Down44100To8000", "tone.wav", 2, 8000, 2.0, 260, 370, 280, 0.03, {}},
    {"Up22050To48000", "mono22050.wav", 2, 48000, 1.0, 440, 440, 440, 0.1, {}},
    {"CutAtTenAndAHalf", "tone.wav", 2, 44100, 10.5, 420, 530, 460, 0.03, {}},
    // Audio sync by stretching ("async" above 1) and by padding and dropping ("async" 1).
    {"SyncByCompensation", "tone.mp3", 2, 44100, 5.0, 320, 430, 340, 0.03, {{"async", "1000"}}},
    {"SyncBySilenceOrDrop", "tone.ogg", 2, 44100, 5.0, 320, 430, 340, 0.03, {{"async", "1"}}},
};

class Resample : public ::testing::TestWithParam<Rates> {};

TEST_P(Resample, KeepsPitchAndLength) {
    const Rates &r = GetParam();
    jxtest::TempDir dir;
    std::string out = dir.file("out.wav");
    Pass p;
    p.source = jxtest::media(r.source);
    p.start = r.start;
    p.duration = 2;
    p.encoder = {{"acodec", "pcm_s16le"}, {"f", "wav"}};
    p.encoder.insert(p.encoder.end(), r.extra.begin(), r.extra.end());
    p.channels = r.channels;
    p.rate = r.rate;
    DriverRun run = passRun(p);
    ASSERT_EQ(drive(run, out), 0);
    int channels = 0, rate = 0;
    std::vector<int16_t> pcm = jxtest::decodeS16(out, &channels, &rate);
    ASSERT_EQ(channels, r.channels);
    ASSERT_EQ(rate, r.rate);
    EXPECT_NEAR(static_cast<double>(pcm.size()) / channels / rate, 2.0, r.slack);
    size_t half = static_cast<size_t>(rate) / 2 - 10;
    EXPECT_NEAR(pitch(pcm, channels, 0, rate, 10, half), r.left_hz, 3);
    EXPECT_NEAR(pitch(pcm, channels, 1, rate, 10, half), r.right_hz, 3);
    size_t frames = pcm.size() / channels;
    EXPECT_NEAR(pitch(pcm, channels, 0, rate, frames - half, frames - 10), r.last_left_hz, 3);
}

INSTANTIATE_TEST_SUITE_P(Clips, Resample, ::testing::ValuesIn(kRates),
                         [](const ::testing::TestParamInfo<Rates> &i) { return i.param.name; });

TEST(WholeFile, DecodesSampleForSampleAsTheToolDoes) {
    // Without a clip, a WAV output holds exactly the source's decoded sound: no sample lost at
    // the start (a gapless MP3 drops its encoder delay inside the first packet) or at the end.
    jxtest::TempDir dir;
    for (const char *source : {"short.mp3", "short.m4a", "short.ogg"}) {
        SCOPED_TRACE(source);
        Pass p;
        p.source = dir.file(source);
        ASSERT_EQ(jxtest::run("ffmpeg -nostdin -v error -i " +
                              jxtest::shellQuote(jxtest::media("tone.wav")) + " -t 3 " +
                              jxtest::shellQuote(p.source)),
                  0);
        p.encoder = {{"acodec", "pcm_s16le"}, {"f", "wav"}};
        DriverRun run = passRun(p);
        std::string out = dir.file("whole.wav");
        ASSERT_EQ(drive(run, out), 0);
        std::vector<int16_t> ours = jxtest::decodeS16(out);
        std::vector<int16_t> tool = jxtest::decodeS16(p.source);
        ASSERT_EQ(ours.size(), tool.size());
        size_t differ = 0;
        for (size_t i = 0; i < ours.size(); ++i) differ += std::abs(ours[i] - tool[i]) > 1;
        EXPECT_EQ(differ, 0u);
    }
}

TEST(Resample, DecodedAudioThatChangesItsFormatIsConvertedAgain) {
    // Two MP3 streams one after the other in one file: 1 s of 440 Hz mono at 44100 Hz, then 1 s
    // of 880 Hz stereo at 22050 Hz. The second half needs a converter of its own.
    jxtest::TempDir dir;
    std::string joined;
    for (const char *part : {"sine=frequency=440:sample_rate=44100:duration=1 -ac 1",
                             "sine=frequency=880:sample_rate=22050:duration=1 -ac 2"}) {
        std::string file = dir.file("part.mp3");
        ASSERT_EQ(jxtest::run(std::string("ffmpeg -nostdin -v error -y -f lavfi -i ") + part +
                              " -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 " +
                              jxtest::shellQuote(file)),
                  0);
        joined += jxtest::readFile(file);
    }
    Pass p;
    p.source = dir.file("joined.mp3");
    jxtest::writeFile(p.source, joined);
    p.encoder = {{"acodec", "pcm_s16le"}, {"f", "wav"}};
    p.channels = 1;
    p.rate = 44100;
    DriverRun run = passRun(p);
    std::string out = dir.file("out.wav");
    ASSERT_EQ(drive(run, out), 0);
    std::vector<int16_t> pcm = jxtest::decodeS16(out);
    // Each part carries its encoder's delay and last frame's padding.
    EXPECT_NEAR(static_cast<double>(pcm.size()) / 44100, 2.1, 0.1);
    EXPECT_NEAR(pitch(pcm, 1, 0, 44100, 4410, 39690), 440, 5);
    EXPECT_NEAR(pitch(pcm, 1, 0, 44100, 48510, 83790), 880, 5);
}

TEST(Downmix, SurroundToStereoKeepsEveryFrontChannel) {
    // The 5.1 fixture: front left 300 Hz, front right 400 Hz, centre 500 Hz. A stereo downmix
    // carries the centre in both sides; each side still has its own front channel's tone.
    jxtest::TempDir dir;
    std::string out = dir.file("down.wav");
    Pass p;
    p.source = jxtest::media("surround51.ac3");
    p.duration = 2;
    p.encoder = {{"acodec", "pcm_s16le"}, {"f", "wav"}};
    p.rate = 48000;
    DriverRun run = passRun(p);
    ASSERT_EQ(drive(run, out), 0);
    int channels = 0, rate = 0;
    std::vector<int16_t> pcm = jxtest::decodeS16(out, &channels, &rate);
    ASSERT_EQ(channels, 2);
    // Correlate each side with the 300 Hz and 400 Hz tones.
    auto energy = [&](int ch, double hz) {
        double re = 0, im = 0;
        size_t n = std::min<size_t>(pcm.size() / 2, 48000);
        for (size_t i = 0; i < n; ++i) {
            double t = static_cast<double>(i) / rate;
            re += pcm[i * 2 + ch] * std::cos(2 * M_PI * hz * t);
            im += pcm[i * 2 + ch] * std::sin(2 * M_PI * hz * t);
        }
        return std::sqrt(re * re + im * im) / n;
    };
    EXPECT_GT(energy(0, 300), 10 * energy(0, 400));
    EXPECT_GT(energy(1, 400), 10 * energy(1, 300));
    EXPECT_GT(energy(0, 500), 500.0);
    EXPECT_GT(energy(1, 500), 500.0);
}

// One channel into two is copied at full level, two into one are averaged, whatever the
// encoder's sample format and whether the rate changes.
struct ChannelMix {
    const char *name;
    int in_channels;
    bool right_silent;  // two-channel source: the tone on the left only
    int channels, rate;
    const char *codec;
    double gain_db;     // level of every output channel over the source's left channel
};

const ChannelMix kChannelMixes[] = {
    {"MonoToStereo", 1, false, 2, 8000, "pcm_s16le", 0},
    {"MonoToStereoResampled", 1, false, 2, 48000, "pcm_s16le", 0},
    {"MonoToStereoFloat", 1, false, 2, 8000, "pcm_f32le", 0},
    {"SameInBothToMono", 2, false, 1, 8000, "pcm_s16le", 0},
    {"SameInBothToMonoFloat", 2, false, 1, 8000, "pcm_f32le", 0},
    {"OneSideToMono", 2, true, 1, 8000, "pcm_s16le", -6.02},
    {"OneSideToMonoFloat", 2, true, 1, 8000, "pcm_f32le", -6.02},
};

class Mix : public ::testing::TestWithParam<ChannelMix> {};

TEST_P(Mix, KeepsTheLevelOfTheSource) {
    const ChannelMix &c = GetParam();
    jxtest::TempDir dir;
    // One second of 440 Hz at a quarter of full scale.
    std::vector<int16_t> in;
    for (int i = 0; i < 8000; ++i) {
        auto s = static_cast<int16_t>(std::lround(8192 * std::sin(2 * M_PI * 440 * i / 8000.0)));
        in.push_back(s);
        if (c.in_channels == 2) in.push_back(c.right_silent ? 0 : s);
    }
    Pass p;
    p.source = dir.file("source.wav");
    writeWav(p.source, in, c.in_channels, 8000);
    p.encoder = {{"acodec", c.codec}, {"f", "wav"}};
    p.channels = c.channels;
    p.rate = c.rate;
    DriverRun run = passRun(p);
    std::string out = dir.file("out.wav");
    ASSERT_EQ(drive(run, out), 0);
    int channels = 0, rate = 0;
    std::vector<int16_t> pcm = jxtest::decodeS16(out, &channels, &rate);
    ASSERT_EQ(channels, c.channels);
    ASSERT_EQ(rate, c.rate);
    double source = rms(in, c.in_channels, 0, 800, 7200);
    size_t frames = pcm.size() / channels;
    for (int ch = 0; ch < channels; ++ch) {
        double level = 20 * std::log10(rms(pcm, channels, ch, frames / 10, frames * 9 / 10) / source);
        EXPECT_NEAR(level, c.gain_db, 0.2) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, Mix, ::testing::ValuesIn(kChannelMixes),
                         [](const ::testing::TestParamInfo<ChannelMix> &i) { return i.param.name; });

TEST(Metadata, OlderKeysReachTheMuxerAndTheFirstOfARepeatedKeyWins) {
    jxtest::TempDir dir;
    std::string out = dir.file("tags.m4a");
    Pass p;
    p.source = jxtest::media("tone.wav");
    p.duration = 1;
    p.encoder = {{"metadata", "title=Titel – 曲名"}, {"metadata", "author=Künstler"},
                 {"metadata", "album=Album"},        {"metadata", "year=2009"},
                 {"metadata", "comment=first"},      {"metadata", "comment=second"},
                 {"ab", "128k"}};
    DriverRun run = passRun(p);
    ASSERT_EQ(drive(run, out), 0);
    jxtest::Probe probe = jxtest::ffprobe(out);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.tags["title"], "Titel – 曲名");
    EXPECT_EQ(probe.tags["artist"], "Künstler");
    EXPECT_EQ(probe.tags["album"], "Album");
    EXPECT_EQ(probe.tags["date"], "2009");
    EXPECT_EQ(probe.tags["comment"], "first");
}

TEST(Metadata, AMetadataMapCarriesTheInputsTags) {
    jxtest::TempDir dir;
    std::string out = dir.file("tags.ogg");
    Pass p;
    p.source = jxtest::media("tagged.mp3");
    p.duration = 1;
    p.encoder = {{"acodec", "libvorbis"}};
    DriverRun run = passRun(p);
    run.late.push_back({"map_meta_data", "0:0"});
    ASSERT_EQ(drive(run, out), 0);
    jxtest::Probe probe = jxtest::ffprobe(out);
    ASSERT_TRUE(probe.ok);
    const jxtest::ProbeStream *a = probe.firstAudio();
    ASSERT_NE(a, nullptr);
    // Ogg keeps its tags with the stream.
    std::map<std::string, std::string> tags = probe.tags;
    for (auto &t : a->tags) tags[t.first] = t.second;
    auto tag = [&](const char *key) {
        for (auto &t : tags) {
            std::string k = t.first;
            for (char &ch : k) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (k == key) return t.second;
        }
        return std::string();
    };
    EXPECT_EQ(tag("title"), "Titel – 曲名");
    EXPECT_EQ(tag("artist"), "Künstler Ωmega");
}

TEST(Stop, AStoppedEncodingIsDrainedAndClosedInOrder) {
    // Stopped a third of the way into a 6 s clip: the encoders are drained and the trailer
    // written, so the file holds a readable third of the clip.
    for (const char *ext : {"m4a", "ogg", "mp3"}) {
        SCOPED_TRACE(ext);
        jxtest::TempDir dir;
        std::string out = dir.file(std::string("part.") + ext);
        Pass p;
        p.source = jxtest::media("tone.wav");
        p.duration = 6;
        if (std::string(ext) == "ogg") p.encoder = {{"acodec", "libvorbis"}};
        DriverRun run = passRun(p);
        run.stop_at = 33;
        ASSERT_EQ(drive(run, out), 0);
        EXPECT_EQ(run.done, 1);
        int channels = 0, rate = 0;
        std::vector<int16_t> pcm = jxtest::decodeS16(out, &channels, &rate);
        ASSERT_EQ(channels, 2);
        EXPECT_NEAR(static_cast<double>(pcm.size()) / 2 / rate, 2.0, 0.1);
    }
}

TEST(Copy, CutsWithoutDecodingAndStartsAtZero) {
    jxtest::TempDir dir;
    std::string out = dir.file("copy.mp3");
    DriverRun run;
    run.options = {{"ss", "20"}, {"t", "5"}, {"i", jxtest::media("tone.mp3")}, {"vn", "1"},
                   {"acodec", "copy"}};
    ASSERT_EQ(drive(run, out), 0);
    jxtest::Probe probe = jxtest::ffprobe(out);
    ASSERT_TRUE(probe.ok);
    ASSERT_EQ(probe.streams.size(), 1u);
    EXPECT_EQ(probe.streams[0].codecName, "mp3");
    EXPECT_EQ(probe.streams[0].sampleRate, 44100);
    EXPECT_NEAR(probe.duration, 5.0, 0.06);
    int channels = 0, rate = 0;
    std::vector<int16_t> pcm = jxtest::decodeS16(out, &channels, &rate);
    ASSERT_EQ(channels, 2);
    EXPECT_NEAR(static_cast<double>(pcm.size()) / 2 / rate, 5.0, 0.06);
    // The copy starts in second 20 of the source: 620 Hz on the left.
    EXPECT_NEAR(pitch(pcm, 2, 0, rate, 2000, 20000), 620, 4);
}

TEST(Copy, CopiedAudioRefusesAVolume) {
    jxtest::TempDir dir;
    std::string out = dir.file("copy.mp3");
    DriverRun run;
    run.options = {{"i", jxtest::media("tone.mp3")}, {"acodec", "copy"}, {"vol", "512"}};
    StderrCapture err(dir.file("stderr.txt"));
    EXPECT_EQ(drive(run, out), 0);
    EXPECT_NE(err.text().find("-acodec copy and -vol are incompatible (frames are not decoded)\n"),
              std::string::npos);
    EXPECT_EQ(run.done, 1);
    // No packet was written: at most a header.
    EXPECT_LT(jxtest::fileSize(out), 1024);
}

}  // namespace
