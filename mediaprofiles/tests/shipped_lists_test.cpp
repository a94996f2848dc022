// The engine's profile-list functions read the shipped profiles the same as the profile set does.

#include "jx_mediaprofileset.h"
#include "jxcommalocale.h"
#include "jxencode_audio.h"
#include "profiletest.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <map>
#include <utility>

namespace {

using proftest::wide;

// Each text goes through base-10 wcstol, so {L"8000", L"44100"} gives {8000, 44100}.
std::vector<int> ints(const std::vector<std::wstring>& texts)
{
    std::vector<int> out;
    for (const std::wstring& t : texts)
        out.push_back(static_cast<int>(wcstol(t.c_str(), nullptr, 10)));
    return out;
}

// Reads comma-separated numbers with wcstod, which follows the current locale's decimal point.
// L"4.75,5.15" gives {4.75, 5.15}, and an empty list gives an empty vector.
std::vector<double> numbers(const std::wstring& list)
{
    std::vector<double> out;
    for (const wchar_t* p = list.c_str(); *p;) {
        wchar_t* end = nullptr;
        out.push_back(wcstod(p, &end));
        p = *end == L',' ? end + 1 : end;
    }
    return out;
}

// For each shipped profile, the engine's rate, channel and bitrate lists must match the maps of
// the first codec's first bits-per-sample entry.
TEST(ShippedProfileLists, EngineAndProfileSetAgree)
{
    for (const std::string& file : proftest::shippedProfiles()) {
        SCOPED_TRACE(file);
        const std::wstring path = wide(proftest::shippedPath(file));
        jx_mediaprofileset set;
        ASSERT_TRUE(set.load(path.c_str()));
        ASSERT_TRUE(set.has_audio_param());
        acodec_param& codec = set.get_acodec_param().begin()->second;
        jx_samplerate_map& rates = codec.capabilities.begin()->second;

        // The files list their entries in text order, which is the set's order too.
        int rateList[JX_EA_MAX_LIST_ENTRIES];
        const int rateCount = Jx_Ea_GetSamprateList(path.c_str(), rateList);
        ASSERT_GT(rateCount, 0);
        EXPECT_EQ(std::vector<int>(rateList, rateList + rateCount), ints(proftest::keys(rates)));

        for (auto& rate : rates) {
            SCOPED_TRACE(testing::Message() << "rate " << rate.first);
            const int hz = static_cast<int>(wcstol(rate.first.c_str(), nullptr, 10));
            int channelList[JX_EA_MAX_LIST_ENTRIES];
            const int channelCount = Jx_Ea_GetChannelsList(path.c_str(), hz, channelList);
            // std::max keeps a negative count from producing a reversed range; a negative count
            // then compares as an empty list.
            EXPECT_EQ(std::vector<int>(channelList, channelList + std::max(channelCount, 0)),
                      ints(proftest::keys(rate.second)));
            for (auto& channel : rate.second) {
                const int count = static_cast<int>(wcstol(channel.first.c_str(), nullptr, 10));
                double bitrateList[JX_EA_MAX_LIST_ENTRIES];
                const int bitrateCount = Jx_Ea_GetBitrateList(path.c_str(), hz, count, bitrateList);
                EXPECT_EQ(std::vector<double>(bitrateList, bitrateList + std::max(bitrateCount, 0)),
                          numbers(channel.second.second))
                    << channel.first;
            }
        }
    }
    int rateList[JX_EA_MAX_LIST_ENTRIES];
    // The engine returns -1 for jxnoneprofile.xml instead of a count.
    EXPECT_EQ(Jx_Ea_GetSamprateList(wide(proftest::shippedPath("jxnoneprofile.xml")).c_str(), rateList), -1);
    int channelList[JX_EA_MAX_LIST_ENTRIES];
    // The AMR profile offers 8000 Hz only, so asking for 44100 Hz gives zero channel layouts
    // instead of an error.
    EXPECT_EQ(Jx_Ea_GetChannelsList(wide(proftest::shippedPath("jxamrprofile.xml")).c_str(), 44100,
                                    channelList),
              0);
}

// Everything the engine's list functions give for one profile file.
struct Lists {
    // Sample rates in the order the engine returns them.
    std::vector<int> rates;
    std::map<int, std::vector<int>> channels;                    // by rate
    std::map<std::pair<int, int>, std::vector<double>> bitrates;  // by rate and channels
    // Two Lists are equal only when all three parts match, order included.
    bool operator==(const Lists& o) const
    {
        return rates == o.rates && channels == o.channels && bitrates == o.bitrates;
    }
};

// Walks rates, then the channels of each rate, then the bitrates of each pair. A negative count
// gives no iterations, so a rate with no layouts gets no channels entry.
Lists engineLists(const std::wstring& path)
{
    Lists lists;
    int rates[JX_EA_MAX_LIST_ENTRIES];
    const int rateCount = Jx_Ea_GetSamprateList(path.c_str(), rates);
    for (int r = 0; r < rateCount; ++r) {
        lists.rates.push_back(rates[r]);
        int channels[JX_EA_MAX_LIST_ENTRIES];
        const int channelCount = Jx_Ea_GetChannelsList(path.c_str(), rates[r], channels);
        for (int c = 0; c < channelCount; ++c) {
            lists.channels[rates[r]].push_back(channels[c]);
            double bitrates[JX_EA_MAX_LIST_ENTRIES];
            const int n = Jx_Ea_GetBitrateList(path.c_str(), rates[r], channels[c], bitrates);
            lists.bitrates[{rates[r], channels[c]}].assign(bitrates, bitrates + std::max(n, 0));
        }
    }
    return lists;
}

// Collects every profile's lists under the starting locale first, then compares them with reads
// under a decimal-comma locale.
TEST(ShippedProfileLists, NumbersReadTheSameUnderADecimalCommaLocale)
{
    jxtest::TempDir dir;
    std::vector<Lists> underC;
    for (const std::string& file : proftest::shippedProfiles())
        underC.push_back(engineLists(wide(proftest::shippedPath(file))));
    // Relies on shippedProfiles() listing jxamrprofile.xml first, so underC[0] holds the eight AMR
    // modes.
    const std::vector<double> amr = {4.75, 5.15, 5.9, 6.7, 7.4, 7.95, 10.2, 12.2};
    const std::pair<int, int> amrMono{8000, 1};
    EXPECT_EQ(underC[0].bitrates[amrMono], amr);

    jxtest::CommaLocale comma;
    // The case is skipped when no decimal-comma locale can be set.
    if (!comma.ok()) GTEST_SKIP() << comma.why();
    for (size_t i = 0; i < underC.size(); ++i) {
        // Same index order as underC, so entry i matches the lists collected for the same file.
        const std::string& file = proftest::shippedProfiles()[i];
        SCOPED_TRACE(file);
        const std::wstring path = wide(proftest::shippedPath(file));
        EXPECT_TRUE(engineLists(path) == underC[i]);
        // Loaded into a set and saved again under this locale, the profile keeps its numbers.
        jx_mediaprofileset set;
        ASSERT_TRUE(set.load(path.c_str()));
        const std::wstring saved = wide(dir.file(file));
        ASSERT_TRUE(set.save(saved.c_str()));
        EXPECT_TRUE(engineLists(saved) == underC[i]);
    }
    // Under the comma locale, the saved AMR copy must still give 4.75 and not 4 or 475.
    EXPECT_EQ(amr, engineLists(wide(dir.file("jxamrprofile.xml"))).bitrates[amrMono]);
}

}  // namespace
