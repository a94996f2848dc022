// Encoding-profile set: the contents of one encoding-profile XML file in memory.
//
// A set holds the file's main section (the output-format name under "format" among its entries),
// the audio-codec capability table (per codec: bits per sample -> sample rate -> channel count ->
// bitrate list), the video-codec parameters and a table of named profiles. Every map is ordered
// by its keys as texts, character code by character code, so "11025" < "44100" < "8000" and
// "AAC" < "aac". Look-ups return references or pointers into the set, valid while the set lives
// and the entry is neither replaced nor removed; a missing value is the shared empty text, never
// null.
#pragma once

#include <map>
#include <string>
#include <utility>

// Text map: wide text to wide text.
typedef std::map<std::wstring, std::wstring> tkv_map;

// A channel's bitrates: the name of the element that carried them as the file spells it (equal to
// "bitrate" ignoring case), then the kbit/s values separated by commas as the file gives them.
typedef std::pair<std::wstring, std::wstring> jx_bitrate_pair;
// Channel-count text -> bitrate pair.
typedef std::map<std::wstring, jx_bitrate_pair> jx_channel_map;
// Sample-rate text (Hz) -> channel map.
typedef std::map<std::wstring, jx_channel_map> jx_samplerate_map;
// Bits-per-sample text -> sample-rate map.
typedef std::map<std::wstring, jx_samplerate_map> jx_capability_map;

// The value stored under exactly key, possibly empty; the shared empty text when key is null,
// empty or absent. Never null.
const wchar_t* tkv_get_value(const tkv_map& map, const wchar_t* key);
// Stores a copy of value under key, creating the entry when missing. A null or empty key, or a
// null value, changes nothing.
void tkv_set_value(tkv_map& map, const wchar_t* key, const wchar_t* value);

// One audio codec: its "name" and "codec" values and what it offers.
struct acodec_param {
    tkv_map values;
    jx_capability_map capabilities;

    const wchar_t* get_value(const wchar_t* key) const { return tkv_get_value(values, key); }
    // The sample-rate map under the first bits-per-sample key, in key order, that equals
    // bits_per_sample ignoring case; null when none matches or the argument is null.
    jx_samplerate_map* get_param_ar(const wchar_t* bits_per_sample);
};

// One video codec: every attribute of its element, and each child element's attributes by the
// child's name.
struct vcodec_param {
    tkv_map values;
    std::map<std::wstring, tkv_map> children;

    const wchar_t* get_value(const wchar_t* key) const { return tkv_get_value(values, key); }
    // The value of key among the attributes of the child named exactly tag; the shared empty text
    // when there is no such child or tag is null.
    const wchar_t* get_nr(const wchar_t* tag, const wchar_t* key) const;
};

// One named profile: its own attributes ("guid", "name", "custom" among them) and those of its
// video and audio elements.
struct jx_mediaprofile {
    tkv_map values;
    tkv_map video;
    tkv_map audio;

    const wchar_t* get_value(const wchar_t* key) const { return tkv_get_value(values, key); }
    void set_value(const wchar_t* key, const wchar_t* value) { tkv_set_value(values, key, value); }
    const wchar_t* get_vcodec_value(const wchar_t* key) const { return tkv_get_value(video, key); }
    void set_vcodec_value(const wchar_t* key, const wchar_t* value) { tkv_set_value(video, key, value); }
    const wchar_t* get_acodec_value(const wchar_t* key) const { return tkv_get_value(audio, key); }
    void set_acodec_value(const wchar_t* key, const wchar_t* value) { tkv_set_value(audio, key, value); }
    bool has_vcodec() const { return !video.empty(); }
    bool has_acodec() const { return !audio.empty(); }
};

typedef std::map<std::wstring, acodec_param> jx_acodec_table;
typedef std::map<std::wstring, vcodec_param> jx_vcodec_table;
typedef std::map<std::wstring, jx_mediaprofile> jx_profile_table;

class jx_mediaprofileset {
public:
    jx_mediaprofileset() = default;

    // Reads an encoding-profile file into the set, adding to what it holds: the first value of a
    // main key stays, later codecs and profiles replace earlier ones of the same name or guid.
    // False when path is null or empty (nothing changes), or when the file is missing, unreadable,
    // not well-formed, has no element, or holds a text the current locale cannot convert (the file
    // name is set, the maps stay as they were).
    bool load(const wchar_t* path);
    // Writes the set as an encoding-profile file. False when path is null or empty, when a text
    // cannot be converted to the current locale's encoding or a key that becomes an element or
    // attribute name is not a valid XML name, or when the file cannot be written; a failed save
    // leaves any earlier file at path as it was.
    bool save(const wchar_t* path) const;

    // The path of the last load whose path was not empty, whether or not it loaded.
    const wchar_t* getfilename() const { return m_filename.c_str(); }

    tkv_map& get_main() { return m_main; }
    const tkv_map& get_main() const { return m_main; }
    jx_acodec_table& get_acodec_param() { return m_acodecs; }
    const jx_acodec_table& get_acodec_param() const { return m_acodecs; }
    jx_vcodec_table& get_vcodec_param() { return m_vcodecs; }
    const jx_vcodec_table& get_vcodec_param() const { return m_vcodecs; }
    jx_profile_table& get_profiles() { return m_profiles; }
    const jx_profile_table& get_profiles() const { return m_profiles; }

    bool has_audio_param() const { return !m_acodecs.empty(); }
    bool has_video_param() const { return !m_vcodecs.empty(); }

    // The first audio codec in name order whose "codec" value equals codec ignoring case.
    acodec_param* find_acodec_param(const wchar_t* codec);
    // The sample-rate map of a codec (matched ignoring case) and bits per sample (likewise).
    jx_samplerate_map* find_audio_sample_rate(const wchar_t* codec, const wchar_t* bits_per_sample);
    jx_samplerate_map* find_audio_sample_rate(acodec_param* codec, const wchar_t* bits_per_sample);
    // The channel map of a codec, bits per sample and sample rate; the sample rate is matched
    // exactly, as text.
    jx_channel_map* find_audio_channels(const wchar_t* codec, const wchar_t* bits_per_sample,
                                        const wchar_t* sample_rate);
    jx_channel_map* find_audio_channels(jx_samplerate_map* rates, const wchar_t* sample_rate);

    // The profile stored under exactly identifier; null for a null or empty identifier.
    jx_mediaprofile* find_profile(const wchar_t* identifier);
    // The first profile in identifier order whose "name" equals name and whose "custom" equals
    // "true", both ignoring case; null for a null or empty name. The flag is not consulted.
    jx_mediaprofile* find_profile(const wchar_t* name, bool flag);
    // Stores a copy under the profile's "guid" value (which may be empty), replacing any profile
    // with that identifier; false when the profile has no "guid".
    bool add_profile(const jx_mediaprofile& profile);
    // Removes the profile with exactly that identifier, if any; false only for a null or empty
    // identifier.
    bool remove_profile(const wchar_t* identifier);
    // Fills output with a copy of the profile under a new UUID as "guid" and "[custom]" as "name";
    // the set itself is unchanged. False, with output untouched, when the identifier is null,
    // empty or not found.
    bool clone_profile(const wchar_t* identifier, jx_mediaprofile& output);

private:
    std::wstring m_filename;
    tkv_map m_main;
    jx_acodec_table m_acodecs;
    jx_vcodec_table m_vcodecs;
    jx_profile_table m_profiles;
};
