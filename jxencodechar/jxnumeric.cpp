#include "jxnumeric.h"

#include <stdlib.h>

namespace {

// Made once and kept for the process: a locale object is only read once made.
locale_t cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

}  // namespace

double JxStrtodC(const char* text, char** end)
{
    if (const locale_t c = cLocale())
        return strtod_l(text, end, c);
    JxCNumericScope numbers;  // without its own locale object, the thread's numeric part
    return strtod(text, end);
}

JxCNumericScope::JxCNumericScope()
{
    // duplocale takes the global locale as well as a thread's own; newlocale consumes base.
    const locale_t base = duplocale(uselocale(nullptr));
    if (!base)
        return;
    numeric_ = newlocale(LC_NUMERIC_MASK, "C", base);
    if (!numeric_) {
        freelocale(base);
        return;
    }
    previous_ = uselocale(numeric_);
}

JxCNumericScope::~JxCNumericScope()
{
    if (!numeric_)
        return;
    uselocale(previous_);
    freelocale(numeric_);
}
