// Crafted ID3v2 tags: the check made before id3lib reads a source's tags must follow id3lib's own
// walk through the frames, so that no compressed frame reaches id3lib's frame reader (which
// crashes when the data does not inflate). Each file is added with tag reading in a child process,
// so a crash fails the case instead of the test run.
#include <gtest/gtest.h>


#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <id3.h>
extern "C" {
#include <libavutil/log.h>
}

#include "jobs_test_util.h"
#include "jxid3guard.h"
#include "jxtest.h"

namespace {

std::string bigEndian(uint32_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string syncsafe(uint32_t value)
{
    std::string out;
    for (int shift = 21; shift >= 0; shift -= 7) out += static_cast<char>((value >> shift) & 0x7F);
    return out;
}

// An ID3v2.3 frame; size defaults to the data's length.
std::string frame(const std::string& id, const std::string& data, unsigned flags = 0,
                  int64_t size = -1)
{
    return id + bigEndian(size < 0 ? uint32_t(data.size()) : uint32_t(size), 4) +
           bigEndian(flags, 2) + data;
}

// An ID3v2.2 frame.
std::string frame22(const std::string& id, const std::string& data)
{
    return id + bigEndian(uint32_t(data.size()), 3) + data;
}

std::string tag(const std::string& body, int major = 3, unsigned flags = 0)
{
    return "ID3" + std::string(1, char(major)) + std::string(1, '\0') +
           std::string(1, char(flags)) + syncsafe(uint32_t(body.size())) + body;
}

std::string bytes(const char* text, size_t n) { return std::string(text, n); }

// A title frame flagged as compressed whose data does not inflate: id3lib crashes on it.
const std::string kPacked = frame("TIT2", bytes("\0\0\x10\0", 4) + std::string(16, 'Z'), 0x80);
const std::string kTitle = frame("TIT2", bytes("\0Title", 6));
const std::string kAlbum = frame("TALB", bytes("\0Album", 6));
const std::string kPadding(32, '\0');

// Frames that id3lib itself keeps from the file's ID3v2 tags.
size_t id3libFrames(const std::string& path)
{
    ID3Tag* t = ID3Tag_New();
    ID3Tag_LinkWithFlags(t, path.c_str(), ID3TT_ID3V2);
    size_t n = ID3Tag_NumFrames(t);
    ID3Tag_Delete(t);
    return n;
}

struct Crafted {
    const char* name;
    std::string tag;
    bool readable;  // id3lib may read it
    size_t frames;  // frames id3lib keeps, when readable
};

std::vector<Crafted> craftedTags()
{
    // The extended header's size field says 0; id3lib skips 14 bytes all the same, as the CRC
    // flag is set.
    const std::string crcHeader = bytes("\0\0\0\0\x80\0\0\0\0\0\0\0\0\0", 14);
    // An unsynchronised title holding FF 00 E0 (FF E0 once resynchronised): its size counts the
    // resynchronised bytes, so the frame after it starts one byte later in the file.
    const std::string unsyncedTitle = bytes("\0ab\xff\0\xe0X", 7);
    const std::string unsyncedFrame =
        "TIT2" + bigEndian(uint32_t(unsyncedTitle.size() - 1), 4) + bytes("\0\0", 2) + unsyncedTitle;
    return {
        // A user text frame of size 1: id3lib finds no room for its description, goes back to the
        // frame's data and reads a frame header there.
        {"user text frame one byte long", tag(frame("TXXX", "", 0, 1) + kPacked + kPadding), false, 0},
        {"unsynchronised FF E0 before a packed frame",
         tag(unsyncedFrame + kPacked + kPadding, 3, 0x80), false, 0},
        {"unsynchronised FF E0, nothing hidden", tag(unsyncedFrame + kAlbum + kPadding, 3, 0x80), true, 2},
        {"extended header that lies about its size", tag(crcHeader + kPacked + kPadding, 3, 0x40), false, 0},
        {"extended header with a CRC", tag(crcHeader + kTitle + kPadding, 3, 0x40), true, 1},
        {"extended header longer than the tag", tag(bytes("\0\0\0\x06\0\0", 6), 3, 0x40), false, 0},
        {"plainly compressed frame", tag(kTitle + kPacked + kPadding), false, 0},
        {"encrypted frame", tag(frame("TALB", bytes("\x01\0Album", 7), 0x40) + kPadding), false, 0},
        {"compressed frame too long to be read", tag(kTitle + frame("TALB", "\0\0\0\0", 0x80, 5000)),
         true, 1},
        {"second tag hides a packed frame", tag(kTitle + kPadding) + tag(kPacked + kPadding), false, 0},
        {"two plain tags", tag(kTitle + kPadding) + tag(kAlbum + kPadding), true, 2},
        {"version 2.2 compressed-frames frame",
         tag(frame22("TT2", bytes("\0Title", 6)) + frame22("CDM", "z\0\0\0\x10" + std::string(12, 'Z')) +
                 kPadding, 2),
         false, 0},
        {"version 2.2 plain frames",
         tag(frame22("TT2", bytes("\0Title", 6)) + frame22("TAL", bytes("\0Album", 6)) + kPadding, 2),
         true, 2},
        // id3lib reads no frame of version 2.4, so none of its flags can hurt.
        {"version 2.4 with compression flags", tag(frame("TIT2", "\0\0\0\0", 0x0809) + kPadding, 4),
         true, 0},
        {"plain tag", tag(kTitle + kAlbum + kPadding), true, 2},
    };
}

class Id3Guard : public ::testing::Test {
protected:
    void SetUp() override
    {
        av_log_set_level(AV_LOG_QUIET);  // the crafted files make the libraries talk
        Jx_Ea_ClearMediaFile();
    }
    void TearDown() override { Jx_Ea_ClearMediaFile(); }

    // The tag in front of a short stretch of MP3 audio.
    std::string mp3With(const std::string& tagBytes, const std::string& name = "crafted.mp3")
    {
        static const std::string audio = jxtest::readFile(jxtest::media("tone.mp3")).substr(0, 1500);
        std::string path = dir_.file(name);
        jxtest::writeFile(path, tagBytes + audio);
        return path;
    }

    jxtest::TempDir dir_;
};

TEST_F(Id3Guard, CraftedTagsNeitherCrashNorReachTheFrameReader)
{
    for (const Crafted& c : craftedTags()) {
        SCOPED_TRACE(c.name);
        std::string path = mp3With(c.tag);
        // Added with tag reading: the job exists, the process lives.
        EXPECT_EQ(0, jxtest::inChild([&] { return jobs::add(path, 1) == 0 ? 0 : 1; }));
        Id3v2Walk walk = WalkId3v2Tags(path.c_str());
        EXPECT_EQ(c.readable, walk.readable);
        if (c.readable) {
            EXPECT_EQ(c.frames, walk.frames);
            EXPECT_EQ(c.frames, id3libFrames(path));
        }
    }
}

TEST_F(Id3Guard, ResynchronisedTextIsRead)
{
    const std::string title = bytes("\0ab\xff\0\xe0X", 7);
    std::string path = mp3With(tag("TIT2" + bigEndian(6, 4) + bytes("\0\0", 2) + title + kPadding, 3, 0x80));
    ASSERT_EQ(0, jobs::add(path, 1));
    wchar_t m[8][JX_EA_TAG_CHARS];
    ASSERT_EQ(1, Jx_Ea_GetMetadata(0, 0, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]));
    EXPECT_EQ(std::wstring(L"ab\u00ff\u00e0X"), m[0]);
}

TEST_F(Id3Guard, FilesWithoutTagsOrNotRegularFiles)
{
    std::string plain = mp3With("");
    EXPECT_TRUE(WalkId3v2Tags(plain.c_str()).readable);
    EXPECT_EQ(0u, WalkId3v2Tags(plain.c_str()).frames);
    EXPECT_FALSE(WalkId3v2Tags(dir_.path().c_str()).readable);
    EXPECT_FALSE(WalkId3v2Tags(dir_.file("missing.mp3").c_str()).readable);
    EXPECT_FALSE(WalkId3v2Tags(nullptr).readable);
}

// Damaged copies of plain tags: wherever the check vouches for a tag, id3lib keeps exactly the
// frames that the check's walk counted, so the two walks went the same way. Frame sizes are the
// main target: a frame too short for its fields sends id3lib on from inside the frame, so the
// frames here carry further frames in their data, where such a walk would find them.
TEST_F(Id3Guard, WalkMatchesId3libOnDamagedTags)
{
    const std::string artist = frame("TPE1", bytes("\0Artist", 7));
    const std::string body = kTitle + frame("TXXX", artist) + frame("COMM", bytes("\0", 1) + kAlbum) +
                             frame("PRIV", "o" + artist) + frame("TXXX", bytes("\0d\0", 3) + kAlbum);
    struct Base {
        std::string tag;
        int sizeBytes;  // length of a frame's size field
    };
    const std::vector<Base> bases = {
        {tag(body + kPadding), 4},
        {tag(bytes("\0\0\0\x0a\0\0\0\0\0\0", 10) + body + kPadding, 3, 0x40), 4},
        {tag(frame("TIT2", bytes("\0\xff\0\xe0 \xff\0\0", 8), 0, 7) + body + kPadding, 3, 0x80), 4},
        {tag(frame22("TT2", bytes("\0Title", 6)) + frame22("COM", "T" + frame22("TAL", bytes("\0Album", 6))) +
                 frame22("TXX", frame22("TP1", bytes("\0Artist", 7))) + kPadding,
             2),
         3},
    };
    std::mt19937 rng(20240515);
    int vouched = 0, refused = 0;
    for (size_t b = 0; b < bases.size(); ++b) {
        const std::string& base = bases[b].tag;
        std::vector<size_t> sizeFields;  // where each frame's size field starts
        const size_t idSize = size_t(bases[b].sizeBytes);
        for (const char* id : {"TIT2", "TXXX", "COMM", "PRIV", "TALB", "TPE1", "TT2", "COM", "TXX", "TAL", "TP1"}) {
            if (std::strlen(id) != idSize) continue;
            for (size_t at = base.find(id, 10); at != std::string::npos; at = base.find(id, at + 1))
                sizeFields.push_back(at + idSize);
        }
        for (int round = 0; round < 40; ++round) {
            std::string damaged = base;
            for (int i = 0, n = 1 + int(rng() % 2); i < n; ++i) {
                size_t field = sizeFields[rng() % sizeFields.size()];
                size_t last = field + size_t(bases[b].sizeBytes) - 1;
                damaged[last] = char(rng() % 2 ? rng() % 6 : damaged[last] + 3 - int(rng() % 7));
            }
            if (rng() % 3 == 0) {  // and a byte anywhere, the header's flags and size included
                size_t at = 5 + rng() % (damaged.size() - 5);
                damaged[at] = char(rng() & 0xFF);
            }
            std::string path = mp3With(damaged, "damaged.mp3");
            Id3v2Walk walk = WalkId3v2Tags(path.c_str());
            SCOPED_TRACE("base " + std::to_string(b) + " round " + std::to_string(round));
            if (!walk.readable) {
                ++refused;
                continue;
            }
            ++vouched;
            EXPECT_EQ(walk.frames, id3libFrames(path));
        }
    }
    EXPECT_GT(vouched, refused);  // the check refuses what it must, not everything
}

}  // namespace
