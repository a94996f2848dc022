// The profile set's look-ups, its named-profile operations and the wide-text helpers.

#include "jx_mediaprofileset.h"
#include "profiletest.h"
#include "wstrfuncs.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Absent keys, a null or empty key and an empty map all return one and the same pointer to an
// empty text, so the pointer itself is compared, not just its contents.
TEST(TextMap, MissingValuesAreTheSharedEmptyText)
{
    tkv_map map;
    map[L"format"] = L"MP3";
    map[L"blank"] = L"";
    const wchar_t* shared = tkv_get_value(map, L"absent");
    ASSERT_NE(shared, nullptr);
    EXPECT_STREQ(shared, L"");
    EXPECT_EQ(tkv_get_value(map, nullptr), shared);
    EXPECT_EQ(tkv_get_value(map, L""), shared);
    EXPECT_EQ(tkv_get_value(tkv_map(), L"format"), shared);

    // Stored values, the empty one included, come from the map itself.
    EXPECT_EQ(tkv_get_value(map, L"format"), map[L"format"].c_str());
    EXPECT_EQ(tkv_get_value(map, L"blank"), map[L"blank"].c_str());
    EXPECT_STREQ(tkv_get_value(map, L"FORMAT"), L"");  // keys match exactly
}

TEST(TextMap, SetValueAddsOrReplacesAndIgnoresBadArguments)
{
    tkv_map map;
    tkv_set_value(map, L"a", L"1");
    tkv_set_value(map, L"a", L"2");
    tkv_set_value(map, L"b", L"");
    EXPECT_EQ(map, (tkv_map{{L"a", L"2"}, {L"b", L""}}));

    // An empty or null key and a null value are each ignored, while an empty value, as for "b", is
    // stored.
    tkv_set_value(map, L"", L"x");
    tkv_set_value(map, nullptr, L"x");
    tkv_set_value(map, L"c", nullptr);
    EXPECT_EQ(map, (tkv_map{{L"a", L"2"}, {L"b", L""}}));
}

// Maps any integer to -1, 0 or 1, so the cases compare only the sign that wcsicmp returns, not its
// magnitude.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST(Wcsicmp, ComparesIgnoringCase)
{
    // Taken as unsigned codes, negative is 0x80000000, which lies above big at 0x7FFFFFFF and
    // above 'a', giving the expected signs for the last two cases.
    const wchar_t big[] = {0x7FFFFFFF, 0};
    const wchar_t negative[] = {static_cast<wchar_t>(INT_MIN), 0};
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int sign;
    } cases[] = {
        {L"Bits_Per_Sample", L"bits_per_sample", 0},
        {L"", L"", 0},
        {L"abc", L"abcd", -1},
        {L"abcd", L"ABC", 1},
        {L"b", L"A", 1},
        {L"_", L"A", -1},  // letters fold to lower case: '_' (0x5F) sorts before 'a' (0x61)
        {L"[", L"a", -1},
        {L"\u00C9t\u00E9", L"\u00E9T\u00C9", 0},   // beyond ASCII, as the locale folds it
        {L"\U0001F600", L"\U0001F600", 0},
        {L"\U0001F600", L"\U0001F601", -1},
        {big, big, 0},                              // characters no locale knows
        {negative, L"a", 1},                        // compared as unsigned character codes
        {big, negative, -1},
    };
    // Every case is also checked with its arguments swapped, which must flip the sign.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(sign(wcsicmp(c.a, c.b)), c.sign);
        EXPECT_EQ(sign(wcsicmp(c.b, c.a)), -c.sign);
    }
}

TEST(Wcsicmp, NullSortsFirstInsteadOfCrashing)
{
    EXPECT_EQ(wcsicmp(nullptr, nullptr), 0);
    EXPECT_LT(wcsicmp(nullptr, L""), 0);
    EXPECT_GT(wcsicmp(L"", nullptr), 0);
}

TEST(Formatstring, GivesTheWholeText)
{
    EXPECT_EQ(formatstring(L"%d kbit/s, %ls", 128, L"stereo"), L"128 kbit/s, stereo");
    EXPECT_EQ(formatstring(L"%.2f", 12.2), L"12.20");
    // Lengths either side of 1024 and one far above check that the whole text comes back, both
    // alone and with literal text around it.
    for (size_t length : {1023u, 1024u, 1025u, 70000u}) {
        const std::wstring text(length, L'x');
        EXPECT_EQ(formatstring(L"%ls", text.c_str()), text) << length;
        EXPECT_EQ(formatstring(L"<%ls>", text.c_str()), L"<" + text + L">") << length;
    }
    // A null format and an empty one both give the empty text.
    EXPECT_EQ(formatstring(nullptr), L"");
    EXPECT_EQ(formatstring(L""), L"");
}

