/*
 * Google Test cases for the file and path helpers, checking return codes and outputs on ordinary,
 * empty, overlong and non-ASCII input. A global environment sets the C.UTF-8 locale first, and
 * utf8 and wide convert between wide texts and the narrow paths given to file calls. Table tests
 * pass the same buffer through several helpers in turn, resetting it where a helper must leave it
 * untouched. The TempName fixture points TMPDIR at a second scratch folder for each case, so a
 * test can tell where a temporary file landed, and restores the variable afterwards.
 */
#include "jxfuncs.h"

#include "jxencodechar.h"
#include "jxtest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class LocaleEnvironment : public ::testing::Environment {
public:
    // ASSERT_NE fails the run at setup when the locale is missing. Later tests rely on it, and
    // FolderOutsideTheLocaleEncoding switches away from it and back.
    void SetUp() override { ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr); }
};
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new LocaleEnvironment);

std::string utf8(const std::wstring& w)
{
    // Used for trace messages and for the narrow paths given to file calls.
    return std::string(CW2AEX<128>(w.c_str(), JX_CODEPAGE_UTF8));
}

std::wstring wide(const std::string& s)
{
    std::vector<wchar_t> buf(s.size() + 1);
    // The conversion's result is an expectation, so a failed conversion marks the test failed
    // instead of silently passing on an empty text.
    EXPECT_EQ(ConverterCharacter(s.c_str(), buf.data(), JX_CHAR_UTF8, JX_CHAR_WIDE, buf.size() * sizeof(wchar_t)), 1);
    return buf.data();
}

mode_t fileMode(const std::string& path)
{
    struct stat st;
    // Keeps the permission and special bits only. A missing file gives all ones, which never
    // equals a mode such as 0640.
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

TEST(FileLength, EmptyShortMissingAndFolder)
{
    jxtest::TempDir dir;
    jxtest::writeFile(dir.file("empty"), "");
    jxtest::writeFile(dir.file("five"), "12345");
    // Empty and missing files both give 0, so only the five-byte file shows a real length. The
    // folder gives 0 because it is not a regular file, and the WAV is measured against the
    // helper's size.
    EXPECT_EQ(FileLength(dir.file("empty").c_str()), 0);
    EXPECT_EQ(FileLength(dir.file("five").c_str()), 5);
    EXPECT_EQ(FileLength(dir.file("missing").c_str()), 0);
    EXPECT_EQ(FileLength(dir.path().c_str()), 0);
    EXPECT_EQ(FileLength(jxtest::media("tone.wav").c_str()), jxtest::fileSize(jxtest::media("tone.wav")));
}

TEST(DeleteFile, RemovesOnceThenFails)
{
    jxtest::TempDir dir;
    jxtest::writeFile(dir.file("x.mp3"), "x");
    // The second call fails once the file is gone, covering the -1 result.
    EXPECT_EQ(DeleteFile(dir.file("x.mp3").c_str()), 0);
    EXPECT_FALSE(jxtest::fileExists(dir.file("x.mp3")));
    EXPECT_EQ(DeleteFile(dir.file("x.mp3").c_str()), -1);
}

TEST(PathSplitting, Table)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* ext;
        const wchar_t* folder;  // null: ExtractFilePath gives 0
        const wchar_t* name;
    };
    // Rows cover a dot inside a folder name, a double extension where only the last counts,
    // backslash and mixed separators, a trailing separator with an empty name, leading and
    // trailing dots, the empty path and non-ASCII names.
    const Case cases[] = {
        {L"a.mp3", L".mp3", nullptr, L"a.mp3"},
        {L"/x/My.Music/tone", L"", L"/x/My.Music/", L"tone"},
        {L"/x/tone.tar.gz", L".gz", L"/x/", L"tone.tar.gz"},
        {L"/x/y/z.mp3", L".mp3", L"/x/y/", L"z.mp3"},
        {L"z.mp3", L".mp3", nullptr, L"z.mp3"},
        {L"C:\\a\\b.wav", L".wav", L"C:\\a\\", L"b.wav"},
        {L"/mixed\\dir/file.Ogg", L".Ogg", L"/mixed\\dir/", L"file.Ogg"},
        {L"/x/folder/", L"", L"/x/folder/", L""},
        {L"/x/.hidden", L".hidden", L"/x/", L".hidden"},
        {L"/x/trailing.", L".", L"/x/", L"trailing."},
        {L"", L"", nullptr, L""},
        {L"/m/中文 音频.mp3", L".mp3", L"/m/", L"中文 音频.mp3"},
        {L"/m/\U0001F3B5 tone.wav", L".wav", L"/m/", L"\U0001F3B5 tone.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.path));
        wchar_t out[JX_PATH_BUFFER];
        EXPECT_EQ(ExtractFileExt(c.path, out), 1);
        EXPECT_EQ(std::wstring(out), c.ext);
        // The buffer is reset so that a refused ExtractFilePath is seen to leave it untouched
        // rather than write an empty text.
        wcscpy(out, L"untouched");
        EXPECT_EQ(ExtractFilePath(c.path, out), c.folder ? 1 : 0);
        EXPECT_EQ(std::wstring(out), c.folder ? c.folder : L"untouched");
        EXPECT_EQ(ExtractFileName(c.path, out), 1);
        EXPECT_EQ(std::wstring(out), c.name);
    }
}

