// The signature check of the application profile and the signing tool that goes with it.
#include "jxcrpt_sign.h"
#include "jxcrpt_util.h"
#include "jxtest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using jxcrpt::Bytes;

struct KeyPair {
    std::string privatePem;
    Bytes publicDer;
};

// The pair is made on the first call and shared by every later test in the process. A failed
// generation is reported, but it leaves an empty pair behind.
const KeyPair& key1024() {
    static const KeyPair k = [] {
        KeyPair p;
        EXPECT_TRUE(jxcrpt::generateKey(1024, &p.privatePem, &p.publicDer));
        return p;
    }();
    return k;
}

// A second, independent key, used only for a signature that must not verify under key1024.
const KeyPair& otherKey() {
    static const KeyPair k = [] {
        KeyPair p;
        EXPECT_TRUE(jxcrpt::generateKey(1024, &p.privatePem, &p.publicDer));
        return p;
    }();
    return k;
}

// An empty signature passes length 0, so it is refused as a bad argument whatever pointer data()
// gives.
int check(const Bytes& key, const std::string& data, const Bytes& signature) {
    return jxcrpt_check(key.data(), (int)key.size(), (const unsigned char*)data.data(), (int)data.size(),
                        signature.data(), (int)signature.size());
}

TEST(JxcrptCheck, KeyFormAndSizes) {
    // A 1024-bit key in the PKCS#1 DER form is 140 bytes; its signatures are 128 bytes.
    EXPECT_EQ(key1024().publicDer.size(), 140u);
    EXPECT_EQ(jxcrpt::sign(key1024().privatePem, "x").size(), 128u);
    KeyPair big;
    ASSERT_TRUE(jxcrpt::generateKey(2048, &big.privatePem, &big.publicDer));
    // A 2048-bit key's DER form is 270 bytes and its signatures are 256.
    EXPECT_EQ(big.publicDer.size(), 270u);
    Bytes sig = jxcrpt::sign(big.privatePem, "Ringtone");
    EXPECT_EQ(sig.size(), 256u);
    EXPECT_EQ(check(big.publicDer, "Ringtone", sig), JXCRPT_OK);
}

TEST(JxcrptCheck, Cases) {
    const Bytes& key = key1024().publicDer;
    const std::string text = "support@ringclip.example.org";
    const Bytes good = jxcrpt::sign(key1024().privatePem, text);
    ASSERT_EQ(good.size(), 128u);

    // The vector is taken by value, so each case gets a changed copy and good stays intact; only
    // the lowest bit changes.
    auto flipped = [](Bytes b, size_t at) { b[at] ^= 0x01; return b; };
    Bytes trailing = key;
    trailing.push_back(0);
    // Dropping the last byte leaves the DER lengths inside the key pointing past its end.
    Bytes truncated(key.begin(), key.end() - 1);
    Bytes shortSig(good.begin(), good.end() - 1), longSig = good;
    longSig.push_back(0);
    std::string changed = text;
    // XOR with 0x20 flips the ASCII case bit, so one character changes and the length does not.
    changed[3] ^= 0x20;

    struct Case {
        const char* what;
        Bytes key;
        std::string data;
        Bytes signature;
        int expected;
    } cases[] = {
        {"valid", key, text, good, JXCRPT_OK},
        {"empty text signed", key, "", jxcrpt::sign(key1024().privatePem, ""), JXCRPT_OK},
        {"text changed in one byte", key, changed, good, JXCRPT_MISMATCH},
        {"text with one more byte", key, text + " ", good, JXCRPT_MISMATCH},
        {"signature changed in its first byte", key, text, flipped(good, 0), JXCRPT_MISMATCH},
        {"signature changed in its last byte", key, text, flipped(good, 127), JXCRPT_MISMATCH},
        {"signature of another text", key, text, jxcrpt::sign(key1024().privatePem, "other"), JXCRPT_MISMATCH},
        {"signature by another key", key, text, jxcrpt::sign(otherKey().privatePem, text), JXCRPT_MISMATCH},
        {"signature one byte short", key, text, shortSig, JXCRPT_BAD_LENGTH},
        {"signature one byte long", key, text, longSig, JXCRPT_BAD_LENGTH},
        {"key with a trailing byte", trailing, text, good, JXCRPT_BAD_KEY},
        {"key cut short", truncated, text, good, JXCRPT_BAD_KEY},
        {"key of random bytes", Bytes(140, 0x5a), text, good, JXCRPT_BAD_KEY},
        {"empty signature", key, text, Bytes(), JXCRPT_BAD_ARGUMENT},
    };
    // The streamed name tells which row failed.
    for (const Case& c : cases) EXPECT_EQ(check(c.key, c.data, c.signature), c.expected) << c.what;
}

