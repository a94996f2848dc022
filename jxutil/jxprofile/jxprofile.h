// The INI reader and the application profile's values.
//
// INI reader: narrow text, read line by line from the start of the file on every call; section
// and key names compare without regard to ASCII case, values keep their bytes. A line holds at
// most 1023 bytes; the rest of a longer line is skipped. Every output is bounded by the size the
// caller gives: what does not fit is refused, never cut into the buffer's end.
//
// Application profile: "jxprofile_r.data" holds the identity in section "jxprofile_r", each
// value written TEXT,HEX where HEX is the signature over exactly TEXT; "jxver.data" holds the
// version ("ver") in a section named after the application. Both are read from the folder set
// with JxProfilePath. The reader and the profile keep process-wide state (the folder, trim's
// result): call them from one thread.
#pragma once

#include <stdio.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

// With a key: copies the value of key in the first section named section into out and returns
// its length. With a null key: lists the key names of that section into out, each ended by a NUL
// and the list by a second NUL, and returns the names' lengths plus one each. out first receives
// defaultValue (the empty text for null, or when it does not fit); 0 and the default when the
// file, the section or the key is missing, or when the value does not fit in size bytes.
// A listing stops before the first name that does not fit.
int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                            char* out, int size, const char* path);

// Lists the names of the sections of the file (lines beginning with "[") into out as above and
// returns the length of the name on the last such line (0 when it gave none). A missing file, or
// one without headers, leaves out as it was.
int GetPrivateProfileSectionNames(char* out, int size, const char* path);
// The same over a file already open, read from its current position.
int GetSectionNames(char* out, int size, FILE* file);

// Copies the text between the line's first "[" and the first "]" after it into name and returns
// its length; 0 (and the empty text) when there is none, it is empty or it does not fit nameSize.
int ExtractSection(const char* line, char* name, int nameSize);

// text without the spaces, tabs and line feeds at both ends, in a buffer of the reader's own that
// the next call overwrites; the empty text when the trimmed text is longer than 1023 bytes.
char* trim(const char* text);

// Sets the folder of the profile files; a null or empty folder, or one of 4096 bytes or more,
// keeps the folder set before. Empty at start: files are then looked for in the working folder.
void JxProfilePath(const char* folder);

// The signed value of key in "jxprofile_r.data", verified with the built-in public key. On success
// out receives TEXT and the result is its length in bytes; on any failure (missing file or key, no
// ",", odd or non-hex signature, a signature that does not verify, TEXT that does not fit outSize)
// out receives the empty text and the result is 0. out may be null: the result still tells the
// length.
int JxProfileGetA(const char* key, char* out, int outSize);
// The same for wide text; outSize counts wide characters. The result is the narrow length.
int JxProfileGetW(const wchar_t* key, wchar_t* out, int outSize);

// The version ("ver") of the section appName (any ASCII case) of "jxver.data", unsigned: its
// length, 0 and the empty text when absent or when it does not fit outSize; -1 for a null or empty
// appName, out then left as it was.
int JxVerGetA(const char* appName, char* out, int outSize);
// The same for wide text; outSize counts wide characters.
int JxVerGetW(const wchar_t* appName, wchar_t* out, int outSize);

// What JxProfileGetA does, over the file at path and with the given public key (a DER-encoded
// PKCS#1 RSAPublicKey). For tools and tests that carry their own key.
int JxProfileReadSigned(const char* path, const char* key, const unsigned char* publicKey,
                        int publicKeyLength, char* out, int outSize);

#ifdef __cplusplus
}
#endif