TEST(ChangeFileExt, Table)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* ext;
        const wchar_t* result;
    };
    // Each case runs twice, once into a separate buffer and once in place. In "/x/.wav" the dot is
    // not at index 0, so the extension is replaced there.
    const Case cases[] = {
        {L"/x/My.Music/tone", L"mp3", L"/x/My.Music/tone.mp3"},
        {L"/x/a.wav", L".mp3", L"/x/a.mp3"},
        {L"/x/a.wav", L"mp3", L"/x/a.mp3"},
        {L"/x/a.wav", L"", L"/x/a"},
        {L"/x/tone.tar.gz", L"bz2", L"/x/tone.tar.bz2"},
        {L".wav", L"mp3", L".wav.mp3"},   // removing would leave nothing: stays whole
        {L"/x/.wav", L"mp3", L"/x/.mp3"},
        {L"C:\\m.x\\tone", L".m4r", L"C:\\m.x\\tone.m4r"},
        {L"/m/\U0001F3B5 tone.wav", L".m4a", L"/m/\U0001F3B5 tone.m4a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(utf8(c.path) + " + " + utf8(c.ext));
        wchar_t out[JX_PATH_BUFFER];
        EXPECT_EQ(ChangeFileExt(c.path, c.ext, out), 1);
        EXPECT_EQ(std::wstring(out), c.result);
        // In place.
        wchar_t inPlace[JX_PATH_BUFFER];
        wcscpy(inPlace, c.path);
        EXPECT_EQ(ChangeFileExt(inPlace, c.ext, inPlace), 1);
        EXPECT_EQ(std::wstring(inPlace), c.result);
    }
}

// A path that does not fit a path buffer is refused, never cut into another path.
TEST(PathSplitting, OverlongPathsAreRefused)
{
    // One slash, 4090 letters and ".mp3" make exactly 4095 characters, the longest path accepted.
    std::wstring longest = L"/" + std::wstring(JX_MAX_PATH_CHARS - 5, L'a') + L".mp3";
    ASSERT_EQ(longest.size(), size_t(JX_MAX_PATH_CHARS));
    // Filled with 'X' so that out[0] turning into '\0' proves that a refusal wrote an empty text.
    std::vector<wchar_t> out(JX_PATH_BUFFER, L'X');
    // Swapping ".mp3" for ".wav" keeps 4095 characters, so the result still fits.
    EXPECT_EQ(ChangeFileExt(longest.c_str(), L".wav", out.data()), 1);
    EXPECT_EQ(ChangeFileExt(longest.c_str(), L".flac", out.data()), 0);  // one character too long
    EXPECT_EQ(out[0], L'\0');

    // At 4096 characters the bounded length reaches JX_PATH_BUFFER, so every helper refuses the
    // path, including GetJxTempFileName, which leaves out as it was.
    std::wstring tooLong = longest + L"x";
    EXPECT_EQ(ExtractFileName(tooLong.c_str(), out.data()), 0);
    EXPECT_EQ(out[0], L'\0');
    EXPECT_EQ(ExtractFileExt(tooLong.c_str(), out.data()), 0);
    wcscpy(out.data(), L"kept");
    EXPECT_EQ(ExtractFilePath(tooLong.c_str(), out.data()), 0);
    EXPECT_EQ(std::wstring(out.data()), L"kept");
    EXPECT_EQ(GetJxTempFileName(out.data(), tooLong.c_str()), 0);
    EXPECT_EQ(std::wstring(out.data()), L"kept");
}

