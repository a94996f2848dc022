/*
 * Keeps a five-entry cache of parsed TinyXML documents keyed by file name, hands out the document
 * for a file, and searches element paths. GetXmlDocument asks Find first; on a miss it loads into
 * a locally owned document and only on success calls Push. Push shifts the entries down and
 * destroys the oldest document unsaved. Clearing an entry also ends the global node walk when that
 * walk points into its document. FindElement does not use the cache and walks any node depth
 * first.
 */
#include "txmldoc.h"

#include "jxxmlfile.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

TXmlDocSet g_XmlDocSet;
TiXmlNode* g_Parent = nullptr;
TiXmlNode* g_CurChild = nullptr;

void TXmlDocItem::Clear()
{
    if (m_doc) {
        // A walk inside this document must not outlive it.
        if (g_Parent && g_Parent->GetDocument() == m_doc) {
            g_Parent = nullptr;
            g_CurChild = nullptr;
        }
        delete m_doc;
        m_doc = nullptr;
    }
    // Name and flag are reset even without a document, so a cleared slot never keeps a stale name.
    m_name.clear();
    m_changed = false;
}

void TXmlDocItem::Swap(TXmlDocItem& other)
{
    std::swap(m_name, other.m_name);
    std::swap(m_doc, other.m_doc);
    std::swap(m_changed, other.m_changed);
}

TXmlDocItem* TXmlDocSet::Find(const char* name)
{
    if (!name || !*name)
        return nullptr;
    for (TXmlDocItem& item : m_items)
        if (!item.Empty() && item.m_name == name)
            return &item;
    return nullptr;
}

TXmlDocItem* TXmlDocSet::Push(const char* name, TiXmlDocument* doc, bool changed)
{
    // The last slot is cleared first, and the swaps then carry that empty slot to the front. Slots
    // A B C D E become A B C D _, then _ A B C D, and slot 0 is filled with the new document.
    m_items[kCount - 1].Clear();
    for (int i = kCount - 1; i > 0; --i)
        m_items[i].Swap(m_items[i - 1]);
    TXmlDocItem& first = m_items[0];
    first.m_name = name ? name : "";
    first.m_doc = doc;
    first.m_changed = changed;
    return &first;
}

namespace {

enum class FileState { Missing, Empty, Regular, Other };

FileState fileState(const char* file)
{
    struct stat st;
    // Only a missing file counts as Missing. Other stat failures, such as a denied folder, count
    // as Other, so writing never starts over them.
    if (stat(file, &st) != 0)
        return errno == ENOENT ? FileState::Missing : FileState::Other;
    if (!S_ISREG(st.st_mode))
        return FileState::Other;
    return st.st_size == 0 ? FileState::Empty : FileState::Regular;
}

bool load(TiXmlDocument& doc, const char* file, FileState state)
{
    // Only regular, non-empty files reach the loader. An out-of-memory error while parsing becomes
    // an ordinary load failure.
    if (state != FileState::Regular)
        return false;
    try {
        return JxLoadXmlFile(doc, file, TIXML_ENCODING_UTF8);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

TiXmlDocument* GetXmlDocument(const char* file, bool forWrite)
{
    if (!file || !*file || strlen(file) > JX_XML_NAME_MAX)
        return nullptr;
    TXmlDocItem* item = g_XmlDocSet.Find(file);
    if (!item) {
        // Load before touching the cache: a file that does not load pushes nothing out.
        std::unique_ptr<TiXmlDocument> doc(new TiXmlDocument(file));
        FileState state = fileState(file);
        if (!load(*doc, file, state)) {
            // When writing, only a missing or empty file may be replaced by a fresh document.
            if (!forWrite || (state != FileState::Missing && state != FileState::Empty))
                return nullptr;
            // A new object discards whatever the failed load left in the first one.
            doc.reset(new TiXmlDocument(file));
            doc->LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
        }
        // The cache takes ownership only here, once a document exists.
        item = g_XmlDocSet.Push(file, doc.release(), false);
    }
    // Every fetch for writing marks the entry, cache hits included.
    if (forWrite)
        item->m_changed = true;
    return item->m_doc;
}

TiXmlElement* FindElement(TiXmlNode* start, char** names, int depth, int count)
{
    if (!start || !names || depth < 0 || depth >= count || !names[depth])
        return nullptr;
    for (TiXmlElement* e = start->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (strcasecmp(e->Value(), names[depth]) != 0)
            continue;
        if (depth + 1 == count)
            return e;
        // Backtracking: with names {a, b}, if the first <a> has no <b> but the second has one, the
        // second's <b> is returned.
        if (TiXmlElement* found = FindElement(e, names, depth + 1, count))
            return found;
    }
    return nullptr;
}
