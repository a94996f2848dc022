/*
 * Implements the C-callable path, file and text helpers declared in the header. Wide paths are
 * first copied into a std::wstring by readPath, which refuses a null or overlong input. They are
 * then split with lastComponent and extensionDot and written back by writePath, which refuses a
 * result longer than JX_MAX_PATH_CHARS. Because every input is copied before any output is
 * written, an output may share its buffer with an input. GetJxTempFileName is the one helper that
 * turns wide names into narrow ones, converting through UTF-8 with toUtf8 and fromUtf8 and
 * creating the file with mkostemps, while GetStringList wraps splitText and turns an allocation
 * failure into -1.
 */
#include "jxfuncs.h"

#include "jxencodechar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

bool isSeparator(wchar_t c)
{
    return c == L'/' || c == L'\\';
}

// Index of the first character of the last component.
size_t lastComponent(const std::wstring& path)
{
    // Walks back from the end to just past the last separator. For "/x/y/z.mp3" it stops at 5, for
    // a name with no separator at 0, and for a trailing separator at size(), an empty component.
    size_t i = path.size();
    while (i > 0 && !isSeparator(path[i - 1]))
        --i;
    return i;
}

// The path as a wide string, or false when it is null or longer than a path buffer.
bool readPath(const wchar_t* path, std::wstring& out)
{
    if (!path)
        return false;
    // wcsnlen reads at most JX_PATH_BUFFER characters, so a huge input stops there. A count of
    // 4096 means the text did not fit and is refused below, while 4095 is accepted.
    size_t n = wcsnlen(path, JX_PATH_BUFFER);
    if (n > JX_MAX_PATH_CHARS)
        return false;
    out.assign(path, n);
    return true;
}

int writePath(const std::wstring& text, wchar_t* out)
{
    // An overlong result leaves an empty text and 0. Otherwise the terminator is copied too, so
    // size()+1 never exceeds JX_PATH_BUFFER.
    if (text.size() > JX_MAX_PATH_CHARS) {
        out[0] = L'\0';
        return 0;
    }
    wmemcpy(out, text.c_str(), text.size() + 1);
    return 1;
}

// Position of the extension's '.' in the last component, or npos.
size_t extensionDot(const std::wstring& path)
{
    size_t start = lastComponent(path);
    // A dot before the last component belongs to a folder: in "/x/My.Music/tone" start is 12 and
    // the dot is at 5, so there is no extension. A leading dot, as in ".hidden", counts as one.
    size_t dot = path.rfind(L'.');
    return dot != std::wstring::npos && dot >= start ? dot : std::wstring::npos;
}

std::string toUtf8(const std::wstring& text)
{
    // Each wide character needs at most four UTF-8 bytes, plus one for the terminator. A failed
    // conversion yields an empty string, which callers tell apart from an empty input.
    std::vector<char> buf(text.size() * 4 + 1);
    if (!ConverterCharacter(text.c_str(), buf.data(), JX_CHAR_WIDE, JX_CHAR_UTF8, buf.size()))
        return std::string();
    return std::string(buf.data());
}

bool fromUtf8(const std::string& text, std::wstring& out)
{
    // A UTF-8 text never decodes to more characters than it has bytes, so size()+1 wide characters
    // are enough; the size passed is in bytes.
    std::vector<wchar_t> buf(text.size() + 1);
    if (!ConverterCharacter(text.c_str(), buf.data(), JX_CHAR_UTF8, JX_CHAR_WIDE,
                            buf.size() * sizeof(wchar_t)))
        return false;
    out.assign(buf.data());
    return true;
}

// The process's umask, read without changing it where the system allows.
mode_t currentUmask()
{
    // Reading the Umask line of /proc/self/status leaves the mask untouched. Every other line
    // fails the sscanf at its first literal, so the loop stops only on that one.
    if (FILE* f = fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && fgets(line, sizeof line, f))
            found = sscanf(line, "Umask: %o", &mask) == 1;
        fclose(f);
        if (found)
            return static_cast<mode_t>(mask);
    }
    // Fallback: umask can only be read by setting it, so a throwaway value is set and the old mask
    // put straight back.
    mode_t mask = umask(022);
    umask(mask);
    return mask;
}

