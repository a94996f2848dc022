/*
 * Tests the character conversions: ConverterCharacter between wide, UTF-8 and the locale's default
 * (ANSI) encoding, the six named wrappers built on it, and the CW2AEX/CA2WEX holders, which keep
 * short results in an inline buffer and longer ones on the heap. A global environment puts the
 * process under C.UTF-8 before any test runs, so there the default encoding behaves as UTF-8.
 * AsciiLocale switches to plain "C" for a single test. Output buffers are prefilled with 'X' so a
 * test can tell a written empty result from an untouched buffer. A return of 1 means success and 0
 * means failure throughout.
 */
#include "jxencodechar.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The tests run under C.UTF-8; the default C-string encoding is then UTF-8.
class LocaleEnvironment : public ::testing::Environment {
public:
    // When the system lacks C.UTF-8, setlocale returns null and this fatal failure in global
    // set-up stops the tests instead of letting them run under another locale.
    void SetUp() override { ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr); }
};
// The variable exists only so the registration runs during static initialization, before the tests
// start; gtest owns the environment from here on.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new LocaleEnvironment);

// Switches to the plain "C" locale (ASCII) for one test.
class AsciiLocale {
public:
    AsciiLocale() { setlocale(LC_ALL, "C"); }
    // Restores C.UTF-8, the environment's locale, not whatever was active before the constructor
    // ran.
    ~AsciiLocale() { setlocale(LC_ALL, "C.UTF-8"); }
};

// The buffer has 8 spare 'X' bytes past maxBytes, while the converter is only given maxBytes. The
// result is read as a C string, so the test depends on the converter writing a terminator, which
// it does on failure too and yields "".
std::string toUtf8(const std::wstring& w, unsigned long maxBytes = JX_CONVERT_MAX_BYTES, int* rc = nullptr)
{
    std::vector<char> buf(maxBytes + 8, 'X');
    int r = ConverterCharacter(w.c_str(), buf.data(), JX_CHAR_WIDE, JX_CHAR_UTF8, maxBytes);
    if (rc)
        *rc = r;
    return std::string(buf.data());
}

// The limit passed to the converter is in bytes even for wide output, so JX_CONVERT_MAX_BYTES
// bytes is exactly the buffer's size.
std::wstring toWide(const std::string& s, unsigned long kind = JX_CHAR_UTF8, int* rc = nullptr)
{
    std::vector<wchar_t> buf(JX_CONVERT_MAX_BYTES / sizeof(wchar_t), L'X');
    int r = ConverterCharacter(s.c_str(), buf.data(), kind, JX_CHAR_WIDE, JX_CONVERT_MAX_BYTES);
    if (rc)
        *rc = r;
    return std::wstring(buf.data());
}

TEST(Utf8, KnownCodePointsBothWays)
{
    struct Case {
        std::wstring wide;
        std::string utf8;
    };
    // The single code points sit on either side of the points where UTF-8 grows from one to two,
    // three and four bytes, plus the highest scalar value. The empty pair checks that an empty
    // text is a success, not a failure.
    const Case cases[] = {
        {L"", ""},
        {L"tone.mp3", "tone.mp3"},
        {std::wstring(1, wchar_t(0x7F)), "\x7F"},
        {std::wstring(1, wchar_t(0x80)), "\xC2\x80"},
        {std::wstring(1, wchar_t(0x7FF)), "\xDF\xBF"},
        {std::wstring(1, wchar_t(0x800)), "\xE0\xA0\x80"},
        {std::wstring(1, wchar_t(0xD7FF)), "\xED\x9F\xBF"},
        {std::wstring(1, wchar_t(0xE000)), "\xEE\x80\x80"},
        {std::wstring(1, wchar_t(0xFFFF)), "\xEF\xBF\xBF"},
        {std::wstring(1, wchar_t(0x10000)), "\xF0\x90\x80\x80"},
        {std::wstring(1, wchar_t(0x10FFFF)), "\xF4\x8F\xBF\xBF"},
        {L"/music/中文 音频.mp3", "/music/\xE4\xB8\xAD\xE6\x96\x87 \xE9\x9F\xB3\xE9\xA2\x91.mp3"},
        {L"/music/\U0001F3B5 tone.wav", "/music/\xF0\x9F\x8E\xB5 tone.wav"},
    };
    for (const Case& c : cases) {
        int rc = -1;
        EXPECT_EQ(toUtf8(c.wide, JX_CONVERT_MAX_BYTES, &rc), c.utf8);
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(toWide(c.utf8, JX_CHAR_UTF8, &rc), c.wide);
        EXPECT_EQ(rc, 1);
    }
}

