// Option intake of the transcoder driver: the row layout of its option table, the dispatch of one
// named option, the catch-all to the libraries' own codec, format and scaler options, number and
// time parsing, error texts and preset files.
#pragma once

#include <cstdint>

// Row flags.
enum {
    HAS_ARG = 0x0001,
    OPT_BOOL = 0x0002,
    OPT_EXPERT = 0x0004,
    OPT_STRING = 0x0008,
    OPT_VIDEO = 0x0010,
    OPT_AUDIO = 0x0020,
    OPT_GRAB = 0x0040,
    OPT_INT = 0x0080,
    OPT_FLOAT = 0x0100,
    OPT_SUBTITLE = 0x0200,
    OPT_FUNC2 = 0x0400,
    OPT_INT64 = 0x0800,
    OPT_EXIT = 0x1000,
};

struct OptionDef {
    union Target {
        void *dst_ptr;                                   // int, int64_t, float or std::string
        void (*func_arg)(const char *value);
        int (*func2_arg)(const char *name, const char *value);
        constexpr Target() : dst_ptr(nullptr) {}
        constexpr Target(void *p) : dst_ptr(p) {}
        constexpr Target(void (*f)(const char *)) : func_arg(f) {}
        constexpr Target(int (*f)(const char *, const char *)) : func2_arg(f) {}
    };
    const char *name;   // null ends the table
    int flags;
    Target u;
    const char *help;
    const char *argname;
};

// Number of rows of the driver's table, the end row not counted.
extern const int nb_options;

// Informational output of the table ("h").
void show_help_options(const OptionDef *table, const char *title, int req_flags, int rej_flags);

// Codec choices, as "acodec", "vcodec" and "scodec" set them (presets and targets use them too).
void opt_audio_codec(const char *arg);
void opt_video_codec(const char *arg);
void opt_subtitle_codec(const char *arg);
