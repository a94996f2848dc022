// Loading encoding-profile files into a set and saving a set as a file.

#include "jx_mediaprofileset.h"
#include "profiletest.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using proftest::keys;
using proftest::loadXml;
using proftest::wide;
using Keys = std::vector<std::wstring>;

// One codec "c" whose single channel ("44100" Hz, "2" channels) is the given XML.
std::string codecWith(const std::string& channels, const std::string& rateOpen = "<sample_rate value=\"44100\">")
{
    // Callers supply only the channel elements, which sit inside bits_per_sample 16 and whatever
    // rateOpen opens. With the default they are reached through find_audio_channels(L"c", L"16",
    // L"44100"). The closing sample_rate tag is fixed, so any rateOpen a caller passes must open a
    // sample_rate element.
    return "<profileset><Parameter><audio><acodec name=\"c\" codec=\"c\"><bits_per_sample value=\"16\">"
        + rateOpen + channels + "</sample_rate></bits_per_sample></acodec></audio></Parameter></profileset>";
}

// One table-driven load case: name labels the failure trace, xml is written to a file and loaded,
// and check inspects the loaded set.
struct LoadCase {
    const char* name;
    std::string xml;
    std::function<void(jx_mediaprofileset&)> check;
};

const wchar_t* mainValue(jx_mediaprofileset& set, const wchar_t* key)
{
    return tkv_get_value(set.get_main(), key);
}

