#include "filecat.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
}

#include "jxinput.h"
#include "jxsignals.h"

struct JxCatContext {
    int64_t current = 0;        // index of the file being read; past the last at the end
    std::vector<int> fds;       // in URL order
    std::vector<int64_t> sizes;  // bytes, taken at opening
};

namespace {

const char kPrefix[] = "jxcat:";
const size_t kPrefixLen = sizeof kPrefix - 1;

int64_t count(const JxCatContext *h) { return (int64_t)h->fds.size(); }

// The paths of a list in order, an empty one for each leading '*' or two in a row; a trailing
// '*' adds nothing.
std::vector<std::string> splitList(const char *url) {
    const std::string list = std::strncmp(url, kPrefix, kPrefixLen) == 0 ? url + kPrefixLen : url;
    std::vector<std::string> paths;
    size_t pos = 0;
    while (pos < list.size()) {
        size_t star = list.find('*', pos);
        if (star == std::string::npos) star = list.size();
        paths.push_back(list.substr(pos, star - pos));
        pos = star + 1;
    }
    return paths;
}

int64_t sizeBefore(const JxCatContext *h, int64_t index) {
    int64_t total = 0;
    for (int64_t i = 0; i < index && i < count(h); i++) total += h->sizes[i];
    return total;
}

int64_t seekFromStart(JxCatContext *h, int64_t pos) {
    if (pos < 0) return AVERROR(EINVAL);
    const int64_t n = count(h);
    if (n == 0) return 0;
    const int64_t total = sizeBefore(h, n);
    if (pos >= total) {
        h->current = n - 1;
        if (lseek(h->fds[n - 1], 0, SEEK_END) < 0) return AVERROR(errno);
        return total;
    }
    int64_t i = 0;
    while (pos >= h->sizes[i]) pos -= h->sizes[i++];
    off_t r = lseek(h->fds[i], pos, SEEK_SET);
    if (r < 0) return AVERROR(errno);
    h->current = i;
    return r + sizeBefore(h, i);
}

// ---------------------------------------------------------------------------------------------
// The source behind jx_input_open: the joined stream read by the media libraries through a
// custom AVIOContext.
const int kIoBufferSize = 32768;

struct CatInput {
    JxCatContext *cat = nullptr;
    AVIOContext *pb = nullptr;
};

int ioRead(void *opaque, uint8_t *buf, int size) {
    int r = fileconcat_read(static_cast<JxCatContext *>(opaque), buf, size);
    // Both "at the end" answers of the joined stream are the end of file to the libraries.
    return r == 0 || r == -1 ? AVERROR_EOF : r;
}

int64_t ioSeek(void *opaque, int64_t offset, int whence) {
    return fileconcat_seek(static_cast<JxCatContext *>(opaque), offset, whence);
}

void freeInput(CatInput *in) {
    if (in->pb) {
        av_freep(&in->pb->buffer);
        avio_context_free(&in->pb);
    }
    fileconcat_close(in->cat);
    delete in;
}

int catClaims(const char *url, const char *) {
    return std::strncmp(url, kPrefix, kPrefixLen) == 0;
}

int catOpen(AVFormatContext **pctx, const char *url, const char *format_name,
            AVDictionary **options, void **priv) {
    CatInput *in = new (std::nothrow) CatInput;
    if (!in) return AVERROR(ENOMEM);
    int ret = fileconcat_open(&in->cat, url, AVIO_FLAG_READ);
    if (ret < 0) {
        delete in;
        return ret;
    }
    uint8_t *buffer = static_cast<uint8_t *>(av_malloc(kIoBufferSize));
    if (buffer) in->pb = avio_alloc_context(buffer, kIoBufferSize, 0, in->cat, ioRead, nullptr, ioSeek);
    if (!in->pb) {
        av_free(buffer);
        freeInput(in);
        return AVERROR(ENOMEM);
    }
    ret = jx_input_open_io(pctx, in->pb, url, format_name, options);
    if (ret < 0) {
        freeInput(in);
        return ret;
    }
    *priv = in;
    return 0;
}

void catClose(void *priv, AVFormatContext *ctx) {
    avformat_close_input(&ctx);  // custom I/O: the context leaves pb to us
    freeInput(static_cast<CatInput *>(priv));
}

}  // namespace

