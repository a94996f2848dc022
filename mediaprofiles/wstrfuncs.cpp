#include "wstrfuncs.h"

#include <climits>
#include <cstdarg>
#include <cwchar>
#include <cwctype>
#include <cstdio>
#include <cstdlib>

int wcsicmp(const wchar_t* a, const wchar_t* b)
{
    if (!a || !b)
        return (a ? 1 : 0) - (b ? 1 : 0);
    for (;; ++a, ++b) {
        const wint_t ca = towlower(static_cast<wint_t>(*a));
        const wint_t cb = towlower(static_cast<wint_t>(*b));
        if (ca != cb) {
            // Every character is a valid code point in practice, and their difference fits; a
            // value beyond int's reach only keeps its sign.
            const long long d = static_cast<long long>(ca) - static_cast<long long>(cb);
            return d > INT_MAX ? 1 : d < INT_MIN ? -1 : static_cast<int>(d);
        }
        if (ca == 0)
            return 0;
    }
}

std::wstring formatstring(const wchar_t* format, ...)
{
    if (!format)
        return std::wstring();
    // Most texts fit the first buffer. vswprintf tells a text that does not fit from a value it
    // cannot format only by failing, so a failure is retried on a growing memory stream, which
    // takes any length and fails only for a real formatting error.
    wchar_t buffer[1024];
    va_list args;
    va_start(args, format);
    const int n = vswprintf(buffer, sizeof buffer / sizeof buffer[0], format, args);
    va_end(args);
    if (n >= 0)
        return std::wstring(buffer, static_cast<size_t>(n));

    wchar_t* text = nullptr;
    size_t length = 0;
    FILE* stream = open_wmemstream(&text, &length);
    if (!stream)
        return std::wstring();
    va_start(args, format);
    const int written = vfwprintf(stream, format, args);
    va_end(args);
    const bool closed = fclose(stream) == 0;
    std::wstring result;
    if (written >= 0 && closed && text)
        result.assign(text, length);
    free(text);
    return result;
}
