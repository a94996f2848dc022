// Every reader of XML files in the engine and the profiles (the encoding-profile set, the
// profile-list functions, the XML path look-ups) against documents nested deeper than the
// XML parser's stack allows, in the forms that hide the nesting from a scan that does not read
// the markup as the parser does. Each read runs in a child process, so a crash fails the case
// instead of the test run.
#include <gtest/gtest.h>


#include <functional>
#include <string>

#include "jx_mediaprofileset.h"
#include "jxencode_audio.h"
#include "jxxml.h"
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
    {"path look-up for writing",
     [](const std::string& path) {
         // A file that does not parse is never replaced by a new document.
         SetToXML(path.c_str(), "a", "x", "1");
         return SaveXmlDocument(path.c_str());
     }},
};

TEST(XmlReaders, DeepDocumentsAreRefusedByEveryReader)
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
            EXPECT_EQ(document.xml, jxtest::readFile(path));
        }
    }
}

TEST(XmlReaders, ProfilesNestedAsDeepAsAllowedAreRead)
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
        if (std::string(reader.name) == "path look-up for writing")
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

}  // namespace
