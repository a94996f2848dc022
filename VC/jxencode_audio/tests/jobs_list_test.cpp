// The job list: adding, removing, the choices of a job and its output path.
#include <gtest/gtest.h>

#include <climits>
#include <cwchar>
#include <string>
#include <vector>

#include "jobs_test_util.h"
#include "jxtest.h"

namespace {

// Each test starts and ends with an empty job list, so job numbers begin at 0 and no job carries
// into the next test; the output folder survives clearing (see RemovalMovesLaterJobsDown).
class JobList : public ::testing::Test {
protected:
    void SetUp() override { Jx_Ea_ClearMediaFile(); }
    void TearDown() override { Jx_Ea_ClearMediaFile(); }
};

// These indexes must be rejected once three jobs exist: -1, the first number past the end (3),
// farther ones, and both ends of the int range.
const int kBadIndexes[] = {-1, 3, 4, 100, INT_MAX, INT_MIN};

// A freshly added job takes its duration from probing the file and defaults for everything else:
// the whole file as range, volume 100, audio stream 0, video -1, no fades and an empty format.
TEST_F(JobList, NewJobTakesTheProbedValues) {
    ASSERT_EQ(0, jobs::add(jxtest::media("tone.mp3")));
    double d = -1, s = -1, e = -1;
    // GetRange returns 1 on success and writes duration, start and end through the pointers; for
    // this file the duration divided by 1e7 comes to about 60.
    ASSERT_EQ(1, Jx_Ea_GetRange(0, &d, &s, &e));
    EXPECT_NEAR(60.0, d / 1e7, 0.1);
    EXPECT_EQ(0, s);
    // The range of a new job ends at its duration, so an untouched job covers the whole file.
    EXPECT_EQ(d, e);
    EXPECT_EQ(100, Jx_Ea_GetVolume(0));
    EXPECT_EQ(0, Jx_Ea_GetAudio(0));
    EXPECT_EQ(-1, Jx_Ea_GetVideo(0));
    EXPECT_EQ(0x2010, Jx_Ea_GetMediaType(0));
    double fi = -1, fo = -1;
    ASSERT_EQ(1, Jx_Ea_GetFade(0, &fi, &fo));
    EXPECT_EQ(0, fi);
    EXPECT_EQ(0, fo);
    int format = -1, rate = -1, ch = -1;
    // Both buffers are filled with L"x" first, so the empty-string checks prove GetFormat really
    // wrote a terminator.
    wchar_t codec[JX_EA_FORMAT_CHARS] = L"x", bitrate[JX_EA_FORMAT_CHARS] = L"x";
    ASSERT_EQ(1, Jx_Ea_GetFormat(0, &format, codec, bitrate, &rate, &ch));
    EXPECT_EQ(0, format);
    EXPECT_EQ(0, rate);
    EXPECT_EQ(0, ch);
    EXPECT_STREQ(L"", codec);
    EXPECT_STREQ(L"", bitrate);
    // srcPath keeps the added path in the wide form that jobs::wide produces.
    EXPECT_EQ(jobs::wide(jxtest::media("tone.mp3")), g_Media.items[0].srcPath);
    EXPECT_EQ(1, jobs::count());
}

// Three jobs give a first, middle and last index, and put 3 and above out of range.
TEST_F(JobList, SettersAndGettersWithGoodAndBadJobNumbers) {
    for (const char* f : {"tone.mp3", "video.mp4", "three-audio.mkv"}) ASSERT_GE(jobs::add(jxtest::media(f)), 0);
    ASSERT_EQ(3, jobs::count());

    // Good numbers store and read back, unvalidated values included.
    EXPECT_EQ(1, Jx_Ea_SetRange(1, 5e7, 4e7, 1e7));  // end before start is stored as given
    double d, s, e;
    ASSERT_EQ(1, Jx_Ea_GetRange(1, &d, &s, &e));
    EXPECT_EQ(5e7, d);
    EXPECT_EQ(4e7, s);
    EXPECT_EQ(1e7, e);
    EXPECT_EQ(1, Jx_Ea_SetRange(1, -1, 1e7, 2e7));  // -1 keeps the duration
    ASSERT_EQ(1, Jx_Ea_GetRange(1, &d, &s, &e));
    EXPECT_EQ(5e7, d);
    EXPECT_EQ(1e7, s);
    EXPECT_EQ(2e7, e);
    EXPECT_EQ(1, Jx_Ea_SetRange(1, 0, 0, 0));  // 0 keeps it too
    ASSERT_EQ(1, Jx_Ea_GetRange(1, &d, &s, &e));
    EXPECT_EQ(5e7, d);

    EXPECT_EQ(1, Jx_Ea_SetVolume(2, 150));
    EXPECT_EQ(150, Jx_Ea_GetVolume(2));
    EXPECT_EQ(1, Jx_Ea_SetAudio(2, 3));
    EXPECT_EQ(3, Jx_Ea_GetAudio(2));
    EXPECT_EQ(1, Jx_Ea_SetAudio(2, 9));  // not one of its streams: stored anyway
    EXPECT_EQ(9, Jx_Ea_GetAudio(2));
    EXPECT_EQ(1, Jx_Ea_SetFade(0, 1.5, 2.5));
    double fi, fo;
    ASSERT_EQ(1, Jx_Ea_GetFade(0, &fi, &fo));
    EXPECT_EQ(1.5, fi);
    EXPECT_EQ(2.5, fo);
    // Format code and texts are stored without checks: 99 lies outside the 1–16 codes used for
    // extensions, and L"12.20" is not a whole number.
    EXPECT_EQ(1, Jx_Ea_SetFormat(0, 99, L"mp3", L"12.20", 8000, 1));
    int format, rate, ch;
    wchar_t codec[JX_EA_FORMAT_CHARS], bitrate[JX_EA_FORMAT_CHARS];
    ASSERT_EQ(1, Jx_Ea_GetFormat(0, &format, codec, bitrate, &rate, &ch));
    EXPECT_EQ(99, format);
    EXPECT_STREQ(L"mp3", codec);
    EXPECT_STREQ(L"12.20", bitrate);
    EXPECT_EQ(8000, rate);
    EXPECT_EQ(1, ch);
    EXPECT_EQ(1, Jx_Ea_SetFormat(0, 4, nullptr, nullptr, 44100, 2));  // null texts are empty
    // Null text buffers are accepted when reading; the call still returns 1 and fills the numbers.
    ASSERT_EQ(1, Jx_Ea_GetFormat(0, &format, nullptr, nullptr, &rate, &ch));
    ASSERT_EQ(1, Jx_Ea_GetFormat(0, &format, codec, bitrate, &rate, &ch));
    EXPECT_STREQ(L"", codec);
    EXPECT_STREQ(L"", bitrate);
    EXPECT_EQ(4, format);

    // Bad numbers answer 0 (or null) and change nothing.
    for (int bad : kBadIndexes) {
        // SCOPED_TRACE tags any failure in this loop with the rejected index.
        SCOPED_TRACE(bad);
        // Outputs start at 7, so the checks show that a rejected getter left them untouched.
        double x = 7, y = 7, z = 7;
        EXPECT_EQ(0, Jx_Ea_SetRange(bad, 1, 1, 1));
        EXPECT_EQ(0, Jx_Ea_GetRange(bad, &x, &y, &z));
        EXPECT_EQ(7, x);
        EXPECT_EQ(0, Jx_Ea_SetVolume(bad, 50));
        // Getters that return a value use 0 as the failure answer, so a volume of 0 cannot be told
        // apart from a bad index.
        EXPECT_EQ(0, Jx_Ea_GetVolume(bad));
        EXPECT_EQ(0, Jx_Ea_SetAudio(bad, 1));
        EXPECT_EQ(0, Jx_Ea_GetAudio(bad));
        EXPECT_EQ(0, Jx_Ea_GetVideo(bad));
        EXPECT_EQ(0, Jx_Ea_GetMediaType(bad));
        EXPECT_EQ(0, Jx_Ea_SetFade(bad, 1, 1));
        EXPECT_EQ(0, Jx_Ea_GetFade(bad, &x, &y));
        EXPECT_EQ(0, Jx_Ea_SetFormat(bad, 1, L"a", L"b", 1, 1));
        int f = 7, r = 7, c = 7;
        // One buffer serves as both codec and bitrate; it must still read L"abc" afterwards.
        wchar_t t[4] = L"abc";
        EXPECT_EQ(0, Jx_Ea_GetFormat(bad, &f, t, t, &r, &c));
        EXPECT_EQ(7, f);
        EXPECT_STREQ(L"abc", t);
        int idx[1] = {7}, ids[1] = {7};
        EXPECT_EQ(0, Jx_Ea_GetAudioList(bad, idx, ids));
        EXPECT_EQ(7, idx[0]);
        EXPECT_EQ(0, Jx_Ea_SetMetadata(bad, 0, L"t", L"", L"", L"", L"", L"", L"", L""));
        wchar_t m[8][JX_EA_TAG_CHARS];
        EXPECT_EQ(0, Jx_Ea_GetMetadata(bad, 0, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]));
        // SetOutFileName returns nothing, so only the null from GetOutFileName and the unchanged
        // count show the bad index was ignored.
        Jx_Ea_SetOutFileName(bad, L"ignored");
        EXPECT_EQ(nullptr, Jx_Ea_GetOutFileName(bad));
        Jx_Ea_RemoveMediaFile(bad);
        EXPECT_EQ(3, jobs::count());
    }
    // The good jobs kept their values.
    EXPECT_EQ(150, Jx_Ea_GetVolume(2));
    // Job 1 was only given a range, so its volume is still the default 100.
    EXPECT_EQ(100, Jx_Ea_GetVolume(1));
    // A video stream at index 0 answers as a bad number does.
    EXPECT_EQ(0, Jx_Ea_GetVideo(1));
}

