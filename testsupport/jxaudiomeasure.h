// Measures of decoded audio shared by the tests and the benchmarks: a music-like source made by
// the ffmpeg tool, and the signal-to-distortion ratio of a decoded output against a reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jxmeasure {

// The ffmpeg tool's -filter_complex graph of `seconds` of something like music, stereo at
// 44100 Hz: a four-chord progression (a new chord every second, the two channels voiced apart,
// some harmonics) over pink noise, peaks below 0.6 so that a volume of 150 does not clip.
std::string musicGraph(double seconds);

// Signal-to-distortion ratio in dB (signal power over the power of the difference) of out
// against ref, both interleaved 16-bit frames of `channels`. out is first moved by the lag,
// within 600 frames at 44100 Hz, that leaves the least difference over 0.1 s in the middle:
// decoders differ in the encoder delay that they take off. 0.1 s at each end is left out.
// -100 when the two are too short to compare.
double distortionDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& out, int channels,
                    int rate);

}  // namespace jxmeasure
