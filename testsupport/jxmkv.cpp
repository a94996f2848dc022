/*
 * Builds Matroska files byte by byte for tests. element() puts content behind an ID and an 8-byte
 * size, the typed helpers make fixed 8-byte contents, and matroska() nests these into a header and
 * a segment of info, track entries and one cluster per block.
 */
#include "jxmkv.h"

#include <cmath>
#include <cstring>

namespace jxtest {

namespace {

// An element: its ID as written (1 to 4 bytes), an 8-byte size, its content.
std::string element(uint32_t id, const std::string& content) {
    // Zero bytes before the first nonzero one are left out, so 0xAE gives one ID byte and
    // 0x1A45DFA3 gives four.
    std::string out;
    bool started = false;
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned char b = (id >> shift) & 0xff;
        if (b || started) {
            out += char(b);
            started = true;
        }
    }
    uint64_t size = content.size();
    // A first size byte of 0x01 is the EBML 8-byte length form: the seven bytes after it hold the
    // size, big-endian.
    out += char(0x01);
    for (int shift = 48; shift >= 0; shift -= 8) out += char((size >> shift) & 0xff);
    return out + content;
}

std::string uintElement(uint32_t id, uint64_t v) {
    std::string bytes;
    // The value is always eight big-endian bytes, so 1 becomes seven zero bytes and then 0x01.
    for (int shift = 56; shift >= 0; shift -= 8) bytes += char((v >> shift) & 0xff);
    return element(id, bytes);
}

std::string floatElement(uint32_t id, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    std::string bytes;
    for (int shift = 56; shift >= 0; shift -= 8) bytes += char((bits >> shift) & 0xff);
    return element(id, bytes);
}

}  // namespace

std::string matroska(const std::vector<MkvTrack>& tracks, const std::vector<MkvBlock>& blocks) {
    std::string header = uintElement(0x4286, 1) + uintElement(0x42F7, 1) +
                         uintElement(0x42F2, 4) + uintElement(0x42F3, 8) +
                         element(0x4282, "matroska") + uintElement(0x4287, 4) +
                         uintElement(0x4285, 2);
    std::string info = uintElement(0x2AD7B1, 1000000) + element(0x4D80, "jxtest") +
                       element(0x5741, "jxtest");
    std::string entries;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const MkvTrack& t = tracks[i];
        std::string entry = uintElement(0xD7, i + 1) + uintElement(0x73C5, i + 1) +
                            uintElement(0x83, t.video ? 1 : 2) + element(0x86, t.codecId);
        if (t.video)
            entry += element(0xE0, uintElement(0xB0, t.width) + uintElement(0xBA, t.height));
        else
            entry += element(0xE1, floatElement(0xB5, t.sampleRate) + uintElement(0x9F, t.channels) +
                                       uintElement(0x6264, 16));
        entries += element(0xAE, entry);
    }
    std::string segment = element(0x1549A966, info) + element(0x1654AE6B, entries);
    for (const MkvBlock& b : blocks) {
        // Track number as a one-byte size-coded integer, time relative to the cluster (0), flags:
        // a key frame.
        std::string block;
        // With 0x80 set, this byte is a one-byte number, which holds track numbers 1 to 127.
        block += char(0x80 | b.track);
        block += std::string(2, '\0');
        block += char(0x80);
        block += b.data;
        // The block's time goes into its cluster's 8-byte time code, so the block's own relative
        // time stays 0 for any time.
        segment += element(0x1F43B675, uintElement(0xE7, b.time) + element(0xA3, block));
    }
    return element(0x1A45DFA3, header) + element(0x18538067, segment);
}

std::string pcmTone(int n, int sampleRate) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        int16_t s = int16_t(std::lround(12000 * std::sin(2 * M_PI * 440.0 * i / sampleRate)));
        // Low byte first: 300 gives 0x2c 0x01, and -1 gives 0xff 0xff.
        out += char(s & 0xff);
        out += char((s >> 8) & 0xff);
    }
    return out;
}

}  // namespace jxtest
