// Tags read from the container metadata of non-MP3 sources: the keys that fill each tag, in any
// case, the later of two pairs for one tag, every audio stream of the job; and the tags the
// current media libraries keep elsewhere: an Ogg file's comments with its stream, ID3v2.4 tags
// that id3lib does not read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encode_test_util.h"
#include "jxtags.h"
#include "jxtest.h"

namespace {

using enc::wide;

std::vector<std::wstring> textsOf(const JxAudioItem& audio)
{
    std::vector<std::wstring> texts;
    for (const JxTagField& tagField : g_JxTags) texts.push_back(audio.*tagField.field);
    return texts;
}

class ContainerTags : public ::testing::Test {
protected:
    // A one-second file with these ffmpeg arguments (metadata, streams) before the output name.
    std::string make(const std::string& name, const std::string& args)
    {
        std::string path = dir.file(name);
        EXPECT_EQ(0, jxtest::run("ffmpeg -nostdin -v error -y -f lavfi -i sine=d=1 " + args + " " +
                                 jxtest::shellQuote(path)));
        return path;
    }
    jxtest::TempDir dir;
};

TEST_F(ContainerTags, KeysFillTheirTags)
{
    struct Case {
        const char* file;
        std::string args;
        std::vector<std::wstring> expected;  // title, timestamp, author, copyright, comment,
                                             // album, track, year
    } cases[] = {
        // FFmpeg's own keys, as an M4A holds them; the comment before the description.
        {"a.m4a",
         "-metadata 'title=Titel – 曲名' -metadata 'artist=Künstler' -metadata copyright=C "
         "-metadata album=Album -metadata track=3 -metadata date=2001 -metadata comment=first "
         "-metadata description=second",
         {L"Titel – 曲名", L"", L"Künstler", L"C", L"second", L"Album", L"3", L"2001"}},
        // Other spellings, in any case; the description before the comment.
        {"b.mkv",
         "-metadata DESCRIPTION=first -metadata Comment=second -metadata AUTHOR=Writer "
         "-metadata WM/ALBUMTITLE=Wm -metadata TrackNumber=9 -metadata YEAR=1999 "
         "-metadata timestamp=12:00",
         {L"", L"12:00", L"Writer", L"", L"second", L"Wm", L"9", L"1999"}},
        {"c.mkv", "-metadata wm/tracknumber=4 -metadata empty=",
         {L"", L"", L"", L"", L"", L"", L"4", L""}},
    };
    for (const Case& c : cases) {
        std::string path = make(c.file, c.args);
        JxMediaItem job = enc::makeJob(path, AF_MP3, L"", 44100, 2);
        LoadAudioMetadata(path.c_str(), job);
        EXPECT_EQ(c.expected, textsOf(job.audios[0])) << c.file;
    }
}

TEST_F(ContainerTags, EveryAudioStreamGetsTheTexts)
{
    std::string path = make("two.mkv", "-f lavfi -i sine=d=1:f=880 -map 0 -map 1 -metadata title=Both");
    int job = Jx_Ea_AddMediaFile(wide(path).c_str(), 1);
    ASSERT_LE(0, job);
    int indexes[JX_EA_MAX_AUDIO_STREAMS], ids[JX_EA_MAX_AUDIO_STREAMS];
    ASSERT_EQ(2, Jx_Ea_GetAudioList(job, indexes, ids));
    for (int stream : {indexes[0], indexes[1]}) {
        std::vector<std::vector<wchar_t>> texts(8, std::vector<wchar_t>(JX_EA_TAG_CHARS));
        ASSERT_EQ(1, Jx_Ea_GetMetadata(job, stream, texts[0].data(), texts[1].data(),
                                       texts[2].data(), texts[3].data(), texts[4].data(),
                                       texts[5].data(), texts[6].data(), texts[7].data()));
        EXPECT_EQ(std::wstring(L"Both"), texts[0].data());
        EXPECT_EQ(std::wstring(L""), texts[2].data());
    }
    Jx_Ea_ClearMediaFile();
}

TEST_F(ContainerTags, NoMetadataChangesNothing)
{
    std::string path = make("plain.wav", "-fflags +bitexact -flags:a +bitexact");
    JxMediaItem job = enc::makeJob(path, AF_MP3, L"", 44100, 2);
    job.audios[0].title = L"given";
    EXPECT_EQ(1, LoadAudioMetadata(path.c_str(), job));
    EXPECT_EQ(L"given", job.audios[0].title);
    EXPECT_EQ(1, LoadAudioMetadata(dir.file("missing.m4a").c_str(), job));
    EXPECT_EQ(1, LoadAudioMetadata(jxtest::media("random.mp3").c_str(), job));
    EXPECT_EQ(L"given", job.audios[0].title);
}

// The eight texts of job 0's first audio stream, as a client reads them.
std::vector<std::wstring> jobTexts()
{
    std::vector<std::vector<wchar_t>> t(8, std::vector<wchar_t>(JX_EA_TAG_CHARS));
    EXPECT_EQ(1, Jx_Ea_GetMetadata(0, Jx_Ea_GetAudio(0), t[0].data(), t[1].data(), t[2].data(),
                                   t[3].data(), t[4].data(), t[5].data(), t[6].data(), t[7].data()));
    std::vector<std::wstring> texts;
    for (const auto& text : t) texts.emplace_back(text.data());
    return texts;
}

TEST_F(ContainerTags, TagsKeptOutsideTheContainerOrBeyondId3libAreRead)
{
    const std::string tags =
        "-metadata 'title=Titel – 曲名 and a title longer than thirty characters' "
        "-metadata 'artist=Künstler' -metadata album=Album -metadata comment=Note "
        "-metadata track=3 -metadata date=2001 ";
    const std::vector<std::wstring> expected = {
        L"Titel – 曲名 and a title longer than thirty characters", L"", L"Künstler", L"",
        L"Note", L"Album", L"3", L"2001"};
    const struct {
        const char* file;
        std::string args;
    } cases[] = {
        // FFmpeg 5.1 keeps Vorbis and Opus comments as the stream's metadata.
        {"vorbis.ogg", "-c:a libvorbis"},
        {"opus.ogg", "-c:a libopus"},
        // ID3v2.4, FFmpeg's default; with an ID3v1 tag beside it, whose title is cut short.
        {"v24.mp3", "-c:a libmp3lame"},
        {"v24-and-v1.mp3", "-c:a libmp3lame -write_id3v1 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = make(c.file, c.args + " " + tags);
        Jx_Ea_ClearMediaFile();
        ASSERT_EQ(0, Jx_Ea_AddMediaFile(wide(path).c_str(), 1));
        EXPECT_EQ(expected, jobTexts());
    }
    Jx_Ea_ClearMediaFile();
}

}  // namespace
