// Signed values of the application profile and the version file.
#include "jxcrpt_sign.h"
#include "jxprofile.h"
#include "jxtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Key {
    std::string privatePem;
    jxcrpt::Bytes publicDer;
};

const Key& testKey(int which = 0) {
    static Key keys[2];
    static bool made = false;
    if (!made) {
        for (Key& k : keys) EXPECT_TRUE(jxcrpt::generateKey(1024, &k.privatePem, &k.publicDer));
        made = true;
    }
    return keys[which];
}

std::string hexSignature(const std::string& text, int key = 0) {
    return jxcrpt::toHex(jxcrpt::sign(testKey(key).privatePem, text));
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return s;
}

// TEXT of a key line of a signed profile file: what stands between "key=" and the first ",".
std::string signedText(const std::string& file, const std::string& key) {
    std::string body = jxtest::readFile(file);
    size_t at = body.find("\n" + key + "=");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
    return body.substr(at, body.find(',', at) - at);
}

TEST(SignedValue, Cases) {
    const std::string sig = hexSignature("Clip");
    std::string flipped = sig;
    flipped[10] = flipped[10] == '0' ? '1' : '0';
    std::string nonHex = sig;
    nonHex[6] = 'G';
    std::string highByte = sig;
    highByte[6] = '\xE1';  // folds to no hexadecimal digit in any locale

    struct Case {
        const char* what;
        std::string value;
        int expected;
        std::string out;
    } cases[] = {
        {"valid", "Clip," + sig, 4, "Clip"},
        {"lower-case hex", "Clip," + lower(sig), 4, "Clip"},
        {"blanks after = are no part of the text", "  \tClip," + sig, 4, "Clip"},
        {"tampered text", "Clap," + sig, 0, ""},
        {"text with a trailing blank", "Clip ," + sig, 0, ""},
        {"tampered signature", "Clip," + flipped, 0, ""},
        {"signature of another text", "Clip," + hexSignature("Clap"), 0, ""},
        {"signature by another key", "Clip," + hexSignature("Clip", 1), 0, ""},
        {"odd hex length", "Clip," + sig.substr(1), 0, ""},
        {"one digit more", "Clip," + sig + "0", 0, ""},
        {"one byte more", "Clip," + sig + "00", 0, ""},
        {"blank behind the digits", "Clip," + sig + " ", 0, ""},
        {"no comma", "Clip", 0, ""},
        {"no signature", "Clip,", 0, ""},
        {"non-hex digit", "Clip," + nonHex, 0, ""},
        {"byte above 0x7f among the digits", "Clip," + highByte, 0, ""},
        {"empty text signed", "," + hexSignature(""), 0, ""},
    };
    // All values in one file: each is judged by itself.
    std::string file = "; signed values\n[jxprofile_r]\n";
    for (size_t i = 0; i < std::size(cases); ++i) file += "v" + std::to_string(i) + "=" + cases[i].value + "\n";
    jxtest::TempDir dir;
    const std::string path = dir.file("jxprofile_r.data");
    jxtest::writeFile(path, file);
    const Key& k = testKey();
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::vector<char> out(256, '#');
        std::string key = "V" + std::to_string(i);  // key names compare without regard to case
        int rc = JxProfileReadSigned(path.c_str(), key.c_str(), k.publicDer.data(), (int)k.publicDer.size(),
                                     out.data(), (int)out.size());
        EXPECT_EQ(rc, cases[i].expected) << cases[i].what;
        EXPECT_STREQ(out.data(), cases[i].out.c_str()) << cases[i].what;
    }

    // A missing key, a missing file, a null or empty key give the empty text and 0.
    auto read = [&](const std::string& p, const char* key, int size) {
        std::vector<char> out((size_t)size, '#');
        int rc = JxProfileReadSigned(p.c_str(), key, k.publicDer.data(), (int)k.publicDer.size(), out.data(), size);
        return std::make_pair(rc, std::string(out.data(), strnlen(out.data(), out.size())));
    };
    EXPECT_EQ(read(path, "missing", 16), std::make_pair(0, std::string()));
    EXPECT_EQ(read(dir.file("none.data"), "v0", 16), std::make_pair(0, std::string()));
    EXPECT_EQ(read(path, "", 16), std::make_pair(0, std::string()));
    EXPECT_EQ(read(path, nullptr, 16), std::make_pair(0, std::string()));
    // TEXT that does not fit the output is refused; without an output the length still shows.
    EXPECT_EQ(read(path, "v0", 4), std::make_pair(0, std::string()));
    EXPECT_EQ(read(path, "v0", 5), std::make_pair(4, std::string("Clip")));
    EXPECT_EQ(JxProfileReadSigned(path.c_str(), "v0", k.publicDer.data(), (int)k.publicDer.size(), nullptr, 0), 4);
}

