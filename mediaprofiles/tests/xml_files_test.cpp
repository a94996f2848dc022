// Every reader and writer of XML files in the engine and the profiles (the encoding-profile set,
// the profile-list functions, the XML path look-ups, the multi-file input description): documents nested deeper than the XML
// parser's stack allows, in the forms that hide the nesting from a scan that does not read the
// markup as the parser does, and saves that fail part way. Each case runs in a child process, so
// a crash fails the case instead of the test run.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <csignal>


#include <functional>
#include <string>

#include "jx_mediaprofileset.h"
#include "jxencode_audio.h"
#include "jxxml.h"
#include "jxencodechar.h"
#include "jxinput.h"
#include "ffmpeg.h"
#include "profiletest.h"

namespace {

using proftest::wide;

std::string repeat(const std::string& piece, int times)
{
    std::string out;
    out.reserve(piece.size() * size_t(times));
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

struct Reader {
    const char* name;
    // 0 when the reader refused the file.
    std::function<int(const std::string& path)> read;
};

const Reader kReaders[] = {
    {"encoding-profile set",
     [](const std::string& path) {
         jx_mediaprofileset set;
         return set.load(wide(path).c_str()) ? 1 : 0;
     }},
    {"profile lists",
     [](const std::string& path) {
         int rates[JX_EA_MAX_LIST_ENTRIES];
         return Jx_Ea_GetSamprateList(wide(path).c_str(), rates) == -1 ? 0 : 1;
     }},
    {"path look-up",
     [](const std::string& path) {
         char out[64];
         return GetFromXML(path.c_str(), "a\\a", "x", out, sizeof out);
     }},
    {"multi-file description",
     [](const std::string& path) {
         jx_encorder_init();
         AVFormatContext* ctx = nullptr;
         const int opened = jx_input_open(&ctx, path.c_str(), "jxmulsrc", nullptr, 0);
         jx_input_close(&ctx);
         return opened < 0 ? 0 : 1;
     }},
    {"path look-up for writing",
     [](const std::string& path) {
         // A file that does not parse is never replaced by a new document.
         SetToXML(path.c_str(), "a", "x", "1");
         return SaveXmlDocument(path.c_str());
     }},
};

TEST(XmlFiles, DeepDocumentsAreRefusedByEveryReader)
{
    const int depth = 40000;
    const std::string deep = repeat("<a x='1'>", depth);
    const struct {
        const char* name;
        std::string xml;
    } documents[] = {
        {"unclosed elements", "<profileset>" + deep},
        {"closed elements", "<profileset>" + deep + repeat("</a>", depth) + "</profileset>"},
        // The parser ends these at the first '>'; a scan waiting for "?>" misses every element.
        {"processing instruction before the elements", "<?x>" + deep},
        {"declaration without its '?'", "<?xml version='1.0'>" + deep},
        // At the top level the parser passes over end tags; a scan counting them goes negative.
        {"end tags before the elements", repeat("</x>", depth) + deep},
        {"elements in comments and CDATA around real ones",
         repeat("<!-- <b> --><![CDATA[<c>]]><a>", depth)},
    };
    jxtest::TempDir dir;
    for (const auto& document : documents) {
        const std::string path = dir.file("deep.xml");
        jxtest::writeFile(path, document.xml);
        for (const Reader& reader : kReaders) {
            SCOPED_TRACE(std::string(document.name) + ", " + reader.name);
            EXPECT_EQ(0, jxtest::inChild([&] { return reader.read(path); }));
        }
        EXPECT_EQ(document.xml.size(), size_t(jxtest::fileSize(path))) << document.name;
    }
}

TEST(XmlFiles, ProfilesNestedAsDeepAsAllowedAreRead)
{
    // The limit counts elements the parser opens: comments, CDATA, declarations, unknown markup
    // and self-closed elements are no levels.
    const int levels = 255;  // under the root: 256 in all
    const std::string inner = "<!-- <b><c> --><![CDATA[<d>]]><?x <e> ?><f/><g x='>'/>";
    const std::string xml = "<a x=\"root\">" + repeat("<a>" + inner, levels) + repeat("</a>", levels) + "</a>";
    jxtest::TempDir dir;
    const std::string path = dir.file("nested.xml");
    jxtest::writeFile(path, xml);
    for (const Reader& reader : kReaders) {
        // These two need documents of their own kind to say more than that they did not crash.
        if (std::string(reader.name) == "path look-up for writing" ||
            std::string(reader.name) == "multi-file description")
            continue;
        SCOPED_TRACE(reader.name);
        // The profile lists find no audio table here, the path look-up no attribute: both say
        // so without refusing the file.
        if (std::string(reader.name) == "profile lists") {
            int rates[JX_EA_MAX_LIST_ENTRIES];
            EXPECT_EQ(0, Jx_Ea_GetSamprateList(wide(path).c_str(), rates));
        } else if (std::string(reader.name) == "path look-up") {
            char out[64];
            EXPECT_EQ(1, GetFromXML(path.c_str(), "a", "x", out, sizeof out));
            EXPECT_STREQ("root", out);
        } else {
            EXPECT_EQ(1, reader.read(path));
        }
    }
    // One level more is refused.
    const std::string deeper = "<a>" + repeat("<a>", levels + 1) + repeat("</a>", levels + 1) + "</a>";
    const std::string deeperPath = dir.file("deeper.xml");
    jxtest::writeFile(deeperPath, deeper);
    for (const Reader& reader : kReaders) {
        SCOPED_TRACE(std::string("one level more, ") + reader.name);
        EXPECT_EQ(0, jxtest::inChild([&] { return reader.read(deeperPath); }));
    }
}

TEST(XmlFiles, NamedPipesAreNeverWaitedFor)
{
    // Nobody writes to the pipe: a reader that opened it for reading would wait for ever (the
    // alarm ends such a child after some seconds).
    jxtest::TempDir dir;
    const std::string fifo = dir.file("profile.xml");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    for (const Reader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        EXPECT_EQ(0, jxtest::inChild([&] {
            alarm(10);
            return reader.read(fifo);
        }));
    }
}

TEST(XmlFiles, PathsBeyondAsciiWorkUnderTheCLocale)
{
    // Every XML file call takes a wide path the way the engine takes a media file's: as UTF-8,
    // whatever the locale.
    jxtest::TempDir dir;
    const std::string folder = dir.file("profilé 配置");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    jxtest::writeFile(folder + "/mp3.xml",
                      "<profileset><main><format>MP3</format></main><Parameter><audio>"
                      "<acodec name=\"MP3\" codec=\"mp3\"><bits_per_sample value=\"16\">"
                      "<sample_rate value=\"44100\"><channel value=\"2\"><bitrate value=\"128\"/></channel>"
                      "</sample_rate><sample_rate value=\"22050\"><channel value=\"1\"><bitrate value=\"64\"/>"
                      "</channel></sample_rate></bits_per_sample></acodec></audio></Parameter></profileset>");
    jxtest::writeFile(folder + "/tone.mp3", jxtest::readFile(jxtest::media("tone.mp3")));
    const std::wstring profile = wide(folder + "/mp3.xml");
    const std::wstring copy = wide(folder + "/copy.xml");
    const std::wstring written = wide(folder + "/written.xml");
    const std::wstring media = wide(folder + "/tone.mp3");
    ASSERT_FALSE(profile.empty());

    ASSERT_NE(nullptr, setlocale(LC_ALL, "C"));
    int rates[JX_EA_MAX_LIST_ENTRIES];
    EXPECT_EQ(2, Jx_Ea_GetSamprateList(profile.c_str(), rates));
    jx_mediaprofileset set;
    EXPECT_TRUE(set.load(profile.c_str()));
    EXPECT_TRUE(set.save(copy.c_str()));
    wchar_t name[16];
    EXPECT_EQ(1, GetTextFromXML_W(profile.c_str(), L"profileset\\Parameter\\audio\\acodec", L"name",
                                  name, 16));
    EXPECT_STREQ(L"MP3", name);
    EXPECT_EQ(0, SetTextToXML_W(written.c_str(), L"profileset\\main", L"format", L"OGG", 16));
    EXPECT_EQ(1, SaveXmlDocument_W(written.c_str()));
    EXPECT_EQ(0, Jx_Ea_AddMediaFile(media.c_str(), 0));
    Jx_Ea_ClearMediaFile();
    ASSERT_NE(nullptr, setlocale(LC_ALL, "C.UTF-8"));

    EXPECT_TRUE(jxtest::fileExists(folder + "/copy.xml"));
    EXPECT_TRUE(jxtest::fileExists(folder + "/written.xml"));
}

struct Saver {
    const char* name;
    // Saves a changed copy of the profile at path: 1 when the saver reports success, else 0.
    std::function<int(const std::string& path)> save;
    bool reports = true;  // the saver has a result to check
};

const Saver kSavers[] = {
    {"encoding-profile set",
     [](const std::string& path) {
         jx_mediaprofileset set;
         if (!set.load(wide(path).c_str()))
             return -1;
         set.get_main()[L"format"] = L"changed";
         return set.save(wide(path).c_str()) ? 1 : 0;
     }},
    {"path look-up",
     [](const std::string& path) {
         SetToXML(path.c_str(), "profileset\\main", "changed", "1");
         return SaveXmlDocument(path.c_str());
     }},
    {"path look-up, wide",
     [](const std::string& path) {
         SetTextToXML_W(wide(path).c_str(), L"profileset\\main", L"changed", L"1", 16);
         return SaveXmlDocument_W(wide(path).c_str());
     }},
    {"path look-up, every document",
     [](const std::string& path) {
         SetToXML(path.c_str(), "profileset\\main", "changed", "1");
         SaveAllXmlDocument();
         return 0;
     },
     false},
};

TEST(XmlFiles, FailedSaveKeepsTheEarlierFileWhole)
{
    // A profile of some kilobytes, saved where a file may not grow past 512 bytes: the write
    // fails part way, as on a full disk.
    std::string xml = "<profileset><main><format>MP3</format>";
    for (int i = 0; i < 100; ++i)
        xml += "<entry" + std::to_string(i) + ">value</entry" + std::to_string(i) + ">";
    xml += "</main></profileset>";
    jxtest::TempDir dir;
    const std::string path = dir.file("profile.xml");
    for (const Saver& saver : kSavers) {
        SCOPED_TRACE(saver.name);
        jxtest::writeFile(path, xml);
        EXPECT_EQ(0, jxtest::inChild([&] {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {512, 512};
            setrlimit(RLIMIT_FSIZE, &limit);
            return saver.save(path);
        }));
        EXPECT_EQ(xml, jxtest::readFile(path));
        EXPECT_EQ(std::vector<std::string>{"profile.xml"}, jxtest::listDir(dir.path()));
        // Without the limit the same save goes through.
        const int saved = jxtest::inChild([&] { return saver.save(path); });
        if (saver.reports) {
            EXPECT_EQ(1, saved);
        }
        EXPECT_NE(xml, jxtest::readFile(path));
    }
}

}  // namespace
