// The record of one row of the main window's file table: what the engine reported of the file
// when it was added (duration, audio streams), what the user chose for it (output name, stream,
// clip, volume, format), and two values shared by every row (output folder, overwrite choice).
// Row i of the table, record i and engine job i are the same file.
#pragma once

#include <QString>
#include <QVector>

class JxAudioData {
public:
    JxAudioData();
    // A record for a source file; clears the shared overwrite choice.
    explicit JxAudioData(const QString& file);

    QString getFileName() const { return fileName; }

    // Times are 100-ns counts; their getters give the time text (whole milliseconds).
    void setDuration(double value) { duration = value; }
    QString getDuration() const;
    void setStart(double value) { start = value; }
    QString getStart() const;
    void setEnd(double value) { end = value; }
    QString getEnd() const;

    void setOutFileName(const QString& name) { outFileName = name; }
    QString getOutFileName() const { return outFileName; }

    void setAudioIndex(int index) { audioIndex = index; }
    int getAudioIndex() const { return audioIndex; }

    // Percent; the getter gives "Normal" for 100, otherwise the number.
    void setVolume(int percent) { volume = percent; }
    QString getVolume() const;

    // Stream indexes and container stream ids of the file's audio streams, in the engine's order;
    // the row's filler appends to them.
    QVector<int>& getAudioList() { return audioList; }
    QVector<int>& getAudioIdList() { return audioIdList; }

    void setFormat(const QString& value) { format = value; }
    QString getFormat() const { return format; }
    void setBitrate(const QString& value) { bitrate = value; }
    QString getBitrate() const { return bitrate; }
    void setSampleRate(const QString& value) { sampleRate = value; }
    QString getSampleRate() const { return sampleRate; }
    void setChannel(const QString& value) { channel = value; }
    QString getChannel() const { return channel; }

    static void setOutFolder(const QString& folder) { Folder = folder; }
    static QString getOutFolder() { return Folder; }
    static void setOverwrite(bool overwrite) { bOverWrite = overwrite; }
    static bool isOverWrite() { return bOverWrite; }

private:
    QString fileName;
    double duration = 0;
    QString outFileName;
    int audioIndex = -1;
    double start = 0;
    double end = 0;
    int volume = 100;
    QVector<int> audioList;
    QVector<int> audioIdList;
    QString format;
    QString bitrate;
    QString sampleRate;
    QString channel;

    static QString Folder;
    static bool bOverWrite;
};
