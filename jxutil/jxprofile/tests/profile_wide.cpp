// Wide-text forms of the profile calls.
#include "jxprofile.h"
#include "jxtest.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

std::wstring widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

TEST(ProfileWide, SignedValueOfTheShippedProfile) {
    const std::string bin = jxtest::binDir();
    std::string body = jxtest::readFile(bin + "/jxprofile_r.data");
    size_t at = body.find("\napp=");
    ASSERT_NE(at, std::string::npos);
    const std::string app = body.substr(at + 5, body.find(',', at) - at - 5);
    const int n = (int)app.size();

    JxProfilePath(bin.c_str());
    std::vector<wchar_t> out((size_t)n + 1, L'#');
    EXPECT_EQ(JxProfileGetW(L"app", out.data(), n + 1), n);
    EXPECT_EQ(std::wstring(out.data()), widen(app));
    EXPECT_EQ(JxProfileGetW(L"APP", nullptr, 0), n);

    // One wide character short: refused, nothing past the buffer.
    std::vector<wchar_t> small((size_t)n, L'#');
    EXPECT_EQ(JxProfileGetW(L"app", small.data(), n), 0);
    EXPECT_EQ(small[0], L'\0');
    EXPECT_EQ(JxProfileGetW(L"missing", out.data(), n + 1), 0);
    EXPECT_EQ(out[0], L'\0');
    EXPECT_EQ(JxProfileGetW(nullptr, out.data(), n + 1), 0);
}

TEST(ProfileWide, Version) {
    std::setlocale(LC_ALL, "");  // the tests run under C.UTF-8
    jxtest::TempDir dir;
    jxtest::writeFile(dir.file("jxver.data"), "[Clip App]\nver=1.0 \xCE\xB2\n[Bad]\nver=\xFF\n");
    JxProfilePath(dir.path().c_str());
    wchar_t out[16];
    EXPECT_EQ(JxVerGetW(L"clip app", out, 16), 6);  // the result counts the narrow bytes
    EXPECT_EQ(std::wstring(out), L"1.0 \u03B2");
    EXPECT_EQ(JxVerGetW(L"Bad", out, 16), 0);  // not valid in the locale's encoding
    EXPECT_EQ(out[0], L'\0');
    EXPECT_EQ(JxVerGetW(L"Clip App", out, 5), 0);  // five wide characters and the end do not fit
    EXPECT_EQ(out[0], L'\0');

    wcscpy(out, L"kept");
    EXPECT_EQ(JxVerGetW(L"", out, 16), -1);
    EXPECT_EQ(out[0], L'\0');
    EXPECT_EQ(JxVerGetW(nullptr, nullptr, 0), -1);
    std::setlocale(LC_ALL, "C");
}

}  // namespace
