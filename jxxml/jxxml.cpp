/*
 * Reads and sets element attributes in XML documents fetched through GetXmlDocument, using paths
 * whose element names are separated by backslashes. It also saves changed documents and walks a
 * node's children one call at a time. PathNames splits a path. Reads then go through readAttribute
 * and FindElement, while SetToXML matches each name without regard to case and creates any missing
 * element. The child walk keeps its place in the globals g_Parent and g_CurChild: GetNextNode
 * continues only the walk that GetFirstNode began, and both globals are cleared once no further
 * match is left. The wide forms convert their texts to UTF-8 and call the narrow ones.
 */
#include "jxxml.h"

#include "jxencodechar.h"
#include "jxfuncs.h"
#include "jxxmlfile.h"
#include "txmldoc.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The element names of a path, freed when it ends.
class PathNames {
public:
    // GetStringList splits at "\\" into at most JX_XML_PATH_NAMES names. A negative count marks a
    // path it refused. A null path is split as "".
    explicit PathNames(const char* path)
        : names_(JX_XML_PATH_NAMES, nullptr),
          count_(GetStringList(path ? path : "", "\\", names_.data(), JX_XML_PATH_NAMES))
    {
    }
    ~PathNames()
    {
        // Only the count_ filled names are freed; a negative count frees none.
        for (int i = 0; i < count_; ++i)
            delete[] names_[i];
    }
    // A copy would delete the same name arrays a second time.
    PathNames(const PathNames&) = delete;
    PathNames& operator=(const PathNames&) = delete;

    bool refused() const { return count_ < 0; }
    // Gives 0 for a refused path, so callers that only need a usable count need no separate check.
    int count() const { return count_ < 0 ? 0 : count_; }
    char** names() { return names_.data(); }

private:
    std::vector<char*> names_;
    int count_;
};

// The attribute's value, or false when the file, the element or the attribute is not there.
bool readAttribute(const char* file, const char* path, const char* attr, std::string& value)
{
    if (!attr)
        return false;
    TiXmlDocument* doc = GetXmlDocument(file, false);
    if (!doc)
        return false;
    PathNames names(path);
    // An empty path names no element, so the read fails.
    if (names.count() == 0)
        return false;
    TiXmlElement* e = FindElement(doc, names.names(), 0, names.count());
    const char* found = e ? e->Attribute(attr) : nullptr;
    if (!found)
        return false;
    value = found;
    return true;
}

// Returns 1 on success, not the length. Text of outSize bytes or more is refused and out is
// emptied: "abc" needs outSize 4.
int copyOut(const std::string& text, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return 0;
    if (text.size() >= outSize) {
        out[0] = '\0';
        return 0;
    }
    memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}

bool saveItem(TXmlDocItem& item)
{
    // A new file takes the old one's place only once it is written whole.
    if (!JxSaveXmlFile(*item.m_doc, item.m_name))
        return false;
    // The flag is cleared only after a successful save, so a failed save is tried again by the
    // next SaveXmlDocument or SaveAllXmlDocument.
    item.m_changed = false;
    return true;
}

bool matches(const TiXmlNode* node, const char* name)
{
    // A null or empty name matches any node. The comparison is case-sensitive, unlike the name
    // matching in SetToXML.
    return !name || !*name || strcmp(node->Value(), name) == 0;
}

TiXmlNode* nextMatching(TiXmlNode* node, const char* name)
{
    while (node && !matches(node, name))
        node = node->NextSibling();
    return node;
}

// A wide text converted to kind into at most maxBytes bytes; false when it does not fit.
bool narrow(const wchar_t* text, unsigned long kind, size_t maxBytes, std::string& out)
{
    if (!text || maxBytes == 0)
        return false;
    std::vector<char> buf(maxBytes);
    // maxBytes bounds the converted bytes; out takes the text up to its first NUL.
    if (!ConverterCharacter(text, buf.data(), JX_CHAR_WIDE, kind, maxBytes))
        return false;
    out.assign(buf.data());
    return true;
}

const size_t kWideTextBytes = 4096;

}  // namespace

