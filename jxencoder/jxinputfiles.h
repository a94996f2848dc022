// The local files that an input reads, so that nothing the engine writes goes over one of them.
#pragma once

#include <string>
#include <vector>

// The local files that jx_input_open(name, format_name) reads: each part of a "jxcat:" list; a
// description (format "jxmulsrc") and every file that its tracks read; otherwise the file of
// that name. Relative names stay relative to the working folder, as the opener takes them.
std::vector<std::string> jx_input_files(const char *name, const char *format_name);

// Whether writing path would write over one of files: the same file (device and inode), links
// resolved. A path that does not exist yet writes over nothing.
bool jx_writes_over(const std::string &path, const std::vector<std::string> &files);
