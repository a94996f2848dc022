// The engine's profile-list functions read the shipped profiles the same as the profile set does.

#include "jx_mediaprofileset.h"
#include "jxencode_audio.h"
#include "profiletest.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace {

using proftest::wide;

std::vector<int> ints(const std::vector<std::wstring>& texts)
{
    std::vector<int> out;
    for (const std::wstring& t : texts)
        out.push_back(static_cast<int>(wcstol(t.c_str(), nullptr, 10)));
    return out;
}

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
    EXPECT_EQ(Jx_Ea_GetSamprateList(wide(proftest::shippedPath("jxnoneprofile.xml")).c_str(), rateList), -1);
    int channelList[JX_EA_MAX_LIST_ENTRIES];
    EXPECT_EQ(Jx_Ea_GetChannelsList(wide(proftest::shippedPath("jxamrprofile.xml")).c_str(), 44100,
                                    channelList),
              0);
}

}  // namespace
