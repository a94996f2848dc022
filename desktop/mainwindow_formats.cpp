// The format choices of the main window: format, sample rate, channel layout and bitrate lists
// from the encoding-profile files, chained, kept in the settings and applied to the selected rows.
#include "mainwindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>

#include <phonon/VideoPlayer>

#include "generaldef.h"
#include "jx_mediaprofileset.h"
#include "playerguard.h"
#include "ui_mainwindow.h"

// Empty means initProfiles reads the profile files from the "profiles" folder beside the
// executable; a set value is used as the folder as it stands.
QString MainWindow::profileFolder;

namespace {

// The files are tried in this order, and each one that exists, loads and names a known output
// format adds one entry, so the format list keeps this order.
const char* const kProfileFiles[] = {"jxamrprofile.xml", "jxm4aprofile.xml", "jxm4rprofile.xml",
                                     "jxmp3profile.xml", "jxoggprofile.xml", "jxwavprofile.xml"};
// These are fallbacks, tried in order, when the stored sample rate is not offered. For example, if
// "22050" is stored and the list holds 48000 and 44100, then 44100 is picked.
const QStringList kPreferredRates = {"44100", "48000", "32000"};
// These are compared as exact text, so "7.40" matches only an entry written exactly that way.
const QStringList kPreferredBitrates = {"128", "160", "192", "64", "7.40", "12.20"};

// A profile file loaded for one look-up: its default codec's first audio-codec entry and the
// sample-rate table under that entry's first bits-per-sample key.
struct ProfileLookup {
    // The set owns the loaded data, and codec and rates point into it. They are valid only while
    // this object lives, and a null pointer means the look-up stopped before that step.
    jx_mediaprofileset set;
    acodec_param* codec = nullptr;
    jx_samplerate_map* rates = nullptr;

