// The INI reader.
#include "jxprofile.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

namespace {

// A line holds at most kLineSize - 1 bytes.
constexpr size_t kLineSize = 1024;

char tmpstr[kLineSize];  // trim's result

// Reads the next line of file into line without its line end (a final LF, or a final CR LF
// pair). Of a line longer than kLineSize - 1 bytes only the first kLineSize - 1 bytes are kept and
// the rest is skipped, so that the tail of a long value never passes for a key or a header.
// False at the end of the file.
bool readLine(FILE* file, char* line) {
    size_t n = 0;
    bool any = false, cut = false;
    int c;
    while ((c = getc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (n < kLineSize - 1) line[n++] = (char)c;
        else cut = true;
    }
    if (!any) return false;
    if (c == '\n' && !cut && n > 0 && line[n - 1] == '\r') --n;
    line[n] = '\0';
    return true;
}

// Copies text into out when it fits in size bytes, else makes out empty; size must be positive.
void copyOrEmpty(char* out, size_t size, const char* text) {
    size_t n = strlen(text);
    if (n >= size) n = 0;
    memcpy(out, text, n);
    out[n] = '\0';
}

// Whether the line holds the header of section: the text between its first "[" and the first "]"
// after it equals the section name without regard to ASCII case. What stands around the brackets
// does not count.
bool isHeaderOf(const char* line, const char* section) {
    const char* open = strchr(line, '[');
    const char* close = open ? strchr(open + 1, ']') : nullptr;
    if (!close) return false;
    size_t n = (size_t)(close - open - 1);
    return n == strlen(section) && strncasecmp(open + 1, section, n) == 0;
}

// Reads up to and including the first header of section; false when there is none.
bool seekSection(FILE* file, const char* section, char* line) {
    while (readLine(file, line))
        if (isHeaderOf(line, section)) return true;
    return false;
}

// The value of key in the section that starts at the file's position. The search ends at the next
// header and at the first line that is neither empty, a comment nor a NAME=VALUE line.
int findValue(FILE* file, const char* key, char* out, size_t size, char* line) {
    while (readLine(file, line)) {
        if (line[0] == '\0' || line[0] == ';') continue;
        if (line[0] == '[') return 0;
        char* eq = strchr(line, '=');
        if (!eq) return 0;
        *eq = '\0';
        if (strcasecmp(trim(line), key) != 0) continue;
        const char* value = eq + 1;
        value += strspn(value, " \t");
        size_t n = strlen(value);
        if (n >= size) return 0;  // does not fit: out keeps the default
        memcpy(out, value, n + 1);
        return (int)n;
    }
    return 0;
}

// Appends name (n bytes) to a NUL-separated list in out that ends with a second NUL; false when
// it does not fit.
bool appendName(char* out, size_t size, size_t* used, const char* name, size_t n) {
    if (*used + n + 2 > size) return false;
    memcpy(out + *used, name, n);
    out[*used + n] = '\0';
    out[*used + n + 1] = '\0';
    *used += n + 1;
    return true;
}

// The key names of the section that starts at the file's position: each line up to its first "="
// (searched from its second byte), or the whole line, untrimmed.
int listNames(FILE* file, char* out, size_t size, char* line) {
    size_t used = 0;
    while (readLine(file, line)) {
        if (line[0] == '[') break;
        if (line[0] == ';' || line[0] == '\0') continue;
        const char* eq = strchr(line + 1, '=');
        if (!appendName(out, size, &used, line, eq ? (size_t)(eq - line) : strlen(line))) break;
    }
    return (int)used;
}

}  // namespace

extern "C" char* trim(const char* text) {
    static const char blanks[] = " \t\n";
    tmpstr[0] = '\0';
    if (!text) return tmpstr;
    text += strspn(text, blanks);
    size_t n = strlen(text);
    while (n > 0 && strchr(blanks, text[n - 1])) --n;
    if (n < sizeof tmpstr) {
        memcpy(tmpstr, text, n);
        tmpstr[n] = '\0';
    }
    return tmpstr;
}

extern "C" int ExtractSection(const char* line, char* name, int nameSize) {
    if (!name || nameSize <= 0) return 0;
    name[0] = '\0';
    const char* open = line ? strchr(line, '[') : nullptr;
    const char* close = open ? strchr(open + 1, ']') : nullptr;
    if (!close) return 0;
    size_t n = (size_t)(close - open - 1);
    if (n == 0 || n >= (size_t)nameSize) return 0;
    memcpy(name, open + 1, n);
    name[n] = '\0';
    return (int)n;
}

extern "C" int GetSectionNames(char* out, int size, FILE* file) {
    if (!file) return 0;
    char line[kLineSize], name[kLineSize];
    size_t used = 0;
    bool full = !out || size <= 0;
    int last = 0;
    while (readLine(file, line)) {
        if (line[0] != '[') continue;
        last = ExtractSection(line, name, sizeof name);
        if (last > 0 && !full) full = !appendName(out, (size_t)size, &used, name, (size_t)last);
    }
    return last;
}

extern "C" int GetPrivateProfileSectionNames(char* out, int size, const char* path) {
    FILE* file = path ? fopen(path, "r") : nullptr;
    if (!file) return 0;
    int result = GetSectionNames(out, size, file);
    fclose(file);
    return result;
}

extern "C" int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                       char* out, int size, const char* path) {
    if (!out || size <= 0) return 0;
    copyOrEmpty(out, (size_t)size, defaultValue ? defaultValue : "");
    if (!path || !section) return 0;
    FILE* file = fopen(path, "r");
    if (!file) return 0;
    char line[kLineSize];
    int result = 0;
    if (seekSection(file, section, line))
        result = key ? findValue(file, key, out, (size_t)size, line) : listNames(file, out, (size_t)size, line);
    fclose(file);
    return result;
}