// RulesOfTheFile loads each case into its own fresh set and folder, so no case sees entries left
// by another.
std::vector<LoadCase> loadCases()
{
    return {
        {"root of any name, sections in any order",
         "<anything><profiles><profile guid=\"g\" name=\"p\"/></profiles>"
         "<main><format>MP3</format></main></anything>",
         [](jx_mediaprofileset& s) {
             // The root element is named "anything", and the profiles section comes before main;
             // both sections are still read.
             EXPECT_STREQ(mainValue(s, L"format"), L"MP3");
             EXPECT_EQ(keys(s.get_profiles()), Keys{L"g"});
         }},
        {"section names are exact",
         "<profileset><MAIN><format>MP3</format></MAIN><parameter><audio><acodec name=\"c\" codec=\"c\">"
         "<bits_per_sample value=\"16\"><sample_rate value=\"8000\"><channel value=\"1\"><bitrate value=\"8\"/>"
         "</channel></sample_rate></bits_per_sample></acodec></audio></parameter>"
         "<Profiles><profile guid=\"g\"/></Profiles></profileset>",
         [](jx_mediaprofileset& s) {
             // MAIN, parameter and Profiles differ only in case from the section names the loader
             // reads, so all three are ignored, yet the load itself succeeds.
             EXPECT_TRUE(s.get_main().empty());
             EXPECT_FALSE(s.has_audio_param());
             EXPECT_TRUE(s.get_profiles().empty());
         }},
        {"entry names ignore case, and the bitrate element keeps its spelling",
         "<profileset><Parameter><audio><ACODEC name=\"c\" codec=\"c\"><Bits_Per_Sample value=\"16\">"
         "<SAMPLE_RATE value=\"8000\"><Channel value=\"1\"><BitRate value=\"8,16\"/></Channel></SAMPLE_RATE>"
         "</Bits_Per_Sample></ACODEC></audio></Parameter><profiles><PROFILE guid=\"g\"/></profiles></profileset>",
         [](jx_mediaprofileset& s) {
             // The codec was stored as "c" but is found as "C", so codec lookup here does not
             // depend on case.
             jx_channel_map* channels = s.find_audio_channels(L"C", L"16", L"8000");
             ASSERT_NE(channels, nullptr);
             // The pair keeps the element name exactly as written ("BitRate") with the comma list
             // as its second member. ProfileSave.BitrateElementComesBackAsBitrate shows the saved
             // form differs.
             EXPECT_EQ((*channels)[L"1"], (jx_bitrate_pair{L"BitRate", L"8,16"}));
             EXPECT_EQ(keys(s.get_profiles()), Keys{L"g"});
         }},
        {"a comment first in main, audio, acodec or bits_per_sample empties it",
         "<profileset><main><!-- c --><format>MP3</format></main><Parameter><audio>"
         "<acodec name=\"a\" codec=\"a\"><!-- c --><bits_per_sample value=\"16\"><sample_rate value=\"8000\">"
         "<channel value=\"1\"><bitrate value=\"8\"/></channel></sample_rate></bits_per_sample></acodec>"
         "<acodec name=\"b\" codec=\"b\"><bits_per_sample value=\"16\"><!-- c --><sample_rate value=\"8000\">"
         "<channel value=\"1\"><bitrate value=\"8\"/></channel></sample_rate></bits_per_sample></acodec>"
         "</audio></Parameter></profileset>",
         [](jx_mediaprofileset& s) {
             // Codec "a" has the comment first in acodec and codec "b" has it first in
             // bits_per_sample. Both lose their only path to a bitrate, so no audio codec
             // survives.
             EXPECT_TRUE(s.get_main().empty());
             EXPECT_FALSE(s.has_audio_param());
         }},
        {"a comment first in audio hides every codec",
         "<profileset><Parameter><audio><!-- c --><acodec name=\"a\" codec=\"a\"><bits_per_sample value=\"16\">"
         "<sample_rate value=\"8000\"><channel value=\"1\"><bitrate value=\"8\"/></channel></sample_rate>"
         "</bits_per_sample></acodec></audio></Parameter></profileset>",
         [](jx_mediaprofileset& s) { EXPECT_FALSE(s.has_audio_param()); }},
        {"comments and text between entries, or before a channel, are passed over",
         codecWith("<!-- c -->text<channel value=\"1\"><bitrate value=\"8\"/></channel>  <!-- c -->"
                   "<other/><channel value=\"2\"><bitrate value=\"16\"/></channel>"),
         [](jx_mediaprofileset& s) {
             // The leading comment, the stray text, the trailing comment and the unknown <other/>
             // element are all skipped, and both channels are still read.
             jx_channel_map* channels = s.find_audio_channels(L"c", L"16", L"44100");
             ASSERT_NE(channels, nullptr);
             EXPECT_EQ(keys(*channels), (Keys{L"1", L"2"}));
         }},
        {"a channel whose first child element is not its bitrate is passed over",
         codecWith("<channel value=\"1\"><comment/><bitrate value=\"8\"/></channel>"
                   "<channel value=\"2\"/>"
                   "<channel value=\"3\"><bitrate/></channel>"
                   "<channel value=\"\"><bitrate value=\"8\"/></channel>"
                   "<channel value=\"6\"><!-- c --><bitrate value=\"96\"/></channel>"),
         [](jx_mediaprofileset& s) {
             // Channel 1 starts with a <comment/> element, 2 has no child, 3's bitrate has no
             // value and the fourth has an empty value. Only channel 6, where a comment comes
             // before the bitrate, is kept.
             jx_channel_map* channels = s.find_audio_channels(L"c", L"16", L"44100");
             ASSERT_NE(channels, nullptr);
             EXPECT_EQ(keys(*channels), Keys{L"6"});
         }},
        {"an acodec without codec, or with no readable level, is not stored",
         "<profileset><Parameter><audio><acodec name=\"a\"><bits_per_sample value=\"16\"><sample_rate value=\"8\">"
         "<channel value=\"1\"><bitrate value=\"8\"/></channel></sample_rate></bits_per_sample></acodec>"
         "<acodec name=\"b\" codec=\"b\"><bits_per_sample value=\"16\"><sample_rate value=\"8\">"
         "<channel value=\"1\"/></sample_rate></bits_per_sample></acodec>"
         "<acodec name=\"\" codec=\"c\"/><acodec name=\"d\" codec=\"d\"/></audio></Parameter></profileset>",
         [](jx_mediaprofileset& s) { EXPECT_FALSE(s.has_audio_param()); }},
        {"only name and codec of an acodec are kept",
         "<profileset><Parameter><audio><acodec extra=\"x\" name=\"c\" codec=\"c\"><bits_per_sample value=\"16\">"
         "<sample_rate value=\"8000\"><channel value=\"1\"><bitrate value=\"8\"/></channel></sample_rate>"
         "</bits_per_sample></acodec></audio></Parameter></profileset>",
         [](jx_mediaprofileset& s) {
             // The extra attribute on the acodec element is dropped, leaving just the two keys.
             ASSERT_EQ(keys(s.get_acodec_param()), Keys{L"c"});
             EXPECT_EQ(s.get_acodec_param()[L"c"].values, (tkv_map{{L"codec", L"c"}, {L"name", L"c"}}));
         }},
        {"the first main entry of a name wins; a missing text reads as empty; CDATA is text",
         "<profileset><main><format>MP3</format><format>OGG</format><empty/><data><![CDATA[a<b]]></data>"
         "<nested><x>y</x></nested></main><main><late>1</late></main></profileset>",
         [](jx_mediaprofileset& s) {
             // Only the first format is kept, and <empty/> and an element holding child elements
             // both read as "". The second main section adds nothing, since "late" is absent.
             EXPECT_EQ(s.get_main(), (tkv_map{{L"data", L"a<b"}, {L"empty", L""}, {L"format", L"MP3"},
                                              {L"nested", L""}}));
         }},
        {"the last acodec of a name replaces the earlier one whole",
         "<profileset><Parameter><audio>"
         "<acodec name=\"n\" codec=\"first\"><bits_per_sample value=\"16\"><sample_rate value=\"8000\">"
         "<channel value=\"1\"><bitrate value=\"8\"/></channel></sample_rate></bits_per_sample></acodec>"
         "<acodec name=\"n\" codec=\"second\"><bits_per_sample value=\"24\"><sample_rate value=\"48000\">"
         "<channel value=\"2\"><bitrate value=\"320\"/></channel></sample_rate></bits_per_sample></acodec>"
         "</audio></Parameter></profileset>",
         [](jx_mediaprofileset& s) {
             // The second acodec named "n" replaces the first entirely: its codec value and its
             // 24-bit capability survive, and nothing of the 16-bit tree does.
             ASSERT_EQ(keys(s.get_acodec_param()), Keys{L"n"});
             const acodec_param& codec = s.get_acodec_param()[L"n"];
             EXPECT_STREQ(codec.get_value(L"codec"), L"second");
             EXPECT_EQ(keys(codec.capabilities), Keys{L"24"});
         }},
        {"the last sample_rate of a value replaces the earlier one's channels",
         "<profileset><Parameter><audio><acodec name=\"c\" codec=\"c\"><bits_per_sample value=\"16\">"
         "<sample_rate value=\"44100\"><channel value=\"1\"><bitrate value=\"8\"/></channel></sample_rate>"
         "<sample_rate value=\"8000\"><channel value=\"1\"><bitrate value=\"8\"/></channel></sample_rate>"
         "<sample_rate value=\"44100\"><channel value=\"2\"><bitrate value=\"128\"/></channel></sample_rate>"
         "<sample_rate value=\"11025\"><channel value=\"2\"><bitrate value=\"32\"/></channel></sample_rate>"
         "</bits_per_sample></acodec></audio></Parameter></profileset>",
         [](jx_mediaprofileset& s) {
             jx_samplerate_map* rates = s.find_audio_sample_rate(L"c", L"16");
             ASSERT_NE(rates, nullptr);
             // Keys sort as text, so "11025" < "44100" < "8000" because '1' < '4' < '8'. The third
             // sample_rate replaced the first's channel 1 with channel 2.
             EXPECT_EQ(keys(*rates), (Keys{L"11025", L"44100", L"8000"}));  // text order
             EXPECT_EQ(keys((*rates)[L"44100"]), Keys{L"2"});
         }},
        {"video codecs: every attribute and child, the last of a name wins, no name is dropped",
         "<profileset><Parameter><video><vcodec name=\"v\" bitrate=\"1\"/><codec name=\"v\" fps=\"25\">"
         "<size w=\"1\"/><size w=\"2\" h=\"3\"/><!-- c --><crop/></codec><vcodec bitrate=\"9\"/>"
         "<vcodec name=\"\"/></video></Parameter></profileset>",
         [](jx_mediaprofileset& s) {
             // A codec element counts like vcodec, and it replaced the earlier "v" entry, whose
             // bitrate is gone. A vcodec with no name is stored under "", as is the one with
             // name="".
             ASSERT_EQ(keys(s.get_vcodec_param()), (Keys{L"", L"v"}));
             const vcodec_param& v = s.get_vcodec_param()[L"v"];
             EXPECT_EQ(v.values, (tkv_map{{L"fps", L"25"}, {L"name", L"v"}}));
             // The comment among the children is skipped. Two size children share one key, and the
             // later one's attributes (w=2, h=3) are what remain.
             EXPECT_EQ(keys(v.children), (Keys{L"crop", L"size"}));
             EXPECT_STREQ(v.get_nr(L"size", L"w"), L"2");
             EXPECT_STREQ(v.get_nr(L"size", L"h"), L"3");
         }},
        {"profiles: attributes, first video and audio elements, no guid is dropped",
         "<profileset><profiles><profile guid=\"g\" name=\"old\"/><other guid=\"x\"/>"
         "<Profile guid=\"g\" name=\"new\" custom=\"true\"><video vcodec=\"none\"/><video vcodec=\"late\"/>"
         "<audio ab=\"128\"/></Profile><profile name=\"no guid\"/><profile guid=\"\"/></profiles></profileset>",
         [](jx_mediaprofileset& s) {
             // A profile without a guid lands under "" along with guid="", while <other> is not
             // read as a profile. The later "g", spelled Profile, replaces the earlier.
             ASSERT_EQ(keys(s.get_profiles()), (Keys{L"", L"g"}));
             jx_mediaprofile* p = s.find_profile(L"g");
             ASSERT_NE(p, nullptr);
             EXPECT_STREQ(p->get_value(L"name"), L"new");
             // Only the first video element of a profile is read, so "late" is never seen.
             EXPECT_STREQ(p->get_vcodec_value(L"vcodec"), L"none");
             EXPECT_STREQ(p->get_acodec_value(L"ab"), L"128");
             // The profile's guid is "g" and its name is "new", so this lookup reached it through
             // the name, ignoring case.
             EXPECT_EQ(s.find_profile(L"NEW", false), p);
         }},
        {"markup, entities and text beyond ASCII are read as wide text",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><profileset><main><format>M&amp;M \xe9\x9f\xb3</format>"
         "<e>&#x263A;</e></main></profileset>",
         [](jx_mediaprofileset& s) {
             // The &amp; entity and the multibyte text both come through as wide characters, as
             // does the hexadecimal character reference checked next.
             EXPECT_STREQ(mainValue(s, L"format"), L"M&M \u97F3");
             EXPECT_STREQ(mainValue(s, L"e"), L"\u263A");
         }},
    };
}

