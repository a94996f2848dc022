/* The transcoder driver: one input media file into one output media file on the FFmpeg
 * libraries, run again and again inside one process.
 *
 * A run (jx_encodrder_start) asks its client for its options through the callback, by name, the
 * way the command-line tool takes them ("ss", "t", "i", "acodec", ...), reports progress, status
 * lines, log lines and errors through the same callback, stops between two packets when asked
 * (jx_encorder_stop), and resets every option and table before and after itself, so that the next
 * run starts clean. One run at a time per process, on the caller's thread. Numbers as text
 * (options, the libraries' option values, messages) are read and written in the C form whatever
 * the process locale: during a run the caller's thread, its callbacks included, has LC_NUMERIC
 * "C", and its own locale back afterwards.
 *
 * While a run lasts, SIGHUP, SIGINT, SIGQUIT and SIGTERM end it at its next packet as a failure
 * (no drain, no trailer); a handler the process had installed is called as well, with the
 * signal's own information, and an ignored signal stays ignored. When the run is over, the
 * earlier actions are back and a signal whose earlier action was the default is raised again.
 * A write on a pipe whose reader is gone fails the run instead of raising SIGPIPE in the process.
 * Standard input's terminal settings are restored at the end of the run and inside the signal. */
#ifndef JX_FFMPEG_H
#define JX_FFMPEG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Callback kinds, in the order a successful run sends them: OPTIONS, LATE_OPTIONS, WANT_VIDEO,
 * then for every packet PROGRESS (with STATUS at most every 500 ms, and VIDEO_FRAME, LOG, ERROR
 * from the packet processing), one last STATUS, and DONE. A run that finds no input or cannot set
 * up its output sends ERROR and no DONE. No other value is ever sent. */
enum {
    JXEN_CB_OPTIONS = 0,      /* arg 0; give the run's options now, "i" included */
    JXEN_CB_LATE_OPTIONS = 2, /* arg 0; the output and its streams exist: "map" and the like */
    JXEN_CB_DONE = 3,         /* arg 0; trailer written (not after a signal), tables freed */
    JXEN_CB_LOG = 4,          /* arg const char* line (jx_log at level 0xFF00) */
    JXEN_CB_PROGRESS = 5,     /* arg long percent, one per packet that feeds an output */
    JXEN_CB_ERROR = 7,        /* arg const char* text */
    JXEN_CB_STATUS = 9,       /* arg const char* status line */
    JXEN_CB_WANT_VIDEO = 10,  /* arg 0; answer non-zero to receive every decoded picture */
    JXEN_CB_VIDEO_FRAME = 11  /* arg jxen_video_frame_t* */
};

/* The client callback; arg is 0, an integer or a pointer according to kind. Only the result of
 * JXEN_CB_WANT_VIDEO is read (its low 32 bits). Texts handed with it are valid during the call. */
typedef long (*jxen_callback_t)(int kind, long arg);

/* One decoded picture handed with JXEN_CB_VIDEO_FRAME, valid during the call only. What the
 * client writes into the pixels is what the driver encodes. */
typedef struct jxen_video_frame_t {
    unsigned char *data; /* packed BGR24 rows */
    int size;            /* bytes */
    int width;           /* pixels */
    int height;          /* pixels */
    int64_t pts;         /* microseconds on the input file's own time line */
} jxen_video_frame_t;

/* Once per process before the first run; later calls do nothing. Returns 0. */
long jx_encorder_init(void);

/* Runs one transcoding into output (UTF-8 path; "-" is standard output). Returns 0 when the
 * output was written and closed (also after a stop request); -1 for a null callback or an empty
 * output path, no input, an output that cannot be set up, a fatal condition, a failed write, or a
 * signal that ended the run; 0 or -22 when the streams could not be prepared. A call while a run
 * is active, from its callback or from another thread, returns -1 at once and leaves that run
 * alone. */
int jx_encodrder_start(jxen_callback_t callback, const char *output);

/* Gives one option to the run in progress, from inside the callback. -1 for a null or empty name,
 * else 0, whatever became of the option (unknown names are ignored). */
int jx_encorder_opt_I(const char *name, const char *value);

/* Asks the run in progress to stop before its next read. */
void jx_encorder_stop(void);

/* The audio of the last run: the samples of the packets that its audio encoders wrote to an
 * output (their priming left out) plus the audio packets that it copied; 0 when no audio reached
 * an output (every packet failed to decode, or the clip lies beyond the input's end). */
int64_t jx_encorder_audio_samples(void);

/* The first failed write of the last run's output: the AVERROR code (negative, e.g.
 * AVERROR(ENOSPC) for a full disk, AVERROR(EFBIG) past the file-size limit) of a packet write,
 * the trailer, the header's bytes, or the output's flush and close; 0 when no write of the last
 * run's output failed. Reset to 0 when a run starts. A header that the muxer refuses for its
 * parameters and a write that a signal cut short are not failed writes. */
int jx_encorder_write_error(void);

#ifdef __cplusplus
}
#endif

#endif
