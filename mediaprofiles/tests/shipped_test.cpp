// The six encoding profiles that ship beside the executables, read through the profile set the
// way the application reads them.

#include "jx_mediaprofileset.h"
#include "profiletest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using proftest::split;
using proftest::wide;

struct Shipped {
    const char* file;
    const wchar_t* format;
    const wchar_t* codec;
};

const Shipped kShipped[] = {
    {"jxamrprofile.xml", L"AMR", L"amr_nb"}, {"jxm4aprofile.xml", L"M4A", L"aac"},
    {"jxm4rprofile.xml", L"M4R", L"aac"},    {"jxmp3profile.xml", L"MP3", L"mp3"},
    {"jxoggprofile.xml", L"OGG", L"vorbis"}, {"jxwavprofile.xml", L"WAV", L"pcm"},
};

bool isNumber(const std::wstring& text)
{
    if (text.empty())
        return false;
    wchar_t* end = nullptr;
    const double value = wcstod(text.c_str(), &end);
    return *end == L'\0' && value > 0;
}

bool contains(const std::vector<std::wstring>& list, const std::wstring& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// What the application asks of each file: the format name, the first codec's value and its first
// bits-per-sample key, then rates, channels and bitrates through the look-ups.
TEST(ShippedProfiles, EachLoadsAndAnswers)
{
    ASSERT_EQ(proftest::shippedProfiles().size(), std::size(kShipped));
    for (const Shipped& s : kShipped) {
        SCOPED_TRACE(s.file);
        jx_mediaprofileset set;
        ASSERT_TRUE(set.load(wide(proftest::shippedPath(s.file)).c_str()));
        EXPECT_STREQ(tkv_get_value(set.get_main(), L"format"), s.format);

        // One codec with one bits-per-sample entry: the engine reads only the first.
        ASSERT_EQ(set.get_acodec_param().size(), 1u);
        acodec_param& codec = set.get_acodec_param().begin()->second;
        EXPECT_STREQ(codec.get_value(L"codec"), s.codec);
        ASSERT_EQ(codec.capabilities.size(), 1u);
        const std::wstring bits = codec.capabilities.begin()->first;
        EXPECT_EQ(bits, L"16");

        jx_samplerate_map* rates = set.find_audio_sample_rate(codec.get_value(L"codec"), bits.c_str());
        ASSERT_NE(rates, nullptr);
        ASSERT_FALSE(rates->empty());
        const std::vector<std::wstring> rateKeys = proftest::keys(*rates);
        for (const std::wstring& rate : rateKeys) {
            SCOPED_TRACE(testing::Message() << "rate " << rate);
            EXPECT_TRUE(isNumber(rate));
            jx_channel_map* channels = set.find_audio_channels(s.codec, bits.c_str(), rate.c_str());
            ASSERT_NE(channels, nullptr);
            for (const auto& channel : *channels) {
                EXPECT_TRUE(channel.first == L"1" || channel.first == L"2");
                EXPECT_EQ(channel.second.first, L"bitrate");
                for (const std::wstring& bitrate : split(channel.second.second))
                    EXPECT_TRUE(isNumber(bitrate)) << "'" << bitrate << "' in " << channel.second.second;
            }
        }

        if (std::wstring(s.format) == L"AMR") {
            // The narrow-band encoder takes 8000 Hz mono and its eight modes only.
            ASSERT_EQ(rateKeys, std::vector<std::wstring>{L"8000"});
            EXPECT_EQ(proftest::keys((*rates)[L"8000"]), std::vector<std::wstring>{L"1"});
            EXPECT_EQ((*rates)[L"8000"][L"1"].second, L"4.75,5.15,5.90,6.70,7.40,7.95,10.20,12.20");
            continue;
        }
        // The application's first choices are on offer: 44100 Hz, stereo, and 128 kbit/s for the
        // compressed formats; PCM has one nominal bitrate per layout.
        EXPECT_TRUE(contains(rateKeys, L"44100"));
        jx_channel_map& at44100 = (*rates)[L"44100"];
        ASSERT_EQ(at44100.count(L"2"), 1u);
        const std::vector<std::wstring> bitrates = split(at44100[L"2"].second);
        if (std::wstring(s.format) == L"WAV") {
            EXPECT_EQ(bitrates, std::vector<std::wstring>{L"1411.2"});
            for (const auto& rate : *rates) {
                for (const auto& channel : rate.second) {
                    // sample rate x channels x 16 bits, in kbit/s
                    const double expected = std::stod(rate.first) * std::stod(channel.first) * 16 / 1000;
                    EXPECT_DOUBLE_EQ(std::stod(channel.second.second), expected) << rate.first;
                }
            }
        } else {
            EXPECT_TRUE(contains(bitrates, L"128"));
        }
    }
}

// The files are in the form the profile set writes, so saving one gives the same bytes back.
TEST(ShippedProfiles, AreInTheFormTheSetSaves)
{
    jxtest::TempDir dir;
    for (const std::string& file : proftest::shippedProfiles()) {
        SCOPED_TRACE(file);
        jx_mediaprofileset set;
        ASSERT_TRUE(set.load(wide(proftest::shippedPath(file)).c_str()));
        ASSERT_TRUE(set.save(wide(dir.file(file)).c_str()));
        EXPECT_EQ(jxtest::readFile(dir.file(file)), jxtest::readFile(proftest::shippedPath(file)));
    }
}

}  // namespace
