// File-name helpers shared by the engine and the profiles: split and join wide paths, make
// temporary files, measure, delete and create files and folders, split narrow texts.
//
// Wide paths are at most JX_MAX_PATH_CHARS characters; every wide output buffer holds
// JX_PATH_BUFFER (4096) wide characters. A path, or a result, longer than that is refused: the
// function returns 0 (and writes an empty text, except ExtractFilePath, which leaves its output
// untouched) rather than cut it short into another path.
// '/' and '\' both separate path components. No function keeps state between calls.
#pragma once

#include <wchar.h>

#define JX_PATH_BUFFER 4096
#define JX_MAX_PATH_CHARS (JX_PATH_BUFFER - 1)
// Longest separator GetStringList takes, in bytes.
#define JX_MAX_SEPARATOR 103

#ifdef __cplusplus
extern "C" {
#endif

// Removes the file; 0 when it was removed, -1 otherwise.
int DeleteFile(const char* path);
// The file's length in bytes; 0 when it cannot be opened or is not a regular file.
long FileLength(const char* path);

// The extension of the last component, from its last '.' (dot included); empty when it has none.
int ExtractFileExt(const wchar_t* path, wchar_t* ext);
// path without the extension of its last component, then "." unless ext is empty or begins with
// '.', then ext. The path stays whole when its last component has no '.' or when removing the
// extension would leave nothing. out may be path itself.
int ChangeFileExt(const wchar_t* path, const wchar_t* ext, wchar_t* out);
// The path up to and including its last separator; 0 (folder untouched) when it has none.
int ExtractFilePath(const wchar_t* path, wchar_t* folder);
// The text after the last separator (the whole path when it has none).
int ExtractFileName(const wchar_t* path, wchar_t* name);

// Creates a new, empty temporary file and writes its name into out (JX_PATH_BUFFER characters).
// With a name: in the name's folder (the current folder when the name has none) with the name's
// extension; with a null name: in the system's temporary folder ($TMPDIR, else /tmp) without an
// extension. The file is made atomically (no other process can take the name) with the
// permissions of any new file (0666 less the umask). Returns 1 when out holds the name of the
// created file; 0 otherwise, out left as it was.
int GetJxTempFileName(wchar_t* out, const wchar_t* name);

// Creates the folder and every missing folder above it (permissions 0775 less the umask).
// 0 for a null path, else 1 whatever the outcome.
int CreateFolder(const char* path);

// Splits text at each occurrence of separator (an empty or null separator: a single space).
// Consecutive separators give empty pieces, a leading one an empty first piece, a trailing one no
// empty last piece, an empty text no piece. Each piece is allocated with new[] (free it with
// delete[]) and stored in the next entry of pieces, which holds maxPieces entries. Returns the
// number of pieces; -1, with nothing allocated, when the text has more than maxPieces pieces or
// the separator is longer than JX_MAX_SEPARATOR bytes. The array's size is passed in because the
// pieces' number comes from the text: a long text must not write past the array.
int GetStringList(const char* text, const char* separator, char** pieces, int maxPieces);

#ifdef __cplusplus
}  // extern "C"
#endif
