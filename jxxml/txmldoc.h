// The cache of parsed XML documents behind the path look-ups of jxxml.h, and the depth-first
// element search that the engine also uses on documents it loads itself.
#pragma once

#include <tinyxml.h>

#include <string>

// Longest file name the cache keeps, in bytes.
#define JX_XML_NAME_MAX 4095
// Most element names in one path.
#define JX_XML_PATH_NAMES 100

// One cache entry: the file name, the parsed document it owns, and whether the document was
// fetched for writing since it was last saved. Destroying or clearing an entry destroys its
// document without saving it.
class TXmlDocItem {
public:
    TXmlDocItem() = default;
    ~TXmlDocItem() { Clear(); }
    TXmlDocItem(const TXmlDocItem&) = delete;
    TXmlDocItem& operator=(const TXmlDocItem&) = delete;

    void Clear();
    bool Empty() const { return m_doc == nullptr; }
    // Exchanges everything with other; documents keep one owner each.
    void Swap(TXmlDocItem& other);

    std::string m_name;
    TiXmlDocument* m_doc = nullptr;
    bool m_changed = false;
};

// The five most recently added documents, the newest first.
class TXmlDocSet {
public:
    static const int kCount = 5;

    // The entry whose name equals name exactly (file names differ by case on this system),
    // or null.
    TXmlDocItem* Find(const char* name);
    // A new first entry holding doc (which the cache now owns); the others move down by one and
    // the last leaves the cache, its document destroyed unsaved. A node cursor into that document
    // is ended.
    TXmlDocItem* Push(const char* name, TiXmlDocument* doc, bool changed);
    TXmlDocItem& Item(int i) { return m_items[i]; }

private:
    TXmlDocItem m_items[kCount];
};

extern TXmlDocSet g_XmlDocSet;

// The node walk of GetFirstNode/GetNextNode: the node whose children are walked and the child
// last returned; both null when no walk is under way.
extern TiXmlNode* g_Parent;
extern TiXmlNode* g_CurChild;

// The cached document of file, loading it (as UTF-8) into the cache at its first fetch. For
// reading: null when the file cannot be loaded, and the cache is left as it was. For writing: a
// file that does not exist yet, or is empty, gives a new document with an XML declaration, which
// the next save creates; a file that exists but cannot be read or parsed gives null, so that no
// save can overwrite it with a document that lost its contents. Fetching for writing marks the
// document changed. Null for a null, empty or overlong name.
TiXmlDocument* GetXmlDocument(const char* file, bool forWrite);

// The first element, in document order, reached from start through child elements named
// names[depth], names[depth + 1], ..., names[count - 1] (names compared without regard to ASCII
// case); depth first with backtracking, so every element of a name is tried, not only the first.
TiXmlElement* FindElement(TiXmlNode* start, char** names, int depth, int count);
