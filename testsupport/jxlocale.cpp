// Linked into every test program: takes the locale from the environment (C.UTF-8 under CTest)
// before any test runs, as the desktop application's toolkit does at start-up, so that the
// C library's multibyte conversions see UTF-8 rather than the plain "C" locale.
#include <clocale>

namespace {
const bool g_localeSet = std::setlocale(LC_ALL, "") != nullptr;
}
