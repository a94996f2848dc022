// The job list behind the Jx_Ea_ C interface: jobs by number, their choices and output paths.
#include "jxencode_audio.h"

#include <algorithm>
#include <cwchar>
#include <new>
#include <string>

#include "jxencode_audio_funcs.h"
#include "jxmediaitem.h"

// The process-wide job state: items holds the jobs by number, outFolder the shared folder, and
// outPath the last path built by Jx_Ea_GetOutFileName, kept here so that the pointer it returns
// outlives the call. The encoding code reads the same list to find jobs and their sources.
_JxMediaAudio g_Media;

namespace {

// Every setter and getter goes through this bounds check, so a negative or too large number gives
// null and never touches the vector; the pointer is only good until the list is next added to or
// erased from.
JxMediaItem* job(int index) {
    if (index < 0 || static_cast<size_t>(index) >= g_Media.items.size()) return nullptr;
    return &g_Media.items[static_cast<size_t>(index)];
}

// A null text becomes an empty one, so assigning it to a std::wstring never reads through a null
// pointer.
const wchar_t* orEmpty(const wchar_t* text) { return text ? text : L""; }

// Copies text with its terminator into a caller's buffer of room wide characters, cut to fit.
void copyBounded(wchar_t* out, const std::wstring& text, size_t room) {
    // room must be at least 1, since room - 1 keeps a place for the terminator; for example, a
    // 5-character text with room 4 copies 3 characters and then L'\0'.
    size_t n = std::min(text.size(), room - 1);
    std::wmemcpy(out, text.data(), n);
    out[n] = L'\0';
}

// The eight tag texts of a stream, in the interface's order.
std::wstring JxAudioItem::*const kTags[8] = {
    &JxAudioItem::title,   &JxAudioItem::timestamp, &JxAudioItem::author, &JxAudioItem::copyright,
    &JxAudioItem::comment, &JxAudioItem::album,     &JxAudioItem::track,  &JxAudioItem::year,
};

}  // namespace

// ---- Job list ----

