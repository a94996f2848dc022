// ID3 tags of MP3 files: texts written by the engine read back by ffprobe and by the engine, the
// encodings of the frames on disk, replacing frames, the ID3v1 tag, and reading what FFmpeg and
// other writers put into files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "encode_test_util.h"
#include "jxtags.h"
#include "jxtest.h"

namespace {

using enc::wide;

// A job with one audio stream (index 0) holding these texts.
JxMediaItem taggedJob(const std::vector<std::wstring>& texts)
{
    JxMediaItem job = enc::makeJob("", AF_MP3, L"128", 44100, 2);
    for (size_t i = 0; i < texts.size() && i < 8; ++i) job.audios[0].*g_JxTags[i].field = texts[i];
    return job;
}

std::vector<std::wstring> textsOf(const JxAudioItem& audio)
{
    std::vector<std::wstring> texts;
    for (const JxTagField& tagField : g_JxTags) texts.push_back(audio.*tagField.field);
    return texts;
}

std::vector<std::wstring> readId3(const std::string& path)
{
    JxMediaItem job = enc::makeJob("", AF_MP3, L"", 44100, 2);
    LoadAudioID3(path.c_str(), job);
    return textsOf(job.audios[0]);
}

// The bytes of the first ID3v2 frame with this id: encoding byte and text.
std::string rawFrame(const std::string& file, const std::string& id)
{
    if (file.compare(0, 3, "ID3") != 0) return std::string();
    size_t tagEnd = 10 + ((size_t(file[6] & 0x7f) << 21) | (size_t(file[7] & 0x7f) << 14) |
                          (size_t(file[8] & 0x7f) << 7) | size_t(file[9] & 0x7f));
    size_t pos = 10;
    while (pos + 10 <= tagEnd && file[pos] != 0) {
        size_t size = (size_t((unsigned char)file[pos + 4]) << 24) |
                      (size_t((unsigned char)file[pos + 5]) << 16) |
                      (size_t((unsigned char)file[pos + 6]) << 8) | (unsigned char)file[pos + 7];
        if (file.compare(pos, 4, id) == 0) return file.substr(pos + 10, size);
        pos += 10 + size;
    }
    return std::string();
}

int countFrames(const std::string& file, const std::string& id)
{
    int n = 0;
    for (size_t pos = file.find(id); pos != std::string::npos && pos < 4096;
         pos = file.find(id, pos + 1))
        ++n;
    return n;
}

std::string bigEndian32(uint32_t v)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
    return out;
}

// An ID3v2.3 frame, and a tag of such frames followed by some padding.
std::string v23Frame(const std::string& id, const std::string& data)
{
    return id + bigEndian32(uint32_t(data.size())) + std::string(2, '\0') + data;
}

std::string v23Tag(const std::string& frames)
{
    const std::string body = frames + std::string(32, '\0');
    std::string size;
    for (int shift = 21; shift >= 0; shift -= 7) size += char((body.size() >> shift) & 0x7F);
    return std::string("ID3\x03\0\0", 6) + size + body;
}

// An ID3v1 tag with these texts and no genre.
std::string v1Tag(const std::string& title, const std::string& artist, const std::string& album)
{
    std::string tag = "TAG" + std::string(125, '\0');
    tag.replace(3, title.size(), title);
    tag.replace(33, artist.size(), artist);
    tag.replace(63, album.size(), album);
    tag[127] = '\xff';
    return tag;
}

// The read calls this process has made and the bytes they gave, from /proc/self/io; false where
// the system does not count them.
bool readCounts(long long* calls, long long* bytes)
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    bool haveCalls = false, haveBytes = false;
    while (io >> key >> value) {
        if (key == "syscr:") haveCalls = (*calls = value, true);
        if (key == "rchar:") haveBytes = (*bytes = value, true);
    }
    return haveCalls && haveBytes;
}