TEST(JxcrptCheck, BadArguments) {
    const Bytes& key = key1024().publicDer;
    Bytes sig = jxcrpt::sign(key1024().privatePem, "");
    const unsigned char* k = key.data();
    int kn = (int)key.size(), sn = (int)sig.size();
    // sig was made over the empty text, so null data with length 0 must verify.
    EXPECT_EQ(jxcrpt_check(k, kn, nullptr, 0, sig.data(), sn), JXCRPT_OK);  // empty text, no pointer
    // Each remaining call breaks one argument rule: null key, zero key length, null data with
    // length 3, negative data length, null signature, negative signature length.
    EXPECT_EQ(jxcrpt_check(nullptr, kn, nullptr, 0, sig.data(), sn), JXCRPT_BAD_ARGUMENT);
    EXPECT_EQ(jxcrpt_check(k, 0, nullptr, 0, sig.data(), sn), JXCRPT_BAD_ARGUMENT);
    EXPECT_EQ(jxcrpt_check(k, kn, nullptr, 3, sig.data(), sn), JXCRPT_BAD_ARGUMENT);
    EXPECT_EQ(jxcrpt_check(k, kn, (const unsigned char*)"x", -1, sig.data(), sn), JXCRPT_BAD_ARGUMENT);
    EXPECT_EQ(jxcrpt_check(k, kn, nullptr, 0, nullptr, sn), JXCRPT_BAD_ARGUMENT);
    EXPECT_EQ(jxcrpt_check(k, kn, nullptr, 0, sig.data(), -5), JXCRPT_BAD_ARGUMENT);
}

TEST(JxcrptSign, ProfileText) {
    const KeyPair& k = key1024();
    const std::string plain =
        "; identity\r\n[jxprofile_r]\r\nlogo=  Ring Clip \r\nplain line\nurl=a=b\n\n[other]\nk=";
    std::string signedText, error;
    ASSERT_TRUE(jxcrpt::signProfileText(k.privatePem, plain, &signedText, &error)) << error;

    // Lines that are no key lines stay as they were, CR LF line ends included; each key line gets
    // the signature over its value without the blanks after the "=" (trailing blanks kept).
    auto expectSigned = [&](const std::string& name, const std::string& value, const std::string& end) {
        // The lambda finds "name=value," and reads the hex up to the next CR or LF, then checks
        // the line end after it. It turns the 256 digits back into 128 bytes and verifies them
        // over the value without its leading blanks.
        std::string line = name + "=" + value;
        size_t at = signedText.find(line + ",");
        ASSERT_NE(at, std::string::npos) << name;
        size_t hexAt = at + line.size() + 1, hexEnd = signedText.find_first_of("\r\n", hexAt);
        if (hexEnd == std::string::npos) hexEnd = signedText.size();
        EXPECT_EQ(signedText.substr(hexEnd, end.size()), end) << name;
        std::string hex = signedText.substr(hexAt, hexEnd - hexAt);
        ASSERT_EQ(hex.size(), 256u) << name;
        Bytes sig;
        for (size_t i = 0; i < hex.size(); i += 2) sig.push_back((unsigned char)std::stoi(hex.substr(i, 2), nullptr, 16));
        size_t v = value.find_first_not_of(" \t");
        EXPECT_EQ(check(k.publicDer, v == std::string::npos ? "" : value.substr(v), sig), JXCRPT_OK) << name;
    };
    expectSigned("logo", "  Ring Clip ", "\r\n");
    expectSigned("url", "a=b", "\n");
    // k's value is empty and the text ends there, so its signature covers the empty text and
    // closes the output.
    expectSigned("k", "", "");
    // rfind from position 0 matches only at the start, so the output must begin with the untouched
    // comment and header.
    EXPECT_EQ(signedText.rfind("; identity\r\n[jxprofile_r]\r\n", 0), 0u);
    EXPECT_NE(signedText.find("\nplain line\n"), std::string::npos);
    EXPECT_NE(signedText.find("\n\n[other]\n"), std::string::npos);

    // A "," would end the signed text early; a line the reader would cut is refused too.
    EXPECT_FALSE(jxcrpt::signProfileText(k.privatePem, "[s]\nurl=a,b\n", &signedText, &error));
    EXPECT_NE(error.find("url"), std::string::npos) << error;
    // "v=", 800 bytes, ',' and 256 hex digits make 1059 bytes, past the 1023-byte limit.
    EXPECT_FALSE(jxcrpt::signProfileText(k.privatePem, "v=" + std::string(800, 'x') + "\n", &signedText, &error));
    // A key text that is no PEM makes sign return empty, failing the first key line.
    EXPECT_FALSE(jxcrpt::signProfileText("not a key", "v=1\n", &signedText, &error));
}

