// Conversions between the profile set's wide texts and the narrow texts of its files, in the
// current locale's multibyte encoding, and of its file paths, in UTF-8. Each reports a text it
// cannot convert instead of passing on a damaged one.
#pragma once

#include <string>

// Narrow to wide (CA2WEX: mbstowcs under the current locale). A null text gives an empty text.
// False, with out emptied, when text is not valid in the locale's encoding.
bool jx_profile_widen(const char* text, std::wstring& out);
// Wide to narrow (CW2AEX into the default C-string encoding, the current locale's). False, with
// out emptied, when a character has no representation there or the text holds a zero.
bool jx_profile_narrow(const std::wstring& text, std::string& out);
// A file path to the narrow name the file calls take: UTF-8 whatever the locale, as the engine
// names its media files. False, with out emptied, when the path holds a zero or a character
// without a UTF-8 form (a lone surrogate).
bool jx_profile_path(const std::wstring& path, std::string& out);