TEST(Formatstring, UnformattableValueGivesEmptyText)
{
    // A narrow argument that is not valid in the locale's encoding cannot be formatted.
    EXPECT_EQ(formatstring(L"%s", "caf\xe9"), L"");
    // The invalid byte follows 5000 valid ones, so the failure must also be reported for a long
    // argument.
    const std::string longInvalid = std::string(5000, 'a') + "\xff";
    EXPECT_EQ(formatstring(L"%s", longInvalid.c_str()), L"");
}

// Two codecs whose names differ in case only and share their codec value, one more with a
// capability table keyed by texts that sort differently from numbers.
jx_mediaprofileset audioSet()
{
    jx_mediaprofileset set;
    auto& table = set.get_acodec_param();
    // Both names sort with "AAC" first, since 'A' (0x41) precedes 'a' (0x61) in std::wstring
    // order.
    for (const wchar_t* name : {L"aac", L"AAC"}) {
        acodec_param& codec = table[name];
        codec.values = {{L"codec", L"aac"}, {L"name", name}};
        // The bitrate list holds the codec's own name, so the two entries can be told apart.
        codec.capabilities[L"16"][L"44100"][L"2"] = {L"bitrate", name};
    }
    acodec_param& mp3 = table[L"lame"];
    mp3.values = {{L"codec", L"mp3"}, {L"name", L"lame"}};
    // As texts the rates sort "11025", "44100", "8000", unlike their numeric order, which the test
    // below relies on.
    for (const wchar_t* rate : {L"8000", L"44100", L"11025"})
        mp3.capabilities[L"S16"][rate][L"1"] = {L"BitRate", L"32,64"};
    mp3.capabilities[L"S16"][L"44100"][L"2"] = {L"bitrate", L"128"};
    // "48000" exists only under the lowercase "s16" key, which "S16" hides in case-insensitive
    // look-ups.
    mp3.capabilities[L"s16"][L"48000"][L"2"] = {L"bitrate", L"192"};
    return set;
}

// find_acodec_param searches by codec value ignoring case and returns the first match in map
// order, which is the entry named "AAC".
TEST(AudioLookups, CodecValueIgnoresCaseAndTheFirstNameWins)
{
    jx_mediaprofileset set = audioSet();
    for (const wchar_t* codec : {L"aac", L"AAC", L"Aac"}) {
        acodec_param* found = set.find_acodec_param(codec);
        ASSERT_NE(found, nullptr) << codec;
        EXPECT_EQ(found, &set.get_acodec_param()[L"AAC"]) << codec;
    }
    // "lame" is only a name; the codec value of that entry is "mp3".
    EXPECT_EQ(set.find_acodec_param(L"lame"), nullptr);  // names are not codec values
    EXPECT_EQ(set.find_acodec_param(L"MP3"), &set.get_acodec_param()[L"lame"]);
    EXPECT_EQ(set.find_acodec_param(nullptr), nullptr);
    EXPECT_TRUE(set.has_audio_param());
}