class Id3Tags : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        clean = new jxtest::TempDir;
        ASSERT_EQ(0, jxtest::run("ffmpeg -nostdin -v error -y -f lavfi -i sine=d=1 -c:a libmp3lame "
                                 "-b:a 64k " + jxtest::shellQuote(clean->file("clean.mp3"))));
        ASSERT_EQ(0, jxtest::run("ffmpeg -nostdin -v error -y -f lavfi -i sine=d=1 -c:a libmp3lame "
                                 "-id3v2_version 3 -write_id3v1 1 -metadata 'title=Old title' "
                                 "-metadata 'artist=Kept artist' -metadata 'comment=Old comment' " +
                                 jxtest::shellQuote(clean->file("old.mp3"))));
        // No tag at all.
        ASSERT_EQ(0, jxtest::run("ffmpeg -nostdin -v error -y -f lavfi -i sine=d=1 -c:a libmp3lame "
                                 "-b:a 64k -id3v2_version 0 " + jxtest::shellQuote(clean->file("bare.mp3"))));
        // An ID3v2.4 tag, as FFmpeg writes by default: UTF-8 texts, a user text frame and the
        // encoder frame.
        ASSERT_EQ(0, jxtest::run("ffmpeg -nostdin -v error -y -f lavfi -i sine=d=1 -c:a libmp3lame "
                                 "-b:a 64k -metadata 'title=Old title' -metadata 'artist=Künstler ★' "
                                 "-metadata 'comment=Old comment' -metadata 'foo=bar' " +
                                 jxtest::shellQuote(clean->file("v24.mp3"))));
    }
    static void TearDownTestSuite() { delete clean; }

    std::string copyOf(const std::string& name)
    {
        std::string path = dir.file(name);
        jxtest::writeFile(path, jxtest::readFile(clean->file(name)));
        return path;
    }

    static jxtest::TempDir* clean;
    jxtest::TempDir dir;
};
jxtest::TempDir* Id3Tags::clean = nullptr;

TEST_F(Id3Tags, TextsRoundTripThroughFfprobeAndBack)
{
    // title, timestamp, author, copyright, comment, album, track, year
    const std::vector<std::vector<std::wstring>> cases = {
        {L"Plain title", L"1230", L"Artist", L"(c) 2010", L"A comment", L"Album", L"7", L"2009"},
        {L"Künstler – Ü", L"", L"Ωmega", L"©", L"Kommentar ü", L"Album ★", L"7/12", L"2009"},
        {L"曲名 🎵 Ringtone", L"", L"中文 音频", L"", L"emoji 😀", L"Ünïcödé", L"", L""},
        {L"Ā", L"", L"é", L"", L"", L"", L"", L""},  // units 0x0100 and 0x00e9
    };
    for (const auto& texts : cases) {
        std::string mp3 = copyOf("clean.mp3");
        JxMediaItem job = taggedJob(texts);
        ASSERT_EQ(1, SaveAudioID3(mp3, job));

        jxtest::Probe probe = jxtest::ffprobe(mp3);
        ASSERT_TRUE(probe.ok);
        auto tag = [&](const char* key) {
            auto it = probe.tags.find(key);
            return it == probe.tags.end() ? std::string() : it->second;
        };
        EXPECT_EQ(enc::narrow(texts[0]), tag("title"));
        EXPECT_EQ(enc::narrow(texts[2]), tag("artist"));
        EXPECT_EQ(enc::narrow(texts[3]), tag("copyright"));
        EXPECT_EQ(enc::narrow(texts[4]), tag("comment"));
        EXPECT_EQ(enc::narrow(texts[5]), tag("album"));
        EXPECT_EQ(enc::narrow(texts[6]), tag("track"));
        EXPECT_EQ(enc::narrow(texts[7]), tag("date"));
        EXPECT_EQ(texts, readId3(mp3));
        // The file still decodes as before.
        EXPECT_NEAR(1.0, probe.duration, 0.1);
    }
}