TEST(ProfileLoad, RulesOfTheFile)
{
    for (const LoadCase& c : loadCases()) {
        SCOPED_TRACE(c.name);
        jxtest::TempDir dir;
        jx_mediaprofileset set;
        // A failing load stops the loop for the remaining cases, because ASSERT leaves the test
        // body.
        ASSERT_TRUE(loadXml(set, dir, c.xml));
        c.check(set);
    }
}

TEST(ProfileLoad, SecondFileAddsToTheSet)
{
    jxtest::TempDir dir;
    jx_mediaprofileset set;
    ASSERT_TRUE(loadXml(set, dir,
                        "<p><main><format>MP3</format></main><Parameter><audio>"
                        "<acodec name=\"a\" codec=\"first\"><bits_per_sample value=\"16\"><sample_rate value=\"8000\">"
                        "<channel value=\"1\"><bitrate value=\"8\"/></channel></sample_rate></bits_per_sample></acodec>"
                        "<acodec name=\"b\" codec=\"kept\"><bits_per_sample value=\"16\"><sample_rate value=\"8000\">"
                        "<channel value=\"1\"><bitrate value=\"8\"/></channel></sample_rate></bits_per_sample></acodec>"
                        "</audio></Parameter></p>",
                        "one.xml"));
    // The second file loads into the same set without clearing it.
    ASSERT_TRUE(loadXml(set, dir,
                        "<p><main><format>OGG</format><extra>1</extra></main><Parameter><audio>"
                        "<acodec name=\"a\" codec=\"second\"><bits_per_sample value=\"16\"><sample_rate value=\"8000\">"
                        "<channel value=\"1\"><bitrate value=\"8\"/></channel></sample_rate></bits_per_sample></acodec>"
                        "</audio></Parameter></p>",
                        "two.xml"));
    // Main entries merge, with the value already present winning: format stays MP3 while extra is
    // added.
    EXPECT_EQ(set.get_main(), (tkv_map{{L"extra", L"1"}, {L"format", L"MP3"}}));
    // For codecs the later file wins: "a" is replaced by the second file's entry, and "b", absent
    // from it, stays untouched.
    EXPECT_STREQ(set.get_acodec_param()[L"a"].get_value(L"codec"), L"second");
    EXPECT_STREQ(set.get_acodec_param()[L"b"].get_value(L"codec"), L"kept");
    // The set remembers the path of the most recent load.
    EXPECT_EQ(set.getfilename(), wide(dir.file("two.xml")));
}

