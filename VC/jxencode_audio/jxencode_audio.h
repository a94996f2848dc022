/* The conversion engine's C interface: a process-wide list of conversion jobs, one per source
 * file, edited by job number. A job number is valid when it is 0 or more and less than the number
 * of jobs; job numbers stay 0 to count - 1 with no gaps, so a client can keep row i of its table
 * equal to job i. Times are counts of 100-nanosecond units (10,000,000 per second), volumes
 * percentages (100 leaves the level unchanged), audio streams container stream indexes.
 *
 * Every function runs on the caller's thread and is not re-entrant. Text arguments are non-null
 * wide texts unless a function says otherwise.
 *
 * Buffers that a getter fills are the caller's; the engine never writes past the bounds below:
 *   - Jx_Ea_GetMetadata: each of the eight buffers holds JX_EA_TAG_CHARS wide characters, the
 *     terminator included; a longer tag text is cut to JX_EA_TAG_CHARS - 1 characters.
 *   - Jx_Ea_GetFormat: codec and bitrate buffers hold JX_EA_FORMAT_CHARS wide characters, the
 *     terminator included; longer texts are cut likewise.
 *   - Jx_Ea_GetAudioList: both arrays hold JX_EA_MAX_AUDIO_STREAMS entries; a job with more audio
 *     streams lists only the first JX_EA_MAX_AUDIO_STREAMS (every stream can still be selected).
 *   - Jx_Ea_GetSamprateList, Jx_Ea_GetChannelsList, Jx_Ea_GetBitrateList: the array holds
 *     JX_EA_MAX_LIST_ENTRIES entries; entries beyond that are left out of the list.
 */
#ifndef JXENCODE_AUDIO_H
#define JXENCODE_AUDIO_H

#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#define JX_EA_TAG_CHARS 1024
#define JX_EA_FORMAT_CHARS 256
#define JX_EA_MAX_AUDIO_STREAMS 64
#define JX_EA_MAX_LIST_ENTRIES 50

/* Output format codes; the lower-case name is the output file's extension. */
typedef enum _AudioFormat {
    AF_NONE = 0,
    AF_AMR = 1,
    AF_M4A = 2,
    AF_M4R = 3,
    AF_MP3 = 4,
    AF_OGG = 5,
    AF_WAV = 6,
    AF_AAC = 7,
    AF_AC3 = 8,
    AF_AIFF = 9,
    AF_APE = 10,
    AF_AU = 11,
    AF_FLAC = 12,
    AF_MP2 = 13,
    AF_RA = 14,
    AF_WMA = 15,
    AF_MKA = 16
} _AudioFormat;

/* Progress of a conversion: kind is 0, percent the job's overall percentage (0 to 100), *stop is
 * 0 when the call begins and set non-zero by the client to stop the job, source the address of
 * the job's source path (a terminated wide text). The result is not used. */
typedef long (*Jx_Ea_CallBack)(long kind, long percent, long *stop, long source);

/* ---- Job list ---- */

/* Probes the file and appends it as a new job. Returns the new job's number, or -1 (nothing
 * added) when the file cannot be probed: missing, unreadable, a folder, shorter than 1024 bytes,
 * not a media file, or without any stream. A file with streams but no audio stream is appended
 * with an empty audio list and Jx_Ea_GetAudio -1. A non-zero loadTags also reads the source's tags
 * into every audio stream of the job. */
int Jx_Ea_AddMediaFile(const wchar_t *path, int loadTags);
/* Removes a job; later jobs move down by one. An index outside the list is ignored. */
void Jx_Ea_RemoveMediaFile(int index);
/* Removes every job; the output folder stays. */
void Jx_Ea_ClearMediaFile(void);

/* ---- Output folder and names ---- */

/* The output folder shared by all jobs (the doubled "Set" belongs to the name). */
void Jx_Ea_SetSetOutFolder(const wchar_t *folder);
/* The stored folder, owned by the engine, valid until the folder is set again. */
const wchar_t *Jx_Ea_GetSetOutFolder(void);
/* The job's output name, without folder and extension; a bad index is ignored. */
void Jx_Ea_SetOutFileName(int index, const wchar_t *name);
/* The job's output path: the folder, "/" unless the folder ends in '/' or '\', the output name
 * whole, then "." and the format's extension when the format is 1 to 16. Owned by the engine,
 * valid until the next call of Jx_Ea_GetOutFileName or Jx_Ea_EncodeAudio; null for a bad index. */
const wchar_t *Jx_Ea_GetOutFileName(int index);

