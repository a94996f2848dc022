// Conversion of one job into its output file: one to three transcoder passes through temporary
// files in the output's folder, the options of each pass, one progress percentage over all passes
// and the client's stop request handed on to the driver.
//
// The pass plan:
//   - volume 100: one pass; two when a DTS source ("dca") is converted to one channel (pass 1
//     writes two channels, pass 2 makes them one);
//   - a volume change: two passes (pass 2 applies the volume to the output of pass 1; for AU
//     output pass 1 applies it and pass 2 only re-encodes);
//   - AMR output with a volume change: three passes, the first two making an intermediate
//     48000 Hz stereo file of the clip with the volume applied, the third encoding it to AMR. A
//     DTS source converted to mono AMR without a volume change also goes through the intermediate
//     file (two passes), since the AMR-NB encoder takes no second channel.
// Every pass but the last writes 16-bit PCM in WAV at the rate and channel count of that pass, so
// the job's one lossy encode is its last pass. Each pass writes a new temporary file beside the
// output; the output path is replaced, by a rename, only by a job that succeeded, after an MP3 got
// its tags. A job never writes over a file that a job of the list reads, never deletes what it did
// not make, and leaves no partial or temporary file behind when it fails or is stopped; a clip of
// less than a millisecond fails before any file is made.
#pragma once

#include <string>

#include "ffmpeg.h"
#include "jxencode_audio.h"
#include "jxmediaitem.h"

// The driver entry points that the passes call; tests put a stand-in in their place.
struct JxDriverCalls {
    int (*start)(jxen_callback_t callback, const char* output);
    int (*opt)(const char* name, const char* value);
    void (*stop)(void);
    int64_t (*audioSamples)(void);  // audio that the last run encoded; 0 when none
    int (*writeError)(void);        // AVERROR of the last run's failed output write; 0 when none
};
// Replaces the driver calls; null puts the real driver back.
void JxSetDriverCalls(const JxDriverCalls* calls);

// Module state, process-wide, describing the job being converted.
extern Jx_Ea_CallBack g_EncodeCallBack;  // the client's callback while a pass runs, else null
extern JxMediaItem* g_MediaItem;         // the job record while a pass runs, else null
extern int g_EncodeUserTerminated;       // 1 once the client asked to stop during the pass
extern int g_Step;                       // the current pass: 0 before the first, then 1, 2, 3
extern int g_StepCount;                  // passes of the job: 1, 2 or 3
extern std::wstring g_FileName;          // the input file of the current pass
extern std::wstring g_SrcFileName;       // the job's source path, taken when the job starts

// Converts job index (validated by the caller). 1 the output holds the converted audio, -1 failed,
// -11 stopped by the client. An MP3 output receives the job's tags before it takes the output
// path; after success the callback (when given) is called once more with 100. The job's record is
// as before on return.
int Encode(int index, Jx_Ea_CallBack callback);
// Runs the next pass and, when this was pass 1 of a file that takes two, the second pass, each
// into a new temporary file; the last one replaces outPath when it succeeded. 1, -1 or -11.
int EncodeAudio(JxMediaItem& job, const std::wstring& outPath, Jx_Ea_CallBack callback);
// Runs the current pass once into outPath and judges it: 1 when the driver encoded audio and the
// file holds it, -1, or -11 when stopped.
int EncodeAudioFile(const JxMediaItem& job, const std::wstring& outPath, Jx_Ea_CallBack callback);

// The driver callbacks of passes 1, 2 and 3; they always return 0.
long jxen_callback(int kind, long arg);
long jxen_callback1(int kind, long arg);
long jxen_callback2(int kind, long arg);

// Gives the encoder or container option of the current pass: 16-bit PCM in WAV for a pass whose
// file a later pass reads. Always 1.
int SetACodec(JxMediaItem& job);
// The encoder name for a codec short name ("mp3" gives "libmp3lame"; AAC names give FFmpeg's
// native "aac"); any other name is handed on as it is.
std::string GetACodecStr(const std::wstring& codec);
// Writes the format's extension ("mp3" for 4) into out and returns out; a format outside 1 to 16
// leaves out untouched.
wchar_t* GetExtension(_AudioFormat format, wchar_t* out);
// Gives one "metadata" option per non-empty tag text of the selected stream. Always 1.
int SetMetadataParam(JxMediaItem& job);
// Calls SetMetadataParam in the last pass of a job whose format takes container metadata (M4A,
// M4R, APE, FLAC, MP2, RA, WMA, MKA). 1 when it did, else 0.
int JudgeToSetMetadataParam(JxMediaItem& job);