// Files that must not load: each leaves the set as it was, with the file name set.
TEST(ProfileLoad, UnreadableFilesFailAndChangeNothing)
{
    jxtest::TempDir dir;
    const std::string good =
        "<profileset><main><format>MP3</format></main><Parameter><audio><acodec name=\"c\" codec=\"c\">"
        "<bits_per_sample value=\"16\"><sample_rate value=\"8000\"><channel value=\"1\"><bitrate value=\"8\"/>"
        "</channel></sample_rate></bits_per_sample></acodec></audio></Parameter></profileset>";
    // A little-endian UTF-16 byte-order mark followed by each ASCII character paired with a zero
    // byte; the loader must refuse it instead of misreading it.
    std::string utf16 = "\xff\xfe";
    for (char ch : std::string("<profileset><main><format>X</format></main></profileset>"))
        utf16 += std::string(1, ch) + '\0';
    std::string deep, deepClosed;
    // The attribute value holds "/>", so an element ends at the real '>', and each repeat opens
    // one more level. One hundred thousand levels exceed what the loader accepts, whether or not
    // they are closed.
    for (int i = 0; i < 100000; ++i)
        deep += "<a x=\"/>\">";
    deepClosed = "<profileset>" + deep;
    for (int i = 0; i < 100000; ++i)
        deepClosed += "</a>";
    deepClosed += "</profileset>";
    std::string binary;
    // Because 7919 is odd, i * 7919 + 13 runs through every residue modulo 256 once in every 256
    // steps, so each byte value appears 16 times in the 4096 bytes.
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 7919 + 13) % 256);
    const struct {
        const char* name;
        std::string bytes;
    } bad[] = {
        {"empty", ""},
        {"not xml", "format=MP3\nrate=44100\n"},
        {"only a declaration and a comment", "<?xml version=\"1.0\"?><!-- nothing -->"},
        {"unclosed element", good.substr(0, good.size() - 3)},
        {"truncated in an attribute", good.substr(0, good.find("value=\"8000") + 9)},
        {"mismatched end tag", "<profileset><main><format>MP3</main></format></profileset>"},
        {"utf-16", utf16},
        {"binary", binary},
        {"latin-1 bytes in a UTF-8 locale", "<profileset><main><format>caf\xe9</format></main></profileset>"},
        {"latin-1 bytes in a name", "<profileset><main><f\xe9>MP3</f\xe9></main></profileset>"},
        {"unclosed elements nested beyond reason", "<profileset>" + deep},
        {"elements nested beyond reason", deepClosed},
        {"overlong UTF-8", "<profileset><profiles><profile guid=\"\xc0\xaf\"/></profiles></profileset>"},
    };

    // The set starts from a good file, so each failing load can be checked for leaving those
    // earlier entries as they were.
    jx_mediaprofileset set;
    ASSERT_TRUE(loadXml(set, dir, good, "good.xml"));
    const tkv_map mainBefore = set.get_main();
    const jx_acodec_table codecsBefore = set.get_acodec_param();
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_FALSE(loadXml(set, dir, b.bytes, "bad.xml"));
        // Even a failed load records its path as the set's file name.
        EXPECT_EQ(set.getfilename(), wide(dir.file("bad.xml")));
        EXPECT_EQ(set.get_main(), mainBefore);
        EXPECT_EQ(set.get_acodec_param(), codecsBefore);
        // The good file has no profiles, so any entry here would have come from a partly read bad
        // file.
        EXPECT_TRUE(set.get_profiles().empty());
    }

    // A missing file, a folder and an empty device file each fail to load, and each still becomes
    // the recorded file name.
    for (const std::string& path : {dir.file("missing.xml"), dir.path(), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(set.load(wide(path).c_str()));
        EXPECT_EQ(set.getfilename(), wide(path));
    }
    EXPECT_EQ(set.get_main(), mainBefore);

    // A lone high surrogate has no multibyte form, so the path cannot be converted; the load fails
    // yet the wide path is still recorded.
    const std::wstring unconvertible = wide(dir.path()) + L"/\xD800.xml";
    EXPECT_FALSE(set.load(unconvertible.c_str()));
    EXPECT_EQ(set.getfilename(), unconvertible);

    const std::wstring last = set.getfilename();
    // A null or empty path fails without touching the recorded name, unlike the failures above.
    EXPECT_FALSE(set.load(nullptr));
    EXPECT_FALSE(set.load(L""));
    EXPECT_EQ(set.getfilename(), last);
}

