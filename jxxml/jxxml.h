// Reading and writing attributes of XML files by element paths written like folder paths:
// "profileset\\Parameter\\audio" (names separated by '\', at most 100 names, compared without
// regard to ASCII case). Parsed documents stay in a process-wide cache of the five most recently
// loaded files; changes live in the cached document until a save, and a document that leaves the
// cache is dropped unsaved. Narrow texts are UTF-8 as stored in the file; file names are handed
// to the C library as they are. One thread at a time.
#pragma once

#include <stddef.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

// A node of a cached document, as the walk functions return it; valid while its file is cached.
typedef void* JXXMLNODE;

// Sets the attribute on the element that path names, creating missing elements (looked up among
// each element's direct children) and, for a file that does not exist yet, a new document. The
// change is written by the next save. Returns 0; -1 when the input is refused (more than 100
// names, an empty name in the path, a null attribute name) and nothing is changed.
int SetToXML(const char* file, const char* path, const char* attr, const char* value);
int SetTextToXML(const char* file, const char* path, const char* attr, const char* value);

// Copies the attribute of the first element (depth first) that path names into out, which holds
// outSize bytes. 1 when it was found and fits; 0 otherwise. GetFromXML leaves out untouched when
// nothing is found; GetTextFromXML empties it whenever the result is 0. A value that does not fit
// is refused: out is emptied and the result is 0.
int GetFromXML(const char* file, const char* path, const char* attr, char* out, size_t outSize);
int GetTextFromXML(const char* file, const char* path, const char* attr, char* out, size_t outSize);

// Saves the cached document of file when it was changed: 1 when saved, 0 when the file is not
// cached, unchanged or failed to save (it then stays marked changed).
int SaveXmlDocument(const char* file);
// Saves every changed cached document.
void SaveAllXmlDocument(void);

// A walk over the child nodes of parent (the document itself when parent is null). name selects
// nodes by value (case respected): an element's tag, a text's content; an empty or null name
// takes nodes of every kind. GetFirstNode starts the walk, GetNextNode goes on from the last
// node returned; both give null at the end, which ends the walk. GetNextNode gives null when no
// walk is under way or the walk is not over parent in file.
JXXMLNODE GetFirstNode(const char* file, JXXMLNODE parent, const char* name);
JXXMLNODE GetNextNode(const char* file, JXXMLNODE parent, const char* name);
// Copies the node's value into out (outSize bytes); an empty text for a null node. 1, or 0 with an
// empty out when the value does not fit.
int GetNodeName(JXXMLNODE node, char* out, size_t outSize);

// Wide variants: the file name (as the engine names every file, whatever the locale), the path,
// the attribute and the value are converted to UTF-8; each converted text must fit in 4096 bytes
// with its terminator (the value of SetTextToXML_W in length bytes), or the call is refused.
// GetTextFromXML_W: out holds length wide characters; emptied when the result is 0.
int GetTextFromXML_W(const wchar_t* file, const wchar_t* path, const wchar_t* attr, wchar_t* out, int length);
// Returns what SetToXML returns; -1 when a text is refused.
int SetTextToXML_W(const wchar_t* file, const wchar_t* path, const wchar_t* attr, const wchar_t* value, int length);
int SaveXmlDocument_W(const wchar_t* file);

#ifdef __cplusplus
}  // extern "C"
#endif