TEST_F(Id3Tags, TextsAreLatin1WhenTheyFitElseUtf16WithByteOrderMark)
{
    std::string mp3 = copyOf("clean.mp3");
    JxMediaItem job = taggedJob({L"Künstler", L"", L"曲😀"});
    ASSERT_EQ(1, SaveAudioID3(mp3, job));
    std::string file = jxtest::readFile(mp3);
    EXPECT_EQ(std::string("\0K\xfcnstler", 9), rawFrame(file, "TIT2"));
    // U+66F2, then U+1F600 as a surrogate pair, little-endian after the mark.
    EXPECT_EQ(std::string("\x01\xff\xfe\xf2\x66\x3d\xd8\x00\xde", 9), rawFrame(file, "TPE1"));
}

TEST_F(Id3Tags, ReplacesFramesOfTheSameKindAndKeepsTheOthers)
{
    std::string mp3 = copyOf("old.mp3");
    JxMediaItem job = taggedJob({L"New title", L"", L"", L"", L"New comment"});
    ASSERT_EQ(1, SaveAudioID3(mp3, job));
    std::string file = jxtest::readFile(mp3);
    EXPECT_EQ(1, countFrames(file, "TIT2"));
    EXPECT_EQ(std::string::npos, file.find("Old comment"));
    jxtest::Probe probe = jxtest::ffprobe(mp3);
    EXPECT_EQ("New title", probe.tags["title"]);
    EXPECT_EQ("Kept artist", probe.tags["artist"]);
    EXPECT_EQ("New comment", probe.tags["comment"]);

    std::vector<std::wstring> back = readId3(mp3);
    EXPECT_EQ(L"New title", back[0]);
    EXPECT_EQ(L"Kept artist", back[2]);
    EXPECT_EQ(L"New comment", back[4]);

    // Saving again changes nothing more.
    ASSERT_EQ(1, SaveAudioID3(mp3, job));
    EXPECT_EQ(1, countFrames(jxtest::readFile(mp3), "TIT2"));
    EXPECT_EQ(back, readId3(mp3));
}

TEST_F(Id3Tags, AVersion24TagKeepsTheFramesOfKindsNotWritten)
{
    const std::string encoder = jxtest::ffprobe(clean->file("v24.mp3")).tags["encoder"];
    ASSERT_EQ(0u, encoder.rfind("Lavf", 0)) << encoder;
    struct Case {
        std::vector<std::wstring> texts;  // the job's
        std::map<std::string, std::string> tags;  // what ffprobe reads afterwards
    } cases[] = {
        {{L"New title", L"", L"", L"", L"New comment"},
         {{"title", "New title"}, {"artist", "Künstler ★"}, {"comment", "New comment"}}},
        {{L"", L"", L"", L"", L"", L"Album"},
         {{"title", "Old title"}, {"artist", "Künstler ★"}, {"comment", "Old comment"}, {"album", "Album"}}},
    };
    for (const Case& c : cases) {
        std::string mp3 = copyOf("v24.mp3");
        JxMediaItem job = taggedJob(c.texts);
        ASSERT_EQ(1, SaveAudioID3(mp3, job));
        jxtest::Probe probe = jxtest::ffprobe(mp3);
        std::map<std::string, std::string> expected = c.tags;
        expected["encoder"] = encoder;
        expected["foo"] = "bar";
        for (const auto& tag : expected) EXPECT_EQ(tag.second, probe.tags[tag.first]) << tag.first;
        EXPECT_NEAR(1.0, probe.duration, 0.1);
        std::string file = jxtest::readFile(mp3);
        EXPECT_EQ(1, countFrames(file, "TIT2"));
        // One comment: the job's in a comment frame, or the one FFmpeg kept in a user text frame.
        const bool newComment = c.texts.size() > 4 && !c.texts[4].empty();
        EXPECT_EQ(newComment ? 1 : 0, countFrames(file, "COMM"));
        EXPECT_EQ(newComment ? 1 : 2, countFrames(file, "TXXX"));  // "foo", and the comment
        EXPECT_EQ(1, countFrames(file, "TSSE"));
        std::vector<std::wstring> back = readId3(mp3);
        EXPECT_EQ(L"Künstler ★", back[2]);
    }
}

