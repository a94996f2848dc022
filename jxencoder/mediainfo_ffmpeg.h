/* What a media file holds, asked of the media libraries and handed back in plain records that
 * need no media-library types. Paths are UTF-8; every input is opened through jx_input_open, so a
 * path is always a local file. Every call opens the file anew and leaves nothing open. */
#ifndef MEDIAINFO_FFMPEG_H
#define MEDIAINFO_FFMPEG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Length of every text field of the records, the terminator included; longer texts are cut. */
#define JX_INFO_TEXT 128

/* One stream. A field that does not apply to the stream's type is not written. */
typedef struct JxStreamInfo {
    char codec[JX_INFO_TEXT];       /* decoder name ("mp3", "aac", "dca", "h264", ...) */
    char type[JX_INFO_TEXT];        /* "Video", "Audio", "Data", "Subtitle" or "UnKnown" */
    int codecId;                    /* the media libraries' codec id */
    char pixelFormat[JX_INFO_TEXT]; /* video with a known pixel format */
    int id;                         /* the stream's container id */
    int width;                      /* video */
    int height;                     /* video */
    int bitRate;                    /* bit/s */
    int channels;                   /* audio */
    int sampleRate;                 /* audio, Hz */
    float frameRate;                /* video, frames per second */
} JxStreamInfo;

/* The header of a probe. Before a call that fills the records, the caller points streams at
 * room for streamCount records; the probe fills at most that many, in stream order, and sets
 * streamCount to the number it filled. (The file decides how many streams there are, so the
 * room is told, never assumed.) */
typedef struct JxMediaFileInfo {
    char formatName[JX_INFO_TEXT]; /* input format name, e.g. "mov,mp4,m4a,3gp,3g2,mj2" */
    int64_t duration;              /* microseconds; 0 when the container gives none */
    int64_t startTime;             /* microseconds; 0 when the container gives none */
    int bitRate;                   /* bit/s */
    int streamCount;
    JxStreamInfo *streams;
} JxMediaFileInfo;

/* The container's metadata pairs: pairs[2k] a key, pairs[2k + 1] its value, in the container's
 * order. Freed as a whole by JXFreeMetadata. */
typedef struct JxMetadataList {
    int count; /* number of pairs */
    char **pairs;
} JxMetadataList;

/* The file's stream count, or -1 when the path is null or empty or the file cannot be opened or
 * its streams cannot be read. With a non-null info the records are filled as well. A non-empty
 * formatName asks for that input format; a name the media libraries do not know is ignored. */
int JXGetMediaFileInfo(const char *path, JxMediaFileInfo *info, const char *formatName);

/* The container's metadata; when it has none (no pair, or only a "language" pair), that of the
 * first audio stream that has some, as an Ogg file keeps its comments; null when the file cannot
 * be read or neither has any. */
JxMetadataList *JXGetMetadata(const char *path);
/* Frees a list and every text of it; null does nothing. */
void JXFreeMetadata(JxMetadataList *list);

#ifdef __cplusplus
}
#endif

#endif