// The system's temporary folder with a trailing '/'.
std::string systemTempFolder()
{
    std::string dir;
    const char* env = getenv("TMPDIR");
    struct stat st;
    // TMPDIR counts only when it is non-empty and names an existing folder; otherwise P_tmpdir
    // from stdio is used.
    if (env && *env && stat(env, &st) == 0 && S_ISDIR(st.st_mode))
        dir = env;
    else
        dir = P_tmpdir;
    // Callers append the file name directly, so a missing separator is added here.
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

// Splits text into pieces[0..]; -1 when there are more than maxPieces.
int splitText(const char* text, const std::string& sep, char** pieces, int maxPieces)
{
    std::vector<std::string> found;
    const char* rest = text;
    // Stopping when rest is empty is why a trailing separator adds no empty piece and an empty
    // text gives none: for "a," the first piece is "a", and rest then points at the terminator.
    while (*rest) {
        const char* at = strstr(rest, sep.c_str());
        if (!at) {
            found.emplace_back(rest);
            break;
        }
        found.emplace_back(rest, at - rest);
        rest = at + sep.size();
    }
    // All pieces are counted before any is allocated, so a refusal leaves pieces untouched. A
    // negative maxPieces counts as 0.
    if (found.size() > static_cast<size_t>(maxPieces < 0 ? 0 : maxPieces))
        return -1;
    size_t made = 0;
    try {
        for (; made < found.size(); ++made) {
            pieces[made] = new char[found[made].size() + 1];
            memcpy(pieces[made], found[made].c_str(), found[made].size() + 1);
        }
    } catch (...) {
        while (made > 0)
            delete[] pieces[--made];
        throw;
    }
    return static_cast<int>(found.size());
}

}  // namespace

