// The sample rates, channel counts and bitrates that an encoding-profile file lists under the
// first bits-per-sample entry of its audio codecs.
#include <strings.h>
#include <sys/stat.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "jxencode_audio.h"
#include "jxencodechar.h"
#include "jxfuncs.h"
#include "jxnumeric.h"
#include "jxxmlfile.h"
#include "txmldoc.h"

namespace {

const char kBitsPath[] = "profileset\\Parameter\\audio\\acodec\\bits_per_sample";

// Pieces of a text split by GetStringList, freed with the object.
struct Pieces {
    std::vector<char*> items;
    int count = 0;
    Pieces(const char* text, const char* separator) {
        // A text never splits into more pieces than it has separators, plus one.
        size_t room = 1;
        size_t sepLen = std::strlen(separator);
        for (const char* p = text; (p = std::strstr(p, separator)); p += sepLen) ++room;
        items.assign(room, nullptr);
        count = std::max(0, GetStringList(text, separator, items.data(), static_cast<int>(room)));
    }
    ~Pieces() {
        for (int i = 0; i < count; ++i) delete[] items[static_cast<size_t>(i)];
    }
    Pieces(const Pieces&) = delete;
    Pieces& operator=(const Pieces&) = delete;
};

// Loads the profile and finds its first bits-per-sample element: -1 when the path is null or
// empty or the file does not load, 0 when the profile has no such element, 1 with *bits set.
int findBits(const wchar_t* profilePath, TiXmlDocument& doc, TiXmlElement** bits) {
    if (!profilePath || !*profilePath) return -1;
    CW2AEX<128> path(profilePath, JX_CODEPAGE_UTF8);  // file names are UTF-8, as for media files
    if (!path || !*path) return -1;
    if (!JxLoadXmlFile(doc, static_cast<const char*>(path), TIXML_ENCODING_UTF8)) return -1;
    Pieces names(kBitsPath, "\\");
    *bits = names.count > 0 ? FindElement(&doc, names.items.data(), 0, names.count) : nullptr;
    return *bits ? 1 : 0;
}

bool named(const TiXmlElement* e, const char* name) { return strcasecmp(e->Value(), name) == 0; }

// The first child named name whose "value" reads as want; null when there is none.
TiXmlElement* childWithValue(TiXmlElement* parent, const char* name, int want) {
    for (TiXmlElement* e = parent->FirstChildElement(); e; e = e->NextSiblingElement())
        if (named(e, name))
            if (const char* v = e->Attribute("value"))
                if (std::atoi(v) == want) return e;
    return nullptr;
}

// Every child named name that has a "value", read with atoi, into out (at most the list bound;
// a null out only counts).
int childValues(TiXmlElement* parent, const char* name, int* out) {
    int n = 0;
    for (TiXmlElement* e = parent->FirstChildElement(); e && n < JX_EA_MAX_LIST_ENTRIES;
         e = e->NextSiblingElement())
        if (named(e, name))
            if (const char* v = e->Attribute("value")) {
                if (out) out[n] = std::atoi(v);
                ++n;
            }
    return n;
}

// findBits, then the first "sample_rate" whose value is sampleRate: 0 when there is none.
int findRate(const wchar_t* profilePath, int sampleRate, TiXmlDocument& doc, TiXmlElement** rate) {
    TiXmlElement* bits = nullptr;
    int found = findBits(profilePath, doc, &bits);
    if (found <= 0) return found;
    *rate = childWithValue(bits, "sample_rate", sampleRate);
    return *rate ? 1 : 0;
}

template <class F>
int guarded(F body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

}  // namespace

extern "C" int Jx_Ea_GetSamprateList(const wchar_t* profilePath, int* sampleRates) {
    return guarded([&] {
        TiXmlDocument doc;
        TiXmlElement* bits = nullptr;
        int found = findBits(profilePath, doc, &bits);
        if (found <= 0) return found;
        return childValues(bits, "sample_rate", sampleRates);
    });
}

extern "C" int Jx_Ea_GetChannelsList(const wchar_t* profilePath, int sampleRate, int* channels) {
    return guarded([&] {
        TiXmlDocument doc;
        TiXmlElement* rate = nullptr;
        int found = findRate(profilePath, sampleRate, doc, &rate);
        return found <= 0 ? found : childValues(rate, "channel", channels);
    });
}

extern "C" int Jx_Ea_GetBitrateList(const wchar_t* profilePath, int sampleRate, int channels,
                                    double* bitrates) {
    return guarded([&] {
        TiXmlDocument doc;
        TiXmlElement* rate = nullptr;
        int found = findRate(profilePath, sampleRate, doc, &rate);
        if (found <= 0) return found;
        TiXmlElement* channel = childWithValue(rate, "channel", channels);
        if (!channel) return 0;
        for (TiXmlElement* e = channel->FirstChildElement(); e; e = e->NextSiblingElement()) {
            if (!named(e, "bitrate")) continue;
            const char* list = e->Attribute("value");
            if (!list) continue;
            Pieces pieces(list, ",");
            int n = std::min(pieces.count, JX_EA_MAX_LIST_ENTRIES);
            for (int i = 0; bitrates && i < n; ++i)
                bitrates[i] = JxStrtodC(pieces.items[static_cast<size_t>(i)], nullptr);
            return n;
        }
        return 0;
    });
}