class TempName : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old value, or its absence, is saved so TearDown can restore or unset it exactly;
        // overwrite 1 replaces any inherited value.
        const char* old = getenv("TMPDIR");
        hadTmpdir_ = old != nullptr;
        if (old)
            oldTmpdir_ = old;
        setenv("TMPDIR", elsewhere_.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (hadTmpdir_)
            setenv("TMPDIR", oldTmpdir_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // Both scratch folders are made with the fixture: asked_ takes the requested names, and
    // elsewhere_ is where TMPDIR points.
    jxtest::TempDir asked_, elsewhere_;
    bool hadTmpdir_ = false;
    std::string oldTmpdir_;
};

// With TMPDIR pointing elsewhere, the file is still made in the folder asked for, with the
// extension asked for, as a new empty file with the usual permissions; names never repeat.
TEST_F(TempName, LandsInTheAskedFolderWithTmpdirSet)
{
    // With umask 027 the expected mode is 0666 & ~027 = 0640, which differs from mkstemps's own
    // 0600, so the test shows that the fchmod took effect.
    mode_t old = umask(027);
    std::vector<std::wstring> names;
    // Three folders, one plain and two with non-ASCII UTF-8 names, with three names each give nine
    // files whose names must all differ.
    for (const char* sub : {"plain", "中文 音频", "\xF0\x9F\x8E\xB5 tone"}) {
        std::string folder = asked_.file(sub);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        std::wstring name = wide(folder + "/out.m4r");
        for (int i = 0; i < 3; ++i) {
            wchar_t out[JX_PATH_BUFFER] = L"";
            ASSERT_EQ(GetJxTempFileName(out, name.c_str()), 1);
            std::wstring got = out;
            wchar_t folderOut[JX_PATH_BUFFER], ext[JX_PATH_BUFFER];
            ASSERT_EQ(ExtractFilePath(out, folderOut), 1);
            EXPECT_EQ(std::wstring(folderOut), wide(folder + "/"));
            ExtractFileExt(out, ext);
            EXPECT_EQ(std::wstring(ext), L".m4r");
            std::string path = utf8(got);
            EXPECT_TRUE(jxtest::fileExists(path)) << path;
            EXPECT_EQ(jxtest::fileSize(path), 0);
            EXPECT_EQ(fileMode(path), mode_t(0640));
            names.push_back(got);
        }
    }
    umask(old);
    std::sort(names.begin(), names.end());
    // After sorting, unique returns end only when no two names were equal.
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    // TMPDIR is set, but a name was given, so nothing may land in elsewhere_.
    EXPECT_TRUE(jxtest::listDir(elsewhere_.path()).empty());
}

TEST_F(TempName, NullNameUsesTheSystemFolderAndNoExtension)
{
    wchar_t out[JX_PATH_BUFFER] = L"";
    ASSERT_EQ(GetJxTempFileName(out, nullptr), 1);
    wchar_t folder[JX_PATH_BUFFER], ext[JX_PATH_BUFFER];
    ExtractFilePath(out, folder);
    // The system folder comes back with the trailing '/' that systemTempFolder adds.
    EXPECT_EQ(utf8(folder), elsewhere_.path() + "/");
    ExtractFileExt(out, ext);
    EXPECT_EQ(std::wstring(ext), L"");
    EXPECT_TRUE(jxtest::fileExists(utf8(out)));
}

TEST_F(TempName, NameWithoutFolderLandsInTheCurrentFolder)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The working folder changes so that the bare name resolves inside asked_. It is restored
    // before any ASSERT on the result, so a failure cannot leave it changed.
    ASSERT_EQ(chdir(asked_.path().c_str()), 0);
    wchar_t out[JX_PATH_BUFFER] = L"";
    int rc = GetJxTempFileName(out, L"clip.mp3");
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_EQ(rc, 1);
    wchar_t folder[JX_PATH_BUFFER];
    // A name made from a bare file name has no folder part, so ExtractFilePath returns 0 and the
    // file is found relative to asked_.
    EXPECT_EQ(ExtractFilePath(out, folder), 0);
    EXPECT_TRUE(jxtest::fileExists(asked_.file(utf8(out))));
}