/* ---- Job parameters: setters give 1, or 0 for a bad index (nothing changes); getters of a value
 * give the value, or 0 for a bad index. Values are stored without validation. ---- */

/* Stores start and end as given; duration only when it is above 0 (-1 keeps the probed one). */
int Jx_Ea_SetRange(int index, double duration, double start, double end);
int Jx_Ea_GetRange(int index, double *duration, double *start, double *end);
int Jx_Ea_SetVolume(int index, int percent);
int Jx_Ea_GetVolume(int index);
/* Selects the audio stream to convert by its container stream index. */
int Jx_Ea_SetAudio(int index, int streamIndex);
/* The selected stream index, -1 when the file has no audio stream. */
int Jx_Ea_GetAudio(int index);
/* The video stream index, -1 when none; 0 for a bad index (as for a video stream at index 0). */
int Jx_Ea_GetVideo(int index);
/* The container's media-type code (0x1xxx containers that can hold video, 0x2xxx audio). */
int Jx_Ea_GetMediaType(int index);
int Jx_Ea_SetFade(int index, double fadeIn, double fadeOut);
int Jx_Ea_GetFade(int index, double *fadeIn, double *fadeOut);
/* Output format code, codec short name (empty: the format chooses), bitrate in kbit/s as text,
 * sample rate and channel count; a null codec or bitrate counts as empty. */
int Jx_Ea_SetFormat(int index, int format, const wchar_t *codec, const wchar_t *bitrate,
                    int sampleRate, int channels);
/* format, sampleRate and channels are required; codec and bitrate (JX_EA_FORMAT_CHARS each) are
 * written when not null. */
int Jx_Ea_GetFormat(int index, int *format, wchar_t *codec, wchar_t *bitrate, int *sampleRate,
                    int *channels);
/* One entry per audio stream, in ascending stream-index order: the container stream index and
 * the container's stream id. Returns the number of entries written (at most
 * JX_EA_MAX_AUDIO_STREAMS), 0 for a bad index. */
int Jx_Ea_GetAudioList(int index, int *streamIndexes, int *streamIds);
/* Stores the eight tag texts of one of the job's audio streams (a null text stores an empty one).
 * 0 for a bad job index or a stream that is not one of the job's audio streams. */
int Jx_Ea_SetMetadata(int index, int streamIndex, const wchar_t *title, const wchar_t *timestamp,
                      const wchar_t *author, const wchar_t *copyright, const wchar_t *comment,
                      const wchar_t *album, const wchar_t *track, const wchar_t *year);
/* Copies the eight tag texts (JX_EA_TAG_CHARS each, all required); a stream that is not one of
 * the job's audio streams gives eight empty texts. 0 for a bad job index. */
int Jx_Ea_GetMetadata(int index, int streamIndex, wchar_t *title, wchar_t *timestamp,
                      wchar_t *author, wchar_t *copyright, wchar_t *comment, wchar_t *album,
                      wchar_t *track, wchar_t *year);

/* ---- Conversion ---- */

/* A valid index converts that job; any other index converts every job in order from job 0 and
 * stops after the first result of 0 or less (an empty list gives 1). Results: 1 converted (the
 * output exists and is not empty), -1 failed, -11 stopped through the callback (which may be
 * null). While it runs the callback must not change the job list. */
int Jx_Ea_EncodeAudio(int index, Jx_Ea_CallBack callback);

/* Why the last job that Jx_Ea_EncodeAudio converted failed to write a file, as an errno value
 * (ENOSPC for a full disk, EDQUOT, EFBIG, ...): the write of a pass's output, of a temporary file
 * or of the tags, or the rename onto the output path; 0 when no write of that job failed. */
int Jx_Ea_GetWriteError(void);

/* ---- Encoding-profile lists: read the profile file at profilePath (its first bits-per-sample
 * entry). Each returns the number of entries written from index 0 (at most
 * JX_EA_MAX_LIST_ENTRIES), 0 when the profile does not list what is asked for, or -1 when the path
 * is null or empty or the file does not load. ---- */

int Jx_Ea_GetSamprateList(const wchar_t *profilePath, int *sampleRates);
int Jx_Ea_GetChannelsList(const wchar_t *profilePath, int sampleRate, int *channels);
/* Bitrates in kbit/s as numbers (12.2 from "12.20", whatever the locale's decimal sign). */
int Jx_Ea_GetBitrateList(const wchar_t *profilePath, int sampleRate, int channels,
                         double *bitrates);

#ifdef __cplusplus
}
#endif

#endif
