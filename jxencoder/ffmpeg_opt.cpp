// The driver's option table and its handlers, opening an input ("i"), and targets.
#include <cctype>
#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <new>
#include <stdexcept>
#include <strings.h>

#include "cmdutils.h"
#include "ffmpeg_internal.h"
#include "jxinput.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/avutil.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

// Input formats of the engine's own, which the libraries do not list (opened by jx_input_open).
const char *const kEngineInputFormats[] = {"jxmulsrc"};

// Library demuxers are looked up first; the engine's own names are only compared when the
// libraries know no such format.
bool is_input_format(const char *name) {
    if (av_find_input_format(name)) return true;
    for (const char *f : kEngineInputFormats)
        if (std::strcmp(f, name) == 0) return true;
    return false;
}

// A whole number with a base prefix (0x hexadecimal, leading 0 octal), then one separator
// character skipped.
int read_number(const char *&p) {
    // Base 0 lets strtol take "0x1f" as hexadecimal and "017" as octal. The cursor is left at the
    // first character it could not use.
    char *end = nullptr;
    long v = std::strtol(p, &end, 0);
    p = end;
    // Whatever single character follows the number is skipped, ':' or not. At the end of the
    // string the cursor stays on the terminator, so later reads return 0 and callers can test *p.
    // Example: "3:1" yields 3 and leaves p at "1".
    if (*p) p++;
    return (int)v;
}

// ---------------------------------------------------------------------------------------------
// Handlers.
void opt_format(const char *arg) {
    // "pgmyuv" raises a flag that opt_input_file later reads to force the pgmyuv decoder, and the
    // format itself becomes image2.
    if (std::strcmp(arg, "pgmyuv") == 0) {
        g_opt.pgmyuv_compatibility_hack = 1;
        fprintf(stderr, "pgmyuv format is deprecated, use image2\n");
        arg = "image2";
    }
    // The same name is tried as both an input and an output format. Either side may come out
    // empty, and only when both do is the name reported as unknown.
    g_opt.file_iformat = is_input_format(arg) ? arg : "";
    g_opt.file_oformat = av_guess_format(arg, nullptr, nullptr);
    if (g_opt.file_iformat.empty() && !g_opt.file_oformat)
        fprintf(stderr, "Unknown input or output format: %s\n", arg);
}

// Opening the input happens right here while the command line is being read, so options meant for
// this input must come before its "i".
void opt_input(const char *arg) {
    opt_input_file(arg);
}

void opt_map(const char *arg) {
    // Once the table is full, further maps are reported and dropped, and parsing goes on.
    if (stream_maps.size() >= MAX_STREAM_MAPS) {
        fprintf(stderr, "Too many stream maps, ignoring '%s'\n", arg);
        return;
    }
    StreamMap m;
    const char *p = arg;
    // Example "0:1:0:2": file 0, stream 1, then the sync pair file 0, stream 2. For "0:1" nothing
    // is left after two reads, so the stream syncs to itself.
    m.file_index = read_number(p);
    m.stream_index = read_number(p);
    if (*p) {
        m.sync_file_index = read_number(p);
        m.sync_stream_index = read_number(p);
    } else {
        m.sync_file_index = m.file_index;
        m.sync_stream_index = m.stream_index;
    }
    stream_maps.push_back(m);
}

void opt_map_meta_data(const char *arg) {
    if (meta_data_maps.size() >= MAX_META_DATA_MAPS) {
        fprintf(stderr, "Too many metadata maps, ignoring '%s'\n", arg);
        return;
    }
    MetaDataMap m;
    const char *p = arg;
    // The output file index comes first and the input second, the reverse of the file:stream order
    // used by "map".
    m.out_file = read_number(p);
    m.in_file = read_number(p);
    meta_data_maps.push_back(m);
}

void opt_input_ts_scale(const char *arg) {
    const char *p = arg;
    // The scale is stored under the index of the next input to be opened, so "itsscale" has to
    // come before the "i" it applies to. A stream index outside 0..MAX_STREAMS-1 is silently
    // dropped.
    int stream = read_number(p);
    double scale = JxStrtodC(p, nullptr);
    if (stream >= 0 && stream < MAX_STREAMS && nb_input_files < MAX_FILES)
        input_files_ts_scale[nb_input_files][stream] = scale;
}

int opt_recording_time(const char *name, const char *arg) {
    // Passing 1 to parse_time_or_die reads the argument as a duration rather than a date.
    g_opt.recording_time = parse_time_or_die(name, arg, 1);
    return 0;
}

int opt_start_time(const char *name, const char *arg) {
    g_opt.start_time = parse_time_or_die(name, arg, 1);
    return 0;
}

int opt_input_ts_offset(const char *name, const char *arg) {
    g_opt.input_ts_offset = parse_time_or_die(name, arg, 1);
    return 0;
}

int opt_rec_timestamp(const char *name, const char *arg) {
    // This one is read as a date (0), and dividing the result by 1000000 keeps whole seconds.
    g_opt.rec_timestamp = parse_time_or_die(name, arg, 0) / 1000000;
    return 0;
}

int opt_metadata(const char *, const char *arg) {
    // The split is at the first '=', so "title=a=b" gives the key "title" and the value "a=b".
    // Without any '=' only a message is printed and the option is not an error.
    const char *eq = std::strchr(arg, '=');
    if (!eq) {
        fprintf(stderr, "Missing =\n");
        return 0;
    }
    g_opt.metadata.emplace_back(std::string(arg, eq - arg), std::string(eq + 1));
    return 0;
}

int opt_verbose(const char *name, const char *arg) {
    // Out-of-range values are rejected by parse_number_or_die; they are not clamped.
    g_opt.verbose = (int)parse_number_or_die(name, arg, OPT_INT64, -10, 10);
    return 0;
}

int opt_loglevel(const char *, const char *arg) {
    static const struct {
        const char *name;
        int level;
    } levels[] = {{"quiet", AV_LOG_QUIET},     {"panic", AV_LOG_PANIC}, {"fatal", AV_LOG_FATAL},
                  {"error", AV_LOG_ERROR},     {"warning", AV_LOG_WARNING},
                  {"info", AV_LOG_INFO},       {"verbose", AV_LOG_VERBOSE},
                  {"debug", AV_LOG_DEBUG}};
    // Names are tried before numbers, so "info" maps to AV_LOG_INFO, while "32" only gets through
    // the numeric branch below.
    for (const auto &l : levels)
        if (std::strcmp(l.name, arg) == 0) {
            av_log_set_level(l.level);
            return 0;
        }
    char *tail = nullptr;
    long level = std::strtol(arg, &tail, 10);
    // All of the text must be a decimal number that fits in an int. An empty string fails because
    // of the *arg test, and "-8" is accepted.
    if (*arg && !*tail && level >= INT_MIN && level <= INT_MAX) {
        av_log_set_level((int)level);
        return 0;
    }
    fprintf(stderr, "Invalid loglevel \"%s\". Possible levels are numbers or:\n", arg);
    // Every name but the last is printed here. The last one is printed as the text of fatal_error,
    // which closes the list and ends the run.
    for (size_t i = 0; i + 1 < sizeof levels / sizeof levels[0]; i++)
        fprintf(stderr, "\"%s\"\n", levels[i].name);
    fatal_error("\"%s\"\n", levels[sizeof levels / sizeof levels[0] - 1].name);
}

int opt_thread_count(const char *name, const char *arg) {
    g_opt.thread_count = (int)parse_number_or_die(name, arg, OPT_INT64, 0, INT_MAX);
    return 0;
}

int opt_bitrate(const char *name, const char *arg) {
    // "ab" is the only name in the table that starts with 'a', so it selects the audio context.
    // "b" and "vb" select video.
    AVMediaType type = name[0] == 'a' ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
    // opt_default runs first, so the check below reads back the "b" value it left in that media
    // type's context. Example: "-b 200" meant as kbit/s triggers the warning.
    opt_default(name, arg);
    int64_t b = 0;
    if (av_opt_get_int(avcodec_opts[type], "b", 0, &b) >= 0 && b < 1000)
        fprintf(stderr, "WARNING: The bitrate parameter is set too low. It takes bits/s as "
                        "argument, not kbits/s\n");
    return 0;
}

int opt_frame_rate(const char *name, const char *arg) {
    AVRational r;
    // Besides plain numbers, fractions such as "30000/1001" and abbreviations such as "ntsc" are
    // accepted. On failure frame_rate keeps its earlier value.
    if (av_parse_video_rate(&r, arg) < 0) {
        fprintf(stderr, "Incorrect value for %s: %s\n", name, arg);
        return 0;
    }
    frame_rate = r;
    return 0;
}

