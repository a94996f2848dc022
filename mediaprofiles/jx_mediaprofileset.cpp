/*
 * Implements the look-ups and edits of the profile set. Text look-ups answer the shared empty text
 * instead of null. Audio look-ups chain from codec through bits per sample to sample rate, and
 * each step returns null when its input is null or unmatched. Codec and bits-per-sample matches
 * ignore case and scan the whole table, while sample rates and profile identifiers use exact map
 * keys. A cloned profile gets a freshly generated UUID as its guid, so it can be added beside its
 * source.
 */
#include "jx_mediaprofileset.h"

#include "jx_profiletext.h"
#include "wstrfuncs.h"

#include <uuid/uuid.h>

namespace {

// What every look-up without a value answers; lives as long as the program and is never written.
const wchar_t kEmptyText[] = L"";

// Null and "" are treated alike, so every caller refuses both.
bool isEmpty(const wchar_t* text)
{
    return !text || !*text;
}

}  // namespace

const wchar_t* tkv_get_value(const tkv_map& map, const wchar_t* key)
{
    if (isEmpty(key))
        return kEmptyText;
    const auto it = map.find(key);
    // The pointer is into the map's own string, so setting the value again changes what it points
    // to.
    return it == map.end() ? kEmptyText : it->second.c_str();
}

void tkv_set_value(tkv_map& map, const wchar_t* key, const wchar_t* value)
{
    // An empty value is stored, so setting "" still creates the entry.
    if (isEmpty(key) || !value)
        return;
    map[key] = value;
}

jx_samplerate_map* acodec_param::get_param_ar(const wchar_t* bits_per_sample)
{
    if (!bits_per_sample)
        return nullptr;
    // The map cannot be searched ignoring case, so the entries are scanned in key order. With keys
    // "S16" and "s16", a search for "s16" finds "S16" first, since 'S' sorts before 's'.
    for (auto& entry : capabilities) {
        if (wcsicmp(entry.first.c_str(), bits_per_sample) == 0)
            return &entry.second;
    }
    return nullptr;
}

const wchar_t* vcodec_param::get_nr(const wchar_t* tag, const wchar_t* key) const
{
    if (!tag)
        return kEmptyText;
    const auto it = children.find(tag);
    // A missing child and a missing key under an existing child both give the empty text.
    return it == children.end() ? kEmptyText : tkv_get_value(it->second, key);
}

acodec_param* jx_mediaprofileset::find_acodec_param(const wchar_t* codec)
{
    if (!codec)
        return nullptr;
    for (auto& entry : m_acodecs) {
        // get_value is never null, so a codec without a "codec" value compares as "" and matches
        // only an empty argument.
        if (wcsicmp(entry.second.get_value(L"codec"), codec) == 0)
            return &entry.second;
    }
    return nullptr;
}

jx_samplerate_map* jx_mediaprofileset::find_audio_sample_rate(const wchar_t* codec,
                                                              const wchar_t* bits_per_sample)
{
    // The name form delegates to the pointer form, which turns a null codec into null, so a miss
    // at any step ends in null.
    return find_audio_sample_rate(find_acodec_param(codec), bits_per_sample);
}

jx_samplerate_map* jx_mediaprofileset::find_audio_sample_rate(acodec_param* codec,
                                                              const wchar_t* bits_per_sample)
{
    return codec ? codec->get_param_ar(bits_per_sample) : nullptr;
}

jx_channel_map* jx_mediaprofileset::find_audio_channels(const wchar_t* codec,
                                                        const wchar_t* bits_per_sample,
                                                        const wchar_t* sample_rate)
{
    return find_audio_channels(find_audio_sample_rate(codec, bits_per_sample), sample_rate);
}

jx_channel_map* jx_mediaprofileset::find_audio_channels(jx_samplerate_map* rates,
                                                        const wchar_t* sample_rate)
{
    if (!rates || !sample_rate)
        return nullptr;
    // The key is matched exactly as text: "44100" is found, but " 44100" is not.
    const auto it = rates->find(sample_rate);
    return it == rates->end() ? nullptr : &it->second;
}

jx_mediaprofile* jx_mediaprofileset::find_profile(const wchar_t* identifier)
{
    if (isEmpty(identifier))
        return nullptr;
    const auto it = m_profiles.find(identifier);
    return it == m_profiles.end() ? nullptr : &it->second;
}

jx_mediaprofile* jx_mediaprofileset::find_profile(const wchar_t* name, bool /*flag*/)
{
    if (isEmpty(name))
        return nullptr;
    for (auto& entry : m_profiles) {
        jx_mediaprofile& profile = entry.second;
        // Both tests must hold, so a non-custom profile with the same name is passed over.
        if (wcsicmp(profile.get_value(L"name"), name) == 0
            && wcsicmp(profile.get_value(L"custom"), L"true") == 0)
            return &profile;
    }
    return nullptr;
}

bool jx_mediaprofileset::add_profile(const jx_mediaprofile& profile)
{
    // Only the presence of "guid" is required. A profile whose guid is "" is stored under the
    // empty key, which find_profile refuses to look up.
    const auto guid = profile.values.find(L"guid");
    if (guid == profile.values.end())
        return false;
    m_profiles[guid->second] = profile;
    return true;
}

bool jx_mediaprofileset::remove_profile(const wchar_t* identifier)
{
    if (isEmpty(identifier))
        return false;
    // Erasing an absent key does nothing, so an unknown identifier still gives true.
    m_profiles.erase(identifier);
    return true;
}

bool jx_mediaprofileset::clone_profile(const wchar_t* identifier, jx_mediaprofile& output)
{
    const jx_mediaprofile* source = find_profile(identifier);
    if (!source)
        return false;
    uuid_t id;
    uuid_generate(id);
    // uuid_unparse writes 36 characters plus the terminator.
    char text[37];
    uuid_unparse(id, text);
    std::wstring guid;
    if (!jx_profile_widen(text, guid))
        return false;
    // The copy is made only after every step that can fail, so output stays untouched when false
    // is returned.
    output = *source;
    // Only the copy changes; the set gains it only if the caller passes it to add_profile.
    output.set_value(L"guid", guid.c_str());
    output.set_value(L"name", L"[custom]");
    return true;
}
