// Helpers shared by the job-list tests.
#pragma once

#include <clocale>
#include <cstdlib>
#include <string>

#include "jxencode_audio.h"
#include "jxmediaitem.h"

namespace jobs {

// Wide text of a UTF-8 text (the tests run under a UTF-8 locale).
inline std::wstring wide(const std::string& utf8) {
    static const bool locale = std::setlocale(LC_ALL, "") != nullptr;
    (void)locale;
    std::wstring out(utf8.size() + 1, L'\0');
    size_t n = std::mbstowcs(&out[0], utf8.c_str(), out.size());
    if (n == static_cast<size_t>(-1)) return std::wstring();
    out.resize(n);
    return out;
}

inline int add(const std::string& utf8Path, int loadTags = 0) {
    return Jx_Ea_AddMediaFile(wide(utf8Path).c_str(), loadTags);
}

inline int count() { return static_cast<int>(g_Media.items.size()); }

}  // namespace jobs
