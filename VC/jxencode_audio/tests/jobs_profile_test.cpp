// The sample-rate, channel and bitrate lists read from encoding-profile files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs_test_util.h"
#include "jxtest.h"

namespace {

// A profile in the form the program ships: a main section, then the audio codec table.
const char kProfile[] = R"(<?xml version="1.0" ?>
<profileset>
  <main><format>MP3</format></main>
  <Parameter>
    <video />
    <audio>
      <acodec codec="mp3" name="MP3">
        <bits_per_sample value="16">
          <sample_rate value="44100">
            <channel value="1"><bitrate value="64,96" /></channel>
            <channel value="2"><bitrate value="128,160,192,12.20" /></channel>
          </sample_rate>
          <Sample_Rate value="48000">
            <CHANNEL value="2"><BitRate value="320" /></CHANNEL>
          </Sample_Rate>
          <sample_rate value="22050" />
          <sample_rate />
          <sample_rate value="32000"><channel value="2" /></sample_rate>
        </bits_per_sample>
        <bits_per_sample value="24">
          <sample_rate value="96000"><channel value="2"><bitrate value="999" /></channel></sample_rate>
        </bits_per_sample>
      </acodec>
    </audio>
  </Parameter>
</profileset>
)";

// Each test gets its own temporary directory; write stores the XML there and returns the path in
// the wide form the list functions take.
class ProfileLists : public ::testing::Test {
protected:
    jxtest::TempDir dir;
    std::wstring write(const std::string& name, const std::string& xml) {
        jxtest::writeFile(dir.file(name), xml);
        return jobs::wide(dir.file(name));
    }
};

// Only the first bits_per_sample entry is read, so the 96000 rate under the second one is never
// listed.
TEST_F(ProfileLists, ReadsTheFirstBitsPerSampleEntry) {
    std::wstring p = write("jxmp3profile.xml", kProfile);
    int rates[JX_EA_MAX_LIST_ENTRIES];
    // Rates come back in document order, and the sample_rate without a value is skipped rather
    // than listed as 0.
    ASSERT_EQ(4, Jx_Ea_GetSamprateList(p.c_str(), rates));  // one has no value
    EXPECT_EQ((std::vector<int>{44100, 48000, 22050, 32000}), std::vector<int>(rates, rates + 4));

    int ch[JX_EA_MAX_LIST_ENTRIES];
    // Channels come from the first sample_rate whose value matches; 22050 has no channel children
    // and yields 0.
    ASSERT_EQ(2, Jx_Ea_GetChannelsList(p.c_str(), 44100, ch));
    EXPECT_EQ(1, ch[0]);
    EXPECT_EQ(2, ch[1]);
    EXPECT_EQ(1, Jx_Ea_GetChannelsList(p.c_str(), 48000, ch));  // names in any case
    EXPECT_EQ(0, Jx_Ea_GetChannelsList(p.c_str(), 22050, ch));
    EXPECT_EQ(0, Jx_Ea_GetChannelsList(p.c_str(), 96000, ch));  // only in the second entry

    double br[JX_EA_MAX_LIST_ENTRIES];
    // The bitrate attribute is split on commas and each part read as a double, so "12.20" becomes
    // 12.2.
    ASSERT_EQ(4, Jx_Ea_GetBitrateList(p.c_str(), 44100, 2, br));
    EXPECT_EQ(128, br[0]);
    EXPECT_EQ(192, br[2]);
    EXPECT_DOUBLE_EQ(12.2, br[3]);
    ASSERT_EQ(1, Jx_Ea_GetBitrateList(p.c_str(), 48000, 2, br));
    EXPECT_EQ(320, br[0]);
    // A missing channel, or a channel without bitrate children, answers 0; -1 is kept for profiles
    // that cannot be read.
    EXPECT_EQ(0, Jx_Ea_GetBitrateList(p.c_str(), 44100, 6, br));
    EXPECT_EQ(0, Jx_Ea_GetBitrateList(p.c_str(), 32000, 2, br));  // channel without bitrate
    EXPECT_EQ(0, Jx_Ea_GetBitrateList(p.c_str(), 11025, 2, br));
}

TEST_F(ProfileLists, OnlyTheFirstMatchingSampleRateCounts) {
    // The first 44100 entry has no channel 2; a later 44100 entry has one, and is not looked at.
    std::wstring p = write("first.xml", R"(<profileset><Parameter><audio><acodec>
        <bits_per_sample value="16">
          <sample_rate value="44100"><channel value="1"><bitrate value="64" /></channel></sample_rate>
          <sample_rate value="44100"><channel value="2"><bitrate value="128" /></channel></sample_rate>
        </bits_per_sample></acodec></audio></Parameter></profileset>)");
    double br[JX_EA_MAX_LIST_ENTRIES];
    int ch[JX_EA_MAX_LIST_ENTRIES];
    EXPECT_EQ(0, Jx_Ea_GetBitrateList(p.c_str(), 44100, 2, br));
    // Channel 1 in the first 44100 entry gives its single bitrate, 64.
    EXPECT_EQ(1, Jx_Ea_GetBitrateList(p.c_str(), 44100, 1, br));
    ASSERT_EQ(1, Jx_Ea_GetChannelsList(p.c_str(), 44100, ch));
    EXPECT_EQ(1, ch[0]);
}