// Each job gets its own volume (10, 20, 30), so its position after a removal can be traced.
TEST_F(JobList, RemovalMovesLaterJobsDown) {
    const char* files[] = {"tone.mp3", "video.mp4", "surround51.ac3"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(i, jobs::add(jxtest::media(files[i])));
        Jx_Ea_SetVolume(i, 10 * (i + 1));
    }
    // Index 5 is past the end; nothing is removed.
    Jx_Ea_RemoveMediaFile(5);
    EXPECT_EQ(3, jobs::count());
    // After job 0 goes, jobs 1 and 2 move down to 0 and 1 with their volumes and media types, and
    // index 2 answers 0.
    Jx_Ea_RemoveMediaFile(0);
    ASSERT_EQ(2, jobs::count());
    EXPECT_EQ(20, Jx_Ea_GetVolume(0));  // the former job 1
    EXPECT_EQ(0x1060, Jx_Ea_GetMediaType(0));
    EXPECT_EQ(30, Jx_Ea_GetVolume(1));
    EXPECT_EQ(0x2030, Jx_Ea_GetMediaType(1));
    EXPECT_EQ(0, Jx_Ea_GetVolume(2));
    // Removing the last job leaves the former video.mp4 job at 0.
    Jx_Ea_RemoveMediaFile(1);
    EXPECT_EQ(1, jobs::count());
    EXPECT_EQ(0x1060, Jx_Ea_GetMediaType(0));
    // A new job takes the next number; clearing keeps the folder.
    EXPECT_EQ(1, jobs::add(jxtest::media("tone.mp3")));
    // Clearing drops every job but keeps this folder, and the next add is numbered 0 again.
    Jx_Ea_SetSetOutFolder(L"/keep");
    Jx_Ea_ClearMediaFile();
    EXPECT_EQ(0, jobs::count());
    EXPECT_STREQ(L"/keep", Jx_Ea_GetSetOutFolder());
    EXPECT_EQ(0, jobs::add(jxtest::media("tone.mp3")));
}

