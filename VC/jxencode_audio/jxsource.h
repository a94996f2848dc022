// What a job's source name stands for: the file that the job reads, and the files that its
// output must never write over.
#pragma once

#include <string>

// The name under which a job's source (UTF-8) is read, by the probe and by every pass. A regular
// file of exactly that name is that file, a relative one given as "./name" so that no source of
// the engine's own claims it; a name that such a source serves (a "jxcat:" list) and that no
// regular file has stays as it is; any other relative name is a local file too, as "./name", so
// that "-" or "pipe:0" is never standard input.
std::string JxSourceReadName(const std::string& source);

// Whether writing outPath (UTF-8) would write over a file that reading the source reads: the
// file of its name, or each part of a joined list.
bool JxWritesOverSource(const std::string& outPath, const std::string& source);