TEST(AudioLookups, BitsPerSampleIgnoresCaseAndSampleRateMatchesExactly)
{
    jx_mediaprofileset set = audioSet();
    acodec_param& mp3 = set.get_acodec_param()[L"lame"];
    // "S16" sorts before "s16", so it answers for every spelling.
    EXPECT_EQ(mp3.get_param_ar(L"s16"), &mp3.capabilities[L"S16"]);
    EXPECT_EQ(mp3.get_param_ar(L"S16"), &mp3.capabilities[L"S16"]);
    EXPECT_EQ(mp3.get_param_ar(L"16"), nullptr);
    EXPECT_EQ(mp3.get_param_ar(nullptr), nullptr);

    // The look-up by codec value and the one by codec pointer must return the same map.
    jx_samplerate_map* rates = set.find_audio_sample_rate(L"Mp3", L"s16");
    ASSERT_NE(rates, nullptr);
    EXPECT_EQ(rates, set.find_audio_sample_rate(&mp3, L"S16"));
    EXPECT_EQ(proftest::keys(*rates), (std::vector<std::wstring>{L"11025", L"44100", L"8000"}));

    jx_channel_map* channels = set.find_audio_channels(L"MP3", L"s16", L"44100");
    ASSERT_NE(channels, nullptr);
    EXPECT_EQ(proftest::keys(*channels), (std::vector<std::wstring>{L"1", L"2"}));
    // The bitrate pair keeps its first text exactly as stored, here "BitRate".
    EXPECT_EQ((*channels)[L"1"], (jx_bitrate_pair{L"BitRate", L"32,64"}));
    EXPECT_EQ(set.find_audio_channels(rates, L"44100"), channels);

    // Sample rates match as text, so "044100" finds nothing although it equals 44100 as a number.
    EXPECT_EQ(set.find_audio_channels(L"mp3", L"s16", L"044100"), nullptr);
    EXPECT_EQ(set.find_audio_channels(L"mp3", L"s16", L"48000"), nullptr);  // only under "s16"
    EXPECT_EQ(set.find_audio_channels(L"vorbis", L"s16", L"44100"), nullptr);
    EXPECT_EQ(set.find_audio_channels(L"mp3", L"u8", L"44100"), nullptr);
    EXPECT_EQ(set.find_audio_channels(L"mp3", L"s16", nullptr), nullptr);
    EXPECT_EQ(set.find_audio_channels(nullptr, L"44100"), nullptr);
    EXPECT_EQ(set.find_audio_sample_rate(static_cast<acodec_param*>(nullptr), L"s16"), nullptr);
    EXPECT_EQ(set.find_audio_sample_rate(L"mp3", nullptr), nullptr);
}

// A fresh set has no file name, no tables, and every look-up returns null.
TEST(ProfileSet, NewSetIsEmpty)
{
    jx_mediaprofileset set;
    EXPECT_STREQ(set.getfilename(), L"");
    EXPECT_FALSE(set.has_audio_param());
    EXPECT_FALSE(set.has_video_param());
    EXPECT_TRUE(set.get_main().empty());
    EXPECT_TRUE(set.get_profiles().empty());
    EXPECT_EQ(set.find_acodec_param(L"aac"), nullptr);
    EXPECT_EQ(set.find_audio_sample_rate(L"aac", L"16"), nullptr);
    EXPECT_EQ(set.find_audio_channels(L"aac", L"16", L"44100"), nullptr);
    EXPECT_EQ(set.find_profile(L"id"), nullptr);
    EXPECT_EQ(set.find_profile(L"name", true), nullptr);
}

TEST(VideoCodec, ValuesAndChildValues)
{
    vcodec_param codec;
    codec.values = {{L"name", L"h264"}};
    codec.children[L"rate"] = {{L"value", L"25"}};
    EXPECT_STREQ(codec.get_value(L"name"), L"h264");
    EXPECT_STREQ(codec.get_nr(L"rate", L"value"), L"25");
    EXPECT_STREQ(codec.get_nr(L"Rate", L"value"), L"");  // child names match exactly
    EXPECT_STREQ(codec.get_nr(L"rate", L"missing"), L"");
    EXPECT_STREQ(codec.get_nr(nullptr, L"value"), L"");
}

// A null guid or custom leaves that value unset; each profile also gets the audio value ab=128 so
// it has audio content.
jx_mediaprofile makeProfile(const wchar_t* guid, const wchar_t* name, const wchar_t* custom)
{
    jx_mediaprofile profile;
    if (guid)
        profile.set_value(L"guid", guid);
    profile.set_value(L"name", name);
    if (custom)
        profile.set_value(L"custom", custom);
    profile.set_acodec_value(L"ab", L"128");
    return profile;
}

