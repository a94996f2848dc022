/*
 * Static helpers shared by the desktop application. Clip-time text is checked and parsed with one
 * regular expression, and times are formatted from 100-ns counts. Codes and names are looked up in
 * two fixed tables, next to file-name and folder helpers. None keeps state, and a table entry's
 * position is what maps it to a code.
 */
#include "generaldef.h"

#include <QDir>
#include <QRegExp>
#include <QTemporaryFile>
#include <QStringList>

#include <cstdint>

// Groups 1, 2, 4, 6 and 8 capture the digit fields and 3, 5 and 7 the optional separators;
// strToTime reads the fields by these numbers.
const char* const GeneralDef::kTimePattern =
    "([\\d]){0,1}(\\d\\d)(:){0,1}(\\d\\d)(:){0,1}(\\d\\d)(\\.){0,1}(\\d\\d\\d)";

namespace {

const char* const kFormatNames[] = {"AMR", "M4A", "M4R", "MP3", "OGG", "WAV", "AAC", "AC3",
                                    "AIFF", "APE", "AU", "FLAC", "MP2", "RA", "WMA", "MKA"};
const int kFormatCount = int(sizeof kFormatNames / sizeof kFormatNames[0]);

// Layout names by channel count 1 to 10.
const char* const kChannelNames[] = {"mono", "stereo", "surround", "quad", "5.0", "5.1",
                                     "5.1+downmix", "5.1+downmix", "5.1+downmix", "7.1+downmix"};
const int kChannelCount = int(sizeof kChannelNames / sizeof kChannelNames[0]);

}  // namespace

bool GeneralDef::isValidTimeStr(const QString& text) {
    QRegExp re(kTimePattern);
    return re.exactMatch(text);
}

QString GeneralDef::timeToStr(double time) {
    // Example: 37234560000 (1 h 2 min 3.456 s) gives ms 3723456, seconds 3723, minutes 62, hours 1
    // and the text "01:02:03.456".
    const int64_t ms = int64_t(time / 10000);
    const int64_t seconds = ms / 1000, minutes = seconds / 60, hours = minutes / 60;
    const QChar zero('0');
    const QString rest = QString(":%1:%2.%3")
                             .arg(minutes % 60, 2, 10, zero)
                             .arg(seconds % 60, 2, 10, zero)
                             .arg(ms % 1000, 3, 10, zero);
    return QString("%1").arg(hours, 2, 10, zero) + rest;
}

double GeneralDef::strToTime(const QString& text) {
    QRegExp re(kTimePattern);
    if (!re.exactMatch(text)) return -10000;
    // Field, weight in milliseconds; the leading digit counts hundreds of hours.
    static const struct { int group; int64_t ms; } fields[] = {
        {8, 1}, {6, 1000}, {4, 60000}, {2, 3600000}, {1, 360000000}};
    int64_t ms = 0;
    for (const auto& f : fields) {
        const QString cap = re.cap(f.group);
        // A field the text left out captures nothing and adds nothing; "01:02:03.456" sums 456 +
        // 3000 + 120000 + 3600000 = 3723456 ms.
        if (!cap.isEmpty()) ms += cap.toLongLong() * f.ms;
    }
    return double(ms) * 10000;
}

QString GeneralDef::format2str(_AudioFormat format) {
    const int code = int(format);
    // Position i in the table holds code i + 1, both here and in str2Format, so the order follows
    // _AudioFormat's numbering; code 0 and codes past the table give empty text.
    return code >= 1 && code <= kFormatCount ? QString(kFormatNames[code - 1]) : QString();
}

_AudioFormat GeneralDef::str2Format(const QString& name) {
    for (int i = 0; i < kFormatCount; ++i)
        if (name.compare(kFormatNames[i], Qt::CaseInsensitive) == 0) return _AudioFormat(i + 1);
    return AF_NONE;
}

QString GeneralDef::channels2Str(int channels) {
    return channels >= 1 && channels <= kChannelCount ? QString(kChannelNames[channels - 1])
                                                      : QString();
}

int GeneralDef::str2Channels(const QString& name) {
    // The first count of each name: "5.1+downmix" reads back as 7.
    for (int i = 0; i < kChannelCount; ++i)
        if (name.compare(kChannelNames[i], Qt::CaseInsensitive) == 0) return i + 1;
    return 0;
}

QString GeneralDef::extractFileName(const QString& path) {
    int at = path.lastIndexOf('/');
    // A '/' anywhere wins, so "a\b/c.wav" gives "c.wav"; a bare "c.wav" has no separator and gives
    // empty text.
    if (at < 0) at = path.lastIndexOf('\\');
    return at < 0 ? QString() : path.mid(at + 1);
}

QString GeneralDef::fileNameWithoutExtendName(const QString& path) {
    const QString name = extractFileName(path);
    const int dot = name.lastIndexOf('.');
    // dot > 0 keeps a name like ".wav" whole, and only the last dot counts: "a.b.wav" gives "a.b".
    return dot > 0 ? name.left(dot) : name;
}

QString GeneralDef::expandHome(const QString& folder) {
    if (folder == "~" || folder.startsWith("~/")) return QDir::homePath() + folder.mid(1);
    return folder;
}

bool GeneralDef::canCreateFileIn(const QString& folder) {
    // Permission bits do not tell: the user may be the superuser, the file system read-only.
    QTemporaryFile trial(QDir(folder).filePath(".jxwrite-XXXXXX"));
    // The trial file is removed when it goes out of scope at the return.
    return trial.open();
}
