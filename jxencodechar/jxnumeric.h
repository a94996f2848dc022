// Numbers as text in the C form ('.' as the decimal sign, no digit grouping), whatever locale the
// process runs under: the form that the profile files, the driver's options and the media
// libraries' option parser use. A desktop program takes its locale from the environment at
// start-up, and under one whose decimal sign is a comma the C library's strtod stops at the '.'
// of "12.20" and printf writes "12,20".
#pragma once

#include <locale.h>

// strtod as under the "C" locale.
double JxStrtodC(const char* text, char** end);

// While it lives, the calling thread reads and writes numbers in the C form: its locale is the
// one it had with LC_NUMERIC replaced by "C" (the character set and every other category kept),
// and the earlier locale comes back when the object ends. The process locale and other threads
// are left alone. Scopes nest. Should the locale not be made (out of memory), nothing changes.
class JxCNumericScope {
public:
    JxCNumericScope();
    ~JxCNumericScope();
    JxCNumericScope(const JxCNumericScope&) = delete;
    JxCNumericScope& operator=(const JxCNumericScope&) = delete;

private:
    locale_t previous_ = nullptr;
    locale_t numeric_ = nullptr;
};
