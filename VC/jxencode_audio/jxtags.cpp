#include "jxtags.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <id3/readers.h>
#include <id3/tag.h>

#include "jxencodechar.h"
#include "jxid3guard.h"
extern "C" {
#include "mediainfo_ffmpeg.h"
}

const JxTagField g_JxTags[8] = {
    {&JxAudioItem::title, ID3FID_TITLE, "title", {"title", nullptr}, true},
    {&JxAudioItem::timestamp, ID3FID_TIME, "timestamp", {"timestamp", nullptr}, false},
    // FFmpeg's generic keys for the performer and the year are "artist" and "date".
    {&JxAudioItem::author, ID3FID_LEADARTIST, "author", {"author", "artist", nullptr}, true},
    {&JxAudioItem::copyright, ID3FID_COPYRIGHT, "copyright", {"copyright", nullptr}, false},
    {&JxAudioItem::comment, ID3FID_COMMENT, "comment", {"comment", "Description", nullptr}, true},
    {&JxAudioItem::album, ID3FID_ALBUM, "album", {"album", "WM/AlbumTitle", nullptr}, true},
    {&JxAudioItem::track, ID3FID_TRACKNUM, "track",
     {"track", "WM/TrackNumber", "TRACKNUMBER", nullptr}, true},
    {&JxAudioItem::year, ID3FID_YEAR, "year", {"year", "date", nullptr}, true},
};

const JxAudioItem* SelectedAudio(const JxMediaItem& job)
{
    auto it = job.audios.find(job.audioStream);
    return it == job.audios.end() ? nullptr : &it->second;
}

namespace {

// Longest frame text read, in bytes or in 16-bit units; a longer text is cut there.
constexpr size_t kMaxFrameText = 1024;

struct TagDeleter {
    void operator()(ID3Tag* tag) const { ID3Tag_Delete(tag); }
};
using TagPtr = std::unique_ptr<ID3Tag, TagDeleter>;

struct MetadataDeleter {
    void operator()(JxMetadataList* list) const { JXFreeMetadata(list); }
};

std::wstring Utf8ToWide(const char* text)
{
    size_t bytes = (strlen(text) + 1) * sizeof(wchar_t);
    std::vector<wchar_t> out(bytes / sizeof(wchar_t), 0);
    if (!ConverterCharacter(text, out.data(), JX_CHAR_UTF8, JX_CHAR_WIDE, bytes))
        return std::wstring();
    return std::wstring(out.data());
}

std::wstring Latin1ToWide(const char* bytes, size_t n)
{
    std::wstring text;
    text.reserve(n);
    for (size_t i = 0; i < n; ++i)
        text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
    return text;
}

// The text in ISO-8859-1, when every character fits.
bool WideToLatin1(const std::wstring& text, std::string* out)
{
    out->clear();
    for (wchar_t c : text) {
        if (c < 1 || c > 0xFF) return false;
        *out += static_cast<char>(c);
    }
    return true;
}

// id3lib keeps a field's 16-bit text as big-endian byte pairs in memory, whatever the machine's
// order: its own Unicode calls hand these pairs in and out unchanged.
unicode_t BigEndianUnit(unsigned value)
{
    unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8),
                              static_cast<unsigned char>(value & 0xFF)};
    unicode_t unit;
    std::memcpy(&unit, bytes, 2);
    return unit;
}

unsigned UnitValue(unicode_t unit)
{
    unsigned char bytes[2];
    std::memcpy(bytes, &unit, 2);
    return (unsigned(bytes[0]) << 8) | bytes[1];
}

// UTF-16 in id3lib's byte order, terminated; characters outside Unicode become U+FFFD.
std::vector<unicode_t> WideToId3Utf16(const std::wstring& text)
{
    std::vector<unicode_t> units;
    units.reserve(text.size() + 1);
    for (wchar_t wc : text) {
        unsigned long c = static_cast<unsigned long>(wc);
        if (c == 0) continue;
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c >= 0x10000) {
            c -= 0x10000;
            units.push_back(BigEndianUnit(0xD800 | (c >> 10)));
            units.push_back(BigEndianUnit(0xDC00 | (c & 0x3FF)));
        } else {
            units.push_back(BigEndianUnit(c));
        }
    }
    units.push_back(0);
    return units;
}