TEST(JxcrptSign, Tool) {
    jxtest::TempDir dir;
    const std::string tool = jxtest::shellQuote(jxtest::binDir() + "/jxcrpt_sign");
    const std::string priv = dir.file("private.pem"), pub = dir.file("public.der");
    ASSERT_EQ(jxtest::run(tool + " genkey 1024 " + jxtest::shellQuote(priv) + " " + jxtest::shellQuote(pub)), 0);
    // stat -c %a prints the octal mode with a line end, hence "600\n".
    EXPECT_EQ(jxtest::fileSize(pub), 140);
    std::string mode;
    jxtest::run("stat -c %a " + jxtest::shellQuote(priv), &mode);
    EXPECT_EQ(mode, "600\n");  // the private key is readable by its owner only

    jxtest::writeFile(dir.file("plain"), "[jxprofile_r]\napp=Clip\n");
    ASSERT_EQ(jxtest::run(tool + " sign " + jxtest::shellQuote(priv) + " " + jxtest::shellQuote(dir.file("plain")) +
                          " " + jxtest::shellQuote(dir.file("signed"))),
              0);
    std::string expected;
    std::string error;
    // For the same key and text, the tool's file must equal the library's result byte for byte.
    ASSERT_TRUE(jxcrpt::signProfileText(jxtest::readFile(priv), "[jxprofile_r]\napp=Clip\n", &expected, &error));
    EXPECT_EQ(jxtest::readFile(dir.file("signed")), expected);  // PKCS#1 v1.5 signatures are deterministic

    // Refusals fail the tool and leave no output behind.
    jxtest::writeFile(dir.file("comma"), "app=a,b\n");
    // Signing fails before anything is written, so the tool exits with fail's code 1 and creates
    // no output file.
    EXPECT_EQ(jxtest::run(tool + " sign " + jxtest::shellQuote(priv) + " " + jxtest::shellQuote(dir.file("comma")) +
                          " " + jxtest::shellQuote(dir.file("out")) + " 2>/dev/null"),
              1);
    EXPECT_FALSE(jxtest::fileExists(dir.file("out")));
    // 100 bits is below the tool's 1024-bit minimum.
    EXPECT_EQ(jxtest::run(tool + " genkey 100 a b 2>/dev/null"), 1);
    // With no arguments the tool returns usage's code 2.
    EXPECT_EQ(jxtest::run(tool + " 2>/dev/null"), 2);
}

}  // namespace
