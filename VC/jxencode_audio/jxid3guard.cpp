#include "jxid3guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include <id3/id3lib_frame.h>
#include <id3/reader.h>
#include <id3/tag.h>

namespace {

constexpr size_t kTagHeaderSize = 10;
// id3lib wants this many bytes left before it reads a frame header, whatever the version.
constexpr size_t kFrameHeaderRoom = 10;
// Frame flags of ID3v2.3, as id3lib reads them (two bytes, big-endian).
constexpr unsigned kCompressed = 0x0080;
constexpr unsigned kEncrypted = 0x0040;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { if (fd_ >= 0) close(fd_); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool ReadAt(int fd, uint64_t offset, size_t length, std::string* out)
{
    out->assign(length, '\0');
    size_t got = 0;
    while (got < length) {
        ssize_t n = pread(fd, &(*out)[got], length - got, static_cast<off_t>(offset + got));
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// Undoes unsynchronisation as id3lib does: a zero byte that follows FF is dropped.
std::string Resynchronise(const std::string& raw)
{
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        out += raw[i];
        if (static_cast<unsigned char>(raw[i]) == 0xFF && i + 1 < raw.size() && raw[i + 1] == '\0')
            ++i;
    }
    return out;
}

// The frames of one tag as id3lib's reader sees them: positions count from base (the file
// offset of the frames, or 0 for resynchronised frames, which id3lib reads from a copy), in
// id3lib's 32-bit arithmetic.
class FramesReader : public ID3_Reader {
public:
    FramesReader(const std::string& data, pos_type base)
        : data_(reinterpret_cast<const char_type*>(data.data())),
          size_(static_cast<size_type>(data.size())), base_(base) {}
    void close() override {}
    pos_type getBeg() override { return base_; }
    pos_type getEnd() override { return base_ + size_; }
    pos_type getCur() override { return base_ + cur_; }
    pos_type setCur(pos_type pos) override
    {
        cur_ = std::min(std::max(pos, base_), getEnd()) - base_;
        return getCur();
    }
    int_type peekChar() override { return atEnd() ? END_OF_READER : data_[cur_]; }
    size_type readChars(char_type buf[], size_type len) override
    {
        size_type n = std::min(len, size_ - cur_);
        if (buf && n) std::memcpy(buf, data_ + cur_, n);
        cur_ += n;
        return n;
    }
    size_type readChars(char buf[], size_type len) override
    {
        return readChars(reinterpret_cast<char_type*>(buf), len);
    }

private:
    const char_type* data_;
    size_type size_;
    pos_type base_;
    size_type cur_ = 0;
};

uint32_t BigEndian(const unsigned char* p, size_t n)
{
    uint32_t value = 0;
    for (size_t i = 0; i < n; ++i) value = (value << 8) | p[i];
    return value;
}

// Walks one tag's frames the way id3lib's frame loop does, counting the frames it keeps. False
// when id3lib would read a compressed or encrypted frame, or a v2.2.1 compressed-frames frame.
bool WalkFrames(const std::string& data, ID3_Reader::pos_type base, ID3_V2Spec spec,
                size_t* kept)
{
    const size_t idSize = spec == ID3V2_3_0 ? 4 : 3;  // the size field is as long as the id
    FramesReader reader(data, base);
    while (!reader.atEnd() && reader.peekChar() != '\0') {
        const ID3_Reader::pos_type at = reader.getCur();
        const size_t offset = at - base;
        if (spec == ID3V2_3_0 && data.size() - offset >= kFrameHeaderRoom) {
            const auto* header = reinterpret_cast<const unsigned char*>(data.data()) + offset;
            const uint32_t size = BigEndian(header + idSize, idSize);
            const unsigned flags = BigEndian(header + 2 * idSize, 2);
            // id3lib reads the frame's data when the size fits, summed in 32 bits from the
            // frame's start.
            const bool readsData = !(reader.getEnd() < static_cast<ID3_Reader::pos_type>(at + size));
            if (readsData && (flags & (kCompressed | kEncrypted))) return false;
        }
        ID3_Frame frame;
        frame.SetSpec(spec);
        const bool parsed = frame.Parse(reader);
        if (reader.getCur() == at) break;
        if (!parsed) continue;
        if (frame.GetID() == ID3FID_METACOMPRESSION) return false;
        ++*kept;
    }
    return true;
}

ID3_V2Spec SpecOf(unsigned char major, unsigned char minor)
{
    if (major == 2 && minor == 0) return ID3V2_2_0;
    if (major == 2 && minor == 1) return ID3V2_2_1;
    if (major == 3 && minor == 0) return ID3V2_3_0;
    return ID3V2_UNKNOWN;  // id3lib reads no frame of any other version (2.4 among them)
}

bool WalkTags(int fd, uint64_t fileSize, size_t* kept)
{
    // id3lib keeps file positions in 32 bits.
    if (fileSize > UINT32_MAX) return false;
    uint64_t pos = 0;
    while (fileSize - pos >= kTagHeaderSize) {
        std::string header;
        if (!ReadAt(fd, pos, kTagHeaderSize, &header)) return false;
        const auto* h = reinterpret_cast<const unsigned char*>(header.data());
        if (ID3_Tag::IsV2Tag(h) == 0) break;
        const ID3_V2Spec spec = SpecOf(h[3], h[4]);
        const unsigned flags = h[5];
        uint64_t dataSize = (uint64_t(h[6] & 0x7f) << 21) | (uint64_t(h[7] & 0x7f) << 14) |
                            (uint64_t(h[8] & 0x7f) << 7) | uint64_t(h[9] & 0x7f);
        uint64_t framesAt = pos + kTagHeaderSize;
        if ((flags & 0x40) && spec == ID3V2_3_0) {
            // id3lib reads the extended header as it stands (never resynchronised) and skips 10
            // bytes, or 14 when any extended flag is set, whatever its size field says.
            std::string ext;
            if (fileSize - framesAt < 6 || !ReadAt(fd, framesAt, 6, &ext)) return false;
            const uint64_t extSize = (ext[4] || ext[5]) ? 14 : 10;
            if (fileSize - framesAt < extSize || dataSize < extSize) return false;
            framesAt += extSize;
            dataSize -= extSize;
        }
        const uint64_t end = std::min(framesAt + dataSize, fileSize);
        if (spec != ID3V2_UNKNOWN) {
            std::string frames;
            if (!ReadAt(fd, framesAt, end - framesAt, &frames)) return false;
            ID3_Reader::pos_type base = static_cast<ID3_Reader::pos_type>(framesAt);
            if (flags & 0x80) {
                frames = Resynchronise(frames);
                base = 0;
            }
            if (!WalkFrames(frames, base, spec, kept)) return false;
        }
        pos = end;  // the next tag, if any, follows this one's data
    }
    return true;
}

}  // namespace

Id3v2Walk WalkId3v2Tags(const char* path)
{
    Id3v2Walk walk;
    if (!path) return walk;
    Fd fd(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st;
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return walk;
    try {
        size_t kept = 0;
        if (WalkTags(fd.get(), static_cast<uint64_t>(st.st_size), &kept)) {
            walk.readable = true;
            walk.frames = kept;
        }
    } catch (...) {
        // An allocation id3lib's frame reader cannot make: the tag is not vouched for.
    }
    return walk;
}
