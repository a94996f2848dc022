/*
 * Builds an ffmpeg filter graph for a test signal and measures decoded audio against a reference.
 * musicGraph only composes text. distortionDb first finds the lag that best aligns out with ref in
 * the middle of the audio, then sums signal and difference power over all but the edges.
 */
#include "jxaudiomeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace jxmeasure {

std::string musicGraph(double seconds)
{
    // Roots of the progression per channel; each chord holds a third and a fifth above its root.
    const std::string chord = "mod(floor(t),4)";
    // Each voice's frequency is root + step × chord index, so the left channel steps through 220,
    // 247, 274 and 301 Hz. The other terms add 1.26, 1.5 and 2 times that frequency.
    auto voice = [&](const char* root, const char* step, double level) {
        std::string f = std::string("(") + root + "+" + step + "*" + chord + ")";
        char amp[16];
        std::snprintf(amp, sizeof amp, "%.2f", level);
        return std::string(amp) + "*(sin(2*PI*" + f + "*t)+0.6*sin(2*PI*1.26*" + f +
               "*t)+0.5*sin(2*PI*1.5*" + f + "*t)+0.2*sin(4*PI*" + f + "*t))";
    };
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f", seconds);
    std::string chords = "aevalsrc=exprs='" + voice("220", "27", 0.2) + "|" +
                         voice("165", "22", 0.2) + "':s=44100:d=" + duration;
    // aformat makes the noise stereo so that amix can join it with the two-channel chords;
    // normalize=0 adds the two without scaling.
    std::string noise = std::string("anoisesrc=d=") + duration + ":c=pink:r=44100:a=0.02:seed=7";
    return chords + "[a];" + noise +
           "[n];[n]aformat=channel_layouts=stereo[s];[a][s]amix=inputs=2:normalize=0";
}

double distortionDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& out, int channels,
                    int rate)
{
    if (channels <= 0 || rate <= 0) return -100;
    const long frames = static_cast<long>(std::min(ref.size(), out.size()) / channels);
    // edge is 0.1 s. maxLag is 600 frames scaled to rate: 653 at 48000 Hz.
    const long edge = rate / 10, maxLag = 600L * rate / 44100;
    if (frames < 4 * edge + 2 * maxLag) return -100;
    auto mono = [channels](const std::vector<int16_t>& s, long frame) {
        double v = 0;
        for (int c = 0; c < channels; ++c) v += s[frame * channels + c];
        return v;
    };
    long from = frames / 2 - rate / 20, to = frames / 2 + rate / 20, bestLag = 0;
    double best = 1e300;
    for (long lag = -maxLag; lag <= maxLag; ++lag) {
        double diff = 0;
        // The channel sums are compared over 0.1 s around the middle, and each lag's sum stops
        // once it exceeds the best so far.
        for (long i = from; i < to && diff < best; ++i) {
            double d = mono(ref, i) - mono(out, i + lag);
            diff += d * d;
        }
        if (diff < best) best = diff, bestLag = lag;
    }
    double signal = 0, noise = 0;
    for (long i = edge + maxLag; i < frames - edge - maxLag; ++i) {
        for (int c = 0; c < channels; ++c) {
            double r = ref[i * channels + c], d = r - out[(i + bestLag) * channels + c];
            signal += r * r;
            noise += d * d;
        }
    }
    // Identical audio gives 200 dB instead of a division by zero.
    return noise > 0 ? 10 * std::log10(signal / noise) : 200;
}

}  // namespace jxmeasure