    explicit ProfileLookup(const wchar_t* path) {
        // A failed load or a profile with no codec entries leaves both pointers null.
        if (!set.load(path) || set.get_acodec_param().empty()) return;
        codec = &set.get_acodec_param().begin()->second;
        // With no capabilities, codec stays set, so getDefaultCodec still answers, and rates stays
        // null.
        if (codec->capabilities.empty()) return;
        // The "first" entry and key follow the maps' own ordering.
        rates = set.find_audio_sample_rate(codec->get_value(L"codec"),
                                           codec->capabilities.begin()->first.c_str());
    }
    // This is null whenever the sample-rate table was not found.
    jx_channel_map* channels(const std::wstring& rate) {
        return rates ? set.find_audio_channels(rates, rate.c_str()) : nullptr;
    }
};

// Keys are appended in map order to whatever the list already holds. The return value is the map's
// size, or 0 for a null map.
template <class Map> int appendKeys(const Map* map, std::vector<std::wstring>& list) {
    if (!map) return 0;
    for (const auto& entry : *map) list.push_back(entry.first);
    return (int)map->size();
}

QStringList toQt(const std::vector<std::wstring>& texts) {
    QStringList list;
    for (const std::wstring& t : texts) list << QString::fromStdWString(t);
    return list;
}

// Empties a list and fills it with items, without change notification; the first item ends up
// selected, or none.
void refill(QComboBox* box, const QStringList& items) {
    // With signals blocked, refilling does not run the on_com... chain. The caller picks an entry
    // and runs the next step itself.
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItems(items);
    // An empty list gets -1, so no stale entry stays selected.
    box->setCurrentIndex(items.isEmpty() ? -1 : 0);
}

// The stored text when the list holds it, else the first preferred text it holds, else 0.
int pickEntry(const QComboBox* box, const QString& stored, const QStringList& preferred) {
    if (!stored.isEmpty()) {
        // The whole text must match, with case taken into account.
        const int at = box->findText(stored, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (at >= 0) return at;
    }
    for (const QString& text : preferred) {
        const int at = box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (at >= 0) return at;
    }
    // 0 is also returned for an empty list; selectSilently then turns it into -1.
    return 0;
}

// Returns -1 when the text is absent.
int findExact(const QComboBox* box, const QString& text) {
    return box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
}

void selectSilently(QComboBox* box, int index) {
    const QSignalBlocker quiet(box);
    // An index past the end becomes -1. For example, index 0 on an empty list selects nothing.
    box->setCurrentIndex(index < box->count() ? index : -1);
}

}  // namespace

void MainWindow::initProfiles() {
    const QString folder = profileFolder.isEmpty()
                               ? QCoreApplication::applicationDirPath() + "/profiles/"
                               : profileFolder;
    {
        // Blocking keeps the first addItem from starting the format chain before the stored format
        // is chosen; the chain is run once, explicitly, below.
        const QSignalBlocker quiet(ui->comFormat);
        for (const char* name : kProfileFiles) {
            const QString path = QDir(folder).filePath(name);
            // Missing files are skipped without a message.
            if (!QFileInfo(path).isFile()) continue;
            jx_mediaprofileset set;
            if (!set.load(path.toStdWString().c_str())) continue;
            const QString format =
                QString::fromStdWString(tkv_get_value(set.get_main(), L"format"));
            // A name that maps to no output format would give outputs without an extension.
            if (GeneralDef::str2Format(format) == AF_NONE) continue;
            // The item data holds the profile's path, which currentProfilePath and
            // on_comFormat_currentIndexChanged read back.
            ui->comFormat->addItem(format, path);
        }
    }
    const QString stored = settingParam(SettingKey::Format).toString();
    qDebug() << "initProfiles(){" << stored << "}";
    // A stored format that is no longer offered falls back to the first entry. With an empty list,
    // the chain below stops at its range check.
    const int at = stored.isEmpty() ? -1 : findExact(ui->comFormat, stored);
    selectSilently(ui->comFormat, at >= 0 ? at : 0);
    on_comFormat_currentIndexChanged(ui->comFormat->currentIndex());
    // The setting is rewritten with what is shown, which is empty when no profile qualified.
    setSettingParam(SettingKey::Format, ui->comFormat->currentText());
}

// The result is empty when the profile cannot be loaded or has no codec entry.
QString MainWindow::getDefaultCodec(const wchar_t* path) {
    ProfileLookup profile(path);
    return profile.codec ? QString::fromStdWString(profile.codec->get_value(L"codec")) : QString();
}

// Each get...List call loads the profile file anew; nothing is cached between calls.
int MainWindow::getSamprateList(const wchar_t* path, std::vector<std::wstring>& list) {
    ProfileLookup profile(path);
    return appendKeys(profile.rates, list);
}

int MainWindow::getChannelsList(const wchar_t* path, const std::wstring& rate,
                                std::vector<std::wstring>& list) {
    ProfileLookup profile(path);
    return appendKeys(profile.channels(rate), list);
}

// The bitrates are the comma-separated text kept with the matching channel entry.
int MainWindow::getBitrateList(const wchar_t* path, const std::wstring& rate,
                               const std::wstring& channels, std::vector<std::wstring>& list) {
    ProfileLookup profile(path);
    const jx_channel_map* table = profile.channels(rate);
    if (!table) return 0;
    const auto entry = table->find(channels);
    if (entry == table->end()) return 0;
    int count = 0;
    const std::wstring& text = entry->second.second;
    // Empty pieces are skipped and nothing is trimmed. For "64,,128": [0,2) gives "64", [3,3) is
    // skipped, and [4,7) gives "128", so the count is 2. An empty text yields nothing.
    for (size_t begin = 0; begin <= text.size();) {
        size_t end = text.find(L',', begin);
        if (end == std::wstring::npos) end = text.size();
        if (end > begin) {
            list.push_back(text.substr(begin, end - begin));
            ++count;
        }
        begin = end + 1;
    }
    return count;
}

void MainWindow::addSamprateList(const QString& path) {
    std::vector<std::wstring> rates;
    getSamprateList(path.toStdWString().c_str(), rates);
    refill(ui->comRate, toQt(rates));
}

void MainWindow::addChannelsList(const QString& path, const QString& rate) {
    std::vector<std::wstring> counts;
    getChannelsList(path.toStdWString().c_str(), rate.toStdWString(), counts);
    QStringList names;
    // Channel keys are counts, shown as layout names; a key that is not a number converts as 0.
    for (const QString& count : toQt(counts)) names << GeneralDef::channels2Str(count.toInt());
    refill(ui->comChannel, names);
}

void MainWindow::addBitrateList(const QString& path, const QString& rate,
                                const QString& channels) {
    std::vector<std::wstring> bitrates;
    getBitrateList(path.toStdWString().c_str(), rate.toStdWString(), channels.toStdWString(),
                   bitrates);
    refill(ui->comBitrate, toQt(bitrates));
}

// Text that is absent leaves the box's selection as it was.
void MainWindow::selectEncodeParam(QComboBox* box, const QString& text) {
    const int at = findExact(box, text);
    if (at >= 0) selectSilently(box, at);
}

// This is empty when no format is selected.
QString MainWindow::currentProfilePath() const { return ui->comFormat->currentData().toString(); }

// Each step refills the lists after its own, picks their entries silently and runs the next step
// itself, so every step runs once per change.
void MainWindow::on_comFormat_currentIndexChanged(int index) {
    // Guards against the -1 an emptied or cleared list reports.
    if (index < 0 || index >= ui->comFormat->count()) return;
    setSettingParam(SettingKey::Format, ui->comFormat->currentText());
    addSamprateList(ui->comFormat->itemData(index).toString());
    const int rate = pickEntry(ui->comRate, settingParam(SettingKey::SampleRate).toString(),
                               kPreferredRates);
    selectSilently(ui->comRate, rate);
    setSettingParam(SettingKey::SampleRate, ui->comRate->currentText());
    // The next step runs before the rows are updated, so the selected rows take the rate, channel
    // and bitrate before the format.
    on_comRate_currentIndexChanged(rate);
    for (int row : selectedItems()) tableRows[row].setFormat(ui->comFormat->currentText());
}

void MainWindow::on_comRate_currentIndexChanged(int index) {
    if (index < 0 || index >= ui->comRate->count()) return;
    const QString rate = ui->comRate->currentText();
    qDebug() << "on_comRate_currentIndexChanged" << rate;
    addChannelsList(currentProfilePath(), rate);
    // Without a stored layout, the stereo name is wanted; a layout the list lacks falls back to
    // the first entry.
    QString layout = settingParam(SettingKey::Channel).toString();
    if (layout.isEmpty()) layout = GeneralDef::channels2Str(2);
    const int channel = qMax(findExact(ui->comChannel, layout), 0);
    selectSilently(ui->comChannel, channel);
    on_comChannel_currentIndexChanged(channel);
    setSettingParam(SettingKey::SampleRate, ui->comRate->currentText());
    for (int row : selectedItems()) tableRows[row].setSampleRate(ui->comRate->currentText());
}

void MainWindow::on_comChannel_currentIndexChanged(int index) {
    if (index < 0 || index >= ui->comChannel->count()) return;
    // The layout name is turned back into the count text that keys the bitrate table, the reverse
    // of addChannelsList.
    const QString channels =
        QString::number(GeneralDef::str2Channels(ui->comChannel->currentText()));
    addBitrateList(currentProfilePath(), ui->comRate->currentText(), channels);
    const int bitrate = pickEntry(ui->comBitrate, settingParam(SettingKey::Bitrate).toString(),
                                  kPreferredBitrates);
    selectSilently(ui->comBitrate, bitrate);
    on_comBitrate_currentIndexChanged(bitrate);
    for (int row : selectedItems()) tableRows[row].setChannel(ui->comChannel->currentText());
}

// There is no range check here, so a cleared list stores empty text in the setting and in the
// rows.
void MainWindow::on_comBitrate_currentIndexChanged(int) {
    setSettingParam(SettingKey::Bitrate, ui->comBitrate->currentText());
    for (int row : selectedItems()) tableRows[row].setBitrate(ui->comBitrate->currentText());
}

void MainWindow::on_tableWidget_itemSelectionChanged() {
    // Any preview of the previous row is stopped before the new one is shown.
    resetPreview();
    ui->sldPlay->setValue(playSliderMin);
    const QList<int> rows = selectedItems();
    QString fileText, timeText;
    int startMark = playSliderMin, endMark = playSliderMin;
    // Only a single selected row fills the labels and marks; otherwise they are cleared and the
    // marks sit at the slider's minimum.
    if (rows.size() == 1) {
        const int current = ui->tableWidget->currentRow();
        // The current row is preferred, and an out-of-range current row falls back to the first
        // selected one.
        const JxAudioData& row =
            tableRows[current >= 0 && current < tableRows.size() ? current : rows.first()];
        qDebug() << "on_tableWidget_itemSelectionChanged" << row.getFormat()
                 << row.getSampleRate() << row.getChannel() << row.getBitrate();
        fileText = GeneralDef::extractFileName(row.getFileName());
        timeText = GeneralDef::timeToStr(0) + "/" + row.getDuration();
        // A file of no duration leaves both marks at the start.
        const double duration = GeneralDef::strToTime(row.getDuration());
        // The marks are percentages of the duration. For example, a start of 30 s in a 120 s file
        // gives 25.
        startMark = clipMark(GeneralDef::strToTime(row.getStart()), duration);
        endMark = clipMark(GeneralDef::strToTime(row.getEnd()), duration);
        const int format = findExact(ui->comFormat, row.getFormat());
        // A format that is not offered returns here, before the labels and marks below are set.
        if (format < 0) return;
        const QString path = ui->comFormat->itemData(format).toString();
        // These selections are silent, so neither the settings nor any row changes. The lists are
        // rebuilt from the row's own profile so that its values can be found in them.
        selectEncodeParam(ui->comFormat, row.getFormat());
        addSamprateList(path);
        selectEncodeParam(ui->comRate, row.getSampleRate());
        addChannelsList(path, row.getSampleRate());
        selectEncodeParam(ui->comChannel, row.getChannel());
        addBitrateList(path, row.getSampleRate(),
                       QString::number(GeneralDef::str2Channels(row.getChannel())));
        selectEncodeParam(ui->comBitrate, row.getBitrate());
    }
    ui->stcFile->setText(fileText);
    ui->stcTime->setText(timeText);
    ui->sldPlay->setStartPoint(startMark);
    ui->sldPlay->setEndPoint(endMark);
}