TEST(NamedProfiles, AddFindAndRemove)
{
    jx_mediaprofileset set;
    // A profile without a guid is refused and nothing is stored.
    EXPECT_FALSE(set.add_profile(makeProfile(nullptr, L"no guid", L"true")));
    EXPECT_TRUE(set.get_profiles().empty());

    EXPECT_TRUE(set.add_profile(makeProfile(L"b", L"Ring", L"TRUE")));
    EXPECT_TRUE(set.add_profile(makeProfile(L"a", L"ring", L"false")));
    EXPECT_TRUE(set.add_profile(makeProfile(L"c", L"ring", nullptr)));
    // The empty identifier is accepted and sorts first among the keys.
    EXPECT_TRUE(set.add_profile(makeProfile(L"", L"empty id", L"true")));
    EXPECT_EQ(proftest::keys(set.get_profiles()), (std::vector<std::wstring>{L"", L"a", L"b", L"c"}));

    // Only a custom profile is found by name, whatever the flag.
    for (bool flag : {false, true}) {
        // "RING" finds the profile named "Ring", so the name compares ignoring case; "a" and "c"
        // also carry that name but are not custom.
        jx_mediaprofile* found = set.find_profile(L"RING", flag);
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found->get_value(L"guid"), L"b");
    }
    EXPECT_EQ(set.find_profile(L"", true), nullptr);
    EXPECT_EQ(set.find_profile(static_cast<const wchar_t*>(nullptr), true), nullptr);

    EXPECT_STREQ(set.find_profile(L"a")->get_value(L"name"), L"ring");
    // Identifiers match exactly, so "A" does not find "a".
    EXPECT_EQ(set.find_profile(L"A"), nullptr);
    EXPECT_EQ(set.find_profile(L""), nullptr);  // stored, but the empty identifier finds nothing
    EXPECT_EQ(set.find_profile(static_cast<const wchar_t*>(nullptr)), nullptr);

    // Adding under a present identifier replaces the profile.
    EXPECT_TRUE(set.add_profile(makeProfile(L"a", L"replaced", L"true")));
    EXPECT_STREQ(set.find_profile(L"a")->get_value(L"name"), L"replaced");
    EXPECT_EQ(set.get_profiles().size(), 4u);

    EXPECT_TRUE(set.remove_profile(L"a"));
    EXPECT_TRUE(set.remove_profile(L"a"));
    EXPECT_FALSE(set.remove_profile(L""));
    EXPECT_FALSE(set.remove_profile(nullptr));
    // Only "a" is gone; the profile under the empty identifier stays stored even though
    // remove_profile refuses that identifier.
    EXPECT_EQ(proftest::keys(set.get_profiles()), (std::vector<std::wstring>{L"", L"b", L"c"}));
}

TEST(NamedProfiles, CloneGivesANewIdentifierAndLeavesTheSetAlone)
{
    jx_mediaprofileset set;
    jx_mediaprofile source = makeProfile(L"source-id", L"Ring", L"false");
    source.set_value(L"extra", L"kept");
    source.set_vcodec_value(L"vcodec", L"none");
    ASSERT_TRUE(set.add_profile(source));
    // The snapshot lets the test check at the end that cloning changed nothing in the set.
    const jx_profile_table before = set.get_profiles();

    jx_mediaprofile untouched = makeProfile(L"keep", L"keep", L"true");
    const tkv_map untouchedValues = untouched.values;
    // A missing, empty or null source identifier fails and leaves the target's values as they
    // were.
    EXPECT_FALSE(set.clone_profile(L"missing", untouched));
    EXPECT_FALSE(set.clone_profile(L"", untouched));
    EXPECT_FALSE(set.clone_profile(nullptr, untouched));
    EXPECT_EQ(untouched.values, untouchedValues);

    jx_mediaprofile first, second;
    ASSERT_TRUE(set.clone_profile(L"source-id", first));
    ASSERT_TRUE(set.clone_profile(L"source-id", second));
    const std::wstring guid = first.get_value(L"guid");
    // The new identifier has 36 characters, only lowercase hex digits and hyphens, and differs
    // from the source and from the next clone.
    EXPECT_EQ(guid.size(), 36u);
    EXPECT_EQ(guid.find_first_not_of(L"0123456789abcdef-"), std::wstring::npos) << guid.c_str();
    EXPECT_NE(guid, L"source-id");
    EXPECT_NE(guid, std::wstring(second.get_value(L"guid")));
    // The clone is renamed "[custom]" but keeps its custom flag, its other values and its video
    // and audio values.
    EXPECT_STREQ(first.get_value(L"name"), L"[custom]");
    EXPECT_STREQ(first.get_value(L"custom"), L"false");
    EXPECT_STREQ(first.get_value(L"extra"), L"kept");
    EXPECT_EQ(first.video, source.video);
    EXPECT_EQ(first.audio, source.audio);
    // has_vcodec and has_acodec hold because the source received a video value and the ab audio
    // value.
    EXPECT_TRUE(first.has_vcodec());
    EXPECT_TRUE(first.has_acodec());
    EXPECT_EQ(set.get_profiles(), before);
}

}  // namespace