// Every scalar value both ways, checked against the C library's own UTF-8 locale.
TEST(Utf8, EveryCodePointMatchesTheCLibrary)
{
    // A chunk of 4000 characters of at most 4 UTF-8 bytes each needs at most 16001 bytes with its
    // terminator. The return-code assert fails if that does not fit JX_CONVERT_MAX_BYTES.
    const size_t chunk = 4000;
    std::wstring text;
    std::vector<char> ours(JX_CONVERT_MAX_BYTES + 4), libc(JX_CONVERT_MAX_BYTES + 4);
    std::vector<wchar_t> back(chunk + 1);
    auto check = [&]() {
        ASSERT_EQ(ConverterCharacter(text.c_str(), ours.data(), JX_CHAR_WIDE, JX_CHAR_UTF8, ours.size()), 1);
        // wcstombs uses the C library's UTF-8 under C.UTF-8 and returns the byte count without a
        // terminator, so the reference string is built from n.
        size_t n = wcstombs(libc.data(), text.c_str(), libc.size());
        ASSERT_NE(n, size_t(-1));
        // The first code point of the chunk, in hex, tells which chunk differed.
        ASSERT_EQ(std::string(ours.data()), std::string(libc.data(), n)) << "chunk from U+" << std::hex << unsigned(text[0]);
        ASSERT_EQ(ConverterCharacter(ours.data(), back.data(), JX_CHAR_UTF8, JX_CHAR_WIDE, back.size() * sizeof(wchar_t)), 1);
        ASSERT_EQ(std::wstring(back.data()), text);
        text.clear();
    };
    // The loop starts at 1 because 0 would end the C string early. Surrogates are skipped because
    // they are not scalar values and are refused, which InvalidWideCharactersFail checks. This
    // leaves 1112063 code points: 278 full chunks and 63 left over.
    for (wchar_t c = 1; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        text.push_back(c);
        if (text.size() == chunk)
            check();
    }
    // This converts the last 63 code points, which never fill a chunk.
    if (!text.empty())
        check();
}

TEST(Utf8, InvalidInputFailsWithEmptyOutput)
{
    const char* const bad[] = {
        "\x80",              // continuation without a lead
        "a\xBF",
        "\xC0\x80",          // overlong NUL
        "\xC1\xBF",          // overlong U+7F
        "\xE0\x80\xAF",      // overlong '/'
        "\xE0\x9F\xBF",      // overlong U+7FF
        "\xF0\x82\x82\xAC",  // overlong U+20AC
        "\xF0\x8F\xBF\xBF",  // overlong U+FFFF
        "\xED\xA0\x80",      // U+D800
        "\xED\xBF\xBF",      // U+DFFF
        "\xF4\x90\x80\x80",  // U+110000
        "\xF8\x88\x80\x80\x80",
        "\xFF",
        "\xE4\xB8",          // cut sequence at the end
        "\xE4\xB8x",         // cut sequence before ASCII
        "\xF0\x9F\x8E",
    };
    for (const char* s : bad) {
        int rc = -1;
        // A refused text must give an empty output and return 0, not a partial conversion.
        EXPECT_EQ(toWide(s, JX_CHAR_UTF8, &rc), L"") << s;
        EXPECT_EQ(rc, 0) << s;
        // Under C.UTF-8 the default encoding is UTF-8 and refuses the same texts.
        std::vector<char> out(64, 'X');
        // out[0] starts as 'X', so the next check proves that the failure wrote a terminator.
        EXPECT_EQ(UTF8ToAnsi(s, out.data()), 0);
        EXPECT_EQ(out[0], '\0');
    }
}