// Decodes n units in id3lib's byte order, up to the first 0; a lone surrogate gives U+FFFD.
std::wstring Id3Utf16ToWide(const unicode_t* units, size_t n)
{
    std::wstring text;
    for (size_t i = 0; i < n; ++i) {
        unsigned c = UnitValue(units[i]);
        if (c == 0) break;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n) {
            unsigned low = UnitValue(units[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                text += static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        text += (c >= 0xD800 && c <= 0xDFFF) ? L'\xFFFD' : static_cast<wchar_t>(c);
    }
    return text;
}

std::wstring FieldText(const ID3Field* field)
{
    if (!field) return std::wstring();
    ID3_TextEnc enc = ID3Field_GetEncoding(field);
    if (ID3TE_IS_DOUBLE_BYTE_ENC(enc)) {
        // id3lib counts a 16-bit text in bytes and copies that many units: ask for no more
        // units than the text holds, so that it reads inside its own copy.
        size_t units = ID3Field_Size(field) / 2;
        if (units > kMaxFrameText) units = kMaxFrameText;
        if (units == 0) return std::wstring();
        std::vector<unicode_t> buffer(units + 1, 0);
        size_t n = ID3Field_GetUNICODE(field, buffer.data(), units);
        return Id3Utf16ToWide(buffer.data(), n < units ? n : units);
    }
    std::vector<char> bytes(kMaxFrameText + 1, 0);
    size_t n = ID3Field_GetASCII(field, bytes.data(), kMaxFrameText);
    size_t len = strnlen(bytes.data(), n < kMaxFrameText ? n : kMaxFrameText);
    if (len == 0) return std::wstring();
    std::string text(bytes.data(), len);
    return enc == ID3TE_UTF8 ? Utf8ToWide(text.c_str()) : Latin1ToWide(text.data(), text.size());
}

// A user text frame (TXXX) describing itself as "comment": where FFmpeg keeps an MP3's comment.
bool IsCommentUserText(const ID3Frame* frame)
{
    if (ID3Frame_GetID(frame) != ID3FID_USERTEXT) return false;
    return FieldText(ID3Frame_GetField(frame, ID3FN_DESCRIPTION)) == L"comment";
}

// Every frame of the kind. id3lib's search goes on from the frame found last and wraps around,
// so asking again walks them all (its iterators cannot be freed cleanly through the C calls).
std::vector<ID3Frame*> FramesWithID(ID3Tag* tag, ID3_FrameID id)
{
    std::vector<ID3Frame*> frames;
    size_t count = ID3Tag_NumFrames(tag);
    for (size_t i = 0; i < count; ++i) {
        ID3Frame* frame = ID3Tag_FindFrameWithID(tag, id);
        if (!frame || (!frames.empty() && frame == frames.front())) break;
        frames.push_back(frame);
    }
    return frames;
}

std::wstring UserTextComment(ID3Tag* tag)
{
    for (ID3Frame* frame : FramesWithID(tag, ID3FID_USERTEXT))
        if (IsCommentUserText(frame)) return FieldText(ID3Frame_GetField(frame, ID3FN_TEXT));
    return std::wstring();
}

// Removes every frame of the kind; for the comment also FFmpeg's "comment" user text frames, so
// that a reader finds one comment only.
void RemoveFrames(ID3Tag* tag, ID3_FrameID id)
{
    std::vector<ID3Frame*> frames = FramesWithID(tag, id);
    if (id == ID3FID_COMMENT) {
        for (ID3Frame* frame : FramesWithID(tag, ID3FID_USERTEXT))
            if (IsCommentUserText(frame)) frames.push_back(frame);
    }
    for (ID3Frame* frame : frames) {
        ID3Tag_RemoveFrame(tag, frame);
        ID3Frame_Delete(frame);
    }
}

void SetFieldEncoding(ID3Frame* frame, ID3_FieldID id, ID3_TextEnc enc)
{
    if (ID3Field* field = ID3Frame_GetField(frame, id)) ID3Field_SetEncoding(field, enc);
}

// Replaces the frames of the kind with one holding text: ISO-8859-1 when it fits, else UTF-16
// with a byte-order mark (allowUnicode), else no frame at all (an ID3v1 tag holds only 8-bit
// text). 1 when the frame was set.
int SetTextFrame(ID3Tag* tag, ID3_FrameID id, const std::wstring& text, bool allowUnicode)
{
    std::string latin1;
    bool fits = WideToLatin1(text, &latin1);
    RemoveFrames(tag, id);
    if (!fits && !allowUnicode) return 0;
    std::unique_ptr<ID3Frame, void (*)(ID3Frame*)> frame(ID3Frame_NewID(id), ID3Frame_Delete);
    if (!frame) return 0;
    ID3Field* field = ID3Frame_GetField(frame.get(), ID3FN_TEXT);
    if (!field) return 0;
    ID3_TextEnc enc = fits ? ID3TE_ISO8859_1 : ID3TE_UTF16;
    if (ID3Field* encField = ID3Frame_GetField(frame.get(), ID3FN_TEXTENC))
        ID3Field_SetINT(encField, enc);
    SetFieldEncoding(frame.get(), ID3FN_DESCRIPTION, enc);
    ID3Field_SetEncoding(field, enc);
    if (fits) {
        ID3Field_SetASCII(field, latin1.c_str());
    } else {
        std::vector<unicode_t> units = WideToId3Utf16(text);
        ID3Field_SetUNICODE(field, units.data());
    }
    // Attached rather than added: id3lib's frame copy frees an iterator of the wrong type.
    ID3Tag_AttachFrame(tag, frame.release());
    return 1;
}

TagPtr LinkedTag(const std::string& path, ID3_TagType type)
{
    TagPtr tag(ID3Tag_New());
    if (tag) ID3Tag_LinkWithFlags(tag.get(), path.c_str(), type);
    return tag;
}

// Parses the tags of the given type that id3lib finds through reader into tag, a tag object of
// id3lib's C interface (which is id3lib's own tag). Like the C interface, what was read before a
// failure stays.
void LinkReader(ID3Tag* tag, ID3_Reader& reader, ID3_TagType type)
{
    try {
        reinterpret_cast<ID3_Tag*>(tag)->Link(reader, type);
    } catch (...) {
    }
}

// A regular file read through id3lib's reader interface from a buffer of its bytes. id3lib's own
// file reader asks the stream for its position before each read and seeks for each byte it
// looks at, two system calls apiece, so reading a tag of some megabytes through it takes
// seconds. Positions are id3lib's 32-bit ones: the file must not be longer.
class BufferedFileReader : public ID3_Reader {
public:
    BufferedFileReader(int fd, pos_type size) : fd_(fd), size_(size) {}
    void close() override {}
    pos_type getBeg() override { return 0; }
    pos_type getEnd() override { return size_; }
    pos_type getCur() override { return cur_; }
    pos_type setCur(pos_type pos) override { return cur_ = std::min(pos, size_); }
    int_type peekChar() override
    {
        return cur_ < size_ && Fill() ? buffer_[cur_ - bufferAt_] : END_OF_READER;
    }
    size_type readChars(char_type buf[], size_type len) override
    {
        size_type done = 0;
        while (done < len && cur_ < size_ && Fill()) {
            const uint64_t held = bufferAt_ + buffer_.size() - cur_;
            const size_type n = static_cast<size_type>(std::min<uint64_t>(len - done, held));
            if (buf) std::memcpy(buf + done, &buffer_[cur_ - bufferAt_], n);
            done += n;
            cur_ += n;
        }
        return done;
    }
    size_type readChars(char buf[], size_type len) override
    {
        return readChars(reinterpret_cast<char_type*>(buf), len);
    }

private:
    static constexpr size_t kChunk = 1 << 16;

    // Makes the buffer hold the byte at the current position; false when it cannot be read.
    bool Fill()
    {
        if (cur_ >= bufferAt_ && cur_ - bufferAt_ < buffer_.size()) return true;
        buffer_.resize(static_cast<size_t>(std::min<uint64_t>(kChunk, size_ - cur_)));
        const ssize_t n = pread(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(cur_));
        buffer_.resize(n > 0 ? static_cast<size_t>(n) : 0);
        bufferAt_ = cur_;
        return !buffer_.empty();
    }

    int fd_;
    pos_type size_;
    pos_type cur_ = 0;
    pos_type bufferAt_ = 0;  // the file position of buffer_[0]
    std::vector<char_type> buffer_;
};

// A tag object holding what id3lib reads from the leading ID3v2 tags of the file at path (UTF-8),
// as linking it to the file for them would give; no frames when it is not a regular file or is
// longer than id3lib's positions reach.
TagPtr Id3v2Tag(const char* path)
{
    TagPtr tag(ID3Tag_New());
    if (!tag) return tag;
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return tag;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= UINT32_MAX) {
        BufferedFileReader reader(fd, static_cast<ID3_Reader::pos_type>(st.st_size));
        LinkReader(tag.get(), reader, ID3TT_ID3V2);
    }
    close(fd);
    return tag;
}

// The file's closing ID3v1 tags as id3lib reads them from the end: every 128-byte block that
// starts with "TAG", going back from the last byte until a block does not (an earlier tag fills
// only the texts that a later one lacks). In file order; empty when the file ends in none, cannot
// be opened or is not a regular file. No more is kept than id3lib's 32-bit positions reach.
std::string Id3v1Blocks(const char* path)
{
    constexpr size_t kBlock = 128;
    std::string blocks;
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return blocks;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        std::vector<std::string> found;  // the last block first
        uint64_t end = static_cast<uint64_t>(st.st_size);
        char block[kBlock];
        while (end >= kBlock && (found.size() + 2) * kBlock < UINT32_MAX &&
               pread(fd, block, kBlock, static_cast<off_t>(end - kBlock)) ==
                   static_cast<ssize_t>(kBlock) &&
               std::memcmp(block, "TAG", 3) == 0) {
            found.emplace_back(block, kBlock);
            end -= kBlock;
        }
        for (auto it = found.rbegin(); it != found.rend(); ++it) blocks += *it;
    }
    close(fd);
    return blocks;
}

