/*
 * Tests of the path API in jxxml.h, checked against the process-wide document cache and against
 * fresh TinyXML parses of the files on disk. Each test writes files into its own temporary folder
 * with write(), calls the C functions, and then looks at the cached document (GetXmlDocument,
 * FindElement, cachedNames, g_Parent) or at the file itself through onDisk and readFile. The cache
 * outlives each test, so tests that depend on its order or on which files it holds first fill it
 * with fillers through flushCache. The whole run uses the C.UTF-8 locale set by a global test
 * environment.
 */
#include "jxxml.h"

#include "jxencodechar.h"
#include "jxtest.h"
#include "txmldoc.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace {

class LocaleEnvironment : public ::testing::Environment {
public:
    // Sets the locale for every test; the assertion fails the run when the C library has no
    // C.UTF-8 locale.
    void SetUp() override { ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr); }
};
// Registration happens during static initialisation, before main runs the tests; the environment
// object is handed over to Google Test.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new LocaleEnvironment);

// Two Parameter elements, and only the second has an audio child, so a depth-first path look-up
// has to back out of the first to find audio.
const char kProfile[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
    "<profileset>\n"
    "  <Parameter name=\"first\"><video codec=\"h264\"/></Parameter>\n"
    "  <Parameter name=\"second\"><audio codec=\"mp3\" rate=\"44100\"/></Parameter>\n"
    "</profileset>\n";

// Returns the value when found; otherwise "<rc:out>", so a test sees the result code and whether
// out was written. For example, a missing attribute gives "<0:untouched>", because GetFromXML
// leaves out as it was.
std::string get(const std::string& file, const char* path, const char* attr)
{
    char out[256] = "untouched";
    int rc = GetFromXML(file.c_str(), path, attr, out, sizeof out);
    return rc == 1 ? std::string(out) : "<" + std::to_string(rc) + ":" + out + ">";
}

// Depth-first, pre-order search for an element whose tag matches exactly, with case respected,
// unlike the path look-up.
TiXmlElement* firstInDocumentOrder(TiXmlNode* node, const char* tag)
{
    for (TiXmlElement* e = node->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (e->ValueStr() == tag)
            return e;
        if (TiXmlElement* inner = firstInDocumentOrder(e, tag))
            return inner;
    }
    return nullptr;
}

// What a fresh parse of the file on disk holds, past the cache: the attribute of the first
// element of that tag in document order.
std::string onDisk(const std::string& file, const char* element, const char* attr)
{
    TiXmlDocument doc(file.c_str());
    // Parsed by TinyXML directly, so the result shows what was saved and never what is only
    // cached.
    if (!doc.LoadFile(TIXML_ENCODING_UTF8))
        return "<unreadable>";
    TiXmlElement* e = firstInDocumentOrder(&doc, element);
    const char* v = e ? e->Attribute(attr) : nullptr;
    return v ? v : "<none>";
}

std::vector<std::string> cachedNames()
{
    // Lists the cache slots in index order; the expectations below show the newest load in slot 0.
    std::vector<std::string> names;
    for (int i = 0; i < TXmlDocSet::kCount; ++i)
        names.push_back(g_XmlDocSet.Item(i).m_name);
    return names;
}

class XmlTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text = kProfile)
    {
        std::string path = dir_.file(name);
        jxtest::writeFile(path, text);
        return path;
    }
    // Fills the cache with five other documents, so each test starts from a known order.
    void flushCache()
    {
        // Each filler lacks attribute x, so the read returns "<0:untouched>" after loading it;
        // kCount new files push every earlier document out of the cache.
        for (int i = 0; i < TXmlDocSet::kCount; ++i)
            ASSERT_EQ(get(write("filler" + std::to_string(i) + ".xml"), "profileset", "x"), "<0:untouched>");
    }
    jxtest::TempDir dir_;
};

