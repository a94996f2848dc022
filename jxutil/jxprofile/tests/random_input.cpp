// The INI reader and the signed-value reader fed random bytes and over-long lines: every call
// stays within the buffers it is given (exact-size heap blocks, checked by the sanitizer run)
// and its result agrees with what it wrote.
#include "jxcrpt_sign.h"
#include "jxprofile.h"
#include "jxtest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Random text built from the bytes that matter to the reader, long runs included.
std::string randomFile(std::mt19937& rng) {
    static const char* const pieces[] = {"[", "]", "=", ";", "\r", "\n", "\r\n", " ", "\t", ",", "s", "S", "k",
                                         "jxprofile_r", "[s]", "[jxprofile_r]", "k=", "\xE1", "\xFF", "0F", "a"};
    std::string text;
    int count = (int)(rng() % 200);
    for (int i = 0; i < count; ++i) {
        unsigned pick = rng() % 40;
        if (pick < std::size(pieces)) text += pieces[pick];
        else if (pick < 30) text += std::string(1 + rng() % 3000, (char)('a' + rng() % 3));
        else if (pick < 35) text += (char)(rng() % 256);
        else text += std::string(1, '\0');
    }
    return text;
}

// A NUL-separated list that ends with a second NUL inside the buffer.
bool wellFormedList(const std::vector<char>& buf, int rc) {
    if (rc == 0) return true;
    return rc + 1 <= (int)buf.size() && buf[(size_t)rc] == '\0' && buf[(size_t)rc - 1] == '\0';
}

TEST(RandomInput, ReadersStayInBounds) {
    jxcrpt::Bytes publicDer;
    std::string privatePem;
    ASSERT_TRUE(jxcrpt::generateKey(1024, &privatePem, &publicDer));
    const std::string goodLine = "k=Clip," + jxcrpt::toHex(jxcrpt::sign(privatePem, "Clip"));

    jxtest::TempDir dir;
    const std::string path = dir.file("f.ini");
    std::mt19937 rng(20261215);
    int verified = 0;
    for (int round = 0; round < 400; ++round) {
        std::string text = randomFile(rng);
        if (round % 4 == 0) text.insert(rng() % (text.size() + 1), "\n[jxprofile_r]\n" + goodLine + "\n");
        jxtest::writeFile(path, text);
        for (int size : {1, 2, 7, 64, 2048}) {
            for (const char* section : {"s", "jxprofile_r"}) {
                std::vector<char> value((size_t)size, '#');
                int rc = GetPrivateProfileString(section, "k", "d", value.data(), size, path.c_str());
                ASSERT_GE(rc, 0);
                ASSERT_LT(rc, size);
                ASSERT_LE((size_t)rc, strnlen(value.data(), value.size()));

                std::vector<char> names((size_t)size, '#');
                rc = GetPrivateProfileString(section, nullptr, "", names.data(), size, path.c_str());
                ASSERT_TRUE(wellFormedList(names, rc)) << "round " << round;
            }
            std::vector<char> sections((size_t)size, '#');
            int rc = GetPrivateProfileSectionNames(sections.data(), size, path.c_str());
            ASSERT_GE(rc, 0);
            ASSERT_LT(rc, 1024);

            std::vector<char> out((size_t)size, '#');
            rc = JxProfileReadSigned(path.c_str(), "k", publicDer.data(), (int)publicDer.size(), out.data(), size);
            ASSERT_TRUE(rc == 0 || (rc == 4 && std::strcmp(out.data(), "Clip") == 0)) << "round " << round;
            ASSERT_EQ(out[0] == '\0', rc == 0);
            verified += rc > 0;
        }
    }
    EXPECT_GT(verified, 0);  // the valid value is still found among the noise
}

}  // namespace
