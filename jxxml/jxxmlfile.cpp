#include "jxxmlfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// TinyXML steps over a UTF-8 character by the length its lead byte gives, up to four bytes,
// even past the text's end; zero bytes after the end keep such a step inside the text.
constexpr size_t kTextPadding = 4;

// Walks a text the way TinyXML's document, element and element-content parsers do, with an
// explicit stack of open elements in place of their recursion. Everything else (recognising a
// node, reading names, attributes, texts, comments, CDATA, declarations and unknown markup,
// skipping white space) is TinyXML's own code, reached through its protected helpers; so the walk
// ends every node exactly where TinyXML ends it.
class NestingWalk : private TiXmlElement {
public:
    NestingWalk(TiXmlEncoding encoding, int limit)
        : TiXmlElement(""), encoding_(encoding), limit_(limit) {}

    bool within(const char* p);

private:
    // Reads the element at p, its content and everything nested in it; past its end, or null
    // where TinyXML stops with an error or the nesting goes past the limit.
    const char* element(const char* p);
    // Reads a start tag and its attributes: past the tag, with *content set when it has content
    // (it ended in '>', not "/>"), or null.
    const char* startTag(const char* p, std::string* name, bool* content);

    TiXmlEncoding encoding_;
    int limit_;
    bool deep_ = false;
};

bool NestingWalk::within(const char* p)
{
    if (!p || !*p)
        return true;
    if (encoding_ == TIXML_ENCODING_UNKNOWN) {
        const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
        if (u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF)
            encoding_ = TIXML_ENCODING_UTF8;
    }
    p = SkipWhiteSpace(p, encoding_);
    while (p && *p) {
        std::unique_ptr<TiXmlNode> node(Identify(p, encoding_));
        if (!node)
            break;
        p = node->ToElement() ? element(p) : node->Parse(p, nullptr, encoding_);
        if (deep_)
            return false;
        // A declaration at the top fixes the encoding of what follows, as in TinyXML.
        if (encoding_ == TIXML_ENCODING_UNKNOWN && node->ToDeclaration()) {
            const char* enc = node->ToDeclaration()->Encoding();
            encoding_ = (!*enc || StringEqual(enc, "UTF-8", true, TIXML_ENCODING_UNKNOWN) ||
                         StringEqual(enc, "UTF8", true, TIXML_ENCODING_UNKNOWN))
                            ? TIXML_ENCODING_UTF8
                            : TIXML_ENCODING_LEGACY;
        }
        p = SkipWhiteSpace(p, encoding_);
    }
    return true;
}

const char* NestingWalk::startTag(const char* p, std::string* name, bool* content)
{
    p = SkipWhiteSpace(p, encoding_);
    if (!p || *p != '<')
        return nullptr;
    p = ReadName(SkipWhiteSpace(p + 1, encoding_), name, encoding_);
    if (!p || !*p)
        return nullptr;
    for (;;) {
        p = SkipWhiteSpace(p, encoding_);
        if (!p || !*p)
            return nullptr;
        if (*p == '/') {
            *content = false;
            return p[1] == '>' ? p + 2 : nullptr;
        }
        if (*p == '>') {
            *content = true;
            return p + 1;
        }
        TiXmlAttribute attribute;
        p = attribute.Parse(p, nullptr, encoding_);
        if (!p || !*p)
            return nullptr;
    }
}

const char* NestingWalk::element(const char* p)
{
    std::vector<std::string> endTags;  // "</name" of each element whose content is being read
    std::string name;
    bool content = false;
    p = startTag(p, &name, &content);
    if (!p || !content)
        return p;
    for (;;) {
        endTags.push_back("</" + name);
        if (static_cast<int>(endTags.size()) > limit_) {
            deep_ = true;
            return nullptr;
        }
        // The content of the innermost open element, up to its end tag or a nested element
        // with content of its own.
        bool nested = false;
        p = SkipWhiteSpace(p, encoding_);
        while (!nested && p && *p) {
            if (*p != '<') {
                TiXmlText text("");
                p = text.Parse(p, nullptr, encoding_);
            } else if (StringEqual(p, "</", false, encoding_)) {
                const std::string& endTag = endTags.back();
                if (!StringEqual(p, endTag.c_str(), false, encoding_))
                    return nullptr;
                p = SkipWhiteSpace(p + endTag.size(), encoding_);
                if (!p || *p != '>')
                    return nullptr;
                ++p;
                endTags.pop_back();
                if (endTags.empty())
                    return p;
            } else {
                std::unique_ptr<TiXmlNode> node(Identify(p, encoding_));
                if (!node)
                    return nullptr;
                if (!node->ToElement()) {
                    p = node->Parse(p, nullptr, encoding_);
                } else {
                    p = startTag(p, &name, &content);
                    nested = p && content;
                }
            }
            if (!nested)
                p = SkipWhiteSpace(p, encoding_);
        }
        if (!nested)
            return nullptr;  // the text ended inside an element
    }
}

}  // namespace

bool JxXmlNestingWithin(const char* text, TiXmlEncoding encoding, int limit)
{
    NestingWalk walk(encoding, limit);
    return walk.within(text);
}

std::string JxXmlFileText(const std::string& raw)
{
    std::string text;
    text.reserve(raw.size() + kTextPadding);
    for (size_t i = 0; i < raw.size() && raw[i] != '\0'; ++i) {
        if (raw[i] == '\r') {
            text += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
        } else {
            text += raw[i];
        }
    }
    text.append(kTextPadding, '\0');
    return text;
}

bool JxLoadXmlFile(TiXmlDocument& doc, const std::string& path, TiXmlEncoding encoding)
{
    // Opened without waiting for a writer, and read only when it is a regular file.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st;
    std::string raw;
    bool readOk = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (readOk) {
        raw.reserve(static_cast<size_t>(st.st_size));
        char chunk[65536];
        ssize_t n;
        while ((n = read(fd, chunk, sizeof chunk)) > 0)
            raw.append(chunk, static_cast<size_t>(n));
        readOk = n == 0;
    }
    close(fd);
    if (!readOk)
        return false;
    const std::string text = JxXmlFileText(raw);
    doc.Clear();
    if (!JxXmlNestingWithin(text.c_str(), encoding))
        return false;
    doc.Parse(text.c_str(), nullptr, encoding);
    return !doc.Error();
}

bool JxSaveXmlFile(const TiXmlDocument& doc, const std::string& path)
{
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = path + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(attempt);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    FILE* file = fdopen(fd, "w");
    if (!file) {
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    const bool printed = doc.SaveFile(file) && fflush(file) == 0 && !ferror(file);
    const bool closed = fclose(file) == 0;
    if (!printed || !closed || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}