TEST_F(XmlTest, FindElementBacktracksAcrossSiblings)
{
    std::string f = write("p.xml");
    // The first Parameter has no audio child, so the look-up falls back to the second Parameter.
    EXPECT_EQ(get(f, "profileset\\Parameter\\audio", "codec"), "mp3");
    EXPECT_EQ(get(f, "PROFILESET\\parameter\\Audio", "rate"), "44100");  // tags without regard to case
    // With several matches, the first in document order wins.
    EXPECT_EQ(get(f, "profileset\\Parameter", "name"), "first");
    EXPECT_EQ(get(f, "profileset\\Parameter\\audio", "missing"), "<0:untouched>");
    EXPECT_EQ(get(f, "profileset\\nothing", "codec"), "<0:untouched>");
    EXPECT_EQ(get(f, "", "codec"), "<0:untouched>");
    // The root element has no name attribute; only the named element itself is searched.
    EXPECT_EQ(get(f, "profileset", "name"), "<0:untouched>");

    TiXmlDocument* doc = GetXmlDocument(f.c_str(), false);
    ASSERT_NE(doc, nullptr);
    char a[] = "profileset", b[] = "parameter", c[] = "AUDIO";
    char* names[] = {a, b, c};
    TiXmlElement* e = FindElement(doc, names, 0, 3);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->Attribute("codec"), "mp3");
    // A start index equal to the count gives null, as does a null document.
    EXPECT_EQ(FindElement(doc, names, 3, 3), nullptr);
    EXPECT_EQ(FindElement(nullptr, names, 0, 3), nullptr);
}

// SetToXML looks among direct children only: the two-name path makes a new child under the first
// element, which the depth-first look-up then finds ahead of the second.
TEST_F(XmlTest, SetToXmlCreatesUnderTheFirstElementOfEachName)
{
    std::string f = write("p.xml");
    // The path resolves to the first Parameter, which has no audio child, so a new audio element
    // is created under it.
    EXPECT_EQ(SetToXML(f.c_str(), "profileset\\Parameter\\audio", "codec", "aac"), 0);
    TiXmlDocument* doc = GetXmlDocument(f.c_str(), false);
    TiXmlElement* first = doc->RootElement()->FirstChildElement("Parameter");
    ASSERT_NE(first->FirstChildElement("audio"), nullptr);
    EXPECT_STREQ(first->FirstChildElement("audio")->Attribute("codec"), "aac");
    EXPECT_EQ(get(f, "profileset\\Parameter\\audio", "codec"), "aac");
    // The second Parameter's own audio element keeps its value.
    EXPECT_STREQ(first->NextSiblingElement()->FirstChildElement("audio")->Attribute("codec"), "mp3");

    // An existing attribute is replaced, and tags match without regard to case.
    EXPECT_EQ(SetToXML(f.c_str(), "PROFILESET\\parameter", "name", "renamed"), 0);
    EXPECT_EQ(get(f, "profileset\\Parameter", "name"), "renamed");
    EXPECT_EQ(onDisk(f, "Parameter", "name"), "first");  // nothing written before a save
    EXPECT_EQ(SaveXmlDocument(f.c_str()), 1);
    EXPECT_EQ(onDisk(f, "Parameter", "name"), "renamed");
    EXPECT_EQ(onDisk(f, "audio", "codec"), "aac");
}

TEST_F(XmlTest, NewFileGetsDeclarationAndNestedElementsOnSave)
{
    std::string f = dir_.file("new.xml");
    EXPECT_EQ(SetToXML(f.c_str(), "profileset\\Parameter\\audio", "codec", "mp3"), 0);
    // Setting only changes the cached document; the file is created by the save.
    EXPECT_FALSE(jxtest::fileExists(f));
    EXPECT_EQ(SaveXmlDocument(f.c_str()), 1);
    EXPECT_EQ(SaveXmlDocument(f.c_str()), 0);  // unchanged since
    std::string text = jxtest::readFile(f);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>", 0), 0u) << text;
    EXPECT_NE(text.find("<profileset>"), std::string::npos) << text;
    EXPECT_EQ(onDisk(f, "audio", "codec"), "mp3");

    EXPECT_EQ(SaveXmlDocument(dir_.file("never-cached.xml").c_str()), 0);
    // A null file name is not cached, so there is nothing to save.
    EXPECT_EQ(SaveXmlDocument(nullptr), 0);

    // An empty file is a new document too.
    std::string empty = write("empty.xml", "");
    // An empty file parses to no element, yet it is still taken over as a new document, unlike the
    // malformed file in a later test.
    EXPECT_EQ(SetTextToXML(empty.c_str(), "a\\b", "v", "1"), 0);
    EXPECT_EQ(SaveXmlDocument(empty.c_str()), 1);
    EXPECT_EQ(onDisk(empty, "b", "v"), "1");
}

