// Text conversion through code points: each source is decoded into UTF-32, checked, and encoded
// into the output kind. UTF-8 and wide text are handled here; the locale's codeset goes through
// iconv unless it is UTF-8 itself.
#include "jxencodechar.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

static_assert(sizeof(wchar_t) == 4, "wide text holds one code point per element");

bool validCodePoint(char32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequence.
bool decodeUtf8(const unsigned char* s, size_t n, std::u32string& out)
{
    out.clear();
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int extra;
        char32_t c;
        char32_t min;
        if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, min = 0x10000;
        } else {
            return false;  // a continuation byte without a lead, or 0xF8..0xFF
        }
        if (n - i <= static_cast<size_t>(extra))
            return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cont = s[i + k];
            if ((cont & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (cont & 0x3F);
        }
        if (c < min || !validCodePoint(c))
            return false;
        out.push_back(c);
        i += extra + 1;
    }
    return true;
}

void encodeUtf8(const std::u32string& text, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
const char* const kUtf32Machine = "UTF-32BE";
#else
const char* const kUtf32Machine = "UTF-32LE";
#endif

// The codeset of the current locale, or null when it is UTF-8 (handled without iconv).
const char* localeCodeset()
{
    const char* cs = nl_langinfo(CODESET);
    if (!cs || !*cs || strcasecmp(cs, "UTF-8") == 0 || strcasecmp(cs, "UTF8") == 0)
        return nullptr;
    return cs;
}

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (ok())
            iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of in into at most outMax bytes, with the shift state reset at the end.
    bool convert(const char* in, size_t inLen, std::string& out, size_t outMax)
    {
        out.assign(outMax, '\0');
        char* src = const_cast<char*>(in);
        char* dst = &out[0];
        size_t dstLeft = outMax;
        if (iconv(cd_, &src, &inLen, &dst, &dstLeft) == static_cast<size_t>(-1))
            return false;  // EILSEQ: not representable / invalid; EINVAL: cut; E2BIG: no room
        if (iconv(cd_, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1))
            return false;
        out.resize(outMax - dstLeft);
        return true;
    }

private:
    iconv_t cd_;
};

bool decodeAnsi(const char* s, size_t n, std::u32string& out)
{
    const char* cs = localeCodeset();
    if (!cs)
        return decodeUtf8(reinterpret_cast<const unsigned char*>(s), n, out);
    Iconv cv(kUtf32Machine, cs);
    std::string raw;
    // Every character takes at least one byte, so n code points is the most there can be.
    if (!cv.ok() || !cv.convert(s, n, raw, n * 4))
        return false;
    out.resize(raw.size() / 4);
    memcpy(&out[0], raw.data(), out.size() * 4);
    for (char32_t c : out)
        if (!validCodePoint(c))
            return false;
    return true;
}

// Encodes into at most maxText bytes (terminator not counted).
bool encodeAnsi(const std::u32string& text, std::string& out, size_t maxText)
{
    const char* cs = localeCodeset();
    if (!cs) {
        encodeUtf8(text, out);
        return out.size() <= maxText;
    }
    Iconv cv(cs, kUtf32Machine);
    if (!cv.ok())
        return false;
    // No codeset needs more than a few bytes per character; the cap keeps a generous maxBytes
    // from becoming a huge scratch buffer.
    size_t room = std::min(maxText, text.size() * 16 + 16);
    if (!cv.convert(reinterpret_cast<const char*>(text.data()), text.size() * 4, out, room))
        return false;
    return memchr(out.data(), 0, out.size()) == nullptr;
}

void writeEmpty(void* out, unsigned long outKind, unsigned long maxBytes)
{
    if (!out)
        return;
    size_t term = outKind == JX_CHAR_WIDE ? sizeof(wchar_t) : 1;
    if (maxBytes >= term)
        memset(out, 0, term);
}

