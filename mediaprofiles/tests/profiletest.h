// Helpers shared by the encoding-profile tests.
#pragma once

#include "jx_mediaprofileset.h"
#include "jxtest.h"

#include <cstdlib>
#include <string>
#include <vector>

// The profile set's entries compare by value.
inline bool operator==(const acodec_param& a, const acodec_param& b)
{
    return a.values == b.values && a.capabilities == b.capabilities;
}
inline bool operator==(const vcodec_param& a, const vcodec_param& b)
{
    return a.values == b.values && a.children == b.children;
}
inline bool operator==(const jx_mediaprofile& a, const jx_mediaprofile& b)
{
    return a.values == b.values && a.video == b.video && a.audio == b.audio;
}

namespace proftest {

// A narrow text in the current locale as wide text.
inline std::wstring wide(const std::string& text)
{
    std::wstring out(text.size() + 1, L'\0');
    const size_t n = mbstowcs(&out[0], text.c_str(), out.size());
    out.resize(n == static_cast<size_t>(-1) ? 0 : n);
    return out;
}

// Writes xml into a file of dir and loads it into set.
inline bool loadXml(jx_mediaprofileset& set, const jxtest::TempDir& dir, const std::string& xml,
                    const std::string& name = "profile.xml")
{
    jxtest::writeFile(dir.file(name), xml);
    return set.load(wide(dir.file(name)).c_str());
}

// The shipped encoding-profile files, in the order the application offers them.
inline const std::vector<std::string>& shippedProfiles()
{
    static const std::vector<std::string> names = {
        "jxamrprofile.xml", "jxm4aprofile.xml", "jxm4rprofile.xml",
        "jxmp3profile.xml", "jxoggprofile.xml", "jxwavprofile.xml"};
    return names;
}

inline std::string shippedPath(const std::string& name)
{
    return jxtest::binDir() + "/profiles/" + name;
}

// The pieces of a comma-separated list, empty ones included.
inline std::vector<std::wstring> split(const std::wstring& list)
{
    std::vector<std::wstring> pieces;
    size_t start = 0;
    for (size_t comma; (comma = list.find(L',', start)) != std::wstring::npos; start = comma + 1)
        pieces.push_back(list.substr(start, comma - start));
    pieces.push_back(list.substr(start));
    return pieces;
}

// Keys of a map, in its order.
template <class Map>
std::vector<std::wstring> keys(const Map& map)
{
    std::vector<std::wstring> out;
    for (const auto& entry : map)
        out.push_back(entry.first);
    return out;
}

}  // namespace proftest
