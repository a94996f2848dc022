// Filling a new job from what probing finds in its file.
#include <strings.h>

#include <string>
#include <vector>

#include "jxencodechar.h"
#include "jxmediainfo.h"
#include "jxmediaitem.h"
#include "jxsource.h"
#include "jxtags.h"

namespace {

// The codec family stored beside a stream's decoder name.
const wchar_t* codecFamily(const char* decoder) {
    if (strcasecmp(decoder, "pcm_s16be") == 0) return L"pcm";
    if (strcasecmp(decoder, "mp2") == 0) return L"mp2";
    if (strcasecmp(decoder, "dts") == 0) return L"dts";
    return L"ac3";
}

// Probes path into info with room for as many stream records as the file has: most files have
// few streams, so a first probe with modest room usually does, and a second one only follows when
// the file has more. Returns the stream count, or -1.
int probeAll(const char* path, std::vector<JxStreamInfo>& streams, JxMediaFileInfo& info,
             int* mediaType, const char* formatName) {
    if (streams.empty()) streams.resize(8);
    for (;;) {
        info = JxMediaFileInfo{};
        info.streams = streams.data();
        info.streamCount = static_cast<int>(streams.size());
        int count = JXGetMediaTypeEx_Ex(path, &info, mediaType, formatName);
        if (count <= 0 || info.streamCount == count) return count;
        streams.assign(static_cast<size_t>(count), JxStreamInfo{});
    }
}

}  // namespace

bool LoadAudioItems(const wchar_t* path, JxMediaItem& job, bool loadTags) {
    CW2AEX<128> name(path, JX_CODEPAGE_UTF8);
    if (!name || !*name) return false;
    // What the job's passes will read: the file of exactly that name where there is one.
    const std::string source = JxSourceReadName(name.m_psz);
    const char* utf8 = source.c_str();

    std::vector<JxStreamInfo> streams;
    JxMediaFileInfo info{};
    int mediaType = MEDIATYPE_UNKNOWN;
    if (probeAll(utf8, streams, info, &mediaType, nullptr) <= 0) return false;
    // ASF and RealMedia sources are probed once more with the engine's own input formats asked
    // for (the media libraries do not know these names, so it is an ordinary probe unless a source
    // of the engine's own claims them); that probe's classification is not used.
    if (mediaType == MEDIATYPE_WMV || mediaType == MEDIATYPE_RM) {
        int ignored = 0;
        std::vector<JxStreamInfo> again;
        JxMediaFileInfo info2{};
        if (probeAll(utf8, again, info2, &ignored,
                     mediaType == MEDIATYPE_WMV ? "jxds" : "jxds_rm") > 0) {
            streams.swap(again);
            info = info2;
            info.streams = streams.data();
        }
    }

    JxMediaItem filled = job;
    filled.duration = static_cast<double>(info.duration) * 10.0;  // microseconds to 100 ns
    filled.clipStart = 0;
    filled.clipEnd = filled.duration;
    filled.videoStream = -1;
    filled.audioStream = -1;
    filled.audios.clear();
    for (int i = 0; i < info.streamCount; ++i) {
        const JxStreamInfo& s = streams[static_cast<size_t>(i)];
        if (strcasecmp(s.type, "video") == 0) {
            filled.videoStream = i;
        } else if (strcasecmp(s.type, "audio") == 0) {
            JxAudioItem audio;
            audio.id = s.id;
            audio.decoderName = CA2WEX<128>(s.codec);
            audio.codecFamily = codecFamily(s.codec);
            audio.sampleRate = s.sampleRate;
            audio.channels = s.channels;
            filled.audios.emplace(i, std::move(audio));
            if (filled.audioStream < 0) filled.audioStream = i;
        }
    }
    filled.mediaType = mediaType;

    if (loadTags) {
        if (mediaType == MEDIATYPE_MP3) LoadAudioID3(utf8, filled);
        else LoadAudioMetadata(utf8, filled);
    }
    job = std::move(filled);
    return true;
}