TEST(ProfileLoad, ReasonableNestingLoads)
{
    // Comments, CDATA and self-closed elements do not count as levels.
    std::string nested;
    // Each repeat opens one <a> level. The tags inside the comment and the CDATA, the self-closed
    // <f/> and the '>' inside g's attribute must add none, which keeps the depth at 200 plus the
    // two enclosing sections.
    for (int i = 0; i < 200; ++i)
        nested += "<a><!-- <b><c> --><![CDATA[<d><e>]]><f/><g x='>'/>";
    for (int i = 0; i < 200; ++i)
        nested += "</a>";
    jxtest::TempDir dir;
    jx_mediaprofileset set;
    ASSERT_TRUE(loadXml(set, dir, "<profileset><main><format>MP3</format>" + nested + "</main></profileset>"));
    // The whole nest reads as one main entry named "a", beside format.
    EXPECT_EQ(keys(set.get_main()), (Keys{L"a", L"format"}));
}

TEST(ProfileLoad, EveryTruncationOfAProfileFailsOrLoadsCleanly)
{
    jxtest::TempDir dir;
    const std::string whole = jxtest::readFile(proftest::shippedPath("jxoggprofile.xml"));
    ASSERT_FALSE(whole.empty());
    // Cuts step by 7 from 0, the empty text, up to the last cut before the full size, so the whole
    // file is never loaded. Each prefix goes into a fresh set, so the two checks after the load
    // show nothing partly read was kept.
    for (size_t cut = 0; cut < whole.size(); cut += 7) {
        SCOPED_TRACE(cut);
        jx_mediaprofileset set;
        EXPECT_FALSE(loadXml(set, dir, whole.substr(0, cut)));
        EXPECT_TRUE(set.get_main().empty());
        EXPECT_FALSE(set.has_audio_param());
    }
}

