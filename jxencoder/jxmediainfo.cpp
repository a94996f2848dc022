// Classifying a media file's container into a media-type code.
#include "jxmediainfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <new>

extern "C" {
#include <libavformat/avio.h>
}

#include "filecat.h"
#include "jxinput.h"

namespace {

// The first 1024 bytes of the file, or false when it has fewer or cannot be read, or is no
// regular file. Opened without blocking, so that a named pipe is refused instead of waiting for
// a writer. A "jxcat:" name gives the head of its joined files, which the probe reads too.
bool readHead(const char* path, unsigned char (&head)[1024]) {
    if (jx_input_claimed(path, nullptr)) {
        JxCatContext* cat = nullptr;
        if (fileconcat_open(&cat, path, AVIO_FLAG_READ) < 0) return false;
        const int got = fileconcat_read(cat, head, sizeof head);
        fileconcat_close(cat);
        return got == static_cast<int>(sizeof head);
    }
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    size_t got = 0;
    while (got < sizeof head) {
        ssize_t n = read(fd, head + got, sizeof head - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    return got == sizeof head;
}

bool endsWithNoCase(const char* path, const char* ext) {
    const char* dot = std::strrchr(path, '.');
    return dot && strcasecmp(dot, ext) == 0;
}

bool hasMpeg2Video(const JxMediaFileInfo& info) {
    for (int i = 0; i < info.streamCount; ++i)
        if (strcasecmp(info.streams[i].type, "video") == 0 &&
            strcasecmp(info.streams[i].codec, "mpeg2video") == 0)
            return true;
    return false;
}

// The code of a container by its input-format name. The names are those of the current media
// libraries: elementary MPEG video is "mpegvideo" for both MPEG-1 and MPEG-2, and Matroska is
// "matroska,webm".
int codeOfFormat(const char* name, const char* path, const JxMediaFileInfo& info) {
    static const struct { const char* name; int code; } exact[] = {
        {"avi", MEDIATYPE_AVI}, {"asf", MEDIATYPE_WMV},   {"rm", MEDIATYPE_RM},
        {"flv", MEDIATYPE_FLV}, {"mpeg", MEDIATYPE_MPEG1}, {"mp3", MEDIATYPE_MP3},
        {"ac3", MEDIATYPE_AC3}, {"matroska,webm", MEDIATYPE_MATROSKA},
    };
    for (const auto& e : exact)
        if (strcasecmp(name, e.name) == 0) return e.code;
    if (strcasecmp(name, "mpegvideo") == 0)
        return hasMpeg2Video(info) ? MEDIATYPE_M2V : MEDIATYPE_M1V;
    if (std::strstr(name, ",mp4"))
        return endsWithNoCase(path, ".3gp") || endsWithNoCase(path, ".3g2") ? MEDIATYPE_3GP
                                                                            : MEDIATYPE_MP4;
    return MEDIATYPE_UNKNOWN;
}

}  // namespace

extern "C" int JXGetMediaTypeEx_Ex(const char* path, JxMediaFileInfo* info, int* mediaType,
                                   const char* formatName) {
    if (!path || !*path) return -1;
    unsigned char head[1024];
    if (!readHead(path, head)) return -1;
    if (!info) return JXGetMediaFileInfo(path, nullptr, formatName);
    if (!mediaType) return -1;
    // One probe both counts the streams and fills the records.
    int count = JXGetMediaFileInfo(path, info, formatName);
    if (count <= 0) {
        *mediaType = MEDIATYPE_UNKNOWN;
        return -1;
    }
    int code = codeOfFormat(info->formatName, path, *info);
    if (code == MEDIATYPE_MPEG1 && hasMpeg2Video(*info)) code = MEDIATYPE_MPEG2;
    if (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "CDXA", 4) == 0)
        code = code == MEDIATYPE_MPEG1 ? MEDIATYPE_VCD : MEDIATYPE_SVCD;
    *mediaType = code;
    return count;
}

extern "C" int JXGetMediaTypeEx(const char* path, JxMediaFileInfo* info, int* mediaType) {
    return JXGetMediaTypeEx_Ex(path, info, mediaType, nullptr);
}

extern "C" MediaTypeCode JXGetMediaType_S(const char* path) {
    if (!path || !*path) return MEDIATYPE_UNKNOWN;
    int count = JXGetMediaTypeEx(path, nullptr, nullptr);
    if (count <= 0) return MEDIATYPE_UNKNOWN;
    std::unique_ptr<JxStreamInfo[]> streams(new (std::nothrow) JxStreamInfo[count]());
    if (!streams) return MEDIATYPE_UNKNOWN;
    JxMediaFileInfo info{};
    info.streams = streams.get();
    info.streamCount = count;
    int code = MEDIATYPE_UNKNOWN;
    if (JXGetMediaTypeEx(path, &info, &code) <= 0) return MEDIATYPE_UNKNOWN;
    return code;
}