int opt_me_threshold(const char *name, const char *arg) {
    g_opt.me_threshold = (int)parse_number_or_die(name, arg, OPT_INT64, INT_MIN, INT_MAX);
    return 0;
}

int opt_audio_rate(const char *name, const char *arg) {
    g_opt.audio_sample_rate = (int)parse_number_or_die(name, arg, OPT_INT64, 0, INT_MAX);
    return 0;
}

int opt_audio_channels(const char *name, const char *arg) {
    g_opt.audio_channels = (int)parse_number_or_die(name, arg, OPT_INT64, 0, INT_MAX);
    return 0;
}

void opt_frame_size(const char *arg) {
    int w = 0, h = 0;
    // The size may be "WxH" or an abbreviation such as "cif". On failure the earlier width and
    // height are kept.
    if (av_parse_video_size(&w, &h, arg) < 0) {
        fprintf(stderr, "Incorrect frame size\n");
        return;
    }
    // Both sides must be even, so "351x288" is refused and the earlier size stays.
    if ((w % 2) != 0 || (h % 2) != 0) {
        fprintf(stderr, "Frame size must be a multiple of 2\n");
        return;
    }
    g_opt.frame_width = w;
    g_opt.frame_height = h;
}

void opt_frame_aspect_ratio(const char *arg) {
    double ar = 0;
    // With a colon both parts must be positive whole numbers and the text must end after the
    // second one: "16:9" gives about 1.778, while "4:0" and "16:9x" leave ar at 0 and are refused.
    const char *colon = std::strchr(arg, ':');
    if (colon) {
        char *end = nullptr;
        long x = std::strtol(arg, &end, 10);
        if (end == colon) {
            long y = std::strtol(colon + 1, &end, 10);
            if (!*end && x > 0 && y > 0) ar = (double)x / (double)y;
        }
    } else {
        char *end = nullptr;
        ar = JxStrtodC(arg, &end);
        // Any text after the number makes the whole value invalid, for example "1.33x".
        if (*end) ar = 0;
    }
    // Written as !(ar > 0) so that zero, negative numbers and NaN all take the error branch.
    if (!(ar > 0)) {
        fprintf(stderr, "Incorrect aspect ratio specification.\n");
        return;
    }
    g_opt.frame_aspect_ratio = (float)ar;
}

void opt_frame_pix_fmt(const char *arg) {
    if (std::strcmp(arg, "list") == 0) {
        printf("Pixel formats:\n");
        // Each line shows the format name, its number of components and its bits per pixel.
        for (const AVPixFmtDescriptor *d = av_pix_fmt_desc_next(nullptr); d;
             d = av_pix_fmt_desc_next(d))
            printf("%-11s %3d %4d\n", d->name, d->nb_components, av_get_bits_per_pixel(d));
        return;
    }
    // An unknown name is still stored as AV_PIX_FMT_NONE, which opt_input_file treats as no pixel
    // format requested.
    g_opt.frame_pix_fmt = av_get_pix_fmt(arg);
    if (g_opt.frame_pix_fmt == AV_PIX_FMT_NONE)
        fprintf(stderr, "Unknown pixel format requested: %s\n", arg);
}

// Crop bands come off the frame size set so far; a band that does not fit is refused.
void crop_band(const char *arg, int *band, int *size, const char *negative, const char *outside) {
    // atoi turns non-numeric text into 0, which passes both checks and sets an empty band.
    int v = std::atoi(arg);
    if (v < 0) {
        fprintf(stderr, "%s", negative);
        return;
    }
    // The band has to leave at least one row or column. Example: height 288 with croptop 16 gives
    // band 16 and height 272, and a later cropbottom 16 brings the height to 256. This is why
    // crops must follow "s", since "s" overwrites the reduced size.
    if (v >= *size) {
        fprintf(stderr, "%s", outside);
        return;
    }
    *band = v;
    *size -= v;
}

// Vertical bands (top and bottom) share this message and take their size from the frame height;
// horizontal bands use the next one and the width.
const char kVerticalOutside[] =
    "Vertical crop dimensions are outside the range of the original image.\n"
    "Remember to crop first and scale second.\n";
const char kHorizontalOutside[] =
    "Horizontal crop dimensions are outside the range of the original image.\n"
    "Remember to crop first and scale second.\n";

void opt_frame_crop_top(const char *arg) {
    crop_band(arg, &g_opt.frame_topBand, &g_opt.frame_height, "Incorrect top crop size\n",
              kVerticalOutside);
}
void opt_frame_crop_bottom(const char *arg) {
    crop_band(arg, &g_opt.frame_bottomBand, &g_opt.frame_height, "Incorrect bottom crop size\n",
              kVerticalOutside);
}
void opt_frame_crop_left(const char *arg) {
    crop_band(arg, &g_opt.frame_leftBand, &g_opt.frame_width, "Incorrect left crop size\n",
              kHorizontalOutside);
}
void opt_frame_crop_right(const char *arg) {
    crop_band(arg, &g_opt.frame_rightBand, &g_opt.frame_width, "Incorrect right crop size\n",
              kHorizontalOutside);
}

void pad_size(const char *arg, int *pad, const char *negative) {
    // Only negative sizes are refused, and a pad does not change frame_width or frame_height.
    // opt_input_file adds the pads when it builds the input video_size.
    int v = std::atoi(arg);
    if (v < 0) {
        fprintf(stderr, "%s", negative);
        return;
    }
    *pad = v;
}

void opt_pad_top(const char *arg) { pad_size(arg, &g_opt.frame_padtop, "Incorrect top pad size\n"); }
void opt_pad_bottom(const char *arg) {
    pad_size(arg, &g_opt.frame_padbottom, "Incorrect bottom pad size\n");
}
void opt_pad_left(const char *arg) {
    pad_size(arg, &g_opt.frame_padleft, "Incorrect left pad size\n");
}
void opt_pad_right(const char *arg) {
    pad_size(arg, &g_opt.frame_padright, "Incorrect right pad size\n");
}

void opt_pad_color(const char *arg) {
    // The hex digits are parsed with or without a leading "0x". Only the lowest 24 bits are used,
    // as red, green and blue bytes.
    long rgb = std::strtol(arg, nullptr, 16);
    int r = (int)((rgb >> 16) & 0xFF), g = (int)((rgb >> 8) & 0xFF), b = (int)(rgb & 0xFF);
    // This is an RGB to YCbCr conversion in fixed point, with weights scaled by 1024 and rounded
    // by the added constant before the shift. Example: white FFFFFF gives
    // Y=(1024*255+512)>>10=255, and since the chroma weights each sum to 0, Cb=Cr=128.
    g_opt.padcolor[0] = (306 * r + 601 * g + 117 * b + 512) >> 10;
    g_opt.padcolor[1] = ((-173 * r - 339 * g + 512 * b + 511) >> 10) + 128;
    g_opt.padcolor[2] = ((512 * r - 429 * g - 83 * b + 511) >> 10) + 128;
}

void opt_qscale(const char *arg) {
    float q = (float)JxStrtodC(arg, nullptr);
    // Accepted range is (0, 255]. The !(q > 0) form also rejects NaN and text that parses to 0.
    if (!(q > 0) || q > 255) {
        fprintf(stderr, "qscale must be > 0.0 and <= 255\n");
        return;
    }
    g_opt.video_qscale = q;
}

void opt_video_rc_override_string(const char *arg) {
    video_rc_override_string = arg;
}

void opt_pass(const char *arg) {
    // Any other value, including non-numeric text that atoi reads as 0, ends the run through
    // fatal_error.
    int pass = std::atoi(arg);
    if (pass != 1 && pass != 2) fatal_error("pass number can be only 1 or 2\n");
    g_opt.do_pass = pass;
}

void opt_vstats_file(const char *arg) {
    g_opt.vstats_filename = arg;
}

void opt_vstats(const char *) {
    // The file name is built from the local time of day only (hour, minute, second), so 14:05:09
    // gives "vstats_140509.log" and the date plays no part.
    time_t now = time(nullptr);
    struct tm today;
    localtime_r(&now, &today);
    char name[64];
    snprintf(name, sizeof name, "vstats_%02d%02d%02d.log", today.tm_hour, today.tm_min,
             today.tm_sec);
    g_opt.vstats_filename = name;
}

