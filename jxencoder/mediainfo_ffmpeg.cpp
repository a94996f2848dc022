// Probing a media file through the media libraries into plain records.
#include "mediainfo_ffmpeg.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/pixdesc.h>
}

#include "jxinput.h"
#include "jxnumeric.h"

namespace {

// Closes the input whatever way a probe leaves.
struct InputGuard {
    AVFormatContext* ctx = nullptr;
    ~InputGuard() { jx_input_close(&ctx); }
};

// Opens path with its stream information read. A format name that neither the media libraries
// nor a source of the engine's own knows is ignored, so the content is probed instead.
bool openProbed(const char* path, const char* formatName, InputGuard& in) {
    if (!path || !*path) return false;
    const char* fmt = formatName && *formatName ? formatName : nullptr;
    // Only a regular file (or a source of the engine's own): a named pipe whose writer keeps it
    // open would block the libraries' read for ever.
    int ret = jx_input_open(&in.ctx, path, fmt, nullptr, JX_INPUT_REGULAR_FILE);
    if (ret == AVERROR_DEMUXER_NOT_FOUND && fmt)
        ret = jx_input_open(&in.ctx, path, nullptr, nullptr, JX_INPUT_REGULAR_FILE);
    if (ret < 0) return false;
    return jx_input_find_stream_info(in.ctx) >= 0;
}

void copyText(char* out, const char* text) { av_strlcpy(out, text ? text : "", JX_INFO_TEXT); }

int clampInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// The decoder's name as clients know it: the floating-point MPEG audio decoders answer under the
// name of their codec ("mp3float" is "mp3").
const char* decoderName(const AVCodec* dec) {
    static const struct { const char* decoder; const char* name; } aliases[] = {
        {"mp1float", "mp1"},       {"mp2float", "mp2"},         {"mp3float", "mp3"},
        {"mp3adufloat", "mp3adu"}, {"mp3on4float", "mp3on4"},
    };
    for (const auto& a : aliases)
        if (std::strcmp(dec->name, a.decoder) == 0) return a.name;
    return dec->name;
}

void codecText(const AVCodecParameters* par, char* out) {
    if (const AVCodec* dec = avcodec_find_decoder(par->codec_id)) {
        copyText(out, decoderName(dec));
        return;
    }
    if (par->codec_id == AV_CODEC_ID_MPEG2TS) {
        copyText(out, "mpeg2ts");
        return;
    }
    if (par->codec_id != AV_CODEC_ID_NONE && avcodec_descriptor_get(par->codec_id)) {
        copyText(out, avcodec_get_name(par->codec_id));
        return;
    }
    unsigned tag = par->codec_tag;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO)
        std::snprintf(out, JX_INFO_TEXT, "%c%c%c%c", tag & 0xff, (tag >> 8) & 0xff,
                      (tag >> 16) & 0xff, (tag >> 24) & 0xff);
    else
        std::snprintf(out, JX_INFO_TEXT, "0x%04x", tag);
}

// Bits per sample of the PCM codecs whose bit rate follows from rate and channels; 0 otherwise.
int pcmBits(AVCodecID id) {
    switch (id) {
    case AV_CODEC_ID_PCM_S16LE: case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_U16LE: case AV_CODEC_ID_PCM_U16BE:
        return 16;
    case AV_CODEC_ID_PCM_S8: case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_PCM_MULAW: case AV_CODEC_ID_PCM_ALAW:
        return 8;
    case AV_CODEC_ID_PCM_S32LE: case AV_CODEC_ID_PCM_S32BE:
    case AV_CODEC_ID_PCM_U32LE: case AV_CODEC_ID_PCM_U32BE:
        return 32;
    case AV_CODEC_ID_PCM_S24LE: case AV_CODEC_ID_PCM_S24BE:
    case AV_CODEC_ID_PCM_U24LE: case AV_CODEC_ID_PCM_U24BE:
    case AV_CODEC_ID_PCM_S24DAUD:
        return 24;
    default:
        return 0;
    }
}