TEST_F(TempName, NoFileCanBeMadeGivesFailureAndKeepsOut)
{
    wchar_t out[JX_PATH_BUFFER] = L"kept";
    std::wstring missing = wide(asked_.file("no/such/folder/x.mp3"));
    // mkostemps cannot create a file in a missing folder, so out must still hold "kept".
    EXPECT_EQ(GetJxTempFileName(out, missing.c_str()), 0);
    EXPECT_EQ(std::wstring(out), L"kept");

    if (geteuid() != 0) {  // root writes into read-only folders
        std::string ro = asked_.file("ro");
        ASSERT_EQ(mkdir(ro.c_str(), 0555), 0);
        std::wstring inRo = wide(ro + "/x.mp3");
        EXPECT_EQ(GetJxTempFileName(out, inRo.c_str()), 0);
        EXPECT_EQ(std::wstring(out), L"kept");
        chmod(ro.c_str(), 0755);
    }
    // A file where a folder should be: refused even for root.
    jxtest::writeFile(asked_.file("plainfile"), "x");
    std::wstring underFile = wide(asked_.file("plainfile/x.mp3"));
    EXPECT_EQ(GetJxTempFileName(out, underFile.c_str()), 0);
    EXPECT_EQ(std::wstring(out), L"kept");
    // A null output buffer is refused before any file is made.
    EXPECT_EQ(GetJxTempFileName(nullptr, L"/tmp/x.mp3"), 0);
}

// The file call takes the folder in UTF-8, as every engine path, so a folder that the locale's
// own encoding cannot spell still gets its temporary file.
TEST_F(TempName, FolderOutsideTheLocaleEncoding)
{
    std::string folder = asked_.file("\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x8E\xB5");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::wstring name = wide(folder + "/out.ogg");
    // Under the "C" locale the call still succeeds, because its conversion goes through UTF-8
    // rather than the locale; the locale is restored before asserting.
    setlocale(LC_ALL, "C");
    wchar_t out[JX_PATH_BUFFER] = L"";
    int rc = GetJxTempFileName(out, name.c_str());
    setlocale(LC_ALL, "C.UTF-8");
    ASSERT_EQ(rc, 1);
    std::vector<std::string> inFolder = jxtest::listDir(folder);
    // Exactly one file must be in the folder, and out must name it.
    ASSERT_EQ(inFolder.size(), 1u);
    EXPECT_EQ(utf8(out), folder + "/" + inFolder[0]);
}

