// The INI reader: section and key rules, name listings, line ends, over-long lines and bounded
// outputs. Every output buffer is a heap block of exactly the size passed, so the sanitizer run
// catches any write past it.
#include "jxprofile.h"
#include "jxtest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The value of that line is 1021 bytes, which is the length the over-long cases expect. Anything
// appended after kLong is the tail of the line beyond the reader's limit.
const std::string kLong(1021, 'x');  // "a=" + kLong fills the reader's 1023-byte line exactly

// Keeps the whole buffer rather than just the C string, so a case can check which bytes past the
// terminator were written.
struct Result {
    int rc;
    std::string out;  // the whole buffer
};

// The buffer is exactly size bytes, filled with '#', so any byte the reader did not touch still
// shows as '#'.
Result getString(const std::string& path, const char* section, const char* key, const char* def, int size) {
    std::vector<char> buf((size_t)size, '#');
    int rc = GetPrivateProfileString(section, key, def, buf.data(), size, path.c_str());
    return {rc, std::string(buf.begin(), buf.end())};
}

// The C string at the start of a buffer.
std::string cstr(const std::string& buf) { return buf.substr(0, buf.find('\0')); }

TEST(IniReader, ValueLookup) {
    struct Case {
        const char* what;
        std::string file;
        const char* section;
        const char* key;
        int expected;
        // A key that is found with an empty value gives "" rather than "dflt" and rc 0. So rc 0
        // alone does not tell a found empty value from a missing key.
        std::string out;  // the value, or the default "dflt" when nothing was found
    } cases[] = {
        {"header in capitals", "[JXPROFILE_R]\nlogo=x\n", "jxprofile_r", "logo", 1, "x"},
        {"blanks inside the brackets", "[ jxprofile_r ]\nlogo=x\n", "jxprofile_r", "logo", 0, "dflt"},
        {"bytes before the header, comment after it", "\xEF\xBB\xBF  [jxprofile_r] ; main\nlogo=x\n", "jxprofile_r",
         "logo", 1, "x"},
        {"section name inside an earlier value", "[a]\nnote=[jxprofile_r]\nlogo=x\n", "jxprofile_r", "logo", 1, "x"},
        {"section name inside a comment", ";[jxprofile_r]\nlogo=x\n", "jxprofile_r", "logo", 1, "x"},
        {"blanks around the key, leading value blanks dropped, trailing kept", "[s]\nLogo =  abc  \n", "s", "logo", 5,
         "abc  "},
        {"tabs and line feeds around the key", "[s]\n\tk\t=\tv\n", "s", "K", 1, "v"},
        {"= inside the value", "[s]\nurl=a=b\n", "s", "url", 3, "a=b"},
        {"; behind a value is part of it", "[s]\nk=v ;c\n", "s", "k", 4, "v ;c"},
        {"quotation marks are part of the value", "[s]\nk=\"v\"\n", "s", "k", 3, "\"v\""},
        {"# is an ordinary character", "[s]\n#x=1\n", "s", "#x", 1, "1"},
        {"empty and comment lines are passed over", "[s]\n\n;c=9\n\nk=1\n", "s", "k", 1, "1"},
        {"CR LF line ends", "[s]\r\n;c\r\n\r\nk=1\r\nm= 2 \r\n", "s", "m", 2, "2 "},
        {"a lone CR is no line end", "[s]\nk=v\r", "s", "k", 2, "v\r"},
        {"last line without line end", "[s]\nk=v", "s", "k", 1, "v"},
        {"empty value", "[s]\nk=\n", "s", "k", 0, ""},
        {"key below a line without =", "[s]\nplain\nk=1\n", "s", "k", 0, "dflt"},
        {"a blank then ; is no comment", "[s]\n ;c\nk=1\n", "s", "k", 0, "dflt"},
        {"key twice: its first value", "[s]\nk=1\nk=2\n", "s", "k", 1, "1"},
        {"duplicate section: the second is never read", "[s]\na=1\n[s]\nb=2\n", "s", "b", 0, "dflt"},
        {"duplicate section: the first is read", "[s]\na=1\n[s]\nb=2\n", "s", "a", 1, "1"},
        {"the section ends at the next header", "[s]\na=1\n[t]\nb=2\n", "s", "b", 0, "dflt"},
        {"missing section", "[s]\nk=1\n", "t", "k", 0, "dflt"},
        {"a long section name", "[" + std::string(200, 'n') + "]\nk=1\n", nullptr, "k", 1, "1"},
        // The rest of an over-long line is skipped: never a key, a header or a section end.
        {"over-long line: first 1023 bytes kept", "[s]\na=" + kLong + "tail\n", "s", "a", 1021, kLong},
        {"over-long line: its tail is no key", "[s]\na=" + kLong + "k=evil\nb=2\n", "s", "k", 0, "dflt"},
        {"over-long line: reading goes on after it", "[s]\na=" + kLong + "k=evil\nb=2\n", "s", "b", 1, "2"},
        {"over-long line: its tail ends no section", "[s]\na=" + kLong + "[t]\nb=2\n", "s", "b", 1, "2"},
        {"over-long line: its tail opens no section", "[s]\na=" + kLong + "[t]\nb=2\n", "t", "b", 0, "dflt"},
        {"over-long CR LF line", "[s]\na=" + kLong + "\r\nb=2\r\n", "s", "b", 1, "2"},
    };
    // All cases share one file, which is rewritten before each read, so no case sees the text of
    // another.
    jxtest::TempDir dir;
    for (const Case& c : cases) {
        jxtest::writeFile(dir.file("f.ini"), c.file);
        // A null section stands for 200 upper-case 'N's, looked up against a header of 200
        // lower-case 'n's. That one case checks both a long name and matching without regard to
        // case.
        std::string section = c.section ? c.section : std::string(200, 'N');
        // The 2048-byte buffer is larger than any expected value, so no case here is refused for
        // size.
        Result r = getString(dir.file("f.ini"), section.c_str(), c.key, "dflt", 2048);
        EXPECT_EQ(r.rc, c.expected) << c.what;
        EXPECT_EQ(cstr(r.out), c.out) << c.what;
    }
}

