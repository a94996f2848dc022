#include "jxinput.h"

#include "jxsignals.h"

extern "C" {
#include <libavutil/avstring.h>
}

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct OpenInput {
    const JxInputSource *source;
    void *priv;
};

std::mutex g_lock;
std::vector<JxInputSource> g_sources;
std::unordered_map<AVFormatContext *, OpenInput> g_open;  // inputs opened by a source

const JxInputSource *claimant(const char *url, const char *format_name) {
    std::lock_guard<std::mutex> hold(g_lock);
    for (const JxInputSource &s : g_sources)
        if (s.claims && s.claims(url, format_name)) return &s;
    return nullptr;
}

// The source serving an open input, or none.
OpenInput served(AVFormatContext *ctx) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_open.find(ctx);
    return it != g_open.end() ? it->second : OpenInput{nullptr, nullptr};
}

// Input formats that open further resources named by the file's content (other files, network
// streams, capture devices, scripts), which a file whose format is probed from its content may
// not choose: playlists and manifests, concatenation scripts, session descriptions, filter
// graphs and script hosts. Capture devices are left out by their class as well.
const char *const kFormatsOpeningOthers[] = {
    "hls", "applehttp", "dash", "concat", "imf", "sdp", "rtp", "rtsp",
    "lavfi", "avisynth", "vapoursynth",
};

bool opensOthers(const AVInputFormat *f) {
    const AVClass *c = f->priv_class;
    if (c && AV_IS_INPUT_DEVICE(c->category)) return true;
    for (const char *name : kFormatsOpeningOthers)
        if (av_match_name(name, f->name)) return true;
    return false;
}

// Every input format a probe may choose: all the libraries have, less those above. Nested opens
// (a demuxer that opens another input) inherit the list from the context.
const std::string &probedFormats() {
    static const std::string list = [] {
        std::string names;
        void *it = nullptr;
        while (const AVInputFormat *f = av_demuxer_iterate(&it)) {
            if (opensOthers(f)) continue;
            if (!names.empty()) names += ',';
            names += f->name;
        }
        return names;
    }();
    return list;
}

bool isPipeName(const char *url) {
    return std::strcmp(url, "-") == 0 || std::strncmp(url, "pipe:", 5) == 0;
}

int openWith(AVFormatContext **pctx, AVFormatContext *pre, const std::string &url,
             const char *format_name, AVDictionary **options, const char *whitelist) {
    const AVInputFormat *fmt = nullptr;
    if (format_name && *format_name) {
        fmt = av_find_input_format(format_name);
        if (!fmt) {
            avformat_free_context(pre);
            return AVERROR_DEMUXER_NOT_FOUND;
        }
    }
    AVDictionary *opts = nullptr;
    if (options) av_dict_copy(&opts, *options, 0);
    av_dict_set(&opts, "protocol_whitelist", whitelist, 0);
    // A format the caller forces is the caller's choice; one probed from the content is not
    // allowed to open anything further.
    if (!fmt) av_dict_set(&opts, "format_whitelist", probedFormats().c_str(), 0);
    AVFormatContext *ctx = pre ? pre : avformat_alloc_context();
    if (!ctx) {
        av_dict_free(&opts);
        return AVERROR(ENOMEM);
    }
    // A signal that ends the run or the job also ends a read that would block.
    ctx->interrupt_callback.callback = JxSignalScope::interruptCallback;
    ctx->interrupt_callback.opaque = nullptr;
    int ret = avformat_open_input(&ctx, url.c_str(), fmt, &opts);
    av_dict_set(&opts, "protocol_whitelist", nullptr, 0);
    av_dict_set(&opts, "format_whitelist", nullptr, 0);
    if (options) {
        av_dict_free(options);
        *options = opts;
    } else {
        av_dict_free(&opts);
    }
    *pctx = ret < 0 ? nullptr : ctx;
    return ret < 0 ? ret : 0;
}

}  // namespace

extern "C" int jx_input_register(const JxInputSource *source) {
    if (!source || !source->name || !source->claims || !source->open) return AVERROR(EINVAL);
    std::lock_guard<std::mutex> hold(g_lock);
    for (const JxInputSource &s : g_sources)
        if (std::strcmp(s.name, source->name) == 0) return 0;
    g_sources.push_back(*source);
    return 0;
}