TEST_F(Id3Tags, Id3v1HoldsOnlyWhatFitsInLatin1)
{
    std::string mp3 = copyOf("old.mp3");
    JxMediaItem job = taggedJob({L"Süß und sehr lang, länger als dreißig Zeichen", L"", L"曲名",
                                 L"", L"", L"Album", L"7", L"2009"});
    ASSERT_EQ(1, SaveAudioID3(mp3, job));
    std::string file = jxtest::readFile(mp3);
    ASSERT_GE(file.size(), 128u);
    std::string v1 = file.substr(file.size() - 128);
    ASSERT_EQ("TAG", v1.substr(0, 3));
    EXPECT_EQ(std::string("S\xfc\xdf und sehr lang, l\xe4nger als d", 30), v1.substr(3, 30));
    // No 8-bit form of the artist: the old one is gone rather than contradict the ID3v2 tag.
    EXPECT_EQ(std::string(30, '\0'), v1.substr(33, 30));
    EXPECT_EQ("Album", v1.substr(63, 5));
    EXPECT_EQ("2009", v1.substr(93, 4));
    EXPECT_EQ(7, v1[126]);
    // Reading prefers the whole ID3v2 texts to the cut ID3v1 ones.
    std::vector<std::wstring> back = readId3(mp3);
    EXPECT_EQ(job.audios[0].title, back[0]);
    EXPECT_EQ(L"曲名", back[2]);
}

TEST_F(Id3Tags, NothingToWriteLeavesTheFileAlone)
{
    std::string mp3 = copyOf("old.mp3");
    std::string before = jxtest::readFile(mp3);
    JxMediaItem job = taggedJob({});
    EXPECT_EQ(0, SaveAudioID3(mp3, job));
    // Texts under a stream index that is not selected count as empty.
    job = taggedJob({L"Title"});
    job.audioStream = 3;
    EXPECT_EQ(0, SaveAudioID3(mp3, job));
    EXPECT_EQ(before, jxtest::readFile(mp3));
}

TEST_F(Id3Tags, ReadsWhatFfmpegWrites)
{
    // UTF-16 frames, and the comment in a user text frame.
    JxMediaItem job = enc::makeJob("", AF_MP3, L"", 44100, 2);
    job.audios[3] = job.audios[0];
    job.audios[0].title = L"stale";
    LoadAudioID3(jxtest::media("tagged.mp3").c_str(), job);
    const std::vector<std::wstring> expected = {
        L"Titel – 曲名", L"", L"Künstler Ωmega", L"", L"Kommentar ü", L"Album ★", L"7", L"2009"};
    EXPECT_EQ(expected, textsOf(job.audios[0]));
    EXPECT_EQ(expected, textsOf(job.audios[3]));

    // An ID3v1 tag beside UTF-16 frames does not garble them.
    std::string both = dir.file("both.mp3");
    ASSERT_EQ(0, jxtest::run("ffmpeg -nostdin -v error -y -f lavfi -i sine=d=1 -c:a libmp3lame "
                             "-id3v2_version 3 -write_id3v1 1 -metadata 'title=Titel – 曲名' "
                             "-metadata 'artist=Künstler' " + jxtest::shellQuote(both)));
    std::vector<std::wstring> back = readId3(both);
    EXPECT_EQ(L"Titel – 曲名", back[0]);
    EXPECT_EQ(L"Künstler", back[2]);

    // Only an ID3v1 tag, its texts in ISO-8859-1; and no tag at all.
    std::string v1only = dir.file("v1.mp3");
    ASSERT_EQ(0, jxtest::run("ffmpeg -nostdin -v error -y -f lavfi -i sine=d=1 -c:a libmp3lame "
                             "-write_id3v2 0 " + jxtest::shellQuote(v1only)));
    std::string v1(128, '\0');
    v1.replace(0, 7, "TAGCaf\xe9");
    v1.replace(33, 6, "Artist");
    v1[127] = '\xff';
    jxtest::writeFile(v1only, jxtest::readFile(v1only) + v1);
    back = readId3(v1only);
    EXPECT_EQ(L"Café", back[0]);
    EXPECT_EQ(L"Artist", back[2]);
    EXPECT_EQ(std::vector<std::wstring>(8), readId3(clean->file("clean.mp3")));
    EXPECT_EQ(std::vector<std::wstring>(8), readId3(dir.file("missing.mp3")));
    EXPECT_EQ(std::vector<std::wstring>(8), readId3(jxtest::media("random.mp3")));
}