// With a null key the reader lists the section's key names, each ending in NUL, with one more NUL
// closing the list. rc counts the list without that last NUL: "a\0b\0d \0" is 2+2+3 = 7. A line
// without = ("b") is listed whole, although in a value lookup such a line hides the keys below it.
TEST(IniReader, NameListing) {
    struct Case {
        const char* what;
        std::string file;
        int size;
        int expected;
        std::string list;  // bytes at the start of out
    } cases[] = {
        {"names up to =, untrimmed, comments passed over", "[s]\na=1\nb\n;c=3\nd = 4\n[next]\ne=5\n", 64, 7,
         std::string("a\0b\0d \0\0", 8)},
        {"CR LF line ends", "[s]\r\na=1\r\n\r\nb\r\n", 64, 4, std::string("a\0b\0\0", 5)},
        {"a line beginning with = ends at its second =", "[s]\n=x=y\n", 64, 3, std::string("=x\0\0", 4)},
        {"a section without names keeps the default", "[s]\n[t]\na=1\n", 64, 0, std::string("dflt\0", 5)},
        {"the list stops before a name that does not fit", "[s]\na=1\nb=2\nd =3\n", 5, 4,
         std::string("a\0b\0\0", 5)},
        {"no name fits", "[s]\nabc=1\n", 4, 0, std::string("\0", 1)},
    };
    jxtest::TempDir dir;
    for (const Case& c : cases) {
        jxtest::writeFile(dir.file("f.ini"), c.file);
        // "dflt" and its NUL need 5 bytes, so smaller buffers get an empty default. With size 5,
        // "a\0b\0" plus the closing NUL fills the buffer, and "d " is left out.
        Result r = getString(dir.file("f.ini"), "s", nullptr, c.size >= 5 ? "dflt" : "", c.size);
        EXPECT_EQ(r.rc, c.expected) << c.what;
        EXPECT_EQ(r.out.substr(0, c.list.size()), c.list) << c.what;
    }
}

// The result is the length of the name taken from the last header line, not the length of the
// list. In the fourth case it is 1, the length of "c", even though "c" did not fit and is not in
// the list.
TEST(IniReader, SectionListing) {
    struct Case {
        const char* what;
        std::string file;
        int size;
        int expected;
        std::string list;
    } cases[] = {
        {"only lines beginning with [; result from the last of them", "[a]\nx=[b]\n[]\n[c\n", 64, 0,
         std::string("a\0\0", 3)},
        {"all names", "[alpha]\nk=1\n[b] ; c\n", 64, 1, std::string("alpha\0b\0\0", 9)},
        {"a header not at the line start is no section here", " [a]\n", 8, 0, "########"},
        {"names that do not fit are left out", "[ab]\n[c]\n", 4, 1, std::string("ab\0\0", 4)},
        {"over-long line: its tail is no header", "[" + std::string(1100, 'n') + "\n[tail]\n", 8, 4,
         std::string("tail\0\0", 6)},
    };
    jxtest::TempDir dir;
    for (const Case& c : cases) {
        jxtest::writeFile(dir.file("f.ini"), c.file);
        // A case that finds no section expects all eight '#' to remain. Nothing is written, not
        // even a terminator.
        std::vector<char> buf((size_t)c.size, '#');
        EXPECT_EQ(GetPrivateProfileSectionNames(buf.data(), c.size, dir.file("f.ini").c_str()), c.expected) << c.what;
        EXPECT_EQ(std::string(buf.begin(), buf.begin() + (long)c.list.size()), c.list) << c.what;
    }
    // A missing file likewise leaves the buffer untouched and gives 0.
    std::vector<char> buf(8, '#');
    EXPECT_EQ(GetPrivateProfileSectionNames(buf.data(), 8, dir.file("missing").c_str()), 0);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), "########");
}