extern "C" {

// Gives -1 for a refused path, a null attribute or any empty name in the path. It also gives 0
// when no document is obtained or the path is empty, so 0 does not by itself confirm a write.
int SetToXML(const char* file, const char* path, const char* attr, const char* value)
{
    PathNames names(path);
    if (names.refused() || !attr)
        return -1;
    for (int i = 0; i < names.count(); ++i)
        if (!*names.names()[i])
            return -1;
    TiXmlDocument* doc = GetXmlDocument(file, true);
    if (!doc || names.count() == 0)
        return 0;
    TiXmlNode* node = doc;
    // The first child element whose name matches without regard to case is followed. A missing
    // element is appended with the name as given.
    for (int i = 0; i < names.count(); ++i) {
        const char* name = names.names()[i];
        TiXmlElement* child = node->FirstChildElement();
        while (child && strcasecmp(child->Value(), name) != 0)
            child = child->NextSiblingElement();
        if (!child)
            child = node->LinkEndChild(new TiXmlElement(name))->ToElement();
        node = child;
    }
    // A null value is stored as an empty attribute.
    node->ToElement()->SetAttribute(attr, value ? value : "");
    return 0;
}

int SetTextToXML(const char* file, const char* path, const char* attr, const char* value)
{
    return SetToXML(file, path, attr, value);
}

int GetFromXML(const char* file, const char* path, const char* attr, char* out, size_t outSize)
{
    std::string value;
    if (!readAttribute(file, path, attr, value))
        return 0;
    return copyOut(value, out, outSize);
}

int GetTextFromXML(const char* file, const char* path, const char* attr, char* out, size_t outSize)
{
    int rc = GetFromXML(file, path, attr, out, outSize);
    // Unlike GetFromXML, which leaves out untouched when nothing is found, this always leaves out
    // empty on failure.
    if (rc <= 0 && out && outSize > 0)
        out[0] = '\0';
    return rc;
}

int SaveXmlDocument(const char* file)
{
    TXmlDocItem* item = g_XmlDocSet.Find(file);
    if (!item || !item->m_changed)
        return 0;
    return saveItem(*item) ? 1 : 0;
}

void SaveAllXmlDocument(void)
{
    // Every slot is visited and empty ones are passed over. A failed save here is not reported.
    for (int i = 0; i < TXmlDocSet::kCount; ++i) {
        TXmlDocItem& item = g_XmlDocSet.Item(i);
        if (!item.Empty() && item.m_changed)
            saveItem(item);
    }
}

JXXMLNODE GetFirstNode(const char* file, JXXMLNODE parent, const char* name)
{
    TiXmlDocument* doc = GetXmlDocument(file, false);
    if (!doc)
        return nullptr;
    TiXmlNode* p = parent ? static_cast<TiXmlNode*>(parent) : doc;
    // A parent from another document is refused.
    if (p->GetDocument() != doc)
        return nullptr;
    g_Parent = p;
    g_CurChild = nextMatching(p->FirstChild(), name);
    if (!g_CurChild)
        g_Parent = nullptr;
    return g_CurChild;
}

JXXMLNODE GetNextNode(const char* file, JXXMLNODE parent, const char* name)
{
    // A null parent continues a walk only when that walk's parent is the document itself.
    if (!g_Parent || (parent && parent != g_Parent))
        return nullptr;
    TiXmlDocument* doc = GetXmlDocument(file, false);
    // Fetching may have loaded another file and ended the walk.
    if (!doc || !g_Parent || g_Parent->GetDocument() != doc)
        return nullptr;
    if (!parent && g_Parent != doc)
        return nullptr;
    // Continues from the child returned last. Siblings that are not elements are visited too.
    g_CurChild = nextMatching(g_CurChild->NextSibling(), name);
    if (!g_CurChild)
        g_Parent = nullptr;
    return g_CurChild;
}

int GetNodeName(JXXMLNODE node, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return 0;
    // A null node gives an empty name and 1.
    if (!node) {
        out[0] = '\0';
        return 1;
    }
    return copyOut(static_cast<TiXmlNode*>(node)->ValueStr(), out, outSize);
}

int GetTextFromXML_W(const wchar_t* file, const wchar_t* path, const wchar_t* attr, wchar_t* out, int length)
{
    if (!out || length <= 0)
        return 0;
    out[0] = L'\0';
    std::string f, p, a, value;
    if (!narrow(file, JX_CHAR_UTF8, kWideTextBytes, f) || !narrow(path, JX_CHAR_UTF8, kWideTextBytes, p) ||
        !narrow(attr, JX_CHAR_UTF8, kWideTextBytes, a))
        return 0;
    if (!readAttribute(f.c_str(), p.c_str(), a.c_str(), value))
        return 0;
    // length counts wide characters; the converter's limit is in bytes, length times
    // sizeof(wchar_t).
    return ConverterCharacter(value.c_str(), out, JX_CHAR_UTF8, JX_CHAR_WIDE,
                              static_cast<unsigned long>(length) * sizeof(wchar_t));
}

// A null value is set as an empty attribute. A non-null value with length 0 or below fails to
// convert and gives -1.
int SetTextToXML_W(const wchar_t* file, const wchar_t* path, const wchar_t* attr, const wchar_t* value, int length)
{
    std::string f, p, a, v;
    if (!narrow(file, JX_CHAR_UTF8, kWideTextBytes, f) || !narrow(path, JX_CHAR_UTF8, kWideTextBytes, p) ||
        !narrow(attr, JX_CHAR_UTF8, kWideTextBytes, a) ||
        (value && !narrow(value, JX_CHAR_UTF8, length > 0 ? size_t(length) : 0, v)))
        return -1;
    return SetToXML(f.c_str(), p.c_str(), a.c_str(), v.c_str());
}

int SaveXmlDocument_W(const wchar_t* file)
{
    std::string f;
    if (!narrow(file, JX_CHAR_UTF8, kWideTextBytes, f))
        return 0;
    return SaveXmlDocument(f.c_str());
}

}  // extern "C"
