// Text conversion between wide text (wchar_t, one code point per element), UTF-8 and the
// platform's default C-string encoding (the codeset of the current LC_CTYPE locale).
//
// Code pages as the callers name them: 0 the default C-string encoding, 65001 UTF-8.
// Kinds of ConverterCharacter: JX_CHAR_ANSI 0 (default C-string encoding), JX_CHAR_UTF8 1,
// JX_CHAR_WIDE 2.
//
// Every code point U+0000..U+10FFFF converts both ways; surrogate code points, overlong UTF-8
// forms, truncated sequences and values above U+10FFFF are invalid and make the conversion fail.
// A conversion fails when the text cannot be represented in the output encoding or does not fit
// in the bytes allowed; a failed conversion leaves an empty text in the output (when at least the
// terminator fits) and returns 0.
//
// The default C-string encoding follows the locale: a program (or test) that wants the user's
// encoding calls setlocale(LC_ALL, "") first; without it the C library's "C" locale is ASCII.
#pragma once

#include <stddef.h>
#include <wchar.h>

#define JX_CODEPAGE_ANSI 0u
#define JX_CODEPAGE_UTF8 65001u

#define JX_CHAR_ANSI 0ul
#define JX_CHAR_UTF8 1ul
#define JX_CHAR_WIDE 2ul

// Bytes that the six named conversions may write into their output, terminator included
// (4096 wide characters for a wide output).
#define JX_CONVERT_MAX_BYTES 0x4000ul

#ifdef __cplusplus
extern "C" {
#endif

// Converts source (a terminated text of kind inKind) into out as kind outKind, writing at most
// maxBytes bytes with the terminator. Returns 1 when the text was converted, 0 otherwise. A null
// source writes an empty text (when out is given) and returns 0.
int ConverterCharacter(const void* source, void* out, unsigned long inKind, unsigned long outKind,
                       unsigned long maxBytes);

// The named conversions: ConverterCharacter with maxBytes JX_CONVERT_MAX_BYTES, so out must hold
// 16384 bytes (4096 wide characters), or the converted text with its terminator.
int UnicodeToUTF8(const wchar_t* text, char* out);
int UTF8ToUnicode(const char* text, wchar_t* out);
int UTF8ToAnsi(const char* text, char* out);
int AnsiToUTF8(const char* text, char* out);
int UnicodeToAnsi(const wchar_t* text, char* out);
int AnsiToUnicode(const char* text, wchar_t* out);

#ifdef __cplusplus
}  // extern "C"

#include <stdlib.h>
#include <string.h>

// Wide text to narrow text for one call: CW2AEX<128> name(wideText, 65001); fopen(name, "rb").
// Code page 0 gives the default C-string encoding, 65001 UTF-8, any other an empty text; a null
// text gives a null pointer; a text that cannot be converted gives an empty text. The buffer holds
// four bytes per character plus four: inline up to t_nBufferLength bytes, on the heap beyond.
template <int t_nBufferLength = 128>
class CW2AEX {
public:
    explicit CW2AEX(const wchar_t* text, unsigned codePage = JX_CODEPAGE_ANSI) : m_psz(m_szBuffer)
    {
        Init(text, codePage);
    }
    ~CW2AEX() { Release(); }
    CW2AEX(const CW2AEX&) = delete;
    CW2AEX& operator=(const CW2AEX&) = delete;

    void Init(const wchar_t* text, unsigned codePage)
    {
        Release();
        if (!text) {
            m_psz = nullptr;
            return;
        }
        size_t size = wcslen(text) * 4 + 4;
        if (size <= static_cast<size_t>(t_nBufferLength)) {
            memset(m_szBuffer, 0, sizeof m_szBuffer);
            m_psz = m_szBuffer;
        } else {
            m_psz = static_cast<char*>(calloc(size, 1));
            if (!m_psz) {  // out of memory: an empty text, as for a failed conversion
                memset(m_szBuffer, 0, sizeof m_szBuffer);
                m_psz = m_szBuffer;
                return;
            }
        }
        if (codePage == JX_CODEPAGE_ANSI)
            ConverterCharacter(text, m_psz, JX_CHAR_WIDE, JX_CHAR_ANSI, size);
        else if (codePage == JX_CODEPAGE_UTF8)
            ConverterCharacter(text, m_psz, JX_CHAR_WIDE, JX_CHAR_UTF8, size);
    }

    operator char*() const { return m_psz; }

    char* m_psz;
    char m_szBuffer[t_nBufferLength];

private:
    void Release()
    {
        if (m_psz && m_psz != m_szBuffer)
            free(m_psz);
        m_psz = m_szBuffer;
    }
};

// Narrow text to wide text for one call, with the C library's conversion of the current locale
// (mbstowcs) whatever the code page. A null text gives a null pointer; a text that is not valid
// in the locale's encoding gives an empty text. Inline up to t_nBufferLength wide characters
// (the text's bytes with the terminator), on the heap beyond.
template <int t_nBufferLength = 128>
class CA2WEX {
public:
    explicit CA2WEX(const char* text, unsigned codePage = JX_CODEPAGE_ANSI) : m_psz(m_szBuffer)
    {
        Init(text, codePage);
    }
    ~CA2WEX() { Release(); }
    CA2WEX(const CA2WEX&) = delete;
    CA2WEX& operator=(const CA2WEX&) = delete;

    void Init(const char* text, unsigned /*codePage*/)
    {
        Release();
        if (!text) {
            m_psz = nullptr;
            return;
        }
        size_t count = strlen(text) + 1;
        if (count <= static_cast<size_t>(t_nBufferLength)) {
            m_psz = m_szBuffer;
        } else {
            m_psz = static_cast<wchar_t*>(calloc(count, sizeof(wchar_t)));
            if (!m_psz) {
                m_psz = m_szBuffer;
                m_psz[0] = L'\0';
                return;
            }
        }
        // A multibyte text never has more characters than bytes, so count always has room for
        // the terminator; an invalid sequence gives -1 and an empty text.
        if (mbstowcs(m_psz, text, count) == static_cast<size_t>(-1))
            m_psz[0] = L'\0';
        m_psz[count - 1] = L'\0';
    }

    operator wchar_t*() const { return m_psz; }

    wchar_t* m_psz;
    wchar_t m_szBuffer[t_nBufferLength];

private:
    void Release()
    {
        if (m_psz && m_psz != m_szBuffer)
            free(m_psz);
        m_psz = m_szBuffer;
    }
};

#endif  // __cplusplus