TEST(CreateFolder, MakesEveryMissingLevel)
{
    jxtest::TempDir dir;
    // Four levels, two of them non-ASCII, none of which exists beforehand.
    std::string deep = dir.file("a/b/中文/\xF0\x9F\x8E\xB5");
    EXPECT_EQ(CreateFolder(deep.c_str()), 1);
    struct stat st;
    ASSERT_EQ(stat(deep.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    // A trailing separator still makes "c/d", because the loop stops once the path with its slash
    // exists.
    std::string trailing = dir.file("c/d/");
    EXPECT_EQ(CreateFolder(trailing.c_str()), 1);
    EXPECT_TRUE(jxtest::fileExists(dir.file("c/d")));

    EXPECT_EQ(CreateFolder(deep.c_str()), 1);  // exists already: nothing to do
    EXPECT_EQ(CreateFolder(nullptr), 0);

    // A file in the way: nothing can be made, the result is still 1.
    jxtest::writeFile(dir.file("file"), "x");
    // mkdir under a regular file fails, yet the result is 1; only the absence of the folder shows
    // the failure.
    EXPECT_EQ(CreateFolder(dir.file("file/sub").c_str()), 1);
    EXPECT_FALSE(jxtest::fileExists(dir.file("file/sub")));
}

std::vector<std::string> split(const char* text, const char* sep, int max = 100, int* rc = nullptr)
{
    // At least one entry is allocated, so data() points at storage even when max is 0 or negative.
    std::vector<char*> pieces(max > 0 ? max : 1, nullptr);
    int n = GetStringList(text, sep, pieces.data(), max);
    if (rc)
        *rc = n;
    std::vector<std::string> out;
    // When GetStringList returns 0 or -1 the loop does nothing, so no piece is read or freed.
    for (int i = 0; i < n; ++i) {
        out.emplace_back(pieces[i]);
        delete[] pieces[i];
    }
    return out;
}

TEST(GetStringList, Table)
{
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        const char* sep;
        V pieces;
    };
    // Rows cover empty, trailing and leading pieces, an empty text, empty and null separators
    // becoming a space (a double space giving an empty piece), a backslash separator, and a
    // two-character separator whose single ':' stays inside a piece.
    const Case cases[] = {
        {"128,160,,192", ",", V{"128", "160", "", "192"}},
        {"a,", ",", V{"a"}},
        {",a", ",", V{"", "a"}},
        {",,", ",", V{"", ""}},
        {"", ",", V{}},
        {"one", ",", V{"one"}},
        {"8000 11025  22050", "", V{"8000", "11025", "", "22050"}},
        {"8000 11025", nullptr, V{"8000", "11025"}},
        {"profileset\\Parameter\\audio", "\\", V{"profileset", "Parameter", "audio"}},
        {"a::b:c::", "::", V{"a", "b:c"}},
        {"7.40,12.20", ",", V{"7.40", "12.20"}},
    };
    for (const Case& c : cases) {
        int rc = -1;
        EXPECT_EQ(split(c.text, c.sep, 100, &rc), c.pieces) << c.text;
        EXPECT_EQ(rc, int(c.pieces.size())) << c.text;
    }
}

TEST(GetStringList, BoundsAreRefused)
{
    int rc = 0;
    // Three pieces exactly fill a maxPieces of 3; a fourth piece makes the whole call return -1
    // with nothing allocated.
    EXPECT_EQ(split("a,b,c", ",", 3, &rc).size(), 3u);
    EXPECT_EQ(split("a,b,c,d", ",", 3, &rc).size(), 0u);
    EXPECT_EQ(rc, -1);

    // A separator of JX_MAX_SEPARATOR (103) bytes is accepted, and one of 104 is refused before
    // any splitting.
    std::string sep103(JX_MAX_SEPARATOR, '-'), sep104(JX_MAX_SEPARATOR + 1, '-');
    std::string text = "a" + sep103 + "b";
    EXPECT_EQ(split(text.c_str(), sep103.c_str(), 10, &rc), (std::vector<std::string>{"a", "b"}));
    text = "a" + sep104 + "b";
    EXPECT_TRUE(split(text.c_str(), sep104.c_str(), 10, &rc).empty());
    EXPECT_EQ(rc, -1);

    // A null text gives 0, not -1.
    EXPECT_TRUE(split(nullptr, ",", 10, &rc).empty());
    EXPECT_EQ(rc, 0);
}

}  // namespace
