/*
 * Lists the local files that an input will read, and tells whether an output path is one of those
 * files. The test compares device and inode, so a link or another spelling of the same path still
 * matches.
 */
#include "jxinputfiles.h"

#include <sys/stat.h>

#include <cstring>

#include "filecat.h"
#include "jxinput.h"
#include "jxmultiple.h"

std::vector<std::string> jx_input_files(const char *name, const char *format_name) {
    if (!name || !*name) return {};
    // In the opener's order: the joined files claim their names whatever the format.
    if (jx_input_claimed(name, nullptr)) return jx_filecat_paths(name);
    // The name itself comes first. A "jxmulsrc" description then adds its tracks' files, each
    // expanded again with no format, so a "jxcat:" track contributes its parts.
    std::vector<std::string> files{name};
    if (format_name && std::strcmp(format_name, "jxmulsrc") == 0)
        for (const std::string &track : jx_mulsrc_track_files(name)) {
            // A track is never another description.
            std::vector<std::string> read = jx_input_files(track.c_str(), nullptr);
            files.insert(files.end(), read.begin(), read.end());
        }
    return files;
}

bool jx_writes_over(const std::string &path, const std::vector<std::string> &files) {
    struct stat out;
    if (stat(path.c_str(), &out) != 0) return false;
    for (const std::string &file : files) {
        struct stat in;
        // stat follows links. An input that cannot be stat'ed matches nothing.
        if (stat(file.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            return true;
    }
    return false;
}