TEST(Utf8, InvalidWideCharactersFail)
{
    const wchar_t bad[] = {wchar_t(0xD800), wchar_t(0xDBFF), wchar_t(0xDC00), wchar_t(0xDFFF),
                           wchar_t(0x110000), wchar_t(0x7FFFFFFF)};
    for (wchar_t c : bad) {
        // The bad character comes after "ok", so a failure must also discard the part already
        // converted: the expected output is "", not "ok".
        std::wstring w = L"ok";
        w.push_back(c);
        int rc = -1;
        EXPECT_EQ(toUtf8(w, JX_CONVERT_MAX_BYTES, &rc), "");
        EXPECT_EQ(rc, 0);
        std::vector<char> out(64, 'X');
        EXPECT_EQ(UnicodeToAnsi(w.c_str(), out.data()), 0);
        EXPECT_EQ(out[0], '\0');
    }
}

TEST(ConverterCharacter, OutputMustFitWithItsTerminator)
{
    const std::wstring w = L"a\U0001F3B5";  // 1 + 4 bytes in UTF-8
    int rc = -1;
    // 'a' takes 1 byte and the note 4, so 5 bytes plus the terminator is 6. A limit of 6 succeeds
    // and a limit of 5 fails with an empty output.
    EXPECT_EQ(toUtf8(w, 6, &rc), "a\xF0\x9F\x8E\xB5");
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(toUtf8(w, 5, &rc), "");
    EXPECT_EQ(rc, 0);

    // A wide output counts whole wide characters: three with the terminator.
    wchar_t wide[4] = {L'X', L'X', L'X', L'X'};
    // "ab" plus its terminator is 3 wide characters, which fit exactly.
    EXPECT_EQ(ConverterCharacter("ab", wide, JX_CHAR_UTF8, JX_CHAR_WIDE, 3 * sizeof(wchar_t)), 1);
    EXPECT_EQ(std::wstring(wide), L"ab");
    // "abc" needs 4 wide characters. The 3 extra bytes are less than one wchar_t and do not count,
    // so this fails and clears wide[0].
    EXPECT_EQ(ConverterCharacter("abc", wide, JX_CHAR_UTF8, JX_CHAR_WIDE, 3 * sizeof(wchar_t) + 3), 0);
    EXPECT_EQ(wide[0], L'\0');

    // No room even for the terminator: nothing is written.
    char none[2] = {'X', 'X'};
    // A limit of 0 leaves no room even for the terminator, so the buffer is not touched. A limit
    // of 1 fits the empty result.
    EXPECT_EQ(ConverterCharacter(L"", none, JX_CHAR_WIDE, JX_CHAR_UTF8, 0), 0);
    EXPECT_EQ(none[0], 'X');
    EXPECT_EQ(ConverterCharacter(L"", none, JX_CHAR_WIDE, JX_CHAR_UTF8, 1), 1);
    EXPECT_EQ(none[0], '\0');
}

TEST(ConverterCharacter, NullSourceAndUnknownKinds)
{
    char out[8] = "XXXXXXX";
    EXPECT_EQ(ConverterCharacter(nullptr, out, JX_CHAR_UTF8, JX_CHAR_UTF8, sizeof out), 0);
    EXPECT_EQ(out[0], '\0');
    strcpy(out, "XXXXXXX");
    // 3 as the source kind, and 7 as the target kind below, are expected to be refused with a
    // cleared output.
    EXPECT_EQ(ConverterCharacter("abc", out, 3, JX_CHAR_UTF8, sizeof out), 0);
    EXPECT_EQ(out[0], '\0');
    strcpy(out, "XXXXXXX");
    EXPECT_EQ(ConverterCharacter("abc", out, JX_CHAR_UTF8, 7, sizeof out), 0);
    // A null destination returns 0 instead of being written through.
    EXPECT_EQ(ConverterCharacter("abc", nullptr, JX_CHAR_UTF8, JX_CHAR_UTF8, sizeof out), 0);

    char empty[4] = "XXX";
    EXPECT_EQ(UnicodeToUTF8(L"", empty), 1);
    EXPECT_EQ(empty[0], '\0');
}

