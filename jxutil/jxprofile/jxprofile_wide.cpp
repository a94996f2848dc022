// Wide-text forms of the profile calls.
#include "jxprofile.h"

#include "jxencodechar.h"

namespace {

// Calls the narrow form with the name in the default C-string encoding and hands its text to out
// in wide characters (current-locale conversion). A text that cannot be converted or does not fit
// outSize is refused: out empty, result 0.
int callWide(int (*narrow)(const char*, char*, int), const wchar_t* name, wchar_t* out, int outSize) {
    CW2AEX<128> narrowName(name, JX_CODEPAGE_ANSI);
    char value[1024];
    int n = narrow(narrowName, value, sizeof value);
    if (!out) return n;
    if (outSize > 0) out[0] = L'\0';
    if (n <= 0) return n;
    CA2WEX<128> wide(value, JX_CODEPAGE_ANSI);
    size_t length = wcslen(wide);
    if (length == 0 || length >= (size_t)outSize) return 0;
    wmemcpy(out, wide, length + 1);
    return n;
}

}  // namespace

extern "C" int JxProfileGetW(const wchar_t* key, wchar_t* out, int outSize) {
    return callWide(JxProfileGetA, key, out, outSize);
}

extern "C" int JxVerGetW(const wchar_t* appName, wchar_t* out, int outSize) {
    return callWide(JxVerGetA, appName, out, outSize);
}