TEST_F(XmlTest, NamesDifferingInCaseAreDifferentFiles)
{
    // The cache key is the file name with case respected, so these are two separate entries and
    // files.
    std::string upper = write("Profile.xml");
    std::string lower = write("profile.xml", "<profileset><Parameter name=\"lower\"/></profileset>");
    EXPECT_EQ(get(upper, "profileset\\Parameter", "name"), "first");
    EXPECT_EQ(get(lower, "profileset\\Parameter", "name"), "lower");
    EXPECT_EQ(SetToXML(lower.c_str(), "profileset\\Parameter", "name", "changed"), 0);
    EXPECT_EQ(SaveXmlDocument(upper.c_str()), 0);  // the other file was not changed
    EXPECT_EQ(SaveXmlDocument(lower.c_str()), 1);
    EXPECT_EQ(onDisk(upper, "Parameter", "name"), "first");
    EXPECT_EQ(onDisk(lower, "Parameter", "name"), "changed");
}

TEST_F(XmlTest, SixthFilePushesOutTheFirstUnsaved)
{
    flushCache();
    std::vector<std::string> files;
    // Six files, one more than the cache holds.
    for (int i = 0; i < 6; ++i)
        files.push_back(write("f" + std::to_string(i) + ".xml"));
    EXPECT_EQ(SetToXML(files[0].c_str(), "profileset\\Parameter", "name", "unsaved"), 0);
    EXPECT_EQ(SetToXML(files[1].c_str(), "profileset\\Parameter", "name", "saved"), 0);
    EXPECT_EQ(SaveXmlDocument(files[1].c_str()), 1);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(get(files[i], "profileset\\Parameter", "name"), "first");
    // Reads of files 2 to 4 are loads, each placed in front of the earlier ones.
    EXPECT_EQ(cachedNames(), (std::vector<std::string>{files[4], files[3], files[2], files[1], files[0]}));

    // A hit does not reorder; the sixth file pushes the first-fetched one out.
    EXPECT_EQ(get(files[0], "profileset\\Parameter", "name"), "unsaved");
    // The sixth load pushes out the oldest document, files[0], whose change was never saved.
    EXPECT_EQ(get(files[5], "profileset\\Parameter", "name"), "first");
    EXPECT_EQ(cachedNames(), (std::vector<std::string>{files[5], files[4], files[3], files[2], files[1]}));

    // Read again from disk: the unsaved change is gone, the saved one stays.
    EXPECT_EQ(get(files[0], "profileset\\Parameter", "name"), "first");
    EXPECT_EQ(cachedNames().front(), files[0]);
    // Five more loads push files[1] out as well, so the next read has to come from disk.
    for (int i = 0; i < 5; ++i)
        get(write("more" + std::to_string(i) + ".xml"), "profileset", "x");
    EXPECT_EQ(get(files[1], "profileset\\Parameter", "name"), "saved");
}

TEST_F(XmlTest, FailedLoadsLeaveTheCacheAlone)
{
    flushCache();
    std::string changed = write("changed.xml");
    EXPECT_EQ(SetToXML(changed.c_str(), "profileset\\Parameter", "name", "pending"), 0);
    std::vector<std::string> before = cachedNames();

    std::string malformed = write("bad.xml", "<profileset><Parameter name=\"x\"></profileset>");
    // The length argument keeps the embedded zero bytes, which a C string literal would cut off.
    std::string random = write("random.xml", std::string("\x89PNG\r\n\x1a\n\0\0\xff\xfe garbage", 20));
    // A malformed file, random bytes, a missing file and a folder must all fail to load without
    // taking a cache slot.
    for (const std::string& f : {malformed, random, dir_.file("missing.xml"), dir_.path()}) {
        EXPECT_EQ(get(f, "profileset\\Parameter", "name"), "<0:untouched>") << f;
        EXPECT_EQ(GetFirstNode(f.c_str(), nullptr, ""), nullptr);
    }
    EXPECT_EQ(cachedNames(), before);
    EXPECT_EQ(SaveXmlDocument(changed.c_str()), 1);
    EXPECT_EQ(onDisk(changed, "Parameter", "name"), "pending");
}

