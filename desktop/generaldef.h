// Conversions the whole desktop application shares: clip times between 100-ns counts and their
// text form, output-format codes and names, channel counts and layout names, and file-name and
// folder helpers. Every function is static and keeps no state.
#pragma once

#include <QString>

#include "jxencode_audio.h"

class GeneralDef {
public:
    // The clip-time pattern: an optional hundreds-of-hours digit, two hour digits, two minute
    // digits, two second digits and three millisecond digits, the ':' ':' '.' separators each
    // optional. Also drives the table's start and end editors.
    static const char* const kTimePattern;

    // True when the whole text is a clip time.
    static bool isValidTimeStr(const QString& text);
    // "hh:mm:ss.mmm" of a time in 100-ns units (more hour digits from 100 hours on); whole
    // milliseconds, truncated toward zero.
    static QString timeToStr(double time);
    // The time of a clip-time text in 100-ns units; -10000 (-1 ms) for any other text.
    static double strToTime(const QString& text);

    // "AMR" ... "MKA" for codes 1 to 16, empty otherwise.
    static QString format2str(_AudioFormat format);
    // The code of a format name, any letter case; AF_NONE for any other text.
    static _AudioFormat str2Format(const QString& name);

    // "mono" ... "7.1+downmix" for counts 1 to 10 (7, 8 and 9 all "5.1+downmix"), empty otherwise.
    static QString channels2Str(int channels);
    // The count of a layout name, any letter case ("5.1+downmix" gives 7); 0 for any other text.
    static int str2Channels(const QString& name);

    // The text after the last '/', or when there is none after the last '\'; empty when the path
    // has neither.
    static QString extractFileName(const QString& path);
    // extractFileName without its extension; a name whose only '.' leads it comes back whole.
    static QString fileNameWithoutExtendName(const QString& path);

    // A folder text with a leading "~" or "~/" read as the home folder, as a shell reads it;
    // any other text comes back unchanged ("~name" included).
    static QString expandHome(const QString& folder);
    // True when a new file can be made in the folder: it is tried, and the trial file removed.
    static bool canCreateFileIn(const QString& folder);
};
