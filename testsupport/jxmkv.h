// A small Matroska writer for tests that need a file no encoder makes: time stamps anywhere in the
// 64-bit range, picture sizes that no encoder takes, blocks in any order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jxtest {

struct MkvTrack {
    bool video = false;
    std::string codecId = "A_PCM/INT/LIT";  // 16-bit little-endian PCM
    int sampleRate = 8000;                  // audio
    int channels = 1;                       // audio
    int width = 0, height = 0;              // video
};

struct MkvBlock {
    int track = 1;        // 1-based, as in the track list
    uint64_t time = 0;    // milliseconds (the file's time-code scale is 1 ms)
    std::string data;
};

// The bytes of a Matroska file with these tracks and blocks (each block in a cluster of its own,
// so that any time fits), and no duration.
std::string matroska(const std::vector<MkvTrack>& tracks, const std::vector<MkvBlock>& blocks);

// n samples of a 16-bit mono 440 Hz tone at this sample rate, as PCM bytes.
std::string pcmTone(int n, int sampleRate = 8000);

}  // namespace jxtest
