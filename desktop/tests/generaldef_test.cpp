// Clip times, format names, channel names and file names both ways, and the row record's getters.
#include <gtest/gtest.h>

#include "generaldef.h"
#include "jxaudiodata.h"

namespace {

const double kMs = 10000;  // 100-ns units per millisecond

struct TimeCase {
    const char* text;
    bool valid;
    double units;  // what the text reads as; -10000 when it is no clip time
};

// Each case is read twice, once for validity and once for its value, so the two functions must
// agree on every text, including the invalid ones.
TEST(ClipTime, TextsReadAsTheirTimes) {
    // Valid texts have a two- or three-digit hour and two digits each for minutes and seconds,
    // with no upper bound on any field. For example, 00:99:99.000 reads as (99*60+99)*1000 ms. The
    // invalid texts cover a one- or four-digit hour, a missing or short millisecond field, letters
    // and a leading space.
    const TimeCase cases[] = {
        {"00:00:00.000", true, 0},
        {"00:01:30.000", true, 90000 * kMs},
        {"000130000", true, 90000 * kMs},   // every separator left out
        {"00:0130.000", true, 90000 * kMs},  // some left out
        {"00:00:01.500", true, 1500 * kMs},
        {"00:00:59.999", true, 59999 * kMs},
        {"00:99:99.000", true, (99 * 60 + 99) * 1000 * kMs},  // fields have no limits of their own
        {"34:17:36.789", true, 123456789 * kMs},
        {"123:00:00.000", true, 123.0 * 3600000 * kMs},
        {"999:59:59.999", true, (999.0 * 3600000 + 3599999) * kMs},
        {"0:01:30.000", false, -10000},   // one hour digit
        {"00:01:30", false, -10000},      // no milliseconds
        {"00:01:30.5", false, -10000},
        {"1000:00:00.000", false, -10000},
        {"", false, -10000},
        {"ab:cd:ef.ghi", false, -10000},   // no digits
        {" 00:00:01.000", false, -10000},  // the whole text must match
    };
    for (const TimeCase& c : cases) {
        // The loop shares one assertion site, so the trace names the text that failed.
        SCOPED_TRACE(c.text);
        // Every text refused here must also read as -10000 on the next line, so a refused text
        // never yields a usable time.
        EXPECT_EQ(GeneralDef::isValidTimeStr(c.text), c.valid);
        EXPECT_EQ(GeneralDef::strToTime(c.text), c.units);
    }
}

TEST(ClipTime, TimesWriteAsTextAndReadBackToTheMillisecond) {
    // Writing drops the part below a millisecond, so 9999 units gives 00:00:00.000. The hour field
    // widens past two digits, so 100 and 1000 hours are written whole.
    const struct { double units; const char* text; } cases[] = {
        {0, "00:00:00.000"},
        {9999, "00:00:00.000"},  // under a millisecond
        {610000000, "00:01:01.000"},
        {59999 * kMs + 9999, "00:00:59.999"},
        {1234567890000, "34:17:36.789"},
        {3599999990000, "99:59:59.999"},
        {3600000000000, "100:00:00.000"},
        {36000000000000, "1000:00:00.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GeneralDef::timeToStr(c.units), QString(c.text));
    }
    // Every time below 1000 hours reads back truncated to its millisecond.
    for (double t : {0.0, 1.0, 12345678.0, 59999 * kMs + 1, 3599999990000.0, 35999999999999.0}) {
        SCOPED_TRACE(t);
        // The expected value truncates to whole milliseconds. For example, 12345678 units is
        // 1234.5678 ms, which becomes 1234 ms, or 12340000 units.
        const double ms = double(int64_t(t / kMs));
        EXPECT_EQ(GeneralDef::strToTime(GeneralDef::timeToStr(t)), ms * kMs);
    }
    // 1000 hours is written with a four-digit hour, which strToTime refuses, so this round trip
    // ends at -10000.
    EXPECT_EQ(GeneralDef::strToTime(GeneralDef::timeToStr(36000000000000)), -10000);
}

TEST(FormatNames, CodesAndNamesBothWays) {
    const char* names[] = {"AMR", "M4A", "M4R", "MP3", "OGG", "WAV", "AAC", "AC3",
                           "AIFF", "APE", "AU", "FLAC", "MP2", "RA", "WMA", "MKA"};
    // Codes 1 to 16 map in order to the names above, hence names[code - 1].
    for (int code = 1; code <= 16; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(GeneralDef::format2str(_AudioFormat(code)), QString(names[code - 1]));
        EXPECT_EQ(GeneralDef::str2Format(names[code - 1]), _AudioFormat(code));
        // Reading ignores case, as the mixed-case "Mp3" below also shows.
        EXPECT_EQ(GeneralDef::str2Format(QString(names[code - 1]).toLower()), _AudioFormat(code));
    }
    EXPECT_EQ(GeneralDef::str2Format("Mp3"), AF_MP3);
    // An unknown or empty name reads as AF_NONE, and AF_NONE or any code past 16 writes as an
    // empty string.
    EXPECT_EQ(GeneralDef::str2Format("MP4"), AF_NONE);
    EXPECT_EQ(GeneralDef::str2Format(""), AF_NONE);
    EXPECT_EQ(GeneralDef::format2str(AF_NONE), QString());
    EXPECT_EQ(GeneralDef::format2str(_AudioFormat(17)), QString());
}

TEST(ChannelNames, CountsAndNamesBothWays) {
    // readBack is what the written name reads as. Counts 7, 8 and 9 all write 5.1+downmix, which
    // reads back as 7, so only 1 to 7 and 10 round-trip.
    const struct { int count; const char* name; int readBack; } cases[] = {
        {1, "mono", 1}, {2, "stereo", 2}, {3, "surround", 3}, {4, "quad", 4},
        {5, "5.0", 5}, {6, "5.1", 6}, {7, "5.1+downmix", 7}, {8, "5.1+downmix", 7},
        {9, "5.1+downmix", 7}, {10, "7.1+downmix", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(GeneralDef::channels2Str(c.count), QString(c.name));
        EXPECT_EQ(GeneralDef::str2Channels(c.name), c.readBack);
        // Channel names, like format names, are read regardless of case.
        EXPECT_EQ(GeneralDef::str2Channels(QString(c.name).toUpper()), c.readBack);
    }
    // Counts outside 1 to 10 have no name, and text that is no channel name reads as 0.
    for (int count : {0, -1, 11}) EXPECT_EQ(GeneralDef::channels2Str(count), QString());
    EXPECT_EQ(GeneralDef::str2Channels("6 channels"), 0);
    EXPECT_EQ(GeneralDef::str2Channels(""), 0);
}

TEST(FileNames, NameAndNameWithoutExtension) {
    const struct { const char* path; const char* name; const char* stem; } cases[] = {
        {"/a/b/song.mp3", "song.mp3", "song"},
        {"C:\\music\\song.mp3", "song.mp3", "song"},
        {"song.mp3", "", ""},
        {"/a/my.song.mp3", "my.song.mp3", "my.song"},
        {"/a/.hidden", ".hidden", ".hidden"},
        {"/a/noext", "noext", "noext"},
        {"/a/b/", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GeneralDef::extractFileName(c.path), QString(c.name));
        EXPECT_EQ(GeneralDef::fileNameWithoutExtendName(c.path), QString(c.stem));
    }
}

TEST(RowRecord, GettersGiveTextsAndANewRecordClearsTheOverwriteChoice) {
    // The overwrite choice belongs to the class, not to a record. Setting it true before the
    // constructor shows that making a JxAudioData resets it to false.
    JxAudioData::setOverwrite(true);
    JxAudioData row("/music/song.mp3");
    EXPECT_FALSE(JxAudioData::isOverWrite());
    EXPECT_EQ(row.getFileName(), QString("/music/song.mp3"));
    // A new record's duration is zero.
    EXPECT_EQ(row.getDuration(), QString("00:00:00.000"));

    row.setDuration(1234567890000);
    // 15000000 units is 1.5 s and 610000000 is 61 s.
    row.setStart(15000000);
    row.setEnd(610000000);
    EXPECT_EQ(row.getDuration(), QString("34:17:36.789"));
    EXPECT_EQ(row.getStart(), QString("00:00:01.500"));
    EXPECT_EQ(row.getEnd(), QString("00:01:01.000"));

    // Only volume 100 reads as the word Normal; 90 is written as its number.
    row.setVolume(100);
    EXPECT_EQ(row.getVolume(), QString("Normal"));
    row.setVolume(90);
    EXPECT_EQ(row.getVolume(), QString("90"));

    row.getAudioList() << 1 << 3;
    // The copy must own its list: appending to it leaves the original's two entries as they were.
    JxAudioData copy = row;
    copy.getAudioList() << 5;
    EXPECT_EQ(row.getAudioList().size(), 2);  // copies are independent
    EXPECT_EQ(copy.getAudioList().size(), 3);
}

}  // namespace
