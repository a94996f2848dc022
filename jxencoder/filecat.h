/* The "jxcat:" joined-file reader: several local files read as one byte stream, as if they had
 * been joined end to end. The URL is "jxcat:" followed by the paths, separated by '*' (a path
 * cannot hold '*'); without the prefix the whole text is the list.
 *
 * jx_register_filecat makes every input opened through jx_input_open with a "jxcat:" name read
 * through these calls, by a custom AVIOContext; the container format is probed from the joined
 * bytes unless one is forced. */
#ifndef JX_FILECAT_H
#define JX_FILECAT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The open joined stream: one descriptor and one size (taken at opening) per file. */
typedef struct JxCatContext JxCatContext;

/* Registers the "jxcat:" source with the engine's input opener. Returns 0. */
int jx_register_filecat(void);

/* Opens every listed file read-only, in order. flags are AVIO_FLAG_*: an open for writing is
 * refused (AVERROR(EACCES)) before any file is touched. A path that cannot be opened or is not a
 * regular file, an empty one (a leading '*' or two in a row) included, gives -2 (AVERROR(ENOENT))
 * and closes the files opened before it. A trailing '*' adds nothing; a list without paths is an empty stream. */
int fileconcat_open(JxCatContext **h, const char *url, int flags);

/* Reads up to size bytes across the joins: size, fewer when the last file runs out, 0 when the
 * last file was already at its end, -1 once the stream is past its end, AVERROR_EXIT once a
 * signal has ended the run or job (JxSignalScope::interrupted), even inside a read that blocks,
 * or a read error. */
int fileconcat_read(JxCatContext *h, unsigned char *buf, int size);

/* SEEK_SET, SEEK_CUR or SEEK_END (AVSEEK_FORCE ignored) to a place in the joined stream; the new
 * place, or a negative value. A place at or beyond the end leaves the stream at its end (the
 * result is the total size); a negative place is refused and changes nothing. AVSEEK_SIZE and
 * any other whence give -1. */
int64_t fileconcat_seek(JxCatContext *h, int64_t pos, int whence);

/* Closes every file and frees h: 0, or -1 when a file failed to close. NULL gives 0. */
int fileconcat_close(JxCatContext *h);

#ifdef __cplusplus
}

#include <string>
#include <vector>

/* The paths that a "jxcat:" name joins, in order, as fileconcat_open opens them (an empty one
 * for each leading '*' or two in a row); none for a name without the prefix. */
std::vector<std::string> jx_filecat_paths(const char *url);
#endif

#endif