extern "C" int Jx_Ea_AddMediaFile(const wchar_t* path, int loadTags) {
    if (!path) return -1;
    try {
        JxMediaItem item;
        // The job is filled by probing before anything is appended, so a file that fails to probe
        // leaves the list unchanged.
        if (!LoadAudioItems(path, item, loadTags != 0)) return -1;
        item.srcPath = path;
        g_Media.items.push_back(std::move(item));
        // The new job is the last one, so its number is the new size minus one.
        return static_cast<int>(g_Media.items.size()) - 1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

extern "C" void Jx_Ea_RemoveMediaFile(int index) {
    // Erasing moves every later job down by one, which keeps job numbers 0 to count - 1 with no
    // gaps.
    if (job(index)) g_Media.items.erase(g_Media.items.begin() + index);
}

extern "C" void Jx_Ea_ClearMediaFile(void) { g_Media.items.clear(); }

// ---- Output folder and names ----

extern "C" void Jx_Ea_SetSetOutFolder(const wchar_t* folder) {
    try {
        g_Media.outFolder = orEmpty(folder);
    } catch (const std::bad_alloc&) {
    }
}

extern "C" const wchar_t* Jx_Ea_GetSetOutFolder(void) { return g_Media.outFolder.c_str(); }

extern "C" void Jx_Ea_SetOutFileName(int index, const wchar_t* name) {
    JxMediaItem* item = job(index);
    if (!item) return;
    try {
        item->outName = orEmpty(name);
    } catch (const std::bad_alloc&) {
    }
}

extern "C" const wchar_t* Jx_Ea_GetOutFileName(int index) {
    const JxMediaItem* item = job(index);
    if (!item) return nullptr;
    try {
        std::wstring path = g_Media.outFolder;
        // A "/" is added unless the folder already ends in a slash or backslash. For example,
        // folder "C:\music", name "song" and AF_MP3 give "C:\music/song.mp3", and an empty folder
        // gives "/song.mp3".
        if (path.empty() || (path.back() != L'/' && path.back() != L'\\')) path += L'/';
        path += item->outName;
        // ext stays empty for formats outside 1 to 16, because GetExtension then writes nothing,
        // and so no dot is added.
        wchar_t ext[16] = L"";
        GetExtension(static_cast<_AudioFormat>(item->format), ext);
        if (ext[0]) path += L'.' + std::wstring(ext);
        // Swapping the path into g_Media.outPath keeps the returned pointer valid until the next
        // build replaces it.
        g_Media.outPath.swap(path);
        return g_Media.outPath.c_str();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- Job parameters ----

extern "C" int Jx_Ea_SetRange(int index, double duration, double start, double end) {
    JxMediaItem* item = job(index);
    if (!item) return 0;
    // Only a positive duration replaces the probed one, so passing -1 or 0 keeps it; start and end
    // are stored unchecked.
    if (duration > 0) item->duration = duration;
    item->clipStart = start;
    item->clipEnd = end;
    return 1;
}

extern "C" int Jx_Ea_GetRange(int index, double* duration, double* start, double* end) {
    const JxMediaItem* item = job(index);
    if (!item) return 0;
    if (duration) *duration = item->duration;
    if (start) *start = item->clipStart;
    if (end) *end = item->clipEnd;
    return 1;
}

extern "C" int Jx_Ea_SetVolume(int index, int percent) {
    JxMediaItem* item = job(index);
    if (!item) return 0;
    // The percentage is stored as given; a pass later hands the driver volume × 256 / 100, so 150
    // becomes 384.
    item->volume = percent;
    return 1;
}

extern "C" int Jx_Ea_GetVolume(int index) {
    const JxMediaItem* item = job(index);
    return item ? item->volume : 0;
}

extern "C" int Jx_Ea_SetAudio(int index, int streamIndex) {
    JxMediaItem* item = job(index);
    if (!item) return 0;
    // The number is not checked against the job's audio streams.
    item->audioStream = streamIndex;
    return 1;
}

extern "C" int Jx_Ea_GetAudio(int index) {
    const JxMediaItem* item = job(index);
    // A bad job number gives 0, the same value as a real stream at index 0.
    return item ? item->audioStream : 0;
}

extern "C" int Jx_Ea_GetVideo(int index) {
    const JxMediaItem* item = job(index);
    return item ? item->videoStream : 0;
}

extern "C" int Jx_Ea_GetMediaType(int index) {
    const JxMediaItem* item = job(index);
    return item ? item->mediaType : 0;
}

extern "C" int Jx_Ea_SetFade(int index, double fadeIn, double fadeOut) {
    JxMediaItem* item = job(index);
    if (!item) return 0;
    item->fadeIn = fadeIn;
    item->fadeOut = fadeOut;
    return 1;
}

extern "C" int Jx_Ea_GetFade(int index, double* fadeIn, double* fadeOut) {
    const JxMediaItem* item = job(index);
    if (!item) return 0;
    if (fadeIn) *fadeIn = item->fadeIn;
    if (fadeOut) *fadeOut = item->fadeOut;
    return 1;
}

extern "C" int Jx_Ea_SetFormat(int index, int format, const wchar_t* codec, const wchar_t* bitrate,
                               int sampleRate, int channels) {
    JxMediaItem* item = job(index);
    if (!item) return 0;
    try {
        // Both copies are built before either field changes, so running out of memory leaves codec
        // and bitrate as they were and skips the numeric fields too.
        std::wstring c = orEmpty(codec), b = orEmpty(bitrate);
        item->codec.swap(c);
        item->bitrate.swap(b);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    item->format = format;
    item->sampleRate = sampleRate;
    item->channels = channels;
    return 1;
}

extern "C" int Jx_Ea_GetFormat(int index, int* format, wchar_t* codec, wchar_t* bitrate,
                               int* sampleRate, int* channels) {
    const JxMediaItem* item = job(index);
    if (!item) return 0;
    if (format) *format = item->format;
    if (sampleRate) *sampleRate = item->sampleRate;
    if (channels) *channels = item->channels;
    if (codec) copyBounded(codec, item->codec, JX_EA_FORMAT_CHARS);
    if (bitrate) copyBounded(bitrate, item->bitrate, JX_EA_FORMAT_CHARS);
    return 1;
}

extern "C" int Jx_Ea_GetAudioList(int index, int* streamIndexes, int* streamIds) {
    const JxMediaItem* item = job(index);
    if (!item) return 0;
    int n = 0;
    // Entries follow the iteration order of audios and stop at JX_EA_MAX_AUDIO_STREAMS; either
    // array may be null, and the count is still returned.
    for (const auto& [streamIndex, audio] : item->audios) {
        if (n == JX_EA_MAX_AUDIO_STREAMS) break;
        if (streamIndexes) streamIndexes[n] = streamIndex;
        if (streamIds) streamIds[n] = audio.id;
        ++n;
    }
    return n;
}

extern "C" int Jx_Ea_SetMetadata(int index, int streamIndex, const wchar_t* title,
                                 const wchar_t* timestamp, const wchar_t* author,
                                 const wchar_t* copyright, const wchar_t* comment,
                                 const wchar_t* album, const wchar_t* track, const wchar_t* year) {
    JxMediaItem* item = job(index);
    if (!item) return 0;
    auto it = item->audios.find(streamIndex);
    if (it == item->audios.end()) return 0;
    // These eight texts line up, index for index, with the members listed in kTags.
    const wchar_t* texts[8] = {title, timestamp, author, copyright, comment, album, track, year};
    try {
        // The edits go to a copy that replaces the stored stream only once all eight are set, so a
        // bad_alloc partway through leaves the old tags.
        JxAudioItem updated = it->second;  // all eight or none
        for (int i = 0; i < 8; ++i) updated.*kTags[i] = orEmpty(texts[i]);
        it->second = std::move(updated);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

extern "C" int Jx_Ea_GetMetadata(int index, int streamIndex, wchar_t* title, wchar_t* timestamp,
                                 wchar_t* author, wchar_t* copyright, wchar_t* comment,
                                 wchar_t* album, wchar_t* track, wchar_t* year) {
    const JxMediaItem* item = job(index);
    if (!item) return 0;
    wchar_t* out[8] = {title, timestamp, author, copyright, comment, album, track, year};
    auto it = item->audios.find(streamIndex);
    // Null buffers are skipped; when the stream is not one of the job's audio streams, each buffer
    // gets an empty text and the call still returns 1.
    for (int i = 0; i < 8; ++i) {
        if (!out[i]) continue;
        if (it == item->audios.end()) out[i][0] = L'\0';
        else copyBounded(out[i], it->second.*kTags[i], JX_EA_TAG_CHARS);
    }
    return 1;
}
