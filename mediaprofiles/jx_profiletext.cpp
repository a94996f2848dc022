#include "jx_profiletext.h"

#include "jxencodechar.h"

// Both conversions give an empty text for one they cannot make; since a non-empty text never
// converts to an empty one, that tells a failure from an empty input.

bool jx_profile_widen(const char* text, std::wstring& out)
{
    out.clear();
    if (!text || !*text)
        return true;
    CA2WEX<128> wide(text, JX_CODEPAGE_ANSI);
    const wchar_t* converted = wide;
    if (!converted || !*converted)
        return false;
    out = converted;
    return true;
}

namespace {

bool narrowAs(const std::wstring& text, unsigned codePage, std::string& out)
{
    out.clear();
    // A zero inside the text would end it early in every narrow form.
    if (text.find(L'\0') != std::wstring::npos)
        return false;
    if (text.empty())
        return true;
    CW2AEX<128> narrow(text.c_str(), codePage);
    const char* converted = narrow;
    if (!converted || !*converted)
        return false;
    out = converted;
    return true;
}

}  // namespace

bool jx_profile_narrow(const std::wstring& text, std::string& out)
{
    return narrowAs(text, JX_CODEPAGE_ANSI, out);
}

bool jx_profile_path(const std::wstring& path, std::string& out)
{
    return narrowAs(path, JX_CODEPAGE_UTF8, out);
}
