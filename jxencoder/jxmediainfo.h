/* The kind of container a media file is, as a media-type code: 0x1xxx containers that can hold
 * video, 0x2xxx audio-only ones, 0 any other. Paths are UTF-8. */
#ifndef JXMEDIAINFO_H
#define JXMEDIAINFO_H

#include "mediainfo_ffmpeg.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int MediaTypeCode;

enum {
    MEDIATYPE_UNKNOWN = 0,
    MEDIATYPE_AVI = 0x1010,
    MEDIATYPE_MPEG1 = 0x1021,  /* MPEG program stream */
    MEDIATYPE_MPEG2 = 0x1022,  /* MPEG program stream with MPEG-2 video */
    MEDIATYPE_M1V = 0x1023,    /* MPEG-1 video elementary stream */
    MEDIATYPE_M2V = 0x1024,    /* MPEG-2 video elementary stream */
    MEDIATYPE_MPA = 0x1025,    /* named only; never given */
    MEDIATYPE_VCD = 0x1026,    /* RIFF/CDXA holding a program stream without MPEG-2 video */
    MEDIATYPE_SVCD = 0x1027,   /* any other RIFF/CDXA file */
    MEDIATYPE_WMV = 0x1030,    /* ASF */
    MEDIATYPE_RM = 0x1040,     /* RealMedia */
    MEDIATYPE_3GP = 0x1050,    /* MP4 family with a .3gp or .3g2 extension */
    MEDIATYPE_MP4 = 0x1060,    /* MP4 family */
    MEDIATYPE_FLV = 0x1070,
    MEDIATYPE_MATROSKA = 0x1080,
    MEDIATYPE_MP3 = 0x2010,
    MEDIATYPE_WAV = 0x2020,    /* named only; never given */
    MEDIATYPE_AC3 = 0x2030
};

/* Classifies the file. A file that cannot be opened or is shorter than 1024 bytes gives -1. With
 * a null info: the stream count, mediaType not written. Otherwise info is filled (see
 * JXGetMediaFileInfo for its room), *mediaType set and the stream count returned; -1 on failure
 * (a file without streams sets *mediaType to 0). */
int JXGetMediaTypeEx_Ex(const char *path, JxMediaFileInfo *info, int *mediaType,
                        const char *formatName);
/* JXGetMediaTypeEx_Ex with no format name. */
int JXGetMediaTypeEx(const char *path, JxMediaFileInfo *info, int *mediaType);
/* The file's media-type code, or 0 when it cannot be probed. */
MediaTypeCode JXGetMediaType_S(const char *path);

#ifdef __cplusplus
}
#endif

#endif
