// Option intake: one named option through the driver's table or the libraries' own options,
// number and time parsing, error texts, preset files.
#include "cmdutils.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "ffmpeg_internal.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
}

// Shared folder of preset files, searched after the user's own.
#ifndef JX_PRESET_DATADIR
#define JX_PRESET_DATADIR "/usr/share/ffmpeg"
#endif

namespace {

// Longest preset path, line, key and value.
constexpr size_t kPresetTextMax = 999;

// A linear scan up to the row with a null name; the first matching row wins.
const OptionDef *find_option(const OptionDef *table, const char *name) {
    for (const OptionDef *p = table; p->name; p++)
        if (std::strcmp(p->name, name) == 0) return p;
    return nullptr;
}

bool row_needs_value(const OptionDef *po) {
    // OPT_BOOL is tested first, so a boolean row never asks for a value, whatever other flags it
    // carries.
    if (po->flags & OPT_BOOL) return false;
    if (po->flags & (OPT_STRING | OPT_INT | OPT_INT64 | OPT_FLOAT | OPT_FUNC2)) return true;
    return (po->flags & HAS_ARG) != 0;
}

// Sets name on obj when it has a generic option of that name; the found option in *found.
// 0 when there is none, 1 when set, a negative AVERROR when the value was refused.
int set_generic(void *obj, const char *name, const char *value, int mask, const AVOption **found) {
    // mask is passed as the required option flags, so only options carrying all of them count.
    // *found is written only when one is found.
    const AVOption *o = av_opt_find(obj, name, nullptr, mask, 0);
    if (!o) return 0;
    *found = o;
    int ret = av_opt_set(obj, name, value, 0);
    return ret < 0 ? ret : 1;
}

// Whether some codec or format (by its private class) has an option of that name.
bool known_private(const AVClass *cls, const char *name) {
    // av_opt_find with AV_OPT_SEARCH_FAKE_OBJ takes the address of a class pointer instead of an
    // instance. AV_OPT_SEARCH_CHILDREN also searches the child classes, which are the codecs' or
    // formats' private classes.
    return av_opt_find(&cls, name, nullptr, 0, AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ) !=
           nullptr;
}

bool has_private(const AVClass *cls, const char *name) {
    // A null class has no options. Without AV_OPT_SEARCH_CHILDREN, only the class's own options
    // are searched.
    return cls && av_opt_find(&cls, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
}

// 1 when obj takes the value, else the refusal.
int takes(void *obj, const char *name, const char *value) {
    int ret = av_opt_set(obj, name, value, 0);
    return ret < 0 ? ret : 1;
}

// A private value is tried on every codec or format that has the option: 1 when one takes it,
// 0 when none has the option, else a refusal.
int codec_private_value(const char *name, const char *value) {
    // result keeps the last refusal; the loop ends at the first codec whose private data takes the
    // value. So the function returns 0 only when no codec has the option.
    int result = 0;
    void *it = nullptr;
    while (const AVCodec *c = av_codec_iterate(&it)) {
        if (!has_private(c->priv_class, name)) continue;
        // A throwaway context gives the codec's private data with its defaults, and it is freed
        // again before the next codec.
        AVCodecContext *ctx = avcodec_alloc_context3(c);
        if (!ctx) throw std::bad_alloc();
        if (ctx->priv_data) result = takes(ctx->priv_data, name, value);
        avcodec_free_context(&ctx);
        if (result > 0) break;
    }
    return result;
}

// Muxers and demuxers alike: their private data is their class, then the option fields.
template <class Format>
int format_private_value(const Format *(*next)(void **), const char *name, const char *value) {
    int result = 0;
    void *it = nullptr;
    while (const Format *f = next(&it)) {
        // The private data must at least hold the class pointer written below; a format with less
        // is skipped.
        if (!has_private(f->priv_class, name) || f->priv_data_size < (int)sizeof(AVClass *))
            continue;
        void *obj = av_mallocz(f->priv_data_size);
        if (!obj) throw std::bad_alloc();
        *static_cast<const AVClass **>(obj) = f->priv_class;
        // Defaults are set before the value, and av_opt_free then releases whatever the options
        // allocated, such as strings, before the block itself is freed.
        av_opt_set_defaults(obj);
        result = takes(obj, name, value);
        av_opt_free(obj);
        av_free(obj);
        if (result > 0) break;
    }
    return result;
}

int format_private_value(const char *name, const char *value) {
    // Muxers are tried first. Otherwise the demuxers' result wins when it is an acceptance or a
    // refusal; if no demuxer has the option, the muxers' result stands. For example, a muxer
    // refusal with no demuxer option returns the refusal.
    int muxers = format_private_value(av_muxer_iterate, name, value);
    if (muxers > 0) return muxers;
    int demuxers = format_private_value(av_demuxer_iterate, name, value);
    return demuxers != 0 ? demuxers : muxers;
}

AVDictionary *filter_private(AVDictionary *given, const AVClass *cls) {
    AVDictionary *out = nullptr;
    if (!cls) return out;
    const AVDictionaryEntry *e = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so this walks the whole
    // dictionary. The caller owns the dictionary returned.
    while ((e = av_dict_get(given, "", e, AV_DICT_IGNORE_SUFFIX)))
        if (av_opt_find(&cls, e->key, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ))
            av_dict_set(&out, e->key, e->value, 0);
    return out;
}

// Whether a name taken relative to a folder stays inside it: no part of it is "..".
bool stays_inside(const std::string &relative) {
    // The text is split at '/' and fails when any part is exactly "..". "a/../b" fails, while
    // "..x" and "" pass.
    size_t start = 0;
    for (;;) {
        size_t end = relative.find('/', start);
        if (relative.compare(start, end == std::string::npos ? std::string::npos : end - start,
                             "..") == 0)
            return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

// Opens path when it is a regular file that fits the path limit.
bool open_preset(std::ifstream &in, const std::string &path) {
    struct stat st;
    // stat is used so that directories and other non-regular files are refused before opening.
    if (path.size() > kPresetTextMax || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    in.open(path);
    if (in.is_open()) return true;
    // A failed open sets failbit; clearing it leaves the stream usable for the next candidate.
    in.clear();
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
int opt_by_name(const char *name, const char *value, const OptionDef *table) {
    const OptionDef *po = find_option(table, name);
    // An unknown name goes to the "default" row, whose handler still receives the original name.
    // Without such a row the call returns -1.
    if (!po) po = find_option(table, "default");
    if (!po) return -1;
    // A null value is allowed only for rows that take none, such as booleans.
    if (!value && row_needs_value(po)) {
        fprintf(stderr, "Missing argument for option '%s'\n", name);
        return -1;
    }
    void *dst = po->u.dst_ptr;
    // By the check above, value is non-null on every path that reads it except the last, func_arg,
    // which may get null.
    if (po->flags & OPT_STRING) {
        *static_cast<std::string *>(dst) = value;
    } else if (po->flags & OPT_BOOL) {
        *static_cast<int *>(dst) = 1;
    } else if (po->flags & OPT_INT) {
        *static_cast<int *>(dst) = (int)parse_number_or_die(name, value, OPT_INT64, INT_MIN, INT_MAX);
    } else if (po->flags & OPT_INT64) {
        *static_cast<int64_t *>(dst) =
            (int64_t)parse_number_or_die(name, value, OPT_INT64, -0x1p63, 0x1p63);
    } else if (po->flags & OPT_FLOAT) {
        *static_cast<float *>(dst) = (float)JxStrtodC(value, nullptr);
    } else if (po->flags & OPT_FUNC2) {
        // A handler's negative return becomes -1.
        if (po->u.func2_arg(name, value) < 0) return -1;
    } else {
        po->u.func_arg(value);
    }
    return 0;
}

int opt_default(const char *name, const char *value) {
    // The shared contexts are null between global_opts_free and global_opts_reinit, so no option
    // can be set then.
    if (!avcodec_opts[0] || !avformat_opts || !sws_opts) return -1;   // between runs
    // The array is indexed by AVMediaType: video, audio, data, subtitle, attachment. A 0 mask
    // matches any option, so the data and attachment contexts take every codec option.
    static const int type_masks[AVMEDIA_TYPE_NB] = {
        AV_OPT_FLAG_VIDEO_PARAM, AV_OPT_FLAG_AUDIO_PARAM, 0, AV_OPT_FLAG_SUBTITLE_PARAM, 0};
    const AVOption *o = nullptr;
    int ret = 0;
    for (int type = 0; type < AVMEDIA_TYPE_NB && ret >= 0; type++) {
        // The lookup always goes through context 0, with the type's mask deciding; the value goes
        // to that type's own context. The loop stops at the first refusal.
        const AVOption *o2 = av_opt_find(avcodec_opts[0], name, nullptr, type_masks[type], 0);
        if (!o2) continue;
        o = o2;
        ret = av_opt_set(avcodec_opts[type], name, value, 0);
    }
    // The format and scaler contexts are tried only when no codec option matched.
    if (!o) ret = set_generic(avformat_opts, name, value, 0, &o);
    if (!o) ret = set_generic(sws_opts, name, value, 0, &o);
    // A prefix picks one context: "vb" sets "b" on the video codec context only. A single-letter
    // name is not split.
    if (!o && (name[0] == 'a' || name[0] == 'v' || name[0] == 's') && name[1]) {
        AVMediaType type = name[0] == 'a'   ? AVMEDIA_TYPE_AUDIO
                           : name[0] == 'v' ? AVMEDIA_TYPE_VIDEO
                                            : AVMEDIA_TYPE_SUBTITLE;
        ret = set_generic(avcodec_opts[type], name + 1, value, 0, &o);
    }
    if (!o) {
        // Options of one codec or one format only; kept until that codec or format is opened.
        // The value is checked now, against every codec or format that has the option.
        if (known_private(avcodec_get_class(), name)) {
            // Only a refusal is fatal; a value that no codec or format could be built to test is
            // still stored.
            if (codec_private_value(name, value) < 0)
                fatal_error("Invalid value '%s' for option '%s'\n", value, name);
            av_dict_set(&codec_private_opts, name, value, 0);
            return 0;
        }
        if (known_private(avformat_get_class(), name)) {
            if (format_private_value(name, value) < 0)
                fatal_error("Invalid value '%s' for option '%s'\n", value, name);
            av_dict_set(&format_private_opts, name, value, 0);
            return 0;
        }
        return -1;
    }
    // ret holds the outcome of whichever branch set the option, so any refusal ends the program
    // here.
    if (ret < 0) fatal_error("Invalid value '%s' for option '%s'\n", value, name);
    // set_context_opts later copies the options named in this list.
    opt_names.push_back(o->name);   // as the library names it

    // The format context's debug flags are called "fdebug" in the current libraries.
    int64_t debug = 0;
    // Debug logging turns on as soon as either context has a non-zero debug value after this
    // option.
    if ((av_opt_get_int(avcodec_opts[0], "debug", 0, &debug) >= 0 && debug) ||
        (av_opt_get_int(avformat_opts, "fdebug", 0, &debug) >= 0 && debug))
        av_log_set_level(AV_LOG_DEBUG);
    return 0;
}

// Each recorded option whose flags include all of flags goes from opts_ctx to ctx as text.
// av_opt_get allocates that text, and av_free releases it.
void set_context_opts(void *ctx, void *opts_ctx, int flags) {
    if (!ctx || !opts_ctx) return;
    for (const std::string &name : opt_names) {
        const AVOption *o = av_opt_find(opts_ctx, name.c_str(), nullptr, 0, 0);
        if (!o || (o->flags & flags) != flags) continue;
        uint8_t *text = nullptr;
        if (av_opt_get(opts_ctx, name.c_str(), 0, &text) >= 0 && text)
            av_opt_set(ctx, name.c_str(), reinterpret_cast<const char *>(text), 0);
        av_free(text);
    }
}

AVDictionary *private_codec_options(const AVCodec *codec) {
    // Only entries that the codec's own class defines are handed on, in a new dictionary that the
    // caller frees.
    return codec ? filter_private(codec_private_opts, codec->priv_class) : nullptr;
}

AVDictionary *private_format_options(const AVClass *format_class) {
    return filter_private(format_private_opts, format_class);
}

void global_opts_free() {
    for (AVCodecContext *&c : avcodec_opts) avcodec_free_context(&c);
    // avcodec_free_context and av_dict_free null their pointers, but these two free calls do not,
    // hence the explicit resets that opt_default relies on.
    avformat_free_context(avformat_opts);
    avformat_opts = nullptr;
    sws_freeContext(sws_opts);
    sws_opts = nullptr;
    av_dict_free(&codec_private_opts);
    av_dict_free(&format_private_opts);
}

void global_opts_reinit() {
    // Freeing first lets this run again between runs without leaking the previous contexts.
    global_opts_free();
    for (int type = 0; type < AVMEDIA_TYPE_NB; type++) {
        avcodec_opts[type] = avcodec_alloc_context3(nullptr);
        if (avcodec_opts[type]) avcodec_opts[type]->codec_type = (AVMediaType)type;
    }
    avformat_opts = avformat_alloc_context();
    sws_opts = sws_alloc_context();
    if (sws_opts) {
        av_opt_set_int(sws_opts, "srcw", 16, 0);
        av_opt_set_int(sws_opts, "srch", 16, 0);
        av_opt_set_int(sws_opts, "dstw", 16, 0);
        av_opt_set_int(sws_opts, "dsth", 16, 0);
        av_opt_set_int(sws_opts, "src_format", AV_PIX_FMT_YUV420P, 0);
        av_opt_set_int(sws_opts, "dst_format", AV_PIX_FMT_YUV420P, 0);
        // The scaler flags are copied from g_opt at this call, so later changes to g_opt.sws_flags
        // take effect only after another reinit.
        av_opt_set_int(sws_opts, "sws_flags", g_opt.sws_flags, 0);
    }
    // Every allocation is attempted before any throw, and the ones that succeeded stay in the
    // globals for global_opts_free.
    for (AVCodecContext *c : avcodec_opts)
        if (!c) throw std::bad_alloc();
    if (!avformat_opts || !sws_opts) throw std::bad_alloc();
}

// ---------------------------------------------------------------------------------------------
double parse_number_or_die(const char *name, const char *text, int kind, double min, double max) {
    char *tail = nullptr;
    errno = 0;
    double d = JxStrtodC(text, &tail);
    // A trailing character rejects "12.5k". An empty text leaves tail on its '\0' and reads as 0.
    // NaN is tested apart because it fails both range comparisons below.
    if (*tail || std::isnan(d)) fatal_error("Expected number for %s but found: %s\n", name, text);
    if (d < min || d > max)
        fatal_error("The value for %s was %s which is not within %f - %f\n", name, text, min, max);
    // The range tests come first so the cast only sees values inside int64_t. "2.5" casts to 2,
    // which differs from 2.5, so it is refused.
    if (kind == OPT_INT64 && (d >= 0x1p63 || d < -0x1p63 || (double)(int64_t)d != d))
        fatal_error("Expected int64 for %s but found %s\n", name, text);
    return d;
}

int64_t parse_time_or_die(const char *name, const char *text, int is_duration) {
    int64_t us = 0;
    // av_parse_time gives microseconds; is_duration selects between the duration and the date
    // syntax, and the matching message.
    if (av_parse_time(&us, text, is_duration) < 0)
        fatal_error("Invalid %s specification for %s: %s\n", is_duration ? "duration" : "date",
                    name, text);
    return us;
}

void print_error(const char *filename, int err) {
    const char *text;
    switch (err) {
    case AVERROR(EPROTONOSUPPORT):
    case AVERROR_PROTOCOL_NOT_FOUND:
        text = "%s: Unsupported network protocol\n";
        break;
    case AVERROR(EILSEQ):
    case AVERROR_INVALIDDATA:
    case AVERROR_DEMUXER_NOT_FOUND:
        text = "%s: Unknown format\n";
        break;
    case AVERROR(EDOM):
        // These texts go to fprintf as the format, so "%%" prints a literal '%'.
        text = "%s: Incorrect image filename syntax.\n"
               "Use '%%d' to specify the image number:\n"
               "  for img1.jpg, img2.jpg, ..., use 'img%%d.jpg';\n"
               "  for img001.jpg, img002.jpg, ..., use 'img%%03d.jpg'.\n";
        break;
    case AVERROR(EINVAL):
        text = "%s: Error while parsing header\n";
        break;
    case AVERROR(ENOMEM):
        text = "%s: memory allocation error occurred\n";
        break;
    case AVERROR(EIO):
        text = "%s: I/O error occurred\n"
               "Usually that means that input file is truncated and/or corrupted.\n";
        break;
    case AVERROR(ENOENT):
        text = "%s: no such file or directory\n";
        break;
    default:
        text = "%s: Error while opening file\n";
        break;
    }
    fprintf(stderr, text, filename);
}

// ---------------------------------------------------------------------------------------------
// Presets: a file of "key=value" lines, looked for by its name (and by the codec's name and its
// name) in the user's and then the shared preset folder; a name that begins with "./" or "/" and
// is in neither folder is then opened as the path it is.
int opt_preset(const char *opt, const char *arg) {
    const std::string name = arg ? arg : "";
    // 'v' and 'a' pick the video and audio codec names; any other first letter picks the subtitle
    // one.
    const std::string &codec_name = opt[0] == 'v'   ? g_opt.video_codec_name
                                    : opt[0] == 'a' ? g_opt.audio_codec_name
                                                    : g_opt.subtitle_codec_name;
    std::vector<std::string> folders;
    if (const char *home = std::getenv("HOME")) folders.push_back(std::string(home) + "/.ffmpeg");
    folders.push_back(JX_PRESET_DATADIR);

    std::ifstream in;
    std::string path;
    // In each folder the bare name is tried before "codec-name": codec "aac" and name "hq" try
    // hq.ffpreset, then aac-hq.ffpreset. The whole user folder is searched before the shared one.
    const std::string names[2] = {name, codec_name.empty() ? "" : codec_name + "-" + name};
    for (size_t i = 0; i < folders.size() && !in.is_open(); i++)
        for (const std::string &n : names) {
            path = folders[i] + "/" + n + ".ffpreset";
            // An empty name, as when no codec is set, and a name with a ".." part are both
            // skipped.
            if (!n.empty() && stays_inside(n) && open_preset(in, path)) break;
        }
    // A direct path is tried only after both folders. path is replaced so that later messages name
    // the file actually read.
    if (!in.is_open() && (name.compare(0, 2, "./") == 0 || name.compare(0, 1, "/") == 0) &&
        open_preset(in, name))
        path = name;
    if (!in.is_open()) fatal_error("File for preset '%s' not found\n", name.c_str());

    std::string line;
    while (std::getline(in, line)) {
        // Blank lines and leading blanks are skipped, as between the lines of the format.
        size_t start = line.find_first_not_of(" \t\r\v\f");
        if (start == std::string::npos) continue;
        line.erase(0, start);
        // The length limit applies after the leading blanks are removed.
        if (line.size() > kPresetTextMax)
            fatal_error("%s: Invalid syntax: '%s'\n", path.c_str(), line.c_str());
        if (line[0] == '#') continue;
        size_t eq = line.find('=');
        // The line splits at its first '=', so a value may contain '='. "=1" and "b=" are both
        // fatal.
        if (eq == std::string::npos || eq == 0 || eq + 1 == line.size())
            fatal_error("%s: Invalid syntax: '%s'\n", path.c_str(), line.c_str());
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        // Codec keys go to the codec setters; every other key must be accepted by opt_default.
        if (key == "acodec") {
            opt_audio_codec(value.c_str());
        } else if (key == "vcodec") {
            opt_video_codec(value.c_str());
        } else if (key == "scodec") {
            opt_subtitle_codec(value.c_str());
        } else if (opt_default(key.c_str(), value.c_str()) < 0) {
            fatal_error("%s: Invalid option or argument: '%s', parsed as '%s' = '%s'\n",
                        path.c_str(), line.c_str(), key.c_str(), value.c_str());
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
void show_help_options(const OptionDef *table, const char *title, int req_flags, int rej_flags) {
    bool first = true;
    for (const OptionDef *po = table; po->name; po++) {
        // A row is shown when it has all of req_flags and none of rej_flags. The title is printed
        // only before the first shown row, so an empty selection prints nothing.
        if ((po->flags & req_flags) != req_flags || (po->flags & rej_flags)) continue;
        if (first) {
            printf("%s", title);
            first = false;
        }
        std::string label = po->name;
        if (po->flags & HAS_ARG) {
            label += ' ';
            label += po->argname ? po->argname : "";
        }
        // The label is cut to 63 characters and padded to 17 columns, so longer labels push the
        // help text to the right.
        if (label.size() > 63) label.resize(63);
        printf("-%-17s  %s\n", label.c_str(), po->help ? po->help : "");
    }
}