// A tag object holding what id3lib reads from the file's ID3v1 tags. id3lib is handed those
// blocks alone, not the file: asked for a file's ID3v1 tag only, it first looks for the audio's
// sync byte from the start of the file one byte at a time, through the whole ID3v2 tag. One sync
// byte ahead of the blocks ends that search at once and leaves too few bytes for it to look for
// an audio frame header; its ID3v1 reading then sees the same blocks as in the file.
TagPtr Id3v1Tag(const char* path)
{
    TagPtr tag(ID3Tag_New());
    if (!tag) return tag;
    const std::string blocks = Id3v1Blocks(path);
    if (blocks.empty()) return tag;
    const std::string stream = '\xff' + blocks;
    ID3_MemoryReader reader(stream.data(), static_cast<ID3_Reader::size_type>(stream.size()));
    LinkReader(tag.get(), reader, ID3TT_ID3V1);
    return tag;
}

// The ID3v1 tag gets the texts that it has room for and that fit in ISO-8859-1; a text that does
// not fit removes the old value rather than leave one that contradicts the ID3v2 tag.
void SaveId3v1(const std::string& path, const JxAudioItem& audio)
{
    TagPtr tag = LinkedTag(path, ID3TT_ID3V1);
    if (!tag) return;
    bool changed = false;
    for (const JxTagField& tagField : g_JxTags) {
        const std::wstring& text = audio.*tagField.field;
        if (!tagField.inId3v1 || text.empty()) continue;
        SetTextFrame(tag.get(), tagField.frame, text, false);
        changed = true;
    }
    if (changed) ID3Tag_UpdateByTagType(tag.get(), ID3TT_ID3V1);
}