TEST_F(Id3Tags, LongTextsAreCutNotOverrun)
{
    std::string mp3 = copyOf("clean.mp3");
    std::wstring latin(3000, L'x'), unicode(3000, L'曲');
    JxMediaItem job = taggedJob({latin, L"", unicode});
    ASSERT_EQ(1, SaveAudioID3(mp3, job));
    jxtest::Probe probe = jxtest::ffprobe(mp3);
    EXPECT_EQ(enc::narrow(latin), probe.tags["title"]);
    EXPECT_EQ(enc::narrow(unicode), probe.tags["artist"]);
    std::vector<std::wstring> back = readId3(mp3);
    EXPECT_GE(back[0].size(), 1000u);
    EXPECT_LE(back[0].size(), 1024u);
    EXPECT_EQ(latin.substr(0, back[0].size()), back[0]);
    EXPECT_GE(back[2].size(), 500u);
    EXPECT_LE(back[2].size(), 1024u);
    EXPECT_EQ(unicode.substr(0, back[2].size()), back[2]);
}

// A frame of some megabytes before the others, and an ID3v1 tag after the audio. Reading the
// ID3v1 tag once walked the whole ID3v2 tag a byte at a time, with a read for each byte: the
// reads are counted, a few passes over the file at most.
TEST_F(Id3Tags, ALargeFrameIsReadInFewPassesOverTheFile)
{
    const size_t big = 4 << 20;
    struct Case {
        const char* name;
        std::string frame;
        size_t title;  // 'T's read as the title, which is cut
    } cases[] = {
        {"title", v23Frame("TIT2", '\0' + std::string(big, 'T')), 1024},
        {"picture", v23Frame("APIC", std::string("\0image/jpeg\0\x03\0", 14) + std::string(big, 'P')), 0},
    };
    const std::string audio = jxtest::readFile(clean->file("bare.mp3"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string mp3 = dir.file("large.mp3");
        jxtest::writeFile(mp3, v23Tag(c.frame + v23Frame("TPE1", std::string("\0Artist", 7))) + audio +
                                   v1Tag("", "", "Album"));
        long long calls = 0, bytes = 0, callsAfter = 0, bytesAfter = 0;
        const bool counted = readCounts(&calls, &bytes);
        const std::vector<std::wstring> back = readId3(mp3);
        EXPECT_EQ(std::wstring(c.title, L'T'), back[0]);
        EXPECT_EQ(L"Artist", back[2]);
        EXPECT_EQ(L"Album", back[5]);
        if (counted && readCounts(&callsAfter, &bytesAfter)) {
            EXPECT_LT(callsAfter - calls, 4096);
            EXPECT_LT(bytesAfter - bytes, 8 * jxtest::fileSize(mp3));
        }
    }
}

// Several ID3v1 tags back to back at the end: the last one's texts come first, and the ones
// before it fill only what it lacks.
TEST_F(Id3Tags, Id3v1TagsBackToBackFillWhatTheLastLacks)
{
    const std::string mp3 = dir.file("two v1.mp3");
    // A user text frame gives the media libraries metadata, so they leave the ID3v1 tags alone.
    jxtest::writeFile(mp3, v23Tag(v23Frame("TXXX", std::string("\0foo\0bar", 8))) +
                               jxtest::readFile(clean->file("bare.mp3")) +
                               v1Tag("Older title", "Older artist", "") +
                               v1Tag("Last title", "", "Last album"));
    const std::vector<std::wstring> back = readId3(mp3);
    EXPECT_EQ(L"Last title", back[0]);
    EXPECT_EQ(L"Older artist", back[2]);
    EXPECT_EQ(L"Last album", back[5]);
}

}  // namespace