TEST(NamedConversions, AllSixUnderUtf8Locale)
{
    const std::wstring wide = L"Ringtone 中文 \U0001F3B5";
    const std::string utf8 = "Ringtone \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x8E\xB5";
    std::vector<char> n(JX_CONVERT_MAX_BYTES);
    std::vector<wchar_t> w(JX_CONVERT_MAX_BYTES / sizeof(wchar_t));

    // Under C.UTF-8 the ANSI and UTF-8 forms match, so all six wrappers must give the same texts.
    ASSERT_EQ(UnicodeToUTF8(wide.c_str(), n.data()), 1);
    EXPECT_EQ(std::string(n.data()), utf8);
    ASSERT_EQ(UnicodeToAnsi(wide.c_str(), n.data()), 1);
    EXPECT_EQ(std::string(n.data()), utf8);
    ASSERT_EQ(UTF8ToAnsi(utf8.c_str(), n.data()), 1);
    EXPECT_EQ(std::string(n.data()), utf8);
    ASSERT_EQ(AnsiToUTF8(utf8.c_str(), n.data()), 1);
    EXPECT_EQ(std::string(n.data()), utf8);
    ASSERT_EQ(UTF8ToUnicode(utf8.c_str(), w.data()), 1);
    EXPECT_EQ(std::wstring(w.data()), wide);
    ASSERT_EQ(AnsiToUnicode(utf8.c_str(), w.data()), 1);
    EXPECT_EQ(std::wstring(w.data()), wide);

    // The named conversions stop at their 16384-byte bound.
    std::wstring longText(4095, L'a');
    EXPECT_EQ(UnicodeToUTF8(longText.c_str(), n.data()), 1);
    // With 4-byte wchar_t, 4095 characters plus the terminator take 4096*4 = 16384 bytes and fit.
    EXPECT_EQ(UTF8ToUnicode(std::string(4095, 'a').c_str(), w.data()), 1);
    // 4096 characters plus the terminator need 16388 bytes, past the bound, so this fails and
    // clears the output.
    EXPECT_EQ(UTF8ToUnicode(std::string(4096, 'a').c_str(), w.data()), 0);
    EXPECT_EQ(w[0], L'\0');
}

// Under the "C" locale the default encoding is ASCII (through iconv): what it cannot represent
// fails, in both directions.
TEST(NamedConversions, AsciiLocaleRefusesWhatItCannotRepresent)
{
    AsciiLocale ascii;
    char n[64];
    wchar_t w[64];
    ASSERT_EQ(UnicodeToAnsi(L"plain.mp3", n), 1);
    EXPECT_STREQ(n, "plain.mp3");
    ASSERT_EQ(AnsiToUnicode("plain.mp3", w), 1);
    EXPECT_EQ(std::wstring(w), L"plain.mp3");

    // é is outside ASCII, so under "C" the conversion fails with an empty output.
    EXPECT_EQ(UnicodeToAnsi(L"caf\u00e9", n), 0);
    EXPECT_STREQ(n, "");
    EXPECT_EQ(AnsiToUnicode("caf\xC3\xA9", w), 0);
    EXPECT_EQ(std::wstring(w), L"");
    EXPECT_EQ(UTF8ToAnsi("caf\xC3\xA9", n), 0);
    ASSERT_EQ(AnsiToUTF8("abc", n), 1);
    EXPECT_STREQ(n, "abc");

    // Does not fit: the terminator counts.
    EXPECT_EQ(ConverterCharacter(L"abcd", n, JX_CHAR_WIDE, JX_CHAR_ANSI, 4), 0);
    EXPECT_EQ(ConverterCharacter(L"abcd", n, JX_CHAR_WIDE, JX_CHAR_ANSI, 5), 1);
    EXPECT_STREQ(n, "abcd");
}