// A file that exists but does not parse is not taken over as a new document, so no save can
// overwrite what it holds.
TEST_F(XmlTest, MalformedFileIsNeverOverwritten)
{
    const std::string text = "<profileset><Parameter name=\"x\"></profileset>";
    std::string bad = write("bad.xml", text);
    // SetToXML still returns 0 here, although the malformed file never enters the cache.
    EXPECT_EQ(SetToXML(bad.c_str(), "profileset\\Parameter", "name", "y"), 0);
    EXPECT_EQ(GetXmlDocument(bad.c_str(), true), nullptr);
    SaveAllXmlDocument();
    EXPECT_EQ(SaveXmlDocument(bad.c_str()), 0);
    EXPECT_EQ(jxtest::readFile(bad), text);

    char out[16] = "junk";
    // GetTextFromXML empties out on failure, unlike GetFromXML.
    EXPECT_EQ(GetTextFromXML(bad.c_str(), "profileset\\Parameter", "name", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
}

TEST_F(XmlTest, SaveAllWritesEveryChangedDocument)
{
    std::string a = write("a.xml"), b = write("b.xml"), c = write("c.xml");
    SetToXML(a.c_str(), "profileset\\Parameter", "name", "A");
    SetToXML(b.c_str(), "profileset\\Parameter", "name", "B");
    get(c, "profileset\\Parameter", "name");
    std::string cBefore = jxtest::readFile(c);
    SaveAllXmlDocument();
    EXPECT_EQ(onDisk(a, "Parameter", "name"), "A");
    EXPECT_EQ(onDisk(b, "Parameter", "name"), "B");
    EXPECT_EQ(jxtest::readFile(c), cBefore);
    EXPECT_EQ(SaveXmlDocument(a.c_str()), 0);

    // A save that fails reports it and keeps the document marked changed.
    std::string gone = dir_.file("sub/gone.xml");
    // The folder sub does not exist yet, so the save fails and the document stays marked changed.
    SetToXML(gone.c_str(), "x", "v", "1");
    EXPECT_EQ(SaveXmlDocument(gone.c_str()), 0);
    ASSERT_EQ(mkdir(dir_.file("sub").c_str(), 0755), 0);
    // With the folder made, the same pending change is saved.
    EXPECT_EQ(SaveXmlDocument(gone.c_str()), 1);
}

TEST_F(XmlTest, OutputBuffersAreNeverOverrun)
{
    std::string f = write("p.xml");
    char out[6];
    memset(out, 'X', sizeof out);
    // Six bytes hold the five characters and the terminator.
    EXPECT_EQ(GetFromXML(f.c_str(), "profileset\\Parameter\\audio", "rate", out, 6), 1);  // "44100" + NUL
    EXPECT_STREQ(out, "44100");
    memset(out, 'X', sizeof out);
    // One byte too few: the value is refused, out is emptied, and the check of out[5] shows
    // nothing is written past the five bytes allowed.
    EXPECT_EQ(GetFromXML(f.c_str(), "profileset\\Parameter\\audio", "rate", out, 5), 0);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[5], 'X');
    // A zero-size buffer never fits a value.
    EXPECT_EQ(GetTextFromXML(f.c_str(), "profileset\\Parameter\\audio", "rate", out, 0), 0);

    JXXMLNODE root = GetFirstNode(f.c_str(), nullptr, "profileset");
    ASSERT_NE(root, nullptr);
    char name[11];
    EXPECT_EQ(GetNodeName(root, name, sizeof name), 1);
    EXPECT_STREQ(name, "profileset");
    // "profileset" has ten characters and needs eleven bytes.
    EXPECT_EQ(GetNodeName(root, name, 10), 0);
    EXPECT_STREQ(name, "");
    // A null node yields an empty name and success.
    EXPECT_EQ(GetNodeName(nullptr, name, sizeof name), 1);
    EXPECT_STREQ(name, "");
}

TEST_F(XmlTest, PathLimits)
{
    std::string f = dir_.file("deep.xml");
    std::string path100, path101;
    for (int i = 0; i < 100; ++i)
        path100 += (i ? "\\e" : "e") + std::to_string(i);
    path101 = path100 + "\\e100";
    EXPECT_EQ(SetToXML(f.c_str(), path100.c_str(), "v", "deep"), 0);
    EXPECT_EQ(get(f, path100.c_str(), "v"), "deep");
    EXPECT_EQ(SetToXML(f.c_str(), path101.c_str(), "v", "deeper"), -1);
    EXPECT_EQ(get(f, path101.c_str(), "v"), "<0:untouched>");
    // The doubled separator leaves an empty name between e0 and e1.
    EXPECT_EQ(SetToXML(f.c_str(), "e0\\\\e1", "v", "x"), -1);  // an empty name would make bad XML
    EXPECT_EQ(SetToXML(f.c_str(), "e0", nullptr, "x"), -1);

    // The name is one character longer than JX_XML_NAME_MAX, and GetXmlDocument refuses it;
    // SetToXML still returns 0.
    std::string longName = "/" + std::string(JX_XML_NAME_MAX, 'n');
    EXPECT_EQ(GetXmlDocument(longName.c_str(), true), nullptr);
    EXPECT_EQ(SetToXML(longName.c_str(), "a", "v", "x"), 0);
}

TEST_F(XmlTest, NodeWalk)
{
    std::string f = write("walk.xml",
                          "<?xml version=\"1.0\" ?><!-- note --><list><item n=\"1\"/>text<item n=\"2\"/>"
                          "<Item n=\"3\"/><other/><item n=\"4\"/></list>");
    auto nameOf = [](JXXMLNODE n) {
        char out[64];
        GetNodeName(n, out, sizeof out);
        return std::string(out);
    };
    // Every node of the document, any kind.
    std::vector<std::string> top;
    // An empty name takes nodes of every kind: the declaration, the comment and the list element.
    for (JXXMLNODE n = GetFirstNode(f.c_str(), nullptr, ""); n; n = GetNextNode(f.c_str(), nullptr, nullptr))
        top.push_back(nameOf(n));
    EXPECT_EQ(top, (std::vector<std::string>{"", " note ", "list"}));  // a declaration has no value

    JXXMLNODE list = GetFirstNode(f.c_str(), nullptr, "list");
    ASSERT_NE(list, nullptr);
    std::vector<std::string> items;
    for (JXXMLNODE n = GetFirstNode(f.c_str(), list, "item"); n; n = GetNextNode(f.c_str(), list, "item"))
        items.push_back(static_cast<TiXmlNode*>(n)->ToElement()->Attribute("n"));
    // "Item" differs in case and "other" differs in name, so neither is returned.
    EXPECT_EQ(items, (std::vector<std::string>{"1", "2", "4"}));  // value compared with case
    // The walk ended: null again, whatever is asked.
    EXPECT_EQ(GetNextNode(f.c_str(), list, "item"), nullptr);
    EXPECT_EQ(GetNextNode(f.c_str(), nullptr, ""), nullptr);

    ASSERT_NE(GetFirstNode(f.c_str(), list, ""), nullptr);
    // Over the list, the first node is item 1 and the second is the text node.
    EXPECT_EQ(nameOf(GetNextNode(f.c_str(), list, "")), "text");
    // The walk is over the list, not the document, so asking about the document gives null.
    EXPECT_EQ(GetNextNode(f.c_str(), nullptr, ""), nullptr);  // the walk is not over the document
    JXXMLNODE other = GetFirstNode(f.c_str(), nullptr, "list");
    // GetFirstNode on the document replaced the walk over the list.
    EXPECT_EQ(GetNextNode(f.c_str(), list, ""), nullptr);  // a new walk, over the document
    EXPECT_EQ(other, list);
    EXPECT_EQ(GetFirstNode(f.c_str(), list, "none"), nullptr);
    EXPECT_EQ(GetFirstNode(dir_.file("missing.xml").c_str(), nullptr, ""), nullptr);
}

// A walk whose document leaves the cache ends; nothing points into the freed document.
TEST_F(XmlTest, WalkEndsWhenItsDocumentLeavesTheCache)
{
    std::string f = write("walk.xml", "<a/><b/><c/>");
    ASSERT_NE(GetFirstNode(f.c_str(), nullptr, ""), nullptr);
    // Five new loads push walk.xml out of the cache.
    for (int i = 0; i < TXmlDocSet::kCount; ++i)
        get(write("o" + std::to_string(i) + ".xml"), "x", "y");
    EXPECT_EQ(g_Parent, nullptr);
    EXPECT_EQ(g_CurChild, nullptr);
    // The walk stays over; repeating the call gives null again.
    EXPECT_EQ(GetNextNode(f.c_str(), nullptr, ""), nullptr);
    EXPECT_EQ(GetNextNode(f.c_str(), nullptr, ""), nullptr);

    // The next fetch of the walk's own file loads it again and ends the walk as well.
    ASSERT_NE(GetFirstNode(f.c_str(), nullptr, "a"), nullptr);
    std::string g = write("g.xml", "<x/>");
    // Four loads leave walk.xml as the oldest of the five cached documents, so loading g.xml next
    // pushes it out.
    for (int i = 0; i < TXmlDocSet::kCount - 1; ++i)
        get(write("p" + std::to_string(i) + ".xml"), "x", "y");
    EXPECT_EQ(GetNextNode(g.c_str(), nullptr, ""), nullptr);  // loads g, pushes f out
    EXPECT_EQ(g_Parent, nullptr);
}

TEST_F(XmlTest, WideVariantsRoundTripCjkAndEmoji)
{
    // The folder name holds an emoji and CJK characters, so the wide calls must produce the UTF-8
    // bytes that the file system sees.
    std::string folder = dir_.file("\xF0\x9F\x8E\xB5 中文");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::wstring file = CA2WEX<128>((folder + "/配置.xml").c_str()).m_psz;
    const std::wstring value = L"铃声 \U0001F3B5 tone";
    // A length of 256 is ample for the value's UTF-8 form.
    EXPECT_EQ(SetTextToXML_W(file.c_str(), L"集合\\参数", L"名称", value.c_str(), 256), 0);
    EXPECT_EQ(SaveXmlDocument_W(file.c_str()), 1);
    ASSERT_TRUE(jxtest::fileExists(folder + "/配置.xml"));
    EXPECT_EQ(onDisk(folder + "/配置.xml", "参数", "名称"), "铃声 \xF0\x9F\x8E\xB5 tone");

    wchar_t out[32];
    EXPECT_EQ(GetTextFromXML_W(file.c_str(), L"集合\\参数", L"名称", out, 32), 1);
    EXPECT_EQ(std::wstring(out), value);
    // Exactly the characters and the terminator, then one short.
    EXPECT_EQ(GetTextFromXML_W(file.c_str(), L"集合\\参数", L"名称", out, int(value.size() + 1)), 1);
    EXPECT_EQ(GetTextFromXML_W(file.c_str(), L"集合\\参数", L"名称", out, int(value.size())), 0);
    EXPECT_EQ(out[0], L'\0');
    EXPECT_EQ(GetTextFromXML_W(file.c_str(), L"集合\\参数", L"missing", out, 32), 0);
    EXPECT_EQ(out[0], L'\0');

    // A value whose UTF-8 form does not fit its length is refused and nothing is set.
    EXPECT_EQ(SetTextToXML_W(file.c_str(), L"集合\\参数", L"名称", L"\U0001F3B5", 4), -1);
    EXPECT_EQ(SetTextToXML_W(file.c_str(), L"集合\\参数", L"名称", L"\U0001F3B5", 5), 0);
    EXPECT_EQ(GetTextFromXML_W(file.c_str(), L"集合\\参数", L"名称", out, 32), 1);
    EXPECT_EQ(std::wstring(out), L"\U0001F3B5");
    // A lone surrogate has no UTF-8 form, so the attribute name is refused.
    EXPECT_EQ(SetTextToXML_W(file.c_str(), L"集合", L"bad\xD800", L"x", 8), -1);
    std::wstring longPath(4096, L'p');
    // 4096 characters plus the terminator need 4097 bytes, one more than allowed.
    EXPECT_EQ(SetTextToXML_W(file.c_str(), longPath.c_str(), L"a", L"x", 8), -1);
    EXPECT_EQ(GetTextFromXML_W(file.c_str(), longPath.c_str(), L"a", out, 32), 0);
    EXPECT_EQ(SaveXmlDocument_W(nullptr), 0);
}

}  // namespace