// The shipped profile beside the executables, signed by the build for its embedded key.
class ShippedProfile : public ::testing::Test {
protected:
    const std::string bin = jxtest::binDir();
    const std::string shipped = bin + "/jxprofile_r.data";
};

TEST_F(ShippedProfile, VerifiesWithTheEmbeddedKey) {
    ASSERT_TRUE(jxtest::fileExists(shipped)) << shipped;
    JxProfilePath(bin.c_str());
    for (const char* key : {"logo", "app", "url", "support_email"}) {
        char out[256];
        std::string expected = signedText(shipped, key);
        ASSERT_FALSE(expected.empty()) << key;
        EXPECT_EQ(JxProfileGetA(key, out, sizeof out), (int)expected.size()) << key;
        EXPECT_EQ(out, expected) << key;
        EXPECT_EQ(JxProfileGetA(key, nullptr, 0), (int)expected.size()) << key;
    }
}

TEST_F(ShippedProfile, FolderAndTampering) {
    jxtest::TempDir dir;
    std::string body = jxtest::readFile(shipped);
    size_t app = body.find("\napp=");
    ASSERT_NE(app, std::string::npos);
    body[app + 5] ^= 0x20;  // one letter of the application name changes case
    jxtest::writeFile(dir.file("jxprofile_r.data"), body);

    char out[256];
    JxProfilePath((dir.path() + "/").c_str());  // a trailing "/" is not doubled
    EXPECT_EQ(JxProfileGetA("app", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_GT(JxProfileGetA("logo", out, sizeof out), 0);  // the other values stay valid

    // A null, empty or over-long folder keeps the folder set before.
    JxProfilePath(nullptr);
    JxProfilePath("");
    JxProfilePath(std::string(5000, 'd').c_str());
    EXPECT_EQ(JxProfileGetA("app", out, sizeof out), 0);
    EXPECT_GT(JxProfileGetA("logo", out, sizeof out), 0);

    JxProfilePath(dir.file("empty").c_str());  // no profile there
    EXPECT_EQ(JxProfileGetA("logo", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
}

TEST(VersionFile, SectionAnyCaseValueUnsigned) {
    jxtest::TempDir dir;
    jxtest::writeFile(dir.file("jxver.data"), "[other]\nver=9\n[RINGTONE clip MAKER]\nver= 1.0.0,not a signature\n");
    JxProfilePath(dir.path().c_str());
    char out[64];
    EXPECT_EQ(JxVerGetA("Ringtone Clip Maker", out, sizeof out), 21);
    EXPECT_STREQ(out, "1.0.0,not a signature");
    EXPECT_EQ(JxVerGetA("Ringtone Clip Maker", nullptr, 0), 21);
    EXPECT_EQ(JxVerGetA("Ringtone Clip Maker", out, 21), 0);  // does not fit: refused
    EXPECT_STREQ(out, "");
    EXPECT_EQ(JxVerGetA("Missing App", out, sizeof out), 0);
    EXPECT_STREQ(out, "");

    strcpy(out, "kept");
    EXPECT_EQ(JxVerGetA("", out, sizeof out), -1);
    EXPECT_EQ(JxVerGetA(nullptr, out, sizeof out), -1);
    EXPECT_STREQ(out, "kept");

    JxProfilePath(dir.file("elsewhere").c_str());
    EXPECT_EQ(JxVerGetA("Ringtone Clip Maker", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
}

}  // namespace