TEST(ProfileLoad, HugeValuesLoadWhole)
{
    jxtest::TempDir dir;
    std::string bitrates;
    // Each piece is i % 320 + 1, a number from 1 to 320, and every piece ends with a comma. The
    // list is about 400000 characters, trailing comma included.
    for (int i = 0; i < 100000; ++i)
        bitrates += std::to_string(i % 320 + 1) + ",";
    const std::string name(200000, 'n');
    const std::string xml = "<profileset><main><format>" + std::string(300000, 'F') + "</format></main>"
        "<Parameter><audio><acodec name=\"" + name + "\" codec=\"c\"><bits_per_sample value=\"16\">"
        "<sample_rate value=\"44100\"><channel value=\"2\"><bitrate value=\"" + bitrates + "\"/></channel>"
        "</sample_rate></bits_per_sample></acodec></audio></Parameter></profileset>";
    jx_mediaprofileset set;
    ASSERT_TRUE(loadXml(set, dir, xml));
    // The 300000-character text is kept whole, neither cut off nor split.
    EXPECT_EQ(std::wstring(tkv_get_value(set.get_main(), L"format")), std::wstring(300000, L'F'));
    jx_channel_map* channels = set.find_audio_channels(L"c", L"16", L"44100");
    ASSERT_NE(channels, nullptr);
    // The bitrate list comes back byte for byte, trailing comma included.
    EXPECT_EQ((*channels)[L"2"].second, wide(bitrates));
    EXPECT_EQ(keys(set.get_acodec_param()), Keys{wide(name)});
}

// The exact text an empty set saves, down to spacing and newlines, so any change to the writer's
// layout shows here.
const char kEmptySetText[] =
    "<?xml version=\"1.0\" ?>\n"
    "<profileset>\n"
    "    <main />\n"
    "    <Parameter>\n"
    "        <video />\n"
    "        <audio />\n"
    "    </Parameter>\n"
    "    <profiles />\n"
    "</profileset>\n";

TEST(ProfileSave, EmptySetWritesTheSkeleton)
{
    jxtest::TempDir dir;
    jx_mediaprofileset set;
    ASSERT_TRUE(set.save(wide(dir.file("empty.xml")).c_str()));
    EXPECT_EQ(jxtest::readFile(dir.file("empty.xml")), kEmptySetText);
    // Only the target file exists afterwards; nothing else written during the save remains in the
    // folder.
    EXPECT_EQ(jxtest::listDir(dir.path()), std::vector<std::string>{"empty.xml"});
}