TEST_F(JobList, OutputPaths) {
    ASSERT_EQ(0, jobs::add(jxtest::media("tone.mp3")));
    // One row per output path: folder, base name, format code and the expected full path.
    struct Case {
        const wchar_t* folder;
        const wchar_t* name;
        int format;
        const wchar_t* path;
    } cases[] = {
        {L"/music", L"tone", 4, L"/music/tone.mp3"},
        {L"/music/", L"tone", 4, L"/music/tone.mp3"},
        {L"C:\\music\\", L"tone", 4, L"C:\\music\\tone.mp3"},
        {L"", L"tone", 4, L"/tone.mp3"},
        {L"/music", L"my.tone", 4, L"/music/my.tone.mp3"},
        {L"/music", L"tone.mp3", 4, L"/music/tone.mp3.mp3"},
        {L"/music", L"tone", 0, L"/music/tone"},
        {L"/music", L"tone", 17, L"/music/tone"},
        {L"/music", L"tone", -1, L"/music/tone"},
        {L"/music", L"", 4, L"/music/.mp3"},
        {L"/Mus ik/中文", L"🎵", 5, L"/Mus ik/中文/🎵.ogg"},
    };
    // The rows show the rules: a separator is added only when the folder lacks one at its end ('/'
    // or '\\'), an empty folder still yields a leading '/', the name is kept as given with its
    // dots, format 4 adds ".mp3", and 0, -1 and 17 add neither dot nor extension.
    for (const Case& c : cases) {
        Jx_Ea_SetSetOutFolder(c.folder);
        Jx_Ea_SetOutFileName(0, c.name);
        ASSERT_EQ(1, Jx_Ea_SetFormat(0, c.format, L"", L"", 0, 0));
        // The folder reads back exactly as set, without the separator the path adds.
        EXPECT_STREQ(c.folder, Jx_Ea_GetSetOutFolder());
        const wchar_t* got = Jx_Ea_GetOutFileName(0);
        ASSERT_NE(nullptr, got);
        // The format code goes into the failure message to identify the failing row.
        EXPECT_STREQ(c.path, got) << c.format;
    }
    // Every format code from 1 to 16 appends its own extension.
    const wchar_t* exts[] = {L"amr", L"m4a", L"m4r", L"mp3", L"ogg", L"wav", L"aac", L"ac3",
                             L"aiff", L"ape", L"au", L"flac", L"mp2", L"ra", L"wma", L"mka"};
    Jx_Ea_SetSetOutFolder(L"/o");
    Jx_Ea_SetOutFileName(0, L"n");
    // Format f maps to exts[f - 1]; for example 4 gives L"/o/n.mp3" and 16 gives L"/o/n.mka".
    for (int f = 1; f <= 16; ++f) {
        Jx_Ea_SetFormat(0, f, L"", L"", 0, 0);
        EXPECT_EQ(std::wstring(L"/o/n.") + exts[f - 1], Jx_Ea_GetOutFileName(0));
    }
}