TEST(IniReader, MissingInputAndBoundedOutput) {
    jxtest::TempDir dir;
    const std::string file = dir.file("f.ini");
    jxtest::writeFile(file, "[s]\nk=abcd\n");
    const std::string missing = dir.file("missing.ini");

    // Nothing to read: 0 and the default, also a non-empty one.
    EXPECT_EQ(getString(missing, "s", "k", "dflt", 16).rc, 0);
    EXPECT_EQ(cstr(getString(missing, "s", "k", "dflt", 16).out), "dflt");
    // A null section gives the default, just like a missing file.
    EXPECT_EQ(cstr(getString(file, nullptr, "k", "dflt", 16).out), "dflt");
    std::vector<char> buf(16, '#');
    // A null path also gives 0 and the default.
    EXPECT_EQ(GetPrivateProfileString("s", "k", "dflt", buf.data(), 16, nullptr), 0);
    EXPECT_EQ(cstr(std::string(buf.begin(), buf.end())), "dflt");
    // A null default gives empty text.
    EXPECT_EQ(cstr(getString(file, "s", "x", nullptr, 16).out), "");

    // A value or a default that does not fit is refused whole.
    Result r = getString(file, "s", "k", "d", 4);
    // "abcd" needs 5 bytes but only 4 are given. The value is refused whole (rc 0), and the
    // default "d", which fits, is written instead.
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(cstr(r.out), "d");
    // Exactly 5 bytes fit "abcd" and its NUL, so rc is the full length 4.
    r = getString(file, "s", "k", "dflt", 5);
    EXPECT_EQ(r.rc, 4);
    EXPECT_EQ(cstr(r.out), "abcd");
    // With the key missing, "dflt" also needs 5 bytes. It is not cut to "dfl"; the output is
    // empty.
    r = getString(file, "s", "x", "dflt", 4);
    EXPECT_EQ(cstr(r.out), "");
    // A null output gives 0 even though the value exists, so the call cannot be used to ask for a
    // length.
    EXPECT_EQ(GetPrivateProfileString("s", "k", "d", nullptr, 8, file.c_str()), 0);
    EXPECT_EQ(GetPrivateProfileString("s", "k", "d", buf.data(), 0, file.c_str()), 0);
}

// ExtractSection takes the text from the first '[' to the first ']' after it, and returns the
// name's length. "x[ab]y]" gives "ab" (2), and "[a[b]" gives "a[b" (3). A missing bracket, an
// empty name, or a name that needs more than size bytes gives 0 and an empty name. "abc" fits in 4
// bytes, but "abcd" does not.
TEST(IniReader, ExtractSectionAndTrim) {
    struct Case {
        const char* line;
        int size;
        int expected;
        const char* name;
    } cases[] = {
        {"[abc]", 8, 3, "abc"}, {"x[ab]y]", 8, 2, "ab"}, {"[a[b]", 8, 3, "a[b"}, {"[]", 8, 0, ""},
        {"[ab", 8, 0, ""},      {"ab]", 8, 0, ""},       {"[abcd]", 4, 0, ""},  {"[abc]", 4, 3, "abc"},
    };
    for (const Case& c : cases) {
        std::vector<char> name((size_t)c.size, '#');
        EXPECT_EQ(ExtractSection(c.line, name.data(), c.size), c.expected) << c.line;
        EXPECT_STREQ(name.data(), c.name) << c.line;
    }
    // Blanks inside the text stay; spaces, tabs and line feeds are stripped at both ends.
    EXPECT_STREQ(trim(" \t\n a b \t\n"), "a b");
    EXPECT_STREQ(trim("\r x"), "\r x");  // a CR is no blank
    EXPECT_STREQ(trim("   "), "");
    EXPECT_STREQ(trim(std::string(2000, 'y').c_str()), "");  // longer than the reader's buffer
}

}  // namespace
