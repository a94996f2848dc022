/*
 * Holds the storage of the output folder and overwrite choice that every record shares, and turns
 * a record's stored times and volume percent into table text through the general time formatter.
 */
#include "jxaudiodata.h"

#include <QCoreApplication>

#include "generaldef.h"

QString JxAudioData::Folder;
bool JxAudioData::bOverWrite = false;

JxAudioData::JxAudioData() = default;

JxAudioData::JxAudioData(const QString& file) : fileName(file) { bOverWrite = false; }

QString JxAudioData::getDuration() const { return GeneralDef::timeToStr(duration); }
QString JxAudioData::getStart() const { return GeneralDef::timeToStr(start); }
QString JxAudioData::getEnd() const { return GeneralDef::timeToStr(end); }

QString JxAudioData::getVolume() const {
    return volume == 100 ? QCoreApplication::translate("JxAudioData", "Normal")
                         : QString::number(volume);
}
