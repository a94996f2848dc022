// Conversions between the profile set's wide texts and the narrow texts of its files, in the
// current locale's multibyte encoding. Both report a text the locale cannot represent instead of
// passing on a damaged one.
#pragma once

#include <string>

// Narrow to wide (CA2WEX: mbstowcs under the current locale). A null text gives an empty text.
// False, with out emptied, when text is not valid in the locale's encoding.
bool jx_profile_widen(const char* text, std::wstring& out);
// Wide to narrow (CW2AEX into the default C-string encoding, the current locale's). False, with
// out emptied, when a character has no representation there or the text holds a zero.
bool jx_profile_narrow(const std::wstring& text, std::string& out);