// Stream 0 of three-audio.mkv is refused by SetMetadata while 2 and 3 are accepted and 1 can be
// read, and GetAudioList reports three entries.
TEST_F(JobList, AudioStreamsAndTheirTags) {
    ASSERT_EQ(0, jobs::add(jxtest::media("three-audio.mkv")));
    int idx[JX_EA_MAX_AUDIO_STREAMS], ids[JX_EA_MAX_AUDIO_STREAMS];
    // GetAudioList fills stream indexes and ids and returns their count; this first read is kept
    // to compare after the tag calls.
    ASSERT_EQ(3, Jx_Ea_GetAudioList(0, idx, ids));

    EXPECT_EQ(1, Jx_Ea_SetMetadata(0, 2, L"Titel – 曲名", L"ts", L"Künstler", L"©", L"c", L"al",
                                   L"7", L"2009"));
    EXPECT_EQ(1, Jx_Ea_SetMetadata(0, 3, L"only", nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr));
    // Not one of its audio streams: the video stream, a missing one.
    for (int stream : {0, 4, -1})
        EXPECT_EQ(0, Jx_Ea_SetMetadata(0, stream, L"x", L"x", L"x", L"x", L"x", L"x", L"x", L"x"));
    // Neither accepted nor refused tag calls may add, drop or reorder audio streams.
    int idx2[JX_EA_MAX_AUDIO_STREAMS], ids2[JX_EA_MAX_AUDIO_STREAMS];
    ASSERT_EQ(3, Jx_Ea_GetAudioList(0, idx2, ids2));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(idx[i], idx2[i]);
        EXPECT_EQ(ids[i], ids2[i]);
    }

    wchar_t m[8][JX_EA_TAG_CHARS];
    // get reads all eight tags of one stream of job 0 into m and returns GetMetadata's result.
    auto get = [&](int stream) {
        return Jx_Ea_GetMetadata(0, stream, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]);
    };
    ASSERT_EQ(1, get(2));
    const wchar_t* want[8] = {L"Titel – 曲名", L"ts", L"Künstler", L"©", L"c", L"al", L"7", L"2009"};
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(want[i], m[i]);
    ASSERT_EQ(1, get(3));
    EXPECT_STREQ(L"only", m[0]);
    for (int i = 1; i < 8; ++i) EXPECT_STREQ(L"", m[i]);
    ASSERT_EQ(1, get(1));  // never set
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(L"", m[i]);
    // Filling m with 'z' proves the next call writes terminators rather than leaving earlier empty
    // texts in place.
    for (int i = 0; i < 8; ++i) m[i][0] = L'z';
    ASSERT_EQ(1, get(0));  // the video stream: eight empty texts
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(L"", m[i]);
    // Although GetMetadata answers 1 for stream 0, the job still lists only its three audio
    // streams.
    EXPECT_EQ(3u, g_Media.items[0].audios.size());
}