// id3lib writes an empty UTF-16 string without its byte-order mark, so the empty description of
// a UTF-16 comment frame reads as a broken frame (FFmpeg skips it). This gives each such
// description its mark, taking the two bytes from the tag's padding; a tag without room, or one
// that is unsynchronised or has an extended header, is left as it is.
void MarkEmptyCommentDescriptions(const std::string& path)
{
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    unsigned char header[10];
    std::string body;
    if (pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
        std::memcmp(header, "ID3\x03", 4) == 0 && (header[5] & 0xC0) == 0) {
        size_t size = (size_t(header[6] & 0x7f) << 21) | (size_t(header[7] & 0x7f) << 14) |
                      (size_t(header[8] & 0x7f) << 7) | size_t(header[9] & 0x7f);
        body.assign(size, '\0');
        if (pread(fd, &body[0], size, 10) != static_cast<ssize_t>(size)) body.clear();
    }
    std::string frames;  // the frames, descriptions marked
    size_t pos = 0;
    while (pos + 10 <= body.size() && body[pos] != '\0') {
        const unsigned char* f = reinterpret_cast<const unsigned char*>(&body[pos]);
        size_t frameSize =
            (size_t(f[4]) << 24) | (size_t(f[5]) << 16) | (size_t(f[6]) << 8) | size_t(f[7]);
        if (frameSize > body.size() - pos - 10) break;
        std::string frame = body.substr(pos, 10 + frameSize);
        pos += 10 + frameSize;
        // COMM, neither compressed nor encrypted, UTF-16, its language, then "\0\0".
        if (frame.compare(0, 4, "COMM") == 0 && (f[9] & 0xC0) == 0 && frameSize >= 6 &&
            frame[10] == '\x01' && frame[14] == '\0' && frame[15] == '\0') {
            frame.insert(14, "\xff\xfe", 2);
            frameSize += 2;
            for (int i = 0; i < 4; ++i)
                frame[4 + i] = static_cast<char>((frameSize >> (24 - 8 * i)) & 0xFF);
        }
        frames += frame;
    }
    // Only whole tags whose padding takes the growth are rewritten.
    bool whole = pos + 10 > body.size() || body[pos] == '\0';
    if (whole && frames.size() > pos && frames.size() <= body.size()) {
        frames.resize(body.size(), '\0');
        // The frames stay inside the tag's own bytes: the file does not grow.
        ssize_t written = pwrite(fd, frames.data(), frames.size(), 10);
        (void)written;
    }
    close(fd);
}