// A set with something in every table, texts that need escaping and texts beyond ASCII.
jx_mediaprofileset richSet()
{
    jx_mediaprofileset set;
    // The note needs all five XML escapes and holds characters beyond ASCII, and empty tests a
    // value of "".
    set.get_main() = {{L"format", L"M4A"}, {L"note", L"a < b & \"c\" 'd' \u97F3\U0001F3B5"}, {L"empty", L""}};
    acodec_param& aac = set.get_acodec_param()[L"aac"];
    aac.values = {{L"codec", L"aac"}, {L"name", L"aac"}};
    // Three levels of map: bits per sample, then sample rate, then channel count to a pair of
    // element name and comma list.
    aac.capabilities[L"16"][L"44100"][L"1"] = {L"bitrate", L"64,96"};
    aac.capabilities[L"16"][L"44100"][L"2"] = {L"bitrate", L"128,160,192"};
    aac.capabilities[L"16"][L"8000"][L"2"] = {L"bitrate", L"32"};
    aac.capabilities[L"24"][L"48000"][L"2"] = {L"bitrate", L"320"};
    acodec_param& mp3 = set.get_acodec_param()[L"mp3 \u00E9"];
    mp3.values = {{L"codec", L"mp3"}, {L"name", L"mp3 \u00E9"}};
    mp3.capabilities[L"16"][L"22050"][L"1"] = {L"bitrate", L"32"};
    vcodec_param& h264 = set.get_vcodec_param()[L"h264"];
    h264.values = {{L"name", L"h264"}, {L"b", L"1000"}};
    h264.children[L"size"] = {{L"w", L"640"}, {L"h", L"480"}};
    // A child with no attributes must still survive a save and load.
    h264.children[L"empty"] = {};
    jx_mediaprofile& p = set.get_profiles()[L"1234"];
    p.values = {{L"guid", L"1234"}, {L"name", L"Ring & tone"}, {L"custom", L"true"}};
    p.audio = {{L"ab", L"128"}};
    // A profile stored under an empty guid, which the load rules above keep.
    set.get_profiles()[L""].values = {{L"guid", L""}};
    return set;
}

// Relies on the operator== overloads in profiletest.h for codec and profile entries.
void expectSameSet(jx_mediaprofileset& a, jx_mediaprofileset& b)
{
    EXPECT_EQ(a.get_main(), b.get_main());
    EXPECT_EQ(a.get_acodec_param(), b.get_acodec_param());
    EXPECT_EQ(a.get_vcodec_param(), b.get_vcodec_param());
    EXPECT_EQ(a.get_profiles(), b.get_profiles());
}

TEST(ProfileSave, SaveAndLoadGiveTheSameSet)
{
    jxtest::TempDir dir;
    jx_mediaprofileset original = richSet();
    ASSERT_TRUE(original.save(wide(dir.file("one.xml")).c_str()));
    jx_mediaprofileset loaded;
    ASSERT_TRUE(loaded.load(wide(dir.file("one.xml")).c_str()));
    // Every table must match, including the escaped note, the empty child and the empty-guid
    // profile.
    expectSameSet(loaded, original);

    // A loaded set saves to the same text, and loads again to the same set.
    ASSERT_TRUE(loaded.save(wide(dir.file("two.xml")).c_str()));
    // Saving is deterministic for equal sets, so a second save reproduces the first file byte for
    // byte.
    EXPECT_EQ(jxtest::readFile(dir.file("two.xml")), jxtest::readFile(dir.file("one.xml")));
    jx_mediaprofileset again;
    ASSERT_TRUE(again.load(wide(dir.file("two.xml")).c_str()));
    expectSameSet(again, loaded);

    // The writer's order: codec before name, the bitrate element named "bitrate".
    const std::string text = jxtest::readFile(dir.file("one.xml"));
    // Attributes come out in key order, which is why codec precedes name here although richSet
    // lists name first for profiles.
    EXPECT_NE(text.find("<acodec codec=\"aac\" name=\"aac\">"), std::string::npos) << text;
}

TEST(ProfileSave, BitrateElementComesBackAsBitrate)
{
    jxtest::TempDir dir;
    jx_mediaprofileset set;
    // The bitrate element is spelled in capitals, which loading keeps as the pair's first member.
    ASSERT_TRUE(loadXml(set, dir, codecWith("<channel value=\"2\"><BITRATE value=\"128\"/></channel>")));
    ASSERT_TRUE(set.save(wide(dir.file("saved.xml")).c_str()));
    jx_mediaprofileset loaded;
    ASSERT_TRUE(loaded.load(wide(dir.file("saved.xml")).c_str()));
    // After a save and a reload the name reads "bitrate", so the writer ignores the stored
    // spelling.
    EXPECT_EQ((*loaded.find_audio_channels(L"c", L"16", L"44100"))[L"2"],
              (jx_bitrate_pair{L"bitrate", L"128"}));
}

