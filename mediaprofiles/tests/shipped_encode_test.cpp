// Every sample rate, channel layout and bitrate that a shipped profile offers converts through the
// engine into a file of that rate and channel count.

#include "ffmpeg.h"
#include "jx_mediaprofileset.h"
#include "jxencode_audio.h"
#include "profiletest.h"
#include "wstrfuncs.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <cwchar>

namespace {

using proftest::split;
using proftest::wide;

// Allocates four bytes per wide character plus a terminator and converts with wcstombs under the
// current locale. If the conversion fails (result -1), the string is emptied; otherwise it is cut
// to the bytes written, so L"44100_2_128" gives 11 bytes.
std::string narrow(const std::wstring& text)
{
    std::string out(text.size() * 4 + 1, '\0');
    const size_t n = wcstombs(&out[0], text.c_str(), out.size());
    out.resize(n == static_cast<size_t>(-1) ? 0 : n);
    return out;
}

// Base-10 wcstol stops at the first non-digit and gives 0 when there are no digits, so L"44100"
// gives 44100.
int toInt(const std::wstring& text)
{
    return static_cast<int>(wcstol(text.c_str(), nullptr, 10));
}

// Ties a profile's format value to the code Jx_Ea_SetFormat takes and to the codec name that
// avcodec_get_name must report for the output.
struct Format {
    const wchar_t* name;
    int code;             // the engine's output-format code
    const char* decoder;  // what the output must hold
};

const Format kFormats[] = {
    {L"AMR", 1, "amr_nb"}, {L"M4A", 2, "aac"},    {L"M4R", 3, "aac"},
    {L"MP3", 4, "mp3"},    {L"OGG", 5, "vorbis"}, {L"WAV", 6, "pcm_s16le"},
};

// ok stays false, with the other fields at their defaults, when the file cannot be opened, its
// stream info cannot be read, or it has no audio stream.
struct Stream {
    bool ok = false;
    std::string codec;
    int sampleRate = 0;
    int channels = 0;
};

// The first audio stream of a file as the media libraries read it; ffprobe is too slow to start
// for each of some two hundred files, so it judges one output per profile.
Stream probeAudio(const std::string& path)
{
    Stream s;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return s;
    // Whenever the open succeeded, the context is closed below, even if the stream info fails.
    if (avformat_find_stream_info(context, nullptr) >= 0) {
        const int index = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index >= 0) {
            const AVCodecParameters* par = context->streams[index]->codecpar;
            s.ok = true;
            s.codec = avcodec_get_name(par->codec_id);
            s.sampleRate = par->sample_rate;
            s.channels = par->ch_layout.nb_channels;
        }
    }
    avformat_close_input(&context);
    return s;
}

// One job on tone.wav serves every combination: only the output name and the format settings
// change between encodes.
TEST(ShippedProfilesEncode, EveryOfferedCombinationConverts)
{
    jx_encorder_init();
    jxtest::TempDir out;
    Jx_Ea_ClearMediaFile();
    const int job = Jx_Ea_AddMediaFile(wide(jxtest::media("tone.wav")).c_str(), 0);
    ASSERT_GE(job, 0);
    ASSERT_EQ(Jx_Ea_SetRange(job, -1, 0, 0.4 * 1e7), 1);  // a 0.4 s clip keeps the run short
    Jx_Ea_SetSetOutFolder(wide(out.path()).c_str());

    int combinations = 0;
    for (const std::string& file : proftest::shippedProfiles()) {
        SCOPED_TRACE(file);
        jx_mediaprofileset set;
        ASSERT_TRUE(set.load(wide(proftest::shippedPath(file)).c_str()));
        const Format* format = nullptr;
        // Linear search; the table's names are distinct, so at most one entry matches.
        for (const Format& f : kFormats) {
            if (f.name == std::wstring(tkv_get_value(set.get_main(), L"format")))
                format = &f;
        }
        ASSERT_NE(format, nullptr);

        std::string last;
        int lastRate = 0, lastChannels = 0;
        // Walks only the first codec and its first bits-per-sample entry, then rate, then channel
        // layout, then the comma-separated bitrate list held in channel.second.second.
        for (auto& rate : set.get_acodec_param().begin()->second.capabilities.begin()->second) {
            for (auto& channel : rate.second) {
                for (const std::wstring& bitrate : split(channel.second.second)) {
                    // For rate L"44100", channels L"2" and bitrate L"128" the name is
                    // "44100_2_128", so no two combinations of a profile write the same file.
                    const std::wstring name = formatstring(L"%ls_%ls_%ls", rate.first.c_str(),
                                                           channel.first.c_str(), bitrate.c_str());
                    SCOPED_TRACE(narrow(name));
                    const int hz = toInt(rate.first);
                    const int channels = toInt(channel.first);
                    Jx_Ea_SetOutFileName(job, name.c_str());
                    ASSERT_EQ(Jx_Ea_SetFormat(job, format->code, L"", bitrate.c_str(), hz, channels), 1);
                    const int result = Jx_Ea_EncodeAudio(job, nullptr);
                    EXPECT_EQ(result, 1);
                    const std::string path = narrow(Jx_Ea_GetOutFileName(job));
                    const Stream audio = probeAudio(path);
                    EXPECT_TRUE(audio.ok);
                    // A failed or unreadable output is not recorded as last and is not removed, so
                    // the final empty-folder check fails as well.
                    if (result != 1 || !audio.ok)
                        continue;
                    EXPECT_EQ(audio.codec, format->decoder);
                    EXPECT_EQ(audio.sampleRate, hz);
                    EXPECT_EQ(audio.channels, channels);
                    // Each good output is deleted once the next one succeeds, so at most one
                    // output per profile stays on disk.
                    if (!last.empty())
                        std::remove(last.c_str());
                    last = path;
                    lastRate = hz;
                    lastChannels = channels;
                    ++combinations;
                }
            }
        }
        // Only the last good output is checked with ffprobe. If no combination succeeded, last is
        // empty and probe.ok fails.
        const jxtest::Probe probe = jxtest::ffprobe(last);
        ASSERT_TRUE(probe.ok) << last;
        ASSERT_NE(probe.firstAudio(), nullptr);
        EXPECT_EQ(probe.firstAudio()->codecName, format->decoder);
        EXPECT_EQ(probe.firstAudio()->sampleRate, lastRate);
        EXPECT_EQ(probe.firstAudio()->channels, lastChannels);
        std::remove(last.c_str());
    }
    // Counts successful combinations summed over every shipped profile.
    EXPECT_GT(combinations, 200);
    EXPECT_TRUE(jxtest::listDir(out.path()).empty());
    Jx_Ea_ClearMediaFile();
}

}  // namespace