// Element names here differ in letter case, which the matching ignores; the search backs out of
// the empty first acodec and continues into the second.
TEST_F(ProfileLists, ThePathIsSearchedDepthFirst) {
    // The first acodec leads to no bits_per_sample; the second one does.
    std::wstring p = write("depth.xml", R"(<ProfileSet><parameter><audio>
        <acodec name="a" />
        <acodec name="b"><bits_per_sample><sample_rate value="8000" /></bits_per_sample></acodec>
      </audio></parameter></ProfileSet>)");
    int rates[JX_EA_MAX_LIST_ENTRIES];
    ASSERT_EQ(1, Jx_Ea_GetSamprateList(p.c_str(), rates));
    EXPECT_EQ(8000, rates[0]);
}

TEST_F(ProfileLists, MissingOrMalformedProfiles) {
    int rates[JX_EA_MAX_LIST_ENTRIES], ch[JX_EA_MAX_LIST_ENTRIES];
    double br[JX_EA_MAX_LIST_ENTRIES];
    // An empty path, a nonexistent file, unclosed XML, an empty file, a directory and /dev/null
    // all fail to load, and each list function answers -1.
    std::vector<std::wstring> bad = {L"", jobs::wide(dir.file("missing.xml")),
                                     write("broken.xml", "<profileset><Parameter>"),
                                     write("empty.xml", ""), jobs::wide(dir.path()),
                                     L"/dev/null"};
    for (const std::wstring& p : bad) {
        EXPECT_EQ(-1, Jx_Ea_GetSamprateList(p.c_str(), rates));
        EXPECT_EQ(-1, Jx_Ea_GetChannelsList(p.c_str(), 44100, ch));
        EXPECT_EQ(-1, Jx_Ea_GetBitrateList(p.c_str(), 44100, 2, br));
    }
    // A null path also gives -1.
    EXPECT_EQ(-1, Jx_Ea_GetSamprateList(nullptr, rates));
    EXPECT_EQ(-1, Jx_Ea_GetChannelsList(nullptr, 44100, ch));
    EXPECT_EQ(-1, Jx_Ea_GetBitrateList(nullptr, 44100, 2, br));
    // A profile without the path lists nothing.
    std::wstring other = write("other.xml", "<profileset><main><format>WAV</format></main></profileset>");
    // A well-formed profile without the Parameter, audio, acodec, bits_per_sample path gives 0,
    // not -1.
    EXPECT_EQ(0, Jx_Ea_GetSamprateList(other.c_str(), rates));
    EXPECT_EQ(0, Jx_Ea_GetChannelsList(other.c_str(), 44100, ch));
    EXPECT_EQ(0, Jx_Ea_GetBitrateList(other.c_str(), 44100, 2, br));
}

TEST_F(ProfileLists, ListsStopAtTheirBound) {
    std::string rates, bitrates;
    // Builds ten more sample rates than the bound, and as many comma-separated bitrates 1, 2, 3
    // and so on.
    for (int i = 0; i < JX_EA_MAX_LIST_ENTRIES + 10; ++i) {
        rates += "<sample_rate value=\"" + std::to_string(1000 + i) + "\" />";
        bitrates += (i ? "," : "") + std::to_string(i + 1);
    }
    std::wstring p = write("long.xml",
                           "<profileset><Parameter><audio><acodec><bits_per_sample>"
                           "<sample_rate value=\"44100\"><channel value=\"2\"><bitrate value=\"" +
                               bitrates + "\" /></channel></sample_rate>" + rates +
                               "</bits_per_sample></acodec></audio></Parameter></profileset>");
    // Padding with -7 past the bound shows that nothing is written beyond it.
    std::vector<int> r(JX_EA_MAX_LIST_ENTRIES + 10, -7);
    // The 44100 entry plus the generated rates exceed the bound, so the count stops at
    // JX_EA_MAX_LIST_ENTRIES.
    EXPECT_EQ(JX_EA_MAX_LIST_ENTRIES, Jx_Ea_GetSamprateList(p.c_str(), r.data()));
    EXPECT_EQ(-7, r[JX_EA_MAX_LIST_ENTRIES]);
    std::vector<double> b(JX_EA_MAX_LIST_ENTRIES + 10, -7);
    EXPECT_EQ(JX_EA_MAX_LIST_ENTRIES, Jx_Ea_GetBitrateList(p.c_str(), 44100, 2, b.data()));
    // Bitrate i is i + 1, so the last one kept equals the bound; with a bound of 4 the list would
    // be 1, 2, 3, 4.
    EXPECT_EQ(JX_EA_MAX_LIST_ENTRIES, b[JX_EA_MAX_LIST_ENTRIES - 1]);
    EXPECT_EQ(-7, b[JX_EA_MAX_LIST_ENTRIES]);
}

}  // namespace