extern "C" int jx_register_filecat(void) {
    static const JxInputSource source{"jxcat", catClaims, catOpen, nullptr, nullptr, catClose,
                                      nullptr};
    jx_input_register(&source);
    return 0;
}

extern "C" int fileconcat_open(JxCatContext **ph, const char *url, int flags) {
    if (!ph) return AVERROR(EINVAL);
    *ph = nullptr;
    if (!url) return AVERROR(EINVAL);
    // The joined stream cannot be written; an open for writing would only truncate the files.
    if (flags & AVIO_FLAG_WRITE) return AVERROR(EACCES);
    JxCatContext *h = new (std::nothrow) JxCatContext;
    if (!h) return AVERROR(ENOMEM);
    int pending = -1;  // an opened descriptor not yet in the record
    try {
        for (const std::string &path : splitList(url)) {
            // Only regular files are joined; the open does not wait for a named pipe's writer.
            int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            struct stat st;
            if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
                            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
                close(fd);
                fd = -1;
            }
            if (fd < 0) {
                fileconcat_close(h);
                return AVERROR(ENOENT);
            }
            pending = fd;
            h->fds.push_back(fd);
            pending = -1;
            h->sizes.push_back((int64_t)st.st_size);
        }
    } catch (const std::bad_alloc &) {
        if (pending >= 0) close(pending);
        fileconcat_close(h);
        return AVERROR(ENOMEM);
    }
    *ph = h;
    return 0;
}

extern "C" int fileconcat_read(JxCatContext *h, unsigned char *buf, int size) {
    if (!h || size < 0) return AVERROR(EINVAL);
    if (h->current >= count(h)) return -1;
    int done = 0;
    while (h->current < count(h)) {
        const int want = size - done;
        ssize_t r;
        // A signal that ends the run ends a read that blocks (a device-like file) as well.
        do {
            if (JxSignalScope::interrupted()) return AVERROR_EXIT;
            r = read(h->fds[h->current], buf + done, (size_t)want);
        } while (r < 0 && errno == EINTR);
        if (r < 0) return AVERROR(errno);
        done += (int)r;
        if (r == want) break;
        // This file is exhausted: the rest of the request comes from the next one.
        if (++h->current < count(h) && lseek(h->fds[h->current], 0, SEEK_SET) < 0)
            return AVERROR(errno);
    }
    return done;
}

extern "C" int64_t fileconcat_seek(JxCatContext *h, int64_t pos, int whence) {
    if (!h) return AVERROR(EINVAL);
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        return seekFromStart(h, pos);
    case SEEK_CUR: {
        int64_t here = sizeBefore(h, h->current);
        if (h->current < count(h)) {
            off_t own = lseek(h->fds[h->current], 0, SEEK_CUR);
            if (own < 0) return AVERROR(errno);
            here += own;
        }
        if (pos > INT64_MAX - here) pos = INT64_MAX - here;
        return seekFromStart(h, here + pos);
    }
    case SEEK_END: {
        if (count(h) == 0) return -1;
        const int64_t total = sizeBefore(h, count(h));
        if (pos > INT64_MAX - total) pos = INT64_MAX - total;
        return seekFromStart(h, total + pos);
    }
    default:
        return -1;  // the size query included: the libraries then learn it by seeking to the end
    }
}

extern "C" int fileconcat_close(JxCatContext *h) {
    if (!h) return 0;
    int result = 0;
    for (int fd : h->fds)
        if (close(fd) != 0) result = -1;
    delete h;
    return result;
}

std::vector<std::string> jx_filecat_paths(const char *url) {
    if (!url || std::strncmp(url, kPrefix, kPrefixLen) != 0) return {};
    return splitList(url);
}