void parse_matrix(const char *arg, std::vector<uint16_t> &matrix) {
    // The result is built in a scratch vector and moved in only on success, so a failed parse
    // never leaves a half-filled matrix.
    std::vector<uint16_t> m(64, 0);
    const char *p = arg;
    int i;
    // i counts the values that were followed by a comma. A list of 10 values breaks at i=9 and is
    // reported at coeff 9, while 64 or more values end with i >= 63 and anything past the 64th is
    // ignored.
    for (i = 0; i < 64; i++) {
        m[i] = (uint16_t)std::atoi(p);
        p = std::strchr(p, ',');
        if (!p) break;
        p++;
    }
    if (i < 63) fatal_error("Syntax error in matrix \"%s\" at coeff %d\n", arg, i);
    matrix = std::move(m);
}

void opt_intra_matrix(const char *arg) { parse_matrix(arg, g_opt.intra_matrix); }
void opt_inter_matrix(const char *arg) { parse_matrix(arg, g_opt.inter_matrix); }

void opt_top_field_first(const char *arg) {
    g_opt.top_field_first = std::atoi(arg);
}

// A whole number when all of the value is one, else a four-character code.
unsigned codec_tag(const char *arg) {
    char *tail = nullptr;
    // When the whole text is a number (decimal, 0x hex or octal), that number is the tag.
    unsigned long tag = std::strtoul(arg, &tail, 0);
    if (*arg && !*tail) return (unsigned)tag;
    unsigned char c[4] = {0, 0, 0, 0};
    // Otherwise up to four characters are taken, with missing ones left as zero bytes. AV_RL32
    // reads them little-endian, so the first character becomes the low byte.
    for (int i = 0; i < 4 && arg[i]; i++) c[i] = (unsigned char)arg[i];
    return AV_RL32(c);
}

void opt_video_tag(const char *arg) { g_opt.video_codec_tag = codec_tag(arg); }
void opt_audio_tag(const char *arg) { g_opt.audio_codec_tag = codec_tag(arg); }
void opt_subtitle_tag(const char *arg) { subtitle_codec_tag = codec_tag(arg); }

void opt_audio_sample_fmt(const char *arg) {
    if (std::strcmp(arg, "list") == 0) {
        char line[128];
        // Passing AV_SAMPLE_FMT_NONE to av_get_sample_fmt_string produces the table's header line,
        // and the loop that follows prints one line per format.
        printf("%s\n", av_get_sample_fmt_string(line, sizeof line, AV_SAMPLE_FMT_NONE));
        for (int f = 0; f < AV_SAMPLE_FMT_NB; f++)
            printf("%s\n", av_get_sample_fmt_string(line, sizeof line, (AVSampleFormat)f));
        return;
    }
    // An unknown name stores AV_SAMPLE_FMT_NONE without printing any message.
    g_opt.audio_sample_fmt = av_get_sample_fmt(arg);
}

void opt_new_video(const char *) { opt_new_video_stream(); }
void opt_new_audio(const char *) { opt_new_audio_stream(); }
void opt_new_subtitle(const char *) { opt_new_subtitle_stream(); }

void opt_video_channel(const char *arg) {
    g_opt.video_channel = (int)std::strtol(arg, nullptr, 0);
}

void opt_video_standard(const char *arg) {
    g_opt.video_standard = arg;
}

int opt_bsf(const char *name, const char *arg) {
    // An unknown filter name ends the run. The filter is appended to the list picked by the first
    // letter of the option name: 'v' for "vbsf", 'a' for "absf", and any other letter for
    // subtitles. Repeated options therefore chain filters in command-line order.
    const AVBitStreamFilter *bsf = av_bsf_get_by_name(arg);
    if (!bsf) fatal_error("Unknown bitstream filter %s\n", arg);
    (name[0] == 'v'   ? g_opt.video_bitstream_filters
     : name[0] == 'a' ? g_opt.audio_bitstream_filters
                      : g_opt.subtitle_bitstream_filters)
        .push_back(bsf);
    return 0;
}

void opt_target_handler(const char *arg) {
    opt_target(arg);
}

// ---------------------------------------------------------------------------------------------
// Informational output.
void opt_show_license(const char *) {
    printf("This version of %s has nonfree parts compiled in.\n"
           "Therefore it is not legally redistributable.\n",
           "FFmpeg");
}

void print_lib_version(const char *name, unsigned built, unsigned running) {
    // A library version number packs major<<16 | minor<<8 | micro. Example: 0x3A0B64 prints as
    // 58.11.100.
    printf("%slib%-10s %2u.%2u.%2u / %2u.%2u.%2u\n", "  ", name, built >> 16, (built >> 8) & 0xFF,
           built & 0xFF, running >> 16, (running >> 8) & 0xFF, running & 0xFF);
}

// The release and the libraries this driver is built on and runs with, each with the version it
// was built with and the one running; no postprocessing library is used.
void opt_show_version(const char *) {
    // Each line shows the version the program was compiled against first and the version loaded at
    // run time second.
    printf("%s %s\n", "FFmpeg", av_version_info());
    print_lib_version("avutil", LIBAVUTIL_VERSION_INT, avutil_version());
    print_lib_version("avcodec", LIBAVCODEC_VERSION_INT, avcodec_version());
    print_lib_version("avformat", LIBAVFORMAT_VERSION_INT, avformat_version());
    print_lib_version("avdevice", LIBAVDEVICE_VERSION_INT, avdevice_version());
    print_lib_version("swscale", LIBSWSCALE_VERSION_INT, swscale_version());
    print_lib_version("swresample", LIBSWRESAMPLE_VERSION_INT, swresample_version());
}

// The libraries list the options of a context as log lines: while the help prints them they go to
// standard output, whatever the log level. The driver never sets a log callback of its own, so
// the libraries' default one comes back afterwards.
void help_log_line(void *, int, const char *fmt, va_list vl) {
    // The level and context arguments are ignored, so every line reaches stdout whatever the
    // current log level.
    vfprintf(stdout, fmt, vl);
}

void show_context_options(void *ctx) {
    printf("\n");
    // The callback has to be installed before av_opt_show2, because the option listing is written
    // through av_log.
    av_log_set_callback(help_log_line);
    av_opt_show2(ctx, nullptr, AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_DECODING_PARAM, 0);
    av_log_set_callback(av_log_default_callback);
}

void opt_show_help(const char *) {
    printf("usage: ffmpeg [[infile options] -i infile]... {[outfile options] outfile}...\n"
           "Hyper fast Audio and Video encoder\n\n");
    // Each section pairs a flag set with a set that section leaves out. The main section takes
    // options carrying none of these kinds, and options marked OPT_GRAB are kept for the last
    // section.
    const int kinds = OPT_EXPERT | OPT_VIDEO | OPT_AUDIO | OPT_SUBTITLE | OPT_GRAB;
    show_help_options(options, "Main options:\n", 0, kinds);
    show_help_options(options, "\nAdvanced options:\n", OPT_EXPERT, kinds & ~OPT_EXPERT);
    show_help_options(options, "\nVideo options:\n", OPT_VIDEO, OPT_EXPERT | OPT_GRAB);
    show_help_options(options, "\nAdvanced Video options:\n", OPT_VIDEO | OPT_EXPERT, OPT_GRAB);
    show_help_options(options, "\nAudio options:\n", OPT_AUDIO, OPT_EXPERT | OPT_GRAB);
    show_help_options(options, "\nAdvanced Audio options:\n", OPT_AUDIO | OPT_EXPERT, OPT_GRAB);
    show_help_options(options, "\nSubtitle options:\n", OPT_SUBTITLE, OPT_GRAB);
    show_help_options(options, "\nAudio/Video grab options:\n", OPT_GRAB, 0);
    // After the driver's own table come the option lists of the codec, format and scaling
    // contexts, in that order.
    show_context_options(avcodec_opts[0]);
    show_context_options(avformat_opts);
    show_context_options(sws_opts);
}

