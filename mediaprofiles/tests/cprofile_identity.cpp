// The application identity read from the shipped profile files.
#include "cprofile.h"
#include "jxtest.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// TEXT of a line "key=TEXT,..." (or "key=TEXT") of a profile file.
std::string lineValue(const std::string& file, const std::string& key) {
    std::string body = "\n" + jxtest::readFile(file);
    size_t at = body.find("\n" + key + "=");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
    return body.substr(at, body.find_first_of(",\r\n", at) - at);
}

struct Identity {
    std::string logo, app, url, email, ver;
    bool operator==(const Identity& o) const {
        return logo == o.logo && app == o.app && url == o.url && email == o.email && ver == o.ver;
    }
};

std::ostream& operator<<(std::ostream& s, const Identity& i) {
    return s << "{" << i.logo << "|" << i.app << "|" << i.url << "|" << i.email << "|" << i.ver << "}";
}

Identity of(const CProfile& p) {
    return {p.GetLogo(), p.GetAppName(), p.GetURL(), p.GetSupportEmail(), p.GetVer()};
}

// What the shipped files say, as a reader that trusts them would take it.
Identity shipped() {
    std::string bin = jxtest::binDir(), profile = bin + "/jxprofile_r.data";
    return {lineValue(profile, "logo"), lineValue(profile, "app"), lineValue(profile, "url"),
            lineValue(profile, "support_email"), lineValue(bin + "/jxver.data", "ver")};
}

void copyShipped(const std::string& folder) {
    for (const char* name : {"jxprofile_r.data", "jxver.data"})
        jxtest::writeFile(folder + "/" + name, jxtest::readFile(jxtest::binDir() + "/" + name));
}

TEST(CProfileIdentity, ShippedFilesVerify) {
    Identity expected = shipped();
    for (const std::string* text : {&expected.logo, &expected.app, &expected.url, &expected.email, &expected.ver})
        ASSERT_FALSE(text->empty()) << expected;
    EXPECT_EQ(expected.url.rfind("https://", 0), 0u) << "the home page carries its scheme";
    EXPECT_NE(expected.email.find('@'), std::string::npos);

    EXPECT_EQ(of(CProfile(jxtest::binDir().c_str())), expected);
    // Without an application object the folder is that of the executable: the tests live in bin.
    EXPECT_EQ(of(CProfile()), expected);
}

TEST(CProfileIdentity, MissingAndTamperedFiles) {
    jxtest::TempDir dir;
    EXPECT_EQ(of(CProfile(dir.path().c_str())), Identity());

    // A changed application name fails its signature, and the version, whose section it names,
    // goes with it; the other values stay.
    copyShipped(dir.path());
    std::string body = jxtest::readFile(dir.file("jxprofile_r.data"));
    size_t app = body.find("\napp=");
    ASSERT_NE(app, std::string::npos);
    body[app + 5] ^= 0x20;
    jxtest::writeFile(dir.file("jxprofile_r.data"), body);
    Identity expected = shipped();
    expected.app.clear();
    expected.ver.clear();
    EXPECT_EQ(of(CProfile(dir.path().c_str())), expected);
}

// Run in a copy of this executable (see NonAsciiInstallFolder): prints what CProfile reads with an
// application object, as the desktop application does.
TEST(CProfileChild, PrintIdentity) {
    if (!std::getenv("JX_CPROFILE_CHILD")) GTEST_SKIP() << "runs only as a child of NonAsciiInstallFolder";
    int argc = 1;
    char name[] = "probe";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    CProfile p;
    std::printf("IDENTITY=%s|%s\n", p.GetAppName().c_str(), p.GetVer().c_str());
}

TEST(CProfileIdentity, NonAsciiInstallFolder) {
    jxtest::TempDir dir;
    const std::string folder = dir.file("T\xC3\xB6ne \xE9\x9F\xB3");  // "Töne 音" in UTF-8
    ASSERT_EQ(jxtest::run("mkdir " + jxtest::shellQuote(folder)), 0);
    ASSERT_EQ(jxtest::run("cp /proc/" + std::to_string(getpid()) + "/exe " + jxtest::shellQuote(folder + "/probe")), 0);
    copyShipped(folder);

    std::string out;
    int rc = jxtest::run("JX_CPROFILE_CHILD=1 " + jxtest::shellQuote(folder + "/probe") +
                             " --gtest_filter=CProfileChild.PrintIdentity 2>&1",
                         &out);
    EXPECT_EQ(rc, 0) << out;
    Identity expected = shipped();
    EXPECT_NE(out.find("IDENTITY=" + expected.app + "|" + expected.ver + "\n"), std::string::npos) << out;
}

}  // namespace