extern "C" {

int DeleteFile(const char* path)
{
    if (!path)
        return -1;
    return remove(path) == 0 ? 0 : -1;
}

long FileLength(const char* path)
{
    if (!path)
        return 0;
    // O_NONBLOCK: a FIFO must not hang the caller; it is not a regular file and measures 0.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    struct stat st;
    long length = 0;
    // fstat on the opened descriptor measures the very file that was opened. A folder opens
    // read-only but is not a regular file, so it gives 0.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        length = static_cast<long>(st.st_size);
    close(fd);
    return length;
}

int ExtractFileExt(const wchar_t* path, wchar_t* ext)
{
    if (!ext)
        return 0;
    std::wstring p;
    // Unlike ExtractFilePath, a refused path still leaves an empty text in ext.
    if (!readPath(path, p)) {
        ext[0] = L'\0';
        return 0;
    }
    size_t dot = extensionDot(p);
    return writePath(dot == std::wstring::npos ? std::wstring() : p.substr(dot), ext);
}

int ChangeFileExt(const wchar_t* path, const wchar_t* ext, wchar_t* out)
{
    if (!out)
        return 0;
    std::wstring p, e;
    // A null ext is taken as empty. Both inputs are copied before out is written, which is what
    // lets out be path itself.
    if (!readPath(path, p) || (ext && !readPath(ext, e))) {
        out[0] = L'\0';
        return 0;
    }
    size_t dot = extensionDot(p);
    // dot > 0 keeps a path that is all extension, so ".wav" with "mp3" gives ".wav.mp3", while
    // "/x/.wav" loses its ".wav".
    if (dot != std::wstring::npos && dot > 0)
        p.erase(dot);
    if (!e.empty() && e[0] != L'.')
        p += L'.';
    p += e;
    return writePath(p, out);
}

int ExtractFilePath(const wchar_t* path, wchar_t* folder)
{
    std::wstring p;
    if (!folder || !readPath(path, p))
        return 0;
    size_t start = lastComponent(p);
    // With no separator, folder is not written at all.
    if (start == 0)
        return 0;
    return writePath(p.substr(0, start), folder);
}

int ExtractFileName(const wchar_t* path, wchar_t* name)
{
    if (!name)
        return 0;
    std::wstring p;
    if (!readPath(path, p)) {
        name[0] = L'\0';
        return 0;
    }
    return writePath(p.substr(lastComponent(p)), name);
}

int GetJxTempFileName(wchar_t* out, const wchar_t* name)
{
    if (!out)
        return 0;
    std::wstring folder, ext;
    if (name) {
        std::wstring p;
        if (!readPath(name, p))
            return 0;
        // The folder keeps its trailing separator, or is empty for a bare name so that the
        // template is relative to the current folder.
        folder = p.substr(0, lastComponent(p));
        size_t dot = extensionDot(p);
        if (dot != std::wstring::npos)
            ext = p.substr(dot);
    } else if (!fromUtf8(systemTempFolder(), folder)) {
        return 0;
    }
    const std::wstring random = L"XXXXXX";
    // Checked in wide characters before any file is made: a 4089-character folder with ".mp3"
    // gives 4099 > 4095, so the result is 0.
    if (folder.size() + random.size() + ext.size() > JX_MAX_PATH_CHARS)
        return 0;

    // The file name goes to the file call in UTF-8, as every path the engine opens, so the file
    // lands in the very folder asked for whatever the locale.
    std::string narrowFolder = toUtf8(folder), narrowExt = toUtf8(ext);
    // An empty conversion of a non-empty text means the conversion failed, not that the part is
    // empty.
    if ((narrowFolder.empty() && !folder.empty()) || (narrowExt.empty() && !ext.empty()))
        return 0;
    std::string templ = narrowFolder + "XXXXXX" + narrowExt;
    // The suffix length is the extension's UTF-8 byte count, so mkostemps replaces only the six
    // X's in front of it.
    int fd = mkostemps(&templ[0], static_cast<int>(narrowExt.size()), O_CLOEXEC);
    if (fd < 0)
        return 0;
    // mkstemps makes the file private (0600); a temporary output gets what any new file gets.
    fchmod(fd, 0666 & ~currentUmask());
    close(fd);

    std::wstring result;
    // The made name is checked again after the round trip. On failure the file just created is
    // removed, and out is written only on success.
    if (!fromUtf8(templ, result) || result.size() > JX_MAX_PATH_CHARS) {
        unlink(templ.c_str());
        return 0;
    }
    wmemcpy(out, result.c_str(), result.size() + 1);
    return 1;
}

int CreateFolder(const char* path)
{
    if (!path)
        return 0;
    std::string p(path);
    if (p.empty())
        return 1;
    // Starting at 1 skips a leading '/', so the first prefix tried is the first real component
    // rather than an empty text.
    size_t pos = 1;
    // Each round makes one more prefix. The loop ends as soon as the full path exists, so "c/d/"
    // stops once "c/d" is made.
    while (access(p.c_str(), F_OK) != 0) {
        size_t sep = p.find_first_of("/\\", pos);
        std::string part = p.substr(0, sep);
        mkdir(part.c_str(), 0775);  // an existing or unmakeable folder: go on, the result is the same
        if (sep == std::string::npos)
            break;
        pos = sep + 1;
    }
    return 1;
}

int GetStringList(const char* text, const char* separator, char** pieces, int maxPieces)
{
    if (!text || !pieces)
        return 0;
    std::string sep = separator ? separator : "";
    // The length is checked on the separator as given, before an empty one becomes a single space.
    if (sep.size() > JX_MAX_SEPARATOR)
        return -1;
    if (sep.empty())
        sep = " ";

    try {
        // Only bad_alloc is caught, whether it comes from the piece list or from a piece; any
        // other exception passes through.
        return splitText(text, sep, pieces, maxPieces);
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

}  // extern "C"