void opt_show_formats(const char *) {
    // Every name once, sorted, with what it can do.
    struct Format {
        bool decode = false, encode = false;
        const char *long_name = "";
    };
    // A demuxer and a muxer with the same name share one entry, and std::map prints the entries
    // sorted by name.
    std::map<std::string, Format> formats;
    void *it = nullptr;
    for (const AVInputFormat *f; (f = av_demuxer_iterate(&it));) {
        // operator[] creates the entry on first sight. A later format with a long name replaces
        // the long name set earlier.
        Format &e = formats[f->name];
        e.decode = true;
        if (f->long_name) e.long_name = f->long_name;
    }
    it = nullptr;
    for (const AVOutputFormat *f; (f = av_muxer_iterate(&it));) {
        Format &e = formats[f->name];
        e.encode = true;
        if (f->long_name) e.long_name = f->long_name;
    }
    printf("File formats:\n");
    for (const auto &f : formats)
        printf(" %s%s %-15s %s\n", f.second.decode ? "D" : " ", f.second.encode ? "E" : " ",
               f.first.c_str(), f.second.long_name);

    struct Codec {
        bool decode = false, encode = false;
        const AVCodec *codec = nullptr;
    };
    std::map<std::string, Codec> codecs;
    it = nullptr;
    // An encoder and a decoder with the same name merge into one line. The first codec seen with
    // that name supplies the type and capability letters.
    for (const AVCodec *c; (c = av_codec_iterate(&it));) {
        Codec &e = codecs[c->name];
        e.decode |= av_codec_is_decoder(c) != 0;
        e.encode |= av_codec_is_encoder(c) != 0;
        if (!e.codec) e.codec = c;
    }
    printf("\nCodecs:\n");
    for (const auto &entry : codecs) {
        const AVCodec *c = entry.second.codec;
        // The type letter is 'V', 'A' or 'S', and '?' covers every other media type.
        char type = c->type == AVMEDIA_TYPE_VIDEO      ? 'V'
                    : c->type == AVMEDIA_TYPE_AUDIO    ? 'A'
                    : c->type == AVMEDIA_TYPE_SUBTITLE ? 'S'
                                                       : '?';
        printf(" %s%s%c%s%s%s %-15s %s\n", entry.second.decode ? "D" : " ",
               entry.second.encode ? "E" : " ", type,
               (c->capabilities & AV_CODEC_CAP_DRAW_HORIZ_BAND) ? "S" : " ",
               (c->capabilities & AV_CODEC_CAP_DR1) ? "D" : " ",
               (c->capabilities & AV_CODEC_CAP_TRUNCATED) ? "T" : " ", c->name,
               c->long_name ? c->long_name : "");
    }
    printf("\nBitstream filters:\n");
    it = nullptr;
    // The iteration cursor is reset before each walk, because every iterate call continues from
    // wherever the cursor was left.
    for (const AVBitStreamFilter *b; (b = av_bsf_iterate(&it));) printf(" %s", b->name);
    printf("\n\nSupported file protocols:\n");
    it = nullptr;
    // The final argument 0 asks for input protocols.
    for (const char *p; (p = avio_enum_protocols(&it, 0));) printf(" %s:", p);
    // The abbreviations that "s" and "r" take, each with what the libraries read it as.
    static const char *const kSizeNames[] = {
        "ntsc", "pal", "qntsc", "qpal", "sntsc", "spal", "film", "ntsc-film", "sqcif", "qcif",
        "cif", "4cif", "16cif", "qqvga", "qvga", "vga", "svga", "xga", "uxga", "qxga", "sxga",
        "qsxga", "hsxga", "wvga", "wxga", "wsxga", "wuxga", "woxga", "wqhd", "wqsxga", "wquxga",
        "whsxga", "whuxga", "cga", "ega", "hd480", "hd720", "hd1080", "quadhd", "2k", "2kdci",
        "2kflat", "2kscope", "4k", "4kdci", "4kflat", "4kscope", "nhd", "hqvga", "wqvga",
        "fwqvga", "hvga", "qhd", "uhd2160", "uhd4320"};
    static const char *const kRateNames[] = {"ntsc", "pal",  "qntsc", "qpal",
                                             "sntsc", "spal", "film",  "ntsc-film"};
    printf("\n\nFrame size abbreviations:\n");
    for (const char *name : kSizeNames) {
        int w = 0, h = 0;
        // Only abbreviations that the linked library can parse are listed. Names it does not know
        // are skipped without a message.
        if (av_parse_video_size(&w, &h, name) >= 0) printf(" %-10s %dx%d\n", name, w, h);
    }
    printf("\nFrame rate abbreviations:\n");
    for (const char *name : kRateNames) {
        AVRational r{0, 1};
        if (av_parse_video_rate(&r, name) >= 0) printf(" %-10s %d/%d\n", name, r.num, r.den);
    }
    printf("\nNote, the names of encoders and decoders do not always match, so there are\n"
           "several cases where the above table shows encoder only or decoder only entries\n"
           "even though both encoding and decoding are supported.\n");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void opt_audio_codec(const char *arg) {
    // "copy" sets the copy flag but leaves any codec name given earlier unchanged.
    if (std::strcmp(arg, "copy") == 0) g_opt.audio_stream_copy = 1;
    else g_opt.audio_codec_name = arg;
}

void opt_video_codec(const char *arg) {
    if (std::strcmp(arg, "copy") == 0) g_opt.video_stream_copy = 1;
    else g_opt.video_codec_name = arg;
}

void opt_subtitle_codec(const char *arg) {
    if (std::strcmp(arg, "copy") == 0) g_opt.subtitle_stream_copy = 1;
    else g_opt.subtitle_codec_name = arg;
}

// The table's union stores targets as void pointers, so DST takes the address of a global field
// for OPT_BOOL, OPT_INT, OPT_INT64, OPT_FLOAT and OPT_STRING entries.
#define DST(x) static_cast<void *>(&(x))

// The table ends with an entry whose name is null, and nb_options counts every entry before it.
// OPT_FUNC2 handlers receive both the option name and its value, which lets "b", "vb" and "ab"
// share opt_bitrate and the three bsf and preset options share one handler each.
const OptionDef options[] = {
    // main
    {"L", OPT_EXIT, {opt_show_license}, "show license", nullptr},
    {"h", OPT_EXIT, {opt_show_help}, "show help", nullptr},
    {"version", OPT_EXIT, {opt_show_version}, "show version", nullptr},
    {"formats", OPT_EXIT, {opt_show_formats}, "show available formats, codecs, protocols", nullptr},
    {"f", HAS_ARG, {opt_format}, "force format", "fmt"},
    {"i", HAS_ARG, {opt_input}, "input file name", "filename"},
    {"y", OPT_BOOL, {DST(g_opt.file_overwrite)}, "overwrite output files", nullptr},
    {"map", HAS_ARG | OPT_EXPERT, {opt_map}, "set input stream mapping",
     "file:stream[:syncfile:syncstream]"},
    {"map_meta_data", HAS_ARG | OPT_EXPERT, {opt_map_meta_data},
     "set meta data information of outfile from infile", "outfile:infile"},
    {"t", OPT_FUNC2 | HAS_ARG, {opt_recording_time},
     "record or transcode \"duration\" seconds of audio/video", "duration"},
    {"fs", HAS_ARG | OPT_INT64, {DST(g_opt.limit_filesize)}, "set the limit file size in bytes",
     "limit_size"},
    {"ss", OPT_FUNC2 | HAS_ARG, {opt_start_time}, "set the start time offset", "time_off"},
    {"itsoffset", OPT_FUNC2 | HAS_ARG, {opt_input_ts_offset}, "set the input ts offset",
     "time_off"},
    {"itsscale", HAS_ARG, {opt_input_ts_scale}, "set the input ts scale", "stream:scale"},
    {"timestamp", OPT_FUNC2 | HAS_ARG, {opt_rec_timestamp}, "set the timestamp ('now' to set the current time)",
     "time"},
    {"metadata", OPT_FUNC2 | HAS_ARG, {opt_metadata}, "add metadata", "string=string"},
    {"dframes", OPT_INT | HAS_ARG, {DST(g_opt.max_frames[AVMEDIA_TYPE_DATA])},
     "set the number of data frames to record", "number"},
    {"benchmark", OPT_BOOL | OPT_EXPERT, {DST(g_opt.do_benchmark)},
     "add timings for benchmarking", nullptr},
    {"dump", OPT_BOOL | OPT_EXPERT, {DST(g_opt.do_pkt_dump)}, "dump each input packet", nullptr},
    {"hex", OPT_BOOL | OPT_EXPERT, {DST(g_opt.do_hex_dump)},
     "when dumping packets, also dump the payload", nullptr},
    {"re", OPT_BOOL | OPT_EXPERT, {DST(g_opt.rate_emu)}, "read input at native frame rate",
     nullptr},
    {"loop_input", OPT_BOOL | OPT_EXPERT, {DST(g_opt.loop_input)},
     "loop (current only works with images)", nullptr},
    {"loop_output", HAS_ARG | OPT_INT | OPT_EXPERT, {DST(g_opt.loop_output)},
     "number of times to loop output in formats that support looping (0 loops forever)", ""},
    {"v", OPT_FUNC2 | HAS_ARG, {opt_verbose}, "set the verbosity level", "number"},
    {"loglevel", OPT_FUNC2 | HAS_ARG, {opt_loglevel}, "set libav* logging level", "number"},
    {"target", HAS_ARG, {opt_target_handler},
     "specify target file type (\"vcd\", \"svcd\", \"dvd\", \"dv\", \"dv50\", \"pal-vcd\", "
     "\"ntsc-svcd\", ...)",
     "type"},
    {"threads", OPT_FUNC2 | HAS_ARG | OPT_EXPERT, {opt_thread_count}, "thread count", "count"},
    {"vsync", HAS_ARG | OPT_INT | OPT_EXPERT, {DST(g_opt.video_sync_method)},
     "video sync method", ""},
    {"async", HAS_ARG | OPT_INT | OPT_EXPERT, {DST(g_opt.audio_sync_method)},
     "audio sync method", ""},
    {"adrift_threshold", HAS_ARG | OPT_FLOAT | OPT_EXPERT, {DST(g_opt.audio_drift_threshold)},
     "audio drift threshold", "threshold"},
    {"vglobal", HAS_ARG | OPT_INT | OPT_EXPERT, {DST(g_opt.video_global_header)},
     "video global header storage type", ""},
    {"copyts", OPT_BOOL | OPT_EXPERT, {DST(g_opt.copy_ts)}, "copy timestamps", nullptr},
    {"shortest", OPT_BOOL | OPT_EXPERT, {DST(g_opt.opt_shortest)},
     "finish encoding within shortest input", nullptr},
    {"dts_delta_threshold", HAS_ARG | OPT_FLOAT | OPT_EXPERT, {DST(g_opt.dts_delta_threshold)},
     "timestamp discontinuity delta threshold", "threshold"},
    {"programid", HAS_ARG | OPT_INT | OPT_EXPERT, {DST(g_opt.opt_programid)},
     "desired program number", ""},
    {"xerror", OPT_BOOL, {DST(g_opt.exit_on_error)}, "exit on error", "error"},
    {"copyinkf", OPT_BOOL | OPT_EXPERT, {DST(copy_initial_nonkeyframes)},
     "copy initial non-keyframes", nullptr},

    // video
    {"b", OPT_FUNC2 | HAS_ARG | OPT_VIDEO, {opt_bitrate}, "set bitrate (in bits/s)", "bitrate"},
    {"vb", OPT_FUNC2 | HAS_ARG | OPT_VIDEO, {opt_bitrate}, "set bitrate (in bits/s)", "bitrate"},
    {"vframes", OPT_INT | HAS_ARG | OPT_VIDEO, {DST(g_opt.max_frames[AVMEDIA_TYPE_VIDEO])},
     "set the number of video frames to record", "number"},
    {"r", OPT_FUNC2 | HAS_ARG | OPT_VIDEO, {opt_frame_rate},
     "set frame rate (Hz value, fraction or abbreviation)", "rate"},
    {"s", HAS_ARG | OPT_VIDEO, {opt_frame_size}, "set frame size (WxH or abbreviation)", "size"},
    {"aspect", HAS_ARG | OPT_VIDEO, {opt_frame_aspect_ratio},
     "set aspect ratio (4:3, 16:9 or 1.3333, 1.7777)", "aspect"},
    {"pix_fmt", HAS_ARG | OPT_EXPERT | OPT_VIDEO, {opt_frame_pix_fmt},
     "set pixel format, 'list' as argument shows all the pixel formats supported", "format"},
    {"croptop", HAS_ARG | OPT_VIDEO, {opt_frame_crop_top}, "set top crop band size (in pixels)",
     "size"},
    {"cropbottom", HAS_ARG | OPT_VIDEO, {opt_frame_crop_bottom},
     "set bottom crop band size (in pixels)", "size"},
    {"cropleft", HAS_ARG | OPT_VIDEO, {opt_frame_crop_left}, "set left crop band size (in pixels)",
     "size"},
    {"cropright", HAS_ARG | OPT_VIDEO, {opt_frame_crop_right},
     "set right crop band size (in pixels)", "size"},
    {"padtop", HAS_ARG | OPT_VIDEO, {opt_pad_top}, "set top pad band size (in pixels)", "size"},
    {"padbottom", HAS_ARG | OPT_VIDEO, {opt_pad_bottom}, "set bottom pad band size (in pixels)",
     "size"},
    {"padleft", HAS_ARG | OPT_VIDEO, {opt_pad_left}, "set left pad band size (in pixels)", "size"},
    {"padright", HAS_ARG | OPT_VIDEO, {opt_pad_right}, "set right pad band size (in pixels)",
     "size"},
    {"padcolor", HAS_ARG | OPT_VIDEO, {opt_pad_color},
     "set color of pad bands (Hex 000000 thru FFFFFF)", "color"},
    {"intra", OPT_BOOL | OPT_EXPERT | OPT_VIDEO, {DST(g_opt.intra_only)}, "use only intra frames",
     nullptr},
    {"vn", OPT_BOOL | OPT_VIDEO, {DST(g_opt.video_disable)}, "disable video", nullptr},
    {"vdt", OPT_INT | HAS_ARG | OPT_EXPERT | OPT_VIDEO, {DST(g_opt.video_discard)},
     "discard threshold", "n"},
    {"qscale", HAS_ARG | OPT_EXPERT | OPT_VIDEO, {opt_qscale},
     "use fixed video quantizer scale (VBR)", "q"},
    {"rc_override", HAS_ARG | OPT_EXPERT | OPT_VIDEO, {opt_video_rc_override_string},
     "rate control override for specific intervals", "override"},
    {"vcodec", HAS_ARG | OPT_VIDEO, {opt_video_codec}, "force video codec ('copy' to copy stream)",
     "codec"},
    {"me_threshold", OPT_FUNC2 | HAS_ARG | OPT_EXPERT | OPT_VIDEO, {opt_me_threshold},
     "motion estimaton threshold", "threshold"},
    {"sameq", OPT_BOOL | OPT_VIDEO, {DST(g_opt.same_quality)},
     "use same video quality as source (implies VBR)", nullptr},
    {"pass", HAS_ARG | OPT_VIDEO, {opt_pass}, "select the pass number (1 or 2)", "n"},
    {"passlogfile", HAS_ARG | OPT_STRING | OPT_VIDEO, {DST(pass_logfilename_prefix)},
     "select two pass log file name prefix", "prefix"},
    {"deinterlace", OPT_BOOL | OPT_EXPERT | OPT_VIDEO, {DST(g_opt.do_deinterlace)},
     "deinterlace pictures", nullptr},
    {"psnr", OPT_BOOL | OPT_EXPERT | OPT_VIDEO, {DST(g_opt.do_psnr)},
     "calculate PSNR of compressed frames", nullptr},
    {"vstats", OPT_EXPERT | OPT_VIDEO, {opt_vstats}, "dump video coding statistics to file",
     nullptr},
    {"vstats_file", HAS_ARG | OPT_EXPERT | OPT_VIDEO, {opt_vstats_file},
     "dump video coding statistics to file", "file"},
    {"intra_matrix", HAS_ARG | OPT_EXPERT | OPT_VIDEO, {opt_intra_matrix},
     "specify intra matrix coeffs", "matrix"},
    {"inter_matrix", HAS_ARG | OPT_EXPERT | OPT_VIDEO, {opt_inter_matrix},
     "specify inter matrix coeffs", "matrix"},
    {"top", HAS_ARG | OPT_EXPERT | OPT_VIDEO, {opt_top_field_first},
     "top=1/bottom=0/auto=-1 field first", ""},
    {"dc", OPT_INT | HAS_ARG | OPT_EXPERT | OPT_VIDEO, {DST(g_opt.intra_dc_precision)},
     "intra_dc_precision", "precision"},
    {"vtag", HAS_ARG | OPT_EXPERT | OPT_VIDEO, {opt_video_tag}, "force video tag/fourcc",
     "fourcc/tag"},
    {"newvideo", OPT_VIDEO, {opt_new_video}, "add a new video stream to the current output stream",
     nullptr},
    {"qphist", OPT_BOOL | OPT_EXPERT | OPT_VIDEO, {DST(g_opt.qp_hist)}, "show QP histogram",
     nullptr},
    {"force_fps", OPT_BOOL | OPT_EXPERT | OPT_VIDEO, {DST(g_opt.force_fps)},
     "force the selected framerate, disable the best supported framerate selection", nullptr},

    // audio
    {"ab", OPT_FUNC2 | HAS_ARG | OPT_AUDIO, {opt_bitrate}, "set bitrate (in bits/s)", "bitrate"},
    {"aframes", OPT_INT | HAS_ARG | OPT_AUDIO, {DST(g_opt.max_frames[AVMEDIA_TYPE_AUDIO])},
     "set the number of audio frames to record", "number"},
    {"aq", OPT_FLOAT | HAS_ARG | OPT_AUDIO, {DST(g_opt.audio_qscale)},
     "set audio quality (codec-specific)", "quality"},
    {"ar", OPT_FUNC2 | HAS_ARG | OPT_AUDIO, {opt_audio_rate}, "set audio sampling rate (in Hz)",
     "rate"},
    {"ac", OPT_FUNC2 | HAS_ARG | OPT_AUDIO, {opt_audio_channels}, "set number of audio channels",
     "channels"},
    {"an", OPT_BOOL | OPT_AUDIO, {DST(g_opt.audio_disable)}, "disable audio", nullptr},
    {"acodec", HAS_ARG | OPT_AUDIO, {opt_audio_codec}, "force audio codec ('copy' to copy stream)",
     "codec"},
    {"atag", HAS_ARG | OPT_EXPERT | OPT_AUDIO, {opt_audio_tag},
     "force audio tag/fourcc", "fourcc/tag"},
    {"vol", OPT_INT | HAS_ARG | OPT_AUDIO, {DST(g_opt.audio_volume)},
     "change audio volume (256=normal)", "volume"},
    {"newaudio", OPT_AUDIO, {opt_new_audio}, "add a new audio stream to the current output stream",
     nullptr},
    {"alang", HAS_ARG | OPT_STRING | OPT_AUDIO, {DST(g_opt.audio_language)},
     "set the ISO 639 language code (3 letters) of the current audio stream", "code"},
    {"sample_fmt", HAS_ARG | OPT_EXPERT | OPT_AUDIO, {opt_audio_sample_fmt},
     "set sample format, 'list' as argument shows all the sample formats supported", "format"},

    // subtitles
    {"sn", OPT_BOOL | OPT_SUBTITLE, {DST(g_opt.subtitle_disable)}, "disable subtitle", nullptr},
    {"scodec", HAS_ARG | OPT_SUBTITLE, {opt_subtitle_codec},
     "force subtitle codec ('copy' to copy stream)", "codec"},
    {"newsubtitle", OPT_SUBTITLE, {opt_new_subtitle},
     "add a new subtitle stream to the current output stream", nullptr},
    {"slang", HAS_ARG | OPT_STRING | OPT_SUBTITLE, {DST(g_opt.subtitle_language)},
     "set the ISO 639 language code (3 letters) of the current subtitle stream", "code"},
    {"stag", HAS_ARG | OPT_EXPERT | OPT_SUBTITLE, {opt_subtitle_tag},
     "force subtitle tag/fourcc", "fourcc/tag"},

    // grab
    {"vc", HAS_ARG | OPT_EXPERT | OPT_VIDEO | OPT_GRAB, {opt_video_channel},
     "set video grab channel (DV1394 only)", "channel"},
    {"tvstd", HAS_ARG | OPT_EXPERT | OPT_VIDEO | OPT_GRAB, {opt_video_standard},
     "set television standard (NTSC, PAL (SECAM))", "standard"},
    {"isync", OPT_BOOL | OPT_EXPERT | OPT_GRAB, {DST(g_opt.input_sync)}, "sync read on input",
     nullptr},

    // muxer
    {"muxdelay", OPT_FLOAT | HAS_ARG | OPT_EXPERT, {DST(g_opt.mux_max_delay)},
     "set the maximum demux-decode delay", "seconds"},
    {"muxpreload", OPT_FLOAT | HAS_ARG | OPT_EXPERT, {DST(g_opt.mux_preload)},
     "set the initial demux-decode delay", "seconds"},

    {"absf", OPT_FUNC2 | HAS_ARG | OPT_AUDIO | OPT_EXPERT, {opt_bsf}, "", "bitstream_filter"},
    {"vbsf", OPT_FUNC2 | HAS_ARG | OPT_VIDEO | OPT_EXPERT, {opt_bsf}, "", "bitstream_filter"},
    {"sbsf", OPT_FUNC2 | HAS_ARG | OPT_SUBTITLE | OPT_EXPERT, {opt_bsf}, "", "bitstream_filter"},

    {"apre", OPT_FUNC2 | HAS_ARG | OPT_AUDIO | OPT_EXPERT, {opt_preset},
     "set the audio options to the indicated preset", "preset"},
    {"vpre", OPT_FUNC2 | HAS_ARG | OPT_VIDEO | OPT_EXPERT, {opt_preset},
     "set the video options to the indicated preset", "preset"},
    {"spre", OPT_FUNC2 | HAS_ARG | OPT_SUBTITLE | OPT_EXPERT, {opt_preset},
     "set the subtitle options to the indicated preset", "preset"},

    {"default", OPT_FUNC2 | HAS_ARG | OPT_AUDIO | OPT_VIDEO | OPT_EXPERT, {opt_default},
     "generic catch all option", ""},
    {nullptr, 0, {}, nullptr, nullptr},
};

const int nb_options = (int)(sizeof options / sizeof options[0]) - 1;

// ---------------------------------------------------------------------------------------------
AVCodecID find_codec_or_die(const char *name, AVMediaType type, int encoder,
                            const AVCodec **codec) {
    // The output pointer is cleared first, so it is null on the no-name path.
    if (codec) *codec = nullptr;
    // A null or empty name means no codec was forced. AV_CODEC_ID_NONE is returned and the run
    // goes on.
    if (!name || !*name) return AV_CODEC_ID_NONE;
    // The AAC codecs of external libraries that this build does not have: the native one.
    if (std::strcmp(name, "libfaac") == 0 || std::strcmp(name, "libfaad") == 0) name = "aac";
    // The encoder flag chooses between looking up an encoder and looking up a decoder by name.
    const AVCodec *c =
        encoder ? avcodec_find_encoder_by_name(name) : avcodec_find_decoder_by_name(name);
    const char *what = encoder ? "encoder" : "decoder";
    if (!c) fatal_error("Unknown %s '%s'\n", what, name);
    // A name that exists but belongs to another media type, such as an audio codec given to
    // "vcodec", also ends the run.
    if (c->type != type) fatal_error("Invalid %s type '%s'\n", what, name);
    if (codec) *codec = c;
    return c->id;
}

// ---------------------------------------------------------------------------------------------
// Opening an input: probed at once, its streams teach the output defaults, its offset set.
int opt_input_file(const char *filename) {
    // The forced format and codec names apply to this input only, whether or not it opens.
    struct ForgetForced {
        // Because these fields are cleared in a destructor, they are reset on every return path
        // and also when an exception leaves the function. So "f", "vcodec", "acodec", "scodec" and
        // "vc" affect only the next input.
        ~ForgetForced() {
            g_opt.file_iformat.clear();
            g_opt.file_oformat = nullptr;
            g_opt.video_channel = 0;
            g_opt.video_codec_name.clear();
            g_opt.audio_codec_name.clear();
            g_opt.subtitle_codec_name.clear();
        }
    } forget{};
    // The object that forgets the forced settings is already alive at this point, so an input
    // refused for overflow still clears them.
    if (nb_input_files >= MAX_FILES) {
        fprintf(stderr, "Too many input files, ignoring '%s'\n", filename);
        return -1;
    }
    // "-" is shorthand for standard input, and it goes through the same pipe handling as "pipe:".
    if (std::strcmp(filename, "-") == 0) filename = "pipe:";
    const bool pipe = std::strncmp(filename, "pipe:", 5) == 0;
    // |= keeps using_stdin set once any input has been read from standard input.
    g_opt.using_stdin |= pipe || std::strcmp(filename, "/dev/stdin") == 0;

    // Forced decoders (a name that is not a decoder of its type ends the run).
    const AVCodec *vdec = nullptr, *adec = nullptr, *sdec = nullptr;
    // Forced decoder names are resolved before the open, so a bad name ends the run without
    // touching the file.
    find_codec_or_die(g_opt.pgmyuv_compatibility_hack ? "pgmyuv" : g_opt.video_codec_name.c_str(),
                      AVMEDIA_TYPE_VIDEO, 0, &vdec);
    find_codec_or_die(g_opt.audio_codec_name.c_str(), AVMEDIA_TYPE_AUDIO, 0, &adec);
    find_codec_or_die(g_opt.subtitle_codec_name.c_str(), AVMEDIA_TYPE_SUBTITLE, 0, &sdec);

    // Input parameters, for the raw and grabbing formats that take them; the format options
    // given so far for decoding and the format-private ones.
    AVDictionary *opts = nullptr;
    // Sample rate and channels are always passed, even when they are 0. Readers that do not take
    // these options are not affected.
    av_dict_set_int(&opts, "sample_rate", g_opt.audio_sample_rate, 0);
    av_dict_set_int(&opts, "channels", g_opt.audio_channels, 0);
    // The frame rate is passed only when both its parts are positive, which leaves the reader's
    // own default otherwise.
    if (frame_rate.num > 0 && frame_rate.den > 0) {
        char rate[64];
        snprintf(rate, sizeof rate, "%d/%d", frame_rate.num, frame_rate.den);
        av_dict_set(&opts, "framerate", rate, 0);
    }
    // The requested input size includes the pads. Example: "s 320x240" with padleft 8 and padright
    // 8 gives "336x240".
    int w = g_opt.frame_width + g_opt.frame_padleft + g_opt.frame_padright;
    int h = g_opt.frame_height + g_opt.frame_padtop + g_opt.frame_padbottom;
    if (w > 0 && h > 0) {
        char size[64];
        snprintf(size, sizeof size, "%dx%d", w, h);
        av_dict_set(&opts, "video_size", size, 0);
    }
    if (g_opt.frame_pix_fmt != AV_PIX_FMT_NONE)
        av_dict_set(&opts, "pixel_format", av_get_pix_fmt_name(g_opt.frame_pix_fmt), 0);
    if (g_opt.video_channel) av_dict_set_int(&opts, "channel", g_opt.video_channel, 0);
    if (!g_opt.video_standard.empty())
        av_dict_set(&opts, "standard", g_opt.video_standard.c_str(), 0);
    // For each name kept in opt_names, the value is copied only when the format context has that
    // option marked for decoding. The text from av_opt_get is allocated and is freed on every
    // pass; av_free also accepts the null left after a failed get.
    for (const std::string &name : opt_names) {
        const AVOption *o = av_opt_find(avformat_opts, name.c_str(), nullptr, 0, 0);
        uint8_t *text = nullptr;
        if (o && (o->flags & AV_OPT_FLAG_DECODING_PARAM) &&
            av_opt_get(avformat_opts, name.c_str(), 0, &text) >= 0)
            av_dict_set(&opts, name.c_str(), reinterpret_cast<const char *>(text), 0);
        av_free(text);
    }
    // Looping is the image readers' own: a picture or a numbered sequence starts over at its
    // first picture; other readers have no such option and read their input once.
    if (g_opt.loop_input) av_dict_set(&opts, "loop", "1", 0);
    // Format-private options are copied last, and because the flags are 0 they replace any entry
    // with the same key set above.
    av_dict_copy(&opts, format_private_opts, 0);

    AVFormatContext *ic = nullptr;
    // A null format name lets the input be probed. Pipe inputs get the extra flag so the open
    // accepts them.
    int ret = jx_input_open(&ic, filename,
                            g_opt.file_iformat.empty() ? nullptr : g_opt.file_iformat.c_str(),
                            &opts, pipe ? JX_INPUT_ALLOW_PIPE : 0);
    // The dictionary is freed right after the call, whether or not the open succeeded, so it is
    // never left behind.
    av_dict_free(&opts);
    if (ret < 0) {
        print_error(filename, ret);
        return -1;
    }
    // Reads on this context are made non-blocking from here on.
    ic->flags |= AVFMT_FLAG_NONBLOCK;
    // Forced decoders are attached before stream info is read, so the probe decodes with them and
    // not with the decoder found by codec id.
    if (vdec) {
        ic->video_codec = vdec;
        ic->video_codec_id = vdec->id;
    }
    if (adec) {
        ic->audio_codec = adec;
        ic->audio_codec_id = adec->id;
    }
    if (sdec) {
        ic->subtitle_codec = sdec;
        ic->subtitle_codec_id = sdec->id;
    }
    // With programid 0 every program is kept. Otherwise every program whose id differs from it is
    // discarded.
    if (g_opt.opt_programid)
        for (unsigned i = 0; i < ic->nb_programs; i++)
            if (ic->programs[i]->id != g_opt.opt_programid)
                ic->programs[i]->discard = AVDISCARD_ALL;

    if (jx_input_find_stream_info(ic) < 0 && g_opt.verbose >= 0) {
        fprintf(stderr, "%s: could not find codec parameters\n", filename);
        jx_input_close(&ic);
        return -1;
    }

    // The file's own start time may lie anywhere in the 64-bit range: the sum is limited.
    int64_t timestamp = g_opt.start_time;
    // The file's own start time is added to the requested one. Example: "ss 10" on a file that
    // starts at 1.4 s asks for 11.4 s.
    if (ic->start_time != AV_NOPTS_VALUE) timestamp = ts_add(timestamp, ic->start_time);
    // A seek happens only when "ss" was given. A failed seek is reported, and reading then starts
    // from the current position.
    if (g_opt.start_time != 0) {
        // The allowed window runs from INT64_MIN up to the target, so no position later than the
        // requested time is asked for.
        ret = jx_input_seek(ic, -1, INT64_MIN, timestamp, timestamp, 0);
        if (ret < 0)
            fprintf(stderr, "%s: could not seek to position %0.3f\n", filename,
                    (double)timestamp / AV_TIME_BASE);
    }
    // The start time is reset here so that "ss" applies only to this input. The local timestamp
    // keeps the value still needed for the offset below.
    g_opt.start_time = 0;

    // Exactly one entry is pushed per stream, in stream order, so input_codecs can later be
    // indexed by global stream number. Streams with no forced decoder get null.
    std::vector<const AVCodec *> decoders;
    for (unsigned i = 0; i < ic->nb_streams; i++) {
        AVStream *st = ic->streams[i];
        AVCodecParameters *par = st->codecpar;
        // Each stream overwrites the shared defaults, so when a file has several audio or video
        // streams, the last one of each kind decides them.
        switch (par->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            // A channel mask exists only for native-order layouts. Any other order stores 0.
            g_opt.channel_layout =
                par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? par->ch_layout.u.mask : 0;
            g_opt.audio_channels = par->ch_layout.nb_channels;
            g_opt.audio_sample_rate = par->sample_rate;
            g_opt.audio_sample_fmt = (AVSampleFormat)par->format;
            decoders.push_back(adec);
            if (g_opt.audio_disable) st->discard = AVDISCARD_ALL;
            break;
        case AVMEDIA_TYPE_VIDEO: {
            g_opt.frame_height = par->height;
            g_opt.frame_width = par->width;
            g_opt.frame_pix_fmt = (AVPixelFormat)par->format;
            // The stream's aspect ratio wins over the codec's. Example: 720x576 with 16:15 gives
            // 16/15*720/576, about 1.333. A 0/1 ratio gives 0.
            AVRational sar = st->sample_aspect_ratio.num ? st->sample_aspect_ratio
                                                         : par->sample_aspect_ratio;
            g_opt.frame_aspect_ratio =
                par->height ? (float)(av_q2d(sar) * par->width / par->height) : 0;
            // The decoder's rate is the inverse of the time base that the probe's decoder
            // settled on (one tick per field for codecs that count fields).
            AVRational rate = st->r_frame_rate, tb = av_stream_get_codec_timebase(st);
            // The message appears only when the inverse of the codec time base differs from
            // r_frame_rate. Example: time base 1/50 on a 25/1 stream prints 50.00 -> 25.00.
            if (g_opt.verbose >= 0 && tb.num && tb.den &&
                (tb.den != rate.num || tb.num != rate.den))
                fprintf(stderr,
                        "\nSeems stream %d codec frame rate differs from container frame rate: "
                        "%2.2f (%d/%d) -> %2.2f (%d/%d)\n",
                        i, (double)tb.den / tb.num, tb.den, tb.num,
                        rate.den ? av_q2d(rate) : 0.0, rate.num, rate.den);
            // The last video stream's rate replaces frame_rate, which opt_target later reads to
            // guess the norm.
            frame_rate = rate;
            decoders.push_back(vdec);
            // "vn" discards every packet of the stream. Otherwise a nonzero "vdt" value is applied
            // as the discard level.
            if (g_opt.video_disable) st->discard = AVDISCARD_ALL;
            else if (g_opt.video_discard) st->discard = (AVDiscard)g_opt.video_discard;
            break;
        }
        case AVMEDIA_TYPE_SUBTITLE:
            decoders.push_back(sdec);
            if (g_opt.subtitle_disable) st->discard = AVDISCARD_ALL;
            break;
        case AVMEDIA_TYPE_DATA:
        case AVMEDIA_TYPE_ATTACHMENT:
        case AVMEDIA_TYPE_UNKNOWN:
            decoders.push_back(nullptr);   // one entry per stream, so the table stays aligned
            break;
        // Any media type not named above closes this input and fails the whole open.
        default:
            jx_input_close(&ic);
            return -1;
        }
    }
    // The size check runs before anything is appended, so a file that would overflow the codec
    // table adds none of its streams.
    if (input_codecs.size() + decoders.size() > MAX_CODECS) {
        fprintf(stderr, "%s: too many input streams\n", filename);
        jx_input_close(&ic);
        return -1;
    }
    input_codecs.insert(input_codecs.end(), decoders.begin(), decoders.end());

    // Filling the slot at nb_input_files before the increment keeps the index in step with the one
    // that "itsscale" used.
    input_files[nb_input_files] = ic;
    // Without "copyts", the start is subtracted so that reading begins near the "itsoffset" time.
    // Example: a file that starts at 1.4 s, with no "ss" and no "itsoffset", gets an offset of
    // -1400000 in AV_TIME_BASE units.
    input_files_ts_offset[nb_input_files] = ts_sub(g_opt.input_ts_offset, g_opt.copy_ts ? 0 : timestamp);
    // The dump is labelled with this input's index.
    if (g_opt.verbose >= 0) av_dump_format(ic, nb_input_files, filename, 0);
    nb_input_files++;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Targets: the options of a disc or tape format, by norm.
void opt_target(const char *arg) {
    // The three named norms double as indexes into frame_rates, so their order must match that
    // array.
    enum { PAL, NTSC, FILM, UNKNOWN } norm = UNKNOWN;
    static const char *const frame_rates[] = {"25", "30000/1001", "24000/1001"};
    if (std::strncmp(arg, "pal-", 4) == 0) {
        norm = PAL;
        arg += 4;
    } else if (std::strncmp(arg, "ntsc-", 5) == 0) {
        norm = NTSC;
        arg += 5;
    } else if (std::strncmp(arg, "film-", 5) == 0) {
        norm = FILM;
        arg += 5;
    } else {
        // The rate is scaled by 1000 and truncated. Example: 30000/1001 gives 29970 and 24000/1001
        // gives 23976, and both of these count as NTSC.
        int fr = frame_rate.den ? (int)(frame_rate.num * 1000.0 / frame_rate.den) : 0;
        if (fr == 25000) norm = PAL;
        else if (fr == 29970 || fr == 23976) norm = NTSC;
        // When "r" settles nothing, the video streams of the inputs opened so far are checked in
        // order, and the first 25, 29.97 or 23.976 fps stream decides. A "target" given before any
        // "i" can therefore only use "r".
        for (int j = 0; j < nb_input_files && norm == UNKNOWN; j++) {
            AVFormatContext *ic = input_files[j];
            for (unsigned i = 0; i < ic->nb_streams && norm == UNKNOWN; i++) {
                AVStream *st = ic->streams[i];
                if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
                AVRational r = st->r_frame_rate;
                if (!r.den) continue;
                int rate = (int)((int64_t)r.num * 1000 / r.den);
                if (rate == 25000) norm = PAL;
                else if (rate == 29970 || rate == 23976) norm = NTSC;
            }
        }
        // Only PAL or NTSC can be guessed here. FILM comes only from the "film-" prefix.
        if (g_opt.verbose && norm != UNKNOWN)
            fprintf(stderr, "Assuming %s for target.\n", norm == PAL ? "PAL" : "NTSC");
    }
    // When the norm stays unknown, only the message is printed and nothing is set.
    if (norm == UNKNOWN) {
        fprintf(stderr, "Could not determine norm (PAL/NTSC/NTSC-Film) for target.\n");
        fprintf(stderr, "Please prefix target with \"pal-\", \"ntsc-\" or \"film-\",\n");
        fprintf(stderr, "or set a framerate with \"-r xxx\".\n");
        return;
    }
    // Example: "ntsc-dvd" gives the rate "30000/1001".
    const char *rate = frame_rates[norm];
    const char *pal_rate = norm == PAL ? "25" : rate;
    // Settings without a driver field of their own go through opt_default, the same path used by
    // the catch-all options.
    auto set = [](const char *name, const char *value) { opt_default(name, value); };

    // A target writes the same state the option handlers write. Options after "target" therefore
    // override it, and options before it on those fields are overwritten.
    if (std::strcmp(arg, "vcd") == 0) {
        opt_video_codec("mpeg1video");
        opt_audio_codec("mp2");
        opt_format("vcd");
        opt_frame_size(norm == PAL ? "352x288" : "352x240");
        opt_frame_rate("r", pal_rate);
        set("g", norm == PAL ? "15" : "18");
        set("b", "1150000");
        set("maxrate", "1150000");
        set("minrate", "1150000");
        set("bufsize", "327680");
        set("ab", "224000");
        // Sample rate and channels are written to the globals directly, with no option handler
        // involved.
        g_opt.audio_sample_rate = 44100;
        g_opt.audio_channels = 2;
        set("packetsize", "2324");
        set("muxrate", "1411200");
        // The mux preload is set in seconds.
        g_opt.mux_preload = 0.44f;
    } else if (std::strcmp(arg, "svcd") == 0) {
        opt_video_codec("mpeg2video");
        opt_audio_codec("mp2");
        opt_format("svcd");
        opt_frame_size(norm == PAL ? "480x576" : "480x480");
        opt_frame_rate("r", pal_rate);
        set("g", norm == PAL ? "15" : "18");
        set("b", "2040000");
        set("maxrate", "2516000");
        set("minrate", "0");
        set("bufsize", "1835008");
        set("scan_offset", "1");   // once the codec flag "+scan_offset"
        set("ab", "224000");
        g_opt.audio_sample_rate = 44100;
        set("packetsize", "2324");
    } else if (std::strcmp(arg, "dvd") == 0) {
        opt_video_codec("mpeg2video");
        opt_audio_codec("ac3");
        opt_format("dvd");
        opt_frame_size(norm == PAL ? "720x576" : "720x480");
        opt_frame_rate("r", pal_rate);
        set("g", norm == PAL ? "15" : "18");
        set("b", "6000000");
        set("maxrate", "9000000");
        set("minrate", "0");
        set("bufsize", "1835008");
        set("packetsize", "2048");
        set("muxrate", "10080000");
        set("ab", "448000");
        g_opt.audio_sample_rate = 48000;
    } else if (std::strncmp(arg, "dv", 2) == 0) {
        // Every name starting with "dv" takes this branch, and "dv50" is then matched inside it.
        // No codec is forced here.
        opt_format("dv");
        opt_frame_size(norm == PAL ? "720x576" : "720x480");
        // "dv50" always uses 4:2:2. Plain DV uses 4:2:0 for PAL and 4:1:1 otherwise.
        opt_frame_pix_fmt(std::strncmp(arg, "dv50", 4) == 0 ? "yuv422p"
                          : norm == PAL                     ? "yuv420p"
                                                            : "yuv411p");
        opt_frame_rate("r", rate);
        g_opt.audio_sample_rate = 48000;
        g_opt.audio_channels = 2;
    } else {
        fprintf(stderr, "Unknown target: %s\n", arg);
    }
}

// ---------------------------------------------------------------------------------------------
extern "C" int jx_encorder_opt_I(const char *name, const char *value) {
    // Only an empty or null name is refused with -1. Every other case returns 0, including values
    // that are ignored.
    if (!name || !*name) return -1;
    // Between runs there is nothing to apply an option to; after a fatal option the run is over.
    if (!g_run_active || g_run_failed) return 0;
    // Both names are matched case-insensitively and share one buffer.
    if (strcasecmp(name, "wmvprofile") == 0 || strcasecmp(name, "rmprofile") == 0) {
        // The length test leaves room for the terminator. A null value or one that does not fit is
        // reported and ignored, and the buffer keeps its old contents.
        if (value && std::strlen(value) < sizeof g_wmvprofile)
            std::strcpy(g_wmvprofile, value);
        else
            fprintf(stderr, "Value for %s does not fit, ignored\n", name);
        return 0;
    }
    // The try block keeps exceptions from reaching the C caller. Anything caught here marks the
    // run failed, and later calls then return at once.
    try {
        opt_by_name(name, value, options);
    } catch (const JxFatal &) {
        // JxFatal carries no text here, so nothing is printed.
        g_run_failed = 1;
    } catch (const std::bad_alloc &) {
        fprintf(stderr, "Out of memory\n");
        g_run_failed = 1;
    } catch (const std::exception &e) {
        fprintf(stderr, "%s\n", e.what());
        g_run_failed = 1;
    }
    return 0;
}
