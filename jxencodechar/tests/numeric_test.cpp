// Numbers in the C form under a process locale whose decimal sign is a comma.
#include "jxnumeric.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <thread>

#include "jxcommalocale.h"

namespace {

std::string printed(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

TEST(Numeric, ScopeGivesTheThreadTheCFormAndTakesItBack)
{
    jxtest::CommaLocale comma;
    if (!comma.ok()) GTEST_SKIP() << comma.why();
    ASSERT_EQ("12,20", printed(12.2));
    {
        JxCNumericScope outer;
        EXPECT_EQ("12.20", printed(12.2));
        EXPECT_EQ(12.2, std::strtod("12.20k", nullptr));
        {
            JxCNumericScope inner;
            EXPECT_EQ("0.50", printed(0.5));
        }
        EXPECT_EQ("0.50", printed(0.5));
        // The characters stay those of the locale: UTF-8 still converts.
        wchar_t wide[4] = {};
        EXPECT_EQ(1u, std::mbstowcs(wide, "\xc3\xa9", 4));
        EXPECT_EQ(L'\u00e9', wide[0]);
        // Another thread keeps the process locale.
        std::string other;
        std::thread([&] { other = printed(12.2); }).join();
        EXPECT_EQ("12,20", other);
    }
    EXPECT_EQ("12,20", printed(12.2));
    EXPECT_STREQ(",", localeconv()->decimal_point);
}

TEST(Numeric, StrtodReadsThePointUnderAnyLocale)
{
    struct Case {
        const char* text;
        double value;
        size_t used;
    } const cases[] = {
        {"12.20k", 12.2, 5}, {"4.75", 4.75, 4}, {"-0.5", -0.5, 4}, {"1e3", 1000, 3},
        {"7,40", 7, 1},  // a comma ends the number, as under C
        {"x", 0, 0},
    };
    jxtest::CommaLocale comma;
    if (!comma.ok()) GTEST_SKIP() << comma.why();
    for (const Case& c : cases) {
        char* end = nullptr;
        EXPECT_EQ(c.value, JxStrtodC(c.text, &end)) << c.text;
        EXPECT_EQ(c.used, static_cast<size_t>(end - c.text)) << c.text;
    }
}

}  // namespace
