// A check made before id3lib reads the ID3v2 tags of a source. id3lib 3.8.3 crashes on a
// compressed frame whose data does not inflate (and on a v2.2.1 compressed-frames frame), so the
// tags are walked first exactly as id3lib walks them: consecutive tags at the start of the file,
// each tag's extended header, unsynchronisation, and the frame sizes and flags of each version,
// each frame's fields read by id3lib's own frame reader so that the walk goes on where id3lib's
// does. A tag in which id3lib would meet a compressed or encrypted frame, or whose layout the walk
// cannot follow with certainty, is refused, and the source is read as having no ID3v2 tag.
#pragma once

#include <cstddef>

struct Id3v2Walk {
    bool readable = false;  // id3lib can read the tags without meeting a frame it mishandles
    size_t frames = 0;      // frames id3lib keeps from them (when readable)
};

// The walk over the ID3v2 tags of the file at path (UTF-8). A file without such tags is readable
// with no frames; a file that cannot be opened or is not a regular file is not readable.
Id3v2Walk WalkId3v2Tags(const char* path);

// True when id3lib may read the file's ID3v2 tags.
inline bool Id3v2TagsReadable(const char* path) { return WalkId3v2Tags(path).readable; }