TEST(CW2AEX, InlineUpTo31CharactersHeapFrom32)
{
    const std::wstring t31(31, L'x'), t32(32, L'y');
    // Inline up to 31 characters follows from a 4n+4 byte need: 31 characters need 128 bytes and
    // fit the buffer, while 32 need 132 and go to the heap.
    CW2AEX<128> a(t31.c_str(), JX_CODEPAGE_UTF8);
    EXPECT_EQ(a.m_psz, a.m_szBuffer);
    EXPECT_EQ(std::string(a), std::string(31, 'x'));
    // The inline buffer past the text is expected to be all zeros, not just terminated.
    for (size_t i = 31; i < 128; ++i)
        ASSERT_EQ(a.m_szBuffer[i], '\0') << i;

    CW2AEX<128> b(t32.c_str(), JX_CODEPAGE_ANSI);
    EXPECT_NE(b.m_psz, b.m_szBuffer);
    EXPECT_EQ(std::string(b), std::string(32, 'y'));

    // A heap text of the widest characters fills its 4n+4 bytes without overflow.
    std::wstring emoji;
    for (int i = 0; i < 100; ++i)
        emoji += L"\U0001F3B5";
    CW2AEX<128> c(emoji.c_str(), JX_CODEPAGE_UTF8);
    // 100 four-byte characters give 400 bytes in a heap block sized 4*100+4 = 404.
    EXPECT_EQ(strlen(c), 400u);

    // Init again releases the heap text and goes back inline.
    c.Init(L"short", JX_CODEPAGE_UTF8);
    EXPECT_EQ(c.m_psz, c.m_szBuffer);
    EXPECT_STREQ(c, "short");
}

TEST(CW2AEX, CodePagesNullAndFailures)
{
    CW2AEX<128> nul(nullptr, JX_CODEPAGE_UTF8);
    EXPECT_EQ(nul.m_psz, nullptr);

    // This code page is neither JX_CODEPAGE constant; the holder still yields a non-null, empty
    // text.
    CW2AEX<128> other(L"abc", 1252);
    ASSERT_NE(other.m_psz, nullptr);
    EXPECT_STREQ(other, "");

    CW2AEX<128> bad(L"a\xD800", JX_CODEPAGE_UTF8);
    EXPECT_STREQ(bad, "");

    CW2AEX<128> path(L"/music/\U0001F3B5 中文.mp3", JX_CODEPAGE_UTF8);
    EXPECT_STREQ(path, "/music/\xF0\x9F\x8E\xB5 \xE4\xB8\xAD\xE6\x96\x87.mp3");

    AsciiLocale ascii;
    CW2AEX<128> ansi(L"\u4e2d", JX_CODEPAGE_ANSI);
    EXPECT_STREQ(ansi, "");
    // 40 characters exceed the inline limit, so this checks that a failure on the heap path also
    // gives "".
    CW2AEX<128> ansiLong(std::wstring(40, L'\u00e9').c_str(), JX_CODEPAGE_ANSI);
    EXPECT_STREQ(ansiLong, "");
}

TEST(CA2WEX, InlineBoundaryNullAndInvalid)
{
    const std::string b127(127, 'q'), b128(128, 'r');
    // 127 characters plus the terminator fill the 128 inline wide characters exactly, while 128
    // characters go to the heap. No code page is given, so the default is used.
    CA2WEX<128> a(b127.c_str());
    EXPECT_EQ(a.m_psz, a.m_szBuffer);
    EXPECT_EQ(std::wstring(a), std::wstring(127, L'q'));
    CA2WEX<128> b(b128.c_str(), JX_CODEPAGE_UTF8);
    EXPECT_NE(b.m_psz, b.m_szBuffer);
    EXPECT_EQ(std::wstring(b), std::wstring(128, L'r'));

    CA2WEX<128> cjk("\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x8E\xB5");
    EXPECT_EQ(std::wstring(cjk), L"中文 \U0001F3B5");

    CA2WEX<128> nul(nullptr);
    EXPECT_EQ(nul.m_psz, nullptr);

    // mbstowcs refuses the sequence: an empty, terminated text, inline and on the heap.
    CA2WEX<128> bad("abc\xFF" "def");
    EXPECT_STREQ(bad, L"");
    std::string longBad(300, 'z');
    // The string is long enough for the heap path, with a lone continuation byte in the middle.
    longBad[200] = '\x80';
    CA2WEX<128> badHeap(longBad.c_str());
    EXPECT_STREQ(badHeap, L"");
}

}  // namespace
