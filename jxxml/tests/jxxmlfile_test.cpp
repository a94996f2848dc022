// The nesting check that every XML reader makes before TinyXML parses a file: it must count the
// elements TinyXML opens, not the ones a plain scan of the markup would see.
#include "jxxmlfile.h"

#include "jxtest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

// The most elements TinyXML has open at once while parsing text, as the check counts them: the
// smallest limit it accepts.
int checkedDepth(const std::string& text, TiXmlEncoding encoding)
{
    for (int limit = 0; limit < 64; ++limit)
        if (JxXmlNestingWithin(text.c_str(), encoding, limit))
            return limit;
    return 64;
}

// The same from the tree TinyXML built: an element whose content was read has child nodes in the
// documents made below.
int levels(const TiXmlNode* node)
{
    int deepest = 0;
    for (const TiXmlNode* c = node->FirstChild(); c; c = c->NextSibling())
        if (c->ToElement())
            deepest = std::max(deepest, c->FirstChild() ? 1 + levels(c) : 0);
    return deepest;
}

const TiXmlEncoding kEncodings[] = {TIXML_ENCODING_UTF8, TIXML_ENCODING_LEGACY,
                                    TIXML_ENCODING_UNKNOWN};

TEST(XmlNesting, CountsWhatTheParserOpens)
{
    const struct {
        const char* name;
        std::string text;
        int utf8;    // depth with UTF-8 encoding
        int legacy;  // depth with the legacy 8-bit encoding
    } cases[] = {
        {"nested elements", "<a><b>t</b></a>", 2, 2},
        {"self-closed elements are no level", "<a><b/><c x='/>'/></a>", 1, 1},
        {"processing instruction ends at its first '>'", "<?x><a><b>t</b></a>", 2, 2},
        {"declaration ends at the first '>' outside its values", "<?xml version='>' x><a>t</a>", 1, 1},
        {"end tags at the top are passed over", "</x></x></x><a><b>t</b></a>", 2, 2},
        {"comments, CDATA and unknown markup hide nothing",
         "<a><!-- <b> --><![CDATA[<c>]]><!X <d>t</a>", 1, 1},
        // A UTF-8 lead byte takes the bytes after it into the character, '<' or not.
        {"lead byte in a text swallows a tag", "<a>x\xf0<b>y</a>", 1, 2},
        {"lead byte in a value swallows its quote", "<a x='\xe0'><b>t</b>'>t</a>", 1, 2},
        {"nothing", "", 0, 0},
        {"text only", "plain", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.utf8, checkedDepth(c.text, TIXML_ENCODING_UTF8));
        EXPECT_EQ(c.legacy, checkedDepth(c.text, TIXML_ENCODING_LEGACY));
    }
}

TEST(XmlNesting, DeclaredEncodingSwitchesTheCount)
{
    // With the encoding left to the document, a declaration naming another encoding than UTF-8
    // makes the rest 8-bit text, as TinyXML reads it.
    const std::string body = "<a>x\xf0<b>y</b></a>";
    EXPECT_EQ(1, checkedDepth("<?xml version='1.0'?>" + body, TIXML_ENCODING_UNKNOWN));
    EXPECT_EQ(2, checkedDepth("<?xml version='1.0' encoding='ISO-8859-1'?>" + body,
                              TIXML_ENCODING_UNKNOWN));
    EXPECT_EQ(1, checkedDepth("\xef\xbb\xbf" + body, TIXML_ENCODING_UNKNOWN));
}

// A random document built from markup that a scan of the text misreads easily.
class Maker {
public:
    explicit Maker(unsigned seed) : rng_(seed) {}

    std::string document()
    {
        std::string out;
        for (int i = int(rng_() % 3); i > 0; --i)
            out += pick({"</x>", "<?x>", "<!X y>", "<!-- <a> -->", "<?pi <a> ?>", "\n"});
        if (rng_() % 4 == 0)
            out += pick({"<?xml version='1.0'?>", "<?xml version=\"1.0\" encoding='ISO-8859-1'?>",
                         "<?xml encoding='UTF-8' version='>'?>"});
        return out + element(0);
    }

private:
    std::string pick(std::initializer_list<const char*> pieces)
    {
        return *(pieces.begin() + rng_() % pieces.size());
    }

    std::string element(int depth)
    {
        const std::string name = pick({"a", "b", "_c", "d-e", "f.g", "h:i", "\xc3\xa9"});
        std::string tag = "<" + name;
        for (int i = int(rng_() % 3); i > 0; --i)
            tag += " k" + std::to_string(i) +
                   pick({"='>'", "=\"/>\"", "=v", " = '<b>'", "='\xe0'", "=\"a&amp;b\""});
        if (depth > 7 || rng_() % 5 == 0)
            return tag + pick({"/>", " />"});
        // Each element with content holds a text, so the tree shows every level read.
        std::string content = "t";
        for (int i = int(rng_() % 4); i > 0; --i) {
            if (rng_() % 3 == 0)
                content += element(depth + 1);
            else
                content += pick({"<!-- <a> -->", "<![CDATA[<a>]]>", "<!X <a>", "<?pi <a>",
                                 "<?xml version='1'?>", "x>y", "&lt;a&gt;", "\xf0\x9f\x8e\xb5",
                                 "\xe0<a>", "\xf0</", " \n "});
        }
        return tag + ">" + content + "</" + name + pick({">", " >"});
    }

    std::mt19937 rng_;
};

TEST(XmlNesting, MatchesTinyXmlOnRandomDocuments)
{
    Maker maker(20240517);
    int compared = 0;
    for (int i = 0; i < 400; ++i) {
        const std::string text = maker.document();
        for (TiXmlEncoding encoding : kEncodings) {
            SCOPED_TRACE(text + " / encoding " + std::to_string(int(encoding)));
            const int checked = checkedDepth(text, encoding);
            TiXmlDocument doc;
            doc.Parse(text.c_str(), nullptr, encoding);
            if (doc.Error())
                continue;  // TinyXML stopped early: its depth is no longer known from the tree
            ++compared;
            EXPECT_EQ(levels(&doc), checked);
        }
    }
    EXPECT_GT(compared, 600);
}

TEST(XmlFile, LoadsOnlyRegularFilesAsLoadFileWould)
{
    jxtest::TempDir dir;
    const std::string path = dir.file("a.xml");
    jxtest::writeFile(path, std::string("<a x='1'>\r\nline\rend</a>\0<b/>", 28));
    TiXmlDocument ours, theirs(path);
    ASSERT_TRUE(JxLoadXmlFile(ours, path, TIXML_ENCODING_UTF8));
    ASSERT_TRUE(theirs.LoadFile(TIXML_ENCODING_UTF8));
    TiXmlPrinter a, b;
    ours.Accept(&a);
    theirs.Accept(&b);
    EXPECT_EQ(b.Str(), a.Str());
    EXPECT_EQ("line end", std::string(ours.RootElement()->GetText()));

    const std::string fifo = dir.file("fifo.xml");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    for (const std::string& bad : {fifo, dir.path(), dir.file("missing.xml"), std::string("/dev/null")}) {
        SCOPED_TRACE(bad);
        TiXmlDocument doc;
        EXPECT_FALSE(JxLoadXmlFile(doc, bad, TIXML_ENCODING_UTF8));
    }
    jxtest::writeFile(path, "");
    TiXmlDocument empty;
    EXPECT_FALSE(JxLoadXmlFile(empty, path, TIXML_ENCODING_UTF8));
}

}  // namespace