// ---- ID3v2.4 frames carried over ----

uint32_t Synchsafe(const unsigned char* b)
{
    return (uint32_t(b[0] & 0x7f) << 21) | (uint32_t(b[1] & 0x7f) << 14) |
           (uint32_t(b[2] & 0x7f) << 7) | uint32_t(b[3] & 0x7f);
}

void PutBigEndian32(std::string* out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) *out += static_cast<char>((v >> shift) & 0xFF);
}

// A UTF-16 string as ID3v2.3 keeps it: a little-endian byte-order mark, then the units.
std::string Utf16WithMark(const std::wstring& text)
{
    std::string out("\xff\xfe", 2);
    auto unit = [&out](unsigned u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    for (wchar_t wc : text) {
        unsigned long c = static_cast<unsigned long>(wc);
        if (c >= 0x10000) {
            c -= 0x10000;
            unit(0xD800 | unsigned(c >> 10));
            unit(0xDC00 | unsigned(c & 0x3FF));
        } else {
            unit(unsigned(c));
        }
    }
    return out;
}

// The strings of a text or comment frame (after its encoding byte, and a comment's language) in
// the version 2.3 form: UTF-8 (encoding 3) and big-endian UTF-16 without a mark (2), which 2.3
// lacks, become UTF-16 with a mark (1); the others stay as they are. False when the text cannot
// be read.
bool StringsAsV23(unsigned char enc, const std::string& text, std::string* out)
{
    if (enc <= 1) {
        *out = text;
        return true;
    }
    out->clear();
    if (enc == 3) {
        size_t from = 0;
        while (from < text.size()) {
            size_t end = std::min(text.find('\0', from), text.size());
            std::string piece = text.substr(from, end - from);
            std::wstring wide = piece.empty() ? std::wstring() : Utf8ToWide(piece.c_str());
            if (!piece.empty() && wide.empty()) return false;
            if (!out->empty()) out->append("\0\0", 2);
            *out += Utf16WithMark(wide);
            from = end + 1;
        }
        return true;
    }
    if (enc == 2) {
        for (size_t from = 0; from + 1 < text.size();) {
            size_t end = from;
            while (end + 1 < text.size() && (text[end] != '\0' || text[end + 1] != '\0')) end += 2;
            if (!out->empty()) out->append("\0\0", 2);
            out->append("\xfe\xff", 2);  // the big-endian mark
            out->append(text, from, std::min(end, text.size()) - from);
            from = end + 2;
        }
        return true;
    }
    return false;
}

// id3lib reads no ID3v2.4 tag, which FFmpeg writes by default: the frames of a file whose first
// tag is one would be lost when the tag is written over. Its text frames (TXXX among them) and
// comments come back here as the frames of a version 2.3 tag: sizes plain rather than synchsafe,
// flags cleared, texts in an encoding that 2.3 knows. Frames that ask to be dropped when the tag
// changes, frames compressed, encrypted, unsynchronised, grouped or with a data length, and a
// tag unsynchronised as a whole give nothing.
std::string Id3v24TextFramesAsV23(const std::string& path)
{
    std::string frames;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return frames;
    unsigned char header[10] = {};
    std::string body;
    if (pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
        std::memcmp(header, "ID3\x04", 4) == 0 && (header[5] & 0x80) == 0) {
        body.assign(Synchsafe(header + 6), '\0');
        if (pread(fd, &body[0], body.size(), 10) != static_cast<ssize_t>(body.size())) body.clear();
    }
    close(fd);
    size_t pos = 0;
    if ((header[5] & 0x40) && body.size() >= 4)  // the extended header counts its own size
        pos = Synchsafe(reinterpret_cast<const unsigned char*>(body.data()));
    while (pos + 10 <= body.size() && body[pos] != '\0') {
        const unsigned char* f = reinterpret_cast<const unsigned char*>(&body[pos]);
        size_t size = Synchsafe(f + 4);
        if (size > body.size() - pos - 10) break;
        std::string id = body.substr(pos, 4);
        std::string data = body.substr(pos + 10, size);
        pos += 10 + size;
        bool comment = id == "COMM";
        size_t lead = comment ? 4 : 1;  // the encoding byte, and a comment's language
        if ((id[0] != 'T' && !comment) || (f[8] & 0x40) || f[9] != 0 || data.size() < lead)
            continue;
        std::string strings;
        if (!StringsAsV23(static_cast<unsigned char>(data[0]), data.substr(lead), &strings))
            continue;
        std::string frame = data.substr(0, lead) + strings;
        if (static_cast<unsigned char>(frame[0]) > 1) frame[0] = '\x01';
        frames += id;
        PutBigEndian32(&frames, static_cast<uint32_t>(frame.size()));
        frames.append("\0\0", 2);
        frames += frame;
    }
    return frames;
}

// Adds to tag the frames of the file's ID3v2.4 tag that id3lib can keep (above).
void CarryId3v24Frames(ID3Tag* tag, const std::string& path)
{
    const std::string frames = Id3v24TextFramesAsV23(path);
    if (frames.empty() || frames.size() >= (1u << 28)) return;
    uchar header[ID3_TAGHEADERSIZE] = {'I', 'D', '3', 3, 0, 0};
    for (int i = 0; i < 4; ++i) header[6 + i] = static_cast<uchar>((frames.size() >> (21 - 7 * i)) & 0x7f);
    TagPtr parsed(ID3Tag_New());
    if (!parsed) return;
    // id3lib copies the tag's size counted with its header out of the buffer: the header's 10
    // bytes more than the frames, given as padding.
    const std::string buffer = frames + std::string(ID3_TAGHEADERSIZE, '\0');
    ID3Tag_Parse(parsed.get(), header, reinterpret_cast<const uchar*>(buffer.data()));
    for (int id = ID3FID_NOFRAME + 1; id < ID3FID_LASTFRAMEID; ++id) {
        for (ID3Frame* frame : FramesWithID(parsed.get(), static_cast<ID3_FrameID>(id))) {
            ID3Tag_RemoveFrame(parsed.get(), frame);
            ID3Tag_AttachFrame(tag, frame);
        }
    }
}

// The bytes of an MP3 file between its leading ID3v2 tags and a closing ID3v1 tag: their count and
// a checksum. Writing tags must leave them as they were.
struct AudioBytes {
    bool read = false;
    uint64_t size = 0;
    uint64_t sum = 0;
    bool operator==(const AudioBytes& o) const { return read && o.read && size == o.size && sum == o.sum; }
};

AudioBytes AudioBytesOf(const std::string& path)
{
    AudioBytes bytes;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return bytes;
    }
    uint64_t begin = 0, end = static_cast<uint64_t>(st.st_size);
    unsigned char header[10];
    while (begin + 10 <= end && pread(fd, header, 10, static_cast<off_t>(begin)) == 10 &&
           std::memcmp(header, "ID3", 3) == 0 && header[3] != 0xFF && header[4] != 0xFF &&
           ((header[6] | header[7] | header[8] | header[9]) & 0x80) == 0) {
        uint64_t size = (uint64_t(header[6]) << 21) | (uint64_t(header[7]) << 14) |
                        (uint64_t(header[8]) << 7) | uint64_t(header[9]);
        begin += 10 + size + ((header[5] & 0x10) ? 10 : 0);  // a footer follows the tag
    }
    char v1[3];
    if (end >= begin + 128 && pread(fd, v1, 3, static_cast<off_t>(end - 128)) == 3 &&
        std::memcmp(v1, "TAG", 3) == 0)
        end -= 128;
    bytes.size = end > begin ? end - begin : 0;
    // FNV-1a over the bytes.
    uint64_t sum = 0xcbf29ce484222325ull;
    std::vector<unsigned char> buffer(1 << 16);
    uint64_t pos = begin;
    bool ok = true;
    while (pos < end) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), end - pos));
        ssize_t got = pread(fd, buffer.data(), want, static_cast<off_t>(pos));
        if (got <= 0) {
            ok = false;
            break;
        }
        for (ssize_t i = 0; i < got; ++i) sum = (sum ^ buffer[i]) * 0x100000001b3ull;
        pos += static_cast<uint64_t>(got);
    }
    close(fd);
    bytes.read = ok;
    bytes.sum = sum;
    return bytes;
}