bool convert(const void* source, void* out, unsigned long inKind, unsigned long outKind,
             unsigned long maxBytes)
{
    std::u32string text;
    switch (inKind) {
    case JX_CHAR_UTF8: {
        const char* s = static_cast<const char*>(source);
        if (!decodeUtf8(reinterpret_cast<const unsigned char*>(s), strlen(s), text))
            return false;
        break;
    }
    case JX_CHAR_ANSI: {
        const char* s = static_cast<const char*>(source);
        if (!decodeAnsi(s, strlen(s), text))
            return false;
        break;
    }
    case JX_CHAR_WIDE: {
        const wchar_t* s = static_cast<const wchar_t*>(source);
        size_t n = wcslen(s);
        // Each element is taken whole: cutting it to 16 bits would turn a character above
        // U+FFFF (an emoji in a file name or a tag) into another character.
        text.resize(n);
        for (size_t i = 0; i < n; ++i) {
            char32_t c = static_cast<char32_t>(s[i]);
            if (!validCodePoint(c))
                return false;
            text[i] = c;
        }
        break;
    }
    default:
        return false;
    }

    switch (outKind) {
    case JX_CHAR_UTF8:
    case JX_CHAR_ANSI: {
        if (maxBytes < 1)
            return false;
        std::string bytes;
        if (outKind == JX_CHAR_UTF8) {
            encodeUtf8(text, bytes);
            if (bytes.size() > maxBytes - 1)
                return false;
        } else if (!encodeAnsi(text, bytes, maxBytes - 1)) {
            return false;
        }
        char* dst = static_cast<char*>(out);
        memcpy(dst, bytes.data(), bytes.size());
        dst[bytes.size()] = '\0';
        return true;
    }
    case JX_CHAR_WIDE: {
        if (maxBytes / sizeof(wchar_t) < text.size() + 1)
            return false;
        char* dst = static_cast<char*>(out);
        memcpy(dst, text.data(), text.size() * sizeof(wchar_t));
        memset(dst + text.size() * sizeof(wchar_t), 0, sizeof(wchar_t));
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

extern "C" {

int ConverterCharacter(const void* source, void* out, unsigned long inKind, unsigned long outKind,
                       unsigned long maxBytes)
{
    if (!out || outKind > JX_CHAR_WIDE) {
        return 0;
    }
    if (!source || inKind > JX_CHAR_WIDE) {
        writeEmpty(out, outKind, maxBytes);
        return 0;
    }
    try {
        if (convert(source, out, inKind, outKind, maxBytes))
            return 1;
    } catch (...) {  // out of memory for the code points of a very long text
    }
    writeEmpty(out, outKind, maxBytes);
    return 0;
}

int UnicodeToUTF8(const wchar_t* text, char* out)
{
    return ConverterCharacter(text, out, JX_CHAR_WIDE, JX_CHAR_UTF8, JX_CONVERT_MAX_BYTES);
}

int UTF8ToUnicode(const char* text, wchar_t* out)
{
    return ConverterCharacter(text, out, JX_CHAR_UTF8, JX_CHAR_WIDE, JX_CONVERT_MAX_BYTES);
}

int UTF8ToAnsi(const char* text, char* out)
{
    return ConverterCharacter(text, out, JX_CHAR_UTF8, JX_CHAR_ANSI, JX_CONVERT_MAX_BYTES);
}

int AnsiToUTF8(const char* text, char* out)
{
    return ConverterCharacter(text, out, JX_CHAR_ANSI, JX_CHAR_UTF8, JX_CONVERT_MAX_BYTES);
}

int UnicodeToAnsi(const wchar_t* text, char* out)
{
    return ConverterCharacter(text, out, JX_CHAR_WIDE, JX_CHAR_ANSI, JX_CONVERT_MAX_BYTES);
}

int AnsiToUnicode(const char* text, wchar_t* out)
{
    return ConverterCharacter(text, out, JX_CHAR_ANSI, JX_CHAR_WIDE, JX_CONVERT_MAX_BYTES);
}

}  // extern "C"