// Each buffer has 8 spare slots filled with '#', so any write past the documented size shows as a
// changed '#' at the first spare index.
TEST_F(JobList, GettersNeverWritePastTheirBounds) {
    ASSERT_EQ(0, jobs::add(jxtest::media("tone.mp3")));
    // Texts longer than the buffers are cut, the terminator kept inside.
    std::wstring longText(5000, L'й');
    // 5000 copies of a non-ASCII letter exceed every buffer.
    ASSERT_EQ(1, Jx_Ea_SetFormat(0, 4, longText.c_str(), longText.c_str(), 0, 0));
    std::vector<wchar_t> codec(JX_EA_FORMAT_CHARS + 8, L'#'), bitrate(JX_EA_FORMAT_CHARS + 8, L'#');
    int f, r, c;
    ASSERT_EQ(1, Jx_Ea_GetFormat(0, &f, codec.data(), bitrate.data(), &r, &c));
    // The copy keeps JX_EA_FORMAT_CHARS - 1 characters plus the terminator, filling exactly
    // JX_EA_FORMAT_CHARS slots.
    EXPECT_EQ(size_t(JX_EA_FORMAT_CHARS - 1), std::wcslen(codec.data()));
    EXPECT_EQ(L'#', codec[JX_EA_FORMAT_CHARS]);
    EXPECT_EQ(L'#', bitrate[JX_EA_FORMAT_CHARS]);
    // The full text stays in the job.
    EXPECT_EQ(longText, g_Media.items[0].codec);

    const wchar_t* t = longText.c_str();
    // Stream 0 is tone.mp3's audio stream (its default from GetAudio), so tags are accepted for
    // it.
    ASSERT_EQ(1, Jx_Ea_SetMetadata(0, 0, t, t, t, t, t, t, t, t));
    std::vector<std::vector<wchar_t>> m(8, std::vector<wchar_t>(JX_EA_TAG_CHARS + 8, L'#'));
    ASSERT_EQ(1, Jx_Ea_GetMetadata(0, 0, m[0].data(), m[1].data(), m[2].data(), m[3].data(),
                                   m[4].data(), m[5].data(), m[6].data(), m[7].data()));
    for (const auto& b : m) {
        // Each of the eight tag buffers obeys the same cut at JX_EA_TAG_CHARS.
        EXPECT_EQ(size_t(JX_EA_TAG_CHARS - 1), std::wcslen(b.data()));
        EXPECT_EQ(L'#', b[JX_EA_TAG_CHARS]);
    }
}

TEST_F(JobList, AudioListHoldsAtMostItsBound) {
    // A Matroska file with more audio streams than the list holds.
    jxtest::TempDir dir;
    std::string path = dir.file("many.mkv");
    std::string maps;
    // Six streams beyond the bound make the cut clearly visible.
    const int streams = JX_EA_MAX_AUDIO_STREAMS + 6;
    for (int i = 0; i < streams; ++i) maps += " -map 0:a";
    // ffmpeg must be on the path; one sine source is mapped once per stream into PCM, giving a
    // Matroska file with that many audio streams.
    ASSERT_EQ(0, jxtest::run("ffmpeg -nostdin -v error -y -f lavfi -i sine=sample_rate=8000:duration=0.2" +
                             maps + " -c:a pcm_s16le " + jxtest::shellQuote(path)));
    ASSERT_EQ(0, jobs::add(path));
    // Two spare slots filled with -7 catch any write past JX_EA_MAX_AUDIO_STREAMS.
    std::vector<int> idx(streams + 2, -7), ids(streams + 2, -7);
    EXPECT_EQ(JX_EA_MAX_AUDIO_STREAMS, Jx_Ea_GetAudioList(0, idx.data(), ids.data()));
    // With no video stream, audio stream indexes run 0, 1, 2 and so on, in file order.
    for (int i = 0; i < JX_EA_MAX_AUDIO_STREAMS; ++i) EXPECT_EQ(i, idx[i]);
    EXPECT_EQ(-7, idx[JX_EA_MAX_AUDIO_STREAMS]);
    EXPECT_EQ(-7, ids[JX_EA_MAX_AUDIO_STREAMS]);
    // Every stream is still in the job and can be selected.
    EXPECT_EQ(size_t(streams), g_Media.items[0].audios.size());
    // SetAudio accepts the last stream even though GetAudioList never reported it.
    EXPECT_EQ(1, Jx_Ea_SetAudio(0, streams - 1));
    EXPECT_EQ(streams - 1, Jx_Ea_GetAudio(0));
}

}  // namespace