TEST(ProfileSave, TextsThatCannotBeReadBackFailTheSave)
{
    const wchar_t surrogate[] = {L'a', 0xD800, 0};  // no multibyte form in any locale
    // A three-character value with a zero in the middle; std::wstring keeps it because the length
    // is given.
    const std::wstring withZero(L"a\0b", 3);
    const struct {
        const char* name;
        std::function<void(jx_mediaprofileset&)> spoil;
    } cases[] = {
        {"main key starting with a digit", [](jx_mediaprofileset& s) { s.get_main()[L"1st"] = L"x"; }},
        {"main key with a space", [](jx_mediaprofileset& s) { s.get_main()[L"two words"] = L"x"; }},
        {"empty main key", [](jx_mediaprofileset& s) { s.get_main()[L""] = L"x"; }},
        {"main key starting with a colon", [](jx_mediaprofileset& s) { s.get_main()[L":x"] = L"x"; }},
        {"unconvertible main value", [&](jx_mediaprofileset& s) { s.get_main()[L"format"] = surrogate; }},
        {"main value holding a zero", [&](jx_mediaprofileset& s) { s.get_main()[L"format"] = withZero; }},
        {"vcodec child with an invalid name",
         [](jx_mediaprofileset& s) { s.get_vcodec_param()[L"h264"].children[L"a<b"] = {}; }},
        {"vcodec attribute with an invalid name",
         [](jx_mediaprofileset& s) { s.get_vcodec_param()[L"h264"].values[L"a b"] = L"1"; }},
        {"unconvertible bitrate list",
         [&](jx_mediaprofileset& s) { s.get_acodec_param()[L"aac"].capabilities[L"16"][L"44100"][L"2"].second = surrogate; }},
        {"unconvertible profile audio value",
         [&](jx_mediaprofileset& s) { s.get_profiles()[L"1234"].audio[L"ab"] = surrogate; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        jxtest::TempDir dir;
        const std::string path = dir.file("profile.xml");
        // A good file is saved first at the same path, to show a failed save leaves it as it was.
        ASSERT_TRUE(richSet().save(wide(path).c_str()));
        const std::string before = jxtest::readFile(path);

        jx_mediaprofileset set = richSet();
        c.spoil(set);
        EXPECT_FALSE(set.save(wide(path).c_str()));
        EXPECT_EQ(jxtest::readFile(path), before);  // the earlier file stays whole
        // No partly written or extra file is left next to it.
        EXPECT_EQ(jxtest::listDir(dir.path()), std::vector<std::string>{"profile.xml"});
    }

    // Names beyond ASCII that XML allows are written and read back.
    jxtest::TempDir dir;
    jx_mediaprofileset set;
    // A name with accented letters, a hyphen, a dot and a colon, all allowed in XML names, must
    // save and load back unchanged.
    set.get_main()[L"\u00E9t\u00E9-2.x:y"] = L"ok";
    ASSERT_TRUE(set.save(wide(dir.file("names.xml")).c_str()));
    jx_mediaprofileset loaded;
    ASSERT_TRUE(loaded.load(wide(dir.file("names.xml")).c_str()));
    EXPECT_EQ(loaded.get_main(), set.get_main());
}

TEST(ProfileSave, UnwritablePlacesFailWithoutLeavingFiles)
{
    jxtest::TempDir dir;
    jx_mediaprofileset set = richSet();
    // Null, an empty path, a missing folder, a folder itself and a path with no narrow form all
    // fail.
    EXPECT_FALSE(set.save(nullptr));
    EXPECT_FALSE(set.save(L""));
    EXPECT_FALSE(set.save(wide(dir.file("no/such/folder/p.xml")).c_str()));
    EXPECT_FALSE(set.save(wide(dir.path()).c_str()));  // a folder
    EXPECT_FALSE(set.save((wide(dir.path()) + L"/\xD800.xml").c_str()));  // no narrow form

    const std::string locked = dir.file("locked");
    // A folder that its owner may read and enter but not write.
    ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
    if (access(locked.c_str(), W_OK) != 0) {  // a privileged user writes anywhere
        EXPECT_FALSE(set.save(wide(locked + "/p.xml").c_str()));
        EXPECT_TRUE(jxtest::listDir(locked).empty());
    }
    // Write permission comes back so the folder can be removed. The listing then shows none of the
    // failed saves left a file in the temporary folder.
    chmod(locked.c_str(), 0755);
    EXPECT_EQ(jxtest::listDir(dir.path()), std::vector<std::string>{"locked"});
}

TEST(ProfileSave, PathBeyondAscii)
{
    jxtest::TempDir dir;
    // A file name of multibyte characters and a space, passed through the locale conversion in
    // wide().
    const std::string path = dir.file("\xe9\x93\x83\xe5\xa3\xb0 profile.xml");
    jx_mediaprofileset set = richSet();
    ASSERT_TRUE(set.save(wide(path).c_str()));
    EXPECT_TRUE(jxtest::fileExists(path));
    jx_mediaprofileset loaded;
    ASSERT_TRUE(loaded.load(wide(path).c_str()));
    // The set saved under that name loads back equal, so the path conversion works both ways.
    expectSameSet(loaded, set);
}

}  // namespace