void fillStream(const AVStream* st, JxStreamInfo* s) {
    const AVCodecParameters* par = st->codecpar;
    s->id = st->id;
    s->codecId = par->codec_id;
    codecText(par, s->codec);
    switch (par->codec_type) {
    case AVMEDIA_TYPE_VIDEO: {
        copyText(s->type, "Video");
        if (par->format != AV_PIX_FMT_NONE)
            if (const char* pix = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format)))
                copyText(s->pixelFormat, pix);
        s->width = par->width;
        s->height = par->height;
        s->bitRate = clampInt(par->bit_rate);
        // The stream's real frame rate; else the average one, else the time base's reciprocal.
        AVRational r = st->r_frame_rate;
        if (!r.num || !r.den) r = st->avg_frame_rate;
        if (r.num && r.den) s->frameRate = static_cast<float>(av_q2d(r));
        else if (st->time_base.num && st->time_base.den)
            s->frameRate = static_cast<float>(st->time_base.den) / st->time_base.num;
        break;
    }
    case AVMEDIA_TYPE_AUDIO: {
        copyText(s->type, "Audio");
        s->channels = par->ch_layout.nb_channels;
        s->sampleRate = par->sample_rate;
        int bits = pcmBits(par->codec_id);
        s->bitRate = bits ? clampInt(int64_t(par->sample_rate) * par->ch_layout.nb_channels * bits)
                          : clampInt(par->bit_rate);
        break;
    }
    case AVMEDIA_TYPE_DATA:
        copyText(s->type, "Data");
        s->bitRate = clampInt(par->bit_rate);
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        copyText(s->type, "Subtitle");
        s->bitRate = clampInt(par->bit_rate);
        break;
    default:
        copyText(s->type, "UnKnown");
        break;
    }
}

int64_t orZero(int64_t t) { return t == AV_NOPTS_VALUE ? 0 : t; }

// A dictionary with something in it besides a language.
bool holdsTags(const AVDictionary* dict) {
    int count = av_dict_count(dict);
    return count > 1 || (count == 1 && !av_dict_get(dict, "language", nullptr, 0));
}

// The container's metadata; when it has none, that of the first audio stream that has some
// (an Ogg file's comments belong to its stream); null when neither has any.
const AVDictionary* listedMetadata(const AVFormatContext* ic) {
    if (holdsTags(ic->metadata)) return ic->metadata;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* st = ic->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && holdsTags(st->metadata))
            return st->metadata;
    }
    return nullptr;
}

}  // namespace

extern "C" int JXGetMediaFileInfo(const char* path, JxMediaFileInfo* info, const char* formatName) {
    JxCNumericScope numbers;  // the demuxers' and the description input's number texts
    InputGuard in;
    if (!openProbed(path, formatName, in)) return -1;
    const AVFormatContext* ic = in.ctx;
    int count = static_cast<int>(ic->nb_streams);
    if (!info) return count;

    copyText(info->formatName, ic->iformat ? ic->iformat->name : "");
    info->duration = orZero(ic->duration);
    info->startTime = orZero(ic->start_time);
    info->bitRate = clampInt(ic->bit_rate);
    int room = info->streams ? std::max(info->streamCount, 0) : 0;
    int filled = std::min(room, count);
    for (int i = 0; i < filled; ++i) fillStream(ic->streams[i], &info->streams[i]);
    info->streamCount = filled;
    return count;
}

extern "C" JxMetadataList* JXGetMetadata(const char* path) {
    JxCNumericScope numbers;
    InputGuard in;
    if (!openProbed(path, nullptr, in)) return nullptr;
    const AVDictionary* dict = listedMetadata(in.ctx);
    int count = av_dict_count(dict);
    if (count <= 0) return nullptr;

    auto* list = static_cast<JxMetadataList*>(av_mallocz(sizeof(JxMetadataList)));
    if (!list) return nullptr;
    list->pairs = static_cast<char**>(av_calloc(2 * size_t(count), sizeof(char*)));
    if (!list->pairs) {
        av_free(list);
        return nullptr;
    }
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, in the container's order.
    const AVDictionaryEntry* e = nullptr;
    while (list->count < count && (e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
        char* key = av_strdup(e->key);
        char* value = av_strdup(e->value);
        if (!key || !value) {
            av_free(key);
            av_free(value);
            JXFreeMetadata(list);
            return nullptr;
        }
        list->pairs[2 * list->count] = key;
        list->pairs[2 * list->count + 1] = value;
        ++list->count;
    }
    return list;
}

extern "C" void JXFreeMetadata(JxMetadataList* list) {
    if (!list) return;
    if (list->pairs)
        for (int i = 0; i < 2 * list->count; ++i) av_free(list->pairs[i]);
    av_free(list->pairs);
    av_free(list);
}
