// The test process under a locale whose decimal sign is a comma, as a desktop program runs under
// such a locale once its toolkit has taken the locale from the environment.
#pragma once

#include <string>

namespace jxtest {

// Sets the whole process locale (LC_ALL) to de_DE.UTF-8 when it is installed, else to a locale
// made here with localedef: the C locale's definition (UTF-8 characters) with German numbers
// (',' decimal sign, '.' between thousands), kept in the test media folder for later runs. The
// earlier locale comes back when the object ends. Skip a test with why() when ok() is false.
class CommaLocale {
public:
    CommaLocale();
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }

private:
    std::string previous_;
    bool ok_ = false;
    std::string why_;
};

}  // namespace jxtest