void StoreInEveryStream(JxMediaItem& job, std::wstring JxAudioItem::*field,
                        const std::wstring& text)
{
    for (auto& entry : job.audios) entry.second.*field = text;
}

// The file's metadata as the probe lists it (the container's, or its audio stream's) and the
// value that fills each of the eight tags: a later pair for the same tag replaces an earlier one,
// empty values count as none. A value is turned into wide text only when it is asked for, so that
// a long one that a frame already supplied costs nothing.
class ContainerTexts {
public:
    explicit ContainerTexts(const char* path) : list_(JXGetMetadata(path))
    {
        if (!list_) return;
        for (int i = 0; i < list_->count; ++i) {
            const char* key = list_->pairs[2 * i];
            const char* value = list_->pairs[2 * i + 1];
            if (!key || !value || !*value) continue;
            for (size_t t = 0; t < values_.size(); ++t) {
                bool match = false;
                for (const char* const* k = g_JxTags[t].containerKeys; *k && !match; ++k)
                    match = strcasecmp(key, *k) == 0;
                if (match) values_[t] = value;
            }
        }
    }

    // The text of the tag at index t of g_JxTags; empty when none.
    std::wstring text(size_t t) const
    {
        return values_[t] ? Utf8ToWide(values_[t]) : std::wstring();
    }

private:
    std::unique_ptr<JxMetadataList, MetadataDeleter> list_;
    std::array<const char*, 8> values_{};  // into list_
};

}  // namespace

