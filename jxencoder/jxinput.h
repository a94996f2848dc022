/* One way in for every media input of the engine: the probe, the transcoder driver and the
 * multi-file input format all open, read, seek and close their inputs here.
 *
 * A plain name is always a local file: it reaches the media libraries as a "file:" URL, so a name
 * such as "x:y" or "-" is never taken for a URL or a pipe, and every input is opened with a
 * protocol whitelist of local files only ("file", and "pipe" where a caller asks for standard
 * input). A format probed from the content (no forced format) comes from a whitelist that leaves
 * out the formats which open further resources named inside the file (playlists, manifests,
 * concatenation scripts, session descriptions, capture devices); a forced format is the caller's
 * choice. Sources of the engine's own (the "jxcat:" joined files, the "jxmulsrc" description) are
 * registered with jx_input_register and claim their inputs by name or by forced format; the media
 * libraries no longer let a program register formats or protocols, so these sources supply a
 * custom AVIOContext or read their packets themselves behind the same four calls. */
#ifndef JXINPUT_H
#define JXINPUT_H

#ifdef __cplusplus
extern "C" {
#endif

#include <libavformat/avformat.h>

/* jx_input_open flags */
enum {
    JX_INPUT_ALLOW_PIPE = 1,  /* "-" and "pipe:N" name standard input or an open descriptor */
    JX_INPUT_REGULAR_FILE = 2 /* a local name must be a regular file: a named pipe, a device or a
                                 folder gives AVERROR(EINVAL) before anything reads it */
};

/* Protocols a local input may use; "jxcat" is the engine's own joined-file reader. */
#define JX_INPUT_PROTOCOLS "file,jxcat"
#define JX_INPUT_PROTOCOLS_PIPE "file,pipe,jxcat"

typedef struct JxInputSource {
    const char *name;
    /* Non-zero when this source serves the input: url as the caller gave it, format_name the
     * forced input format or NULL. */
    int (*claims)(const char *url, const char *format_name);
    /* Opens the input into *pctx (allocating it and its streams), with the forced input format
     * format_name or NULL; *priv is handed back to the other entries. Returns 0 or a negative
     * AVERROR. */
    int (*open)(AVFormatContext **pctx, const char *url, const char *format_name,
                AVDictionary **options, void **priv);
    /* Next packet, as av_read_frame; NULL uses av_read_frame. */
    int (*read_packet)(void *priv, AVFormatContext *ctx, AVPacket *pkt);
    /* Seek, as avformat_seek_file; NULL uses avformat_seek_file. */
    int (*seek)(void *priv, AVFormatContext *ctx, int stream_index, int64_t min_ts, int64_t ts,
                int64_t max_ts, int flags);
    /* Frees priv and closes *ctx (the context is freed by the source). */
    void (*close)(void *priv, AVFormatContext *ctx);
    /* Reads the stream information, as avformat_find_stream_info; NULL uses
     * avformat_find_stream_info. A source that makes its streams itself answers at once. */
    int (*find_stream_info)(void *priv, AVFormatContext *ctx);
} JxInputSource;

/* Adds a source; a second registration of the same name replaces nothing. 0 on success. */
int jx_input_register(const JxInputSource *source);

/* Non-zero when a registered source serves this name (with this forced format or NULL). */
int jx_input_claimed(const char *url, const char *format_name);

/* Non-zero when the named input format opens further resources named by the content (the
 * formats that a probe may not choose): a name from outside input may not force one. */
int jx_input_format_opens_others(const char *format_name);

/* Opens url into *pctx: a registered source that claims it, else the media libraries with the
 * forced format format_name (NULL probes the content). options are the demuxer's and are handed
 * back with the unused entries, as avformat_open_input does. The stream information is not read
 * here: callers call avformat_find_stream_info when they need it. Returns 0 or a negative AVERROR
 * (AVERROR_DEMUXER_NOT_FOUND for an unknown format name); *pctx is NULL on failure. */
int jx_input_open(AVFormatContext **pctx, const char *url, const char *format_name,
                  AVDictionary **options, int flags);

/* Opens an input read through the caller's AVIOContext (a source's custom reader), with the same
 * whitelist; the caller keeps owning pb and frees it after jx_input_close. */
int jx_input_open_io(AVFormatContext **pctx, AVIOContext *pb, const char *url,
                     const char *format_name, AVDictionary **options);

/* The stream information of an open input, as avformat_find_stream_info. */
int jx_input_find_stream_info(AVFormatContext *ctx);
int jx_input_read_packet(AVFormatContext *ctx, AVPacket *pkt);
int jx_input_seek(AVFormatContext *ctx, int stream_index, int64_t min_ts, int64_t ts,
                  int64_t max_ts, int flags);
/* Closes and frees *pctx and sets it to NULL; NULL or an already closed input does nothing. */
void jx_input_close(AVFormatContext **pctx);

#ifdef __cplusplus
}
#endif

#endif
