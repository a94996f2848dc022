// Wide-text helpers shared by the profile code.
#pragma once

#include <string>

// Compares two wide texts without regard to case, folding each character with towlower (defined
// for every wide character; for ASCII only A to Z change). The result is 0 when they are equal,
// else the folded character of a minus that of b at the first difference (only its sign, should
// that not fit an int); a text that begins the other compares below it. A null text sorts below
// every text, the empty one included, and two null texts compare equal.
int wcsicmp(const wchar_t* a, const wchar_t* b);

// Formats the values with the wide printf rules (vswprintf) and returns the whole text, however
// long. A null format, or one the values cannot be formatted with, gives an empty text.
std::wstring formatstring(const wchar_t* format, ...);