int LoadAudioMetadata(const char* path, JxMediaItem& job)
{
    const ContainerTexts texts(path);
    for (size_t i = 0; i < std::size(g_JxTags); ++i) {
        const std::wstring text = texts.text(i);
        if (!text.empty()) StoreInEveryStream(job, g_JxTags[i].field, text);
    }
    return 1;
}

std::wstring GetID3(ID3Tag* tag, ID3_FrameID frame)
{
    if (!tag) return std::wstring();
    ID3Frame* found = ID3Tag_FindFrameWithID(tag, frame);
    return found ? FieldText(ID3Frame_GetField(found, ID3FN_TEXT)) : std::wstring();
}

int LoadAudioID3(const char* path, JxMediaItem& job)
{
    // The two tags are read apart: id3lib, asked for both at once, mixes the 8-bit ID3v1 text
    // into the ID3v2 frames and garbles every UTF-16 text. ID3v2 tags that id3lib cannot read
    // safely count as none.
    TagPtr v2 = Id3v2TagsReadable(path) ? Id3v2Tag(path) : TagPtr();
    TagPtr v1 = Id3v1Tag(path);
    // What the media libraries read of the tags: they know ID3v2.4, which id3lib does not read,
    // and the tags that the check above refused. The file is probed only when a text is missing.
    std::optional<ContainerTexts> probed;
    for (size_t i = 0; i < std::size(g_JxTags); ++i) {
        const JxTagField& tagField = g_JxTags[i];
        std::wstring text = GetID3(v2.get(), tagField.frame);
        if (text.empty() && tagField.frame == ID3FID_COMMENT) text = UserTextComment(v2.get());
        if (text.empty()) {
            if (!probed) probed.emplace(path);
            text = probed->text(i);
        }
        if (text.empty()) text = GetID3(v1.get(), tagField.frame);
        StoreInEveryStream(job, tagField.field, text);
    }
    return 1;
}

