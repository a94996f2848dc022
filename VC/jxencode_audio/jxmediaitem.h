// The engine's job records: the process-wide job list g_Media behind the Jx_Ea_ functions, one
// JxMediaItem per source file and one JxAudioItem per audio stream of it. All text is wide text
// (wchar_t, one code point per element); times are counts of 100-nanosecond units.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "jxencode_audio.h"

// One audio stream of a job.
struct JxAudioItem {
    int id = 0;                  // the container's own id of the stream (0 without ids)
    std::wstring decoderName;    // "mp3", "aac", "dca", "pcm_s16le", ...
    std::wstring codecFamily;    // "pcm", "mp2", "dts" or "ac3"; stored only
    std::wstring bitrate;        // stored only; probing leaves it empty
    int sampleRate = 0;          // Hz; stored only
    int channels = 0;            // stored only
    // Tag texts, empty unless tags were read from the source or set by the client.
    std::wstring title;
    std::wstring timestamp;
    std::wstring author;
    std::wstring copyright;
    std::wstring comment;
    std::wstring album;
    std::wstring track;
    std::wstring year;
};

// One job. The values below are those of a new record.
struct JxMediaItem {
    std::wstring srcPath;            // the file name given to Jx_Ea_AddMediaFile
    int audioStream = -1;            // selected audio stream (container index); -1 none
    int videoStream = -1;            // the file's (last) video stream; -1 none
    int mediaType = 0;               // media-type code of the container
    double duration = 0;             // probed container duration
    double clipStart = 0;
    double clipEnd = 0;              // probing sets it to the duration
    double fadeIn = 0;               // stored and returned only
    double fadeOut = 0;              // stored and returned only
    int volume = 100;                // percent; 100 leaves the level unchanged
    std::map<int, JxAudioItem> audios;  // keyed by container stream index, set by probing only
    std::wstring outName;            // output file name without folder and extension
    int format = AF_NONE;            // _AudioFormat code
    std::wstring bitrate;            // kbit/s as text ("128", "12.20")
    std::wstring codec;              // codec short name; empty lets the format choose
    int sampleRate = 0;              // Hz
    int channels = 0;
};

// The one job list of the process.
struct _JxMediaAudio {
    std::wstring outFolder;          // shared by all jobs
    std::wstring outPath;            // the text Jx_Ea_GetOutFileName returns
    std::vector<JxMediaItem> items;  // index = job number
};

extern _JxMediaAudio g_Media;

// Fills a new job from the file (UTF-8 on the way to the media libraries): duration, clip,
// media type, video stream and one JxAudioItem per audio stream, the first of them selected; with
// loadTags the source's tags as well. False, with the job untouched, when the file cannot be
// probed or holds no stream.
bool LoadAudioItems(const wchar_t* path, JxMediaItem& job, bool loadTags);
