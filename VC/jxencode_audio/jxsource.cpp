/*
 * Finds the name a source is read by, and whether an output path writes over a file read through
 * it.
 */
#include "jxsource.h"

#include <sys/stat.h>

#include "jxinput.h"
#include "jxinputfiles.h"

std::string JxSourceReadName(const std::string& source)
{
    if (source.empty() || source[0] == '/') return source;
    struct stat st;
    const bool regular = stat(source.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    // A relative name stays unprefixed only when no regular file has that name and
    // jx_input_claimed takes it.
    if (!regular && jx_input_claimed(source.c_str(), nullptr)) return source;
    return "./" + source;
}

bool JxWritesOverSource(const std::string& outPath, const std::string& source)
{
    return jx_writes_over(outPath, jx_input_files(JxSourceReadName(source).c_str(), nullptr));
}
