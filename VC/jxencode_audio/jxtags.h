// Tags of a job: the eight tag texts of each audio stream, read from a source's ID3 tag (MP3) or
// container metadata (every other source), and written into MP3 outputs as ID3v1 and ID3v2 text
// frames. Other outputs that take metadata get the texts as "metadata" options of the last pass
// (jxencode_audio_funcs).
#pragma once

#include <string>

#include <id3.h>

#include "jxmediaitem.h"

// One of the eight tags: the record field that holds it, its ID3 frame, the key of the "metadata"
// option written for it and the container metadata keys that fill it (compared without regard to
// case; a later pair for the same tag replaces an earlier one).
struct JxTagField {
    std::wstring JxAudioItem::*field;
    ID3_FrameID frame;
    const char* metadataKey;
    const char* containerKeys[5];  // null-terminated
    bool inId3v1;                  // ID3v1 has a place for it
};

// The eight tags in the engine's order: title, timestamp, author, copyright, comment, album,
// track, year.
extern const JxTagField g_JxTags[8];

// The selected stream's record, or null when the selected index is not one of the job's audio
// streams (its texts then count as empty).
const JxAudioItem* SelectedAudio(const JxMediaItem& job);

// Copies the file's metadata (UTF-8 path) into every audio stream of the job: the container's,
// or its first audio stream's when the container has none (JXGetMetadata). Always 1.
int LoadAudioMetadata(const char* path, JxMediaItem& job);

// Copies the eight ID3 texts of the file (UTF-8 path) into every audio stream of the job; a tag
// found nowhere stores an empty text. Each text comes from the first of: the ID3v2 frame as
// id3lib reads it (ID3v2 tags that id3lib could not read safely, jxid3guard.h, count as none),
// the file's metadata as the probe lists it (the media libraries read ID3v2.4, which id3lib does
// not), the ID3v1 tag. Always 1.
int LoadAudioID3(const char* path, JxMediaItem& job);

// The text of the tag's first frame of that kind; empty when there is none or it has no text.
std::wstring GetID3(ID3Tag* tag, ID3_FrameID frame);

// Writes the selected stream's non-empty texts into the MP3 file at path (UTF-8): each replaces
// the ID3v2 frame of its kind (ISO-8859-1 when the text fits, else UTF-16 with a byte-order
// mark), and the ID3v1 tag gets the texts that it can hold in ISO-8859-1. 1 when the tags were
// written, 0 when there was nothing to write, -1 when the write failed: a frame could not be made
// or does not read back, or the file's audio is no longer what it was (a full disk), in which case
// the file is damaged.
int SaveAudioID3(const std::string& path, JxMediaItem& job);

// Sets one text frame in *tag, replacing the frames of that kind, first making the tag object and
// linking it to the ID3v2 tag of path when *tag is null. 1, or 0 when the tag, the frame or its
// text field cannot be made.
int AddID3(ID3Tag** tag, const std::string& path, ID3_FrameID frame, const std::wstring& text);