extern "C" int jx_input_claimed(const char *url, const char *format_name) {
    return url && claimant(url, format_name) != nullptr;
}

extern "C" int jx_input_format_opens_others(const char *format_name) {
    const AVInputFormat *f = format_name ? av_find_input_format(format_name) : nullptr;
    return f && opensOthers(f);
}

extern "C" int jx_input_open(AVFormatContext **pctx, const char *url, const char *format_name,
                             AVDictionary **options, int flags) {
    if (!pctx) return AVERROR(EINVAL);
    *pctx = nullptr;
    if (!url || !*url) return AVERROR(ENOENT);

    if (const JxInputSource *src = claimant(url, format_name)) {
        void *priv = nullptr;
        AVFormatContext *ctx = nullptr;
        int ret = src->open(&ctx, url, format_name, options, &priv);
        if (ret < 0) return ret;
        std::lock_guard<std::mutex> hold(g_lock);
        g_open[ctx] = OpenInput{src, priv};
        *pctx = ctx;
        return 0;
    }

    if (flags & JX_INPUT_REGULAR_FILE) {
        struct stat st;
        if (stat(url, &st) != 0) return AVERROR(errno);
        if (!S_ISREG(st.st_mode)) return AVERROR(EINVAL);
    }
    if ((flags & JX_INPUT_ALLOW_PIPE) && isPipeName(url))
        return openWith(pctx, nullptr, std::strcmp(url, "-") == 0 ? "pipe:0" : url, format_name,
                        options, JX_INPUT_PROTOCOLS_PIPE);
    // Anything else is a local file, whatever its name looks like.
    return openWith(pctx, nullptr, std::string("file:") + url, format_name, options,
                    JX_INPUT_PROTOCOLS);
}

extern "C" int jx_input_open_io(AVFormatContext **pctx, AVIOContext *pb, const char *url,
                                const char *format_name, AVDictionary **options) {
    if (!pctx || !pb) return AVERROR(EINVAL);
    *pctx = nullptr;
    AVFormatContext *pre = avformat_alloc_context();
    if (!pre) return AVERROR(ENOMEM);
    pre->pb = pb;
    pre->flags |= AVFMT_FLAG_CUSTOM_IO;
    return openWith(pctx, pre, url ? url : "", format_name, options, JX_INPUT_PROTOCOLS);
}

extern "C" int jx_input_find_stream_info(AVFormatContext *ctx) {
    OpenInput in = served(ctx);
    if (in.source && in.source->find_stream_info) return in.source->find_stream_info(in.priv, ctx);
    return avformat_find_stream_info(ctx, nullptr);
}

extern "C" int jx_input_read_packet(AVFormatContext *ctx, AVPacket *pkt) {
    OpenInput in = served(ctx);
    if (in.source && in.source->read_packet) return in.source->read_packet(in.priv, ctx, pkt);
    return av_read_frame(ctx, pkt);
}

extern "C" int jx_input_seek(AVFormatContext *ctx, int stream_index, int64_t min_ts, int64_t ts,
                             int64_t max_ts, int flags) {
    OpenInput in = served(ctx);
    if (in.source && in.source->seek)
        return in.source->seek(in.priv, ctx, stream_index, min_ts, ts, max_ts, flags);
    return avformat_seek_file(ctx, stream_index, min_ts, ts, max_ts, flags);
}

extern "C" void jx_input_close(AVFormatContext **pctx) {
    if (!pctx || !*pctx) return;
    AVFormatContext *ctx = *pctx;
    *pctx = nullptr;
    OpenInput in{nullptr, nullptr};
    {
        std::lock_guard<std::mutex> hold(g_lock);
        auto it = g_open.find(ctx);
        if (it != g_open.end()) {
            in = it->second;
            g_open.erase(it);
        }
    }
    if (in.source) {
        if (in.source->close) in.source->close(in.priv, ctx);
        else avformat_close_input(&ctx);
        return;
    }
    avformat_close_input(&ctx);
}