int AddID3(ID3Tag** tag, const std::string& path, ID3_FrameID frame, const std::wstring& text)
{
    if (!*tag) {
        *tag = ID3Tag_New();
        if (!*tag) return 0;
        ID3Tag_LinkWithFlags(*tag, path.c_str(), ID3TT_ID3V2);
    }
    return SetTextFrame(*tag, frame, text, true);
}

int SaveAudioID3(const std::string& path, JxMediaItem& job)
{
    const JxAudioItem* audio = SelectedAudio(job);
    if (!audio) return 0;
    bool any = false;
    for (const JxTagField& tagField : g_JxTags) any = any || !(audio->*tagField.field).empty();
    if (!any) return 0;
    // id3lib rewrites a file whose tag grows through a copy that it renames over the file without
    // looking at its writes: on a full disk the file comes back cut short. The audio is checked
    // after the tags are written, and so is each text frame.
    const AudioBytes before = AudioBytesOf(path);
    if (!before.read) return -1;
    TagPtr tag = LinkedTag(path, ID3TT_ID3V2);
    if (!tag) return -1;
    ID3Tag* raw = tag.get();
    // The frames of kinds the job does not write stay; those of the kinds it writes are replaced.
    CarryId3v24Frames(raw, path);
    for (const JxTagField& tagField : g_JxTags) {
        const std::wstring& text = audio->*tagField.field;
        if (!text.empty() && !AddID3(&raw, path, tagField.frame, text)) return -1;
    }
    ID3Tag_UpdateByTagType(tag.get(), ID3TT_ID3V2);
    tag.reset();
    MarkEmptyCommentDescriptions(path);
    SaveId3v1(path, *audio);
    if (!(AudioBytesOf(path) == before)) return -1;
    TagPtr written = LinkedTag(path, ID3TT_ID3V2);
    if (!written) return -1;
    for (const JxTagField& tagField : g_JxTags)
        if (!(audio->*tagField.field).empty() && GetID3(written.get(), tagField.frame).empty())
            return -1;
    return 1;
}
