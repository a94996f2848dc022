// The format, sample-rate, channel and bitrate lists on the real widgets: filled from the shipped
// profiles and from small profile files written per test, chained, kept in the settings, applied
// to the selected rows, and showing a single selected row's own choices.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSettings>
#include <QTableWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cprofile.h"
#include "desktop_support.h"
#include "jxencode_audio.h"
#include "jxtest.h"
#include "mainwindow.h"
#include "myslider.h"

namespace {

using deskt::storedSettings;

// One sample rate of a profile file: channel count -> bitrate list as the file spells it.
struct Rate {
    std::string hz;
    std::map<std::string, std::string> bitrates;
};

// An encoding-profile file in the form the shipped ones have.
std::string profileXml(const std::string& format, const std::string& codec,
                       const std::vector<Rate>& rates) {
    std::string xml = "<?xml version=\"1.0\" ?>\n<profileset>\n<main><format>" + format +
                      "</format></main>\n<Parameter><video /><audio>\n<acodec codec=\"" + codec +
                      "\" name=\"" + codec + "\"><bits_per_sample value=\"16\">\n";
    for (const Rate& r : rates) {
        xml += "<sample_rate value=\"" + r.hz + "\">";
        for (const auto& c : r.bitrates)
            xml += "<channel value=\"" + c.first + "\"><bitrate value=\"" + c.second +
                   "\" /></channel>";
        xml += "</sample_rate>\n";
    }
    return xml + "</bits_per_sample></acodec></audio></Parameter><profiles />\n</profileset>\n";
}

QStringList items(const QComboBox* box) {
    QStringList list;
    for (int i = 0; i < box->count(); ++i) list << box->itemText(i);
    return list;
}

QStringList choices(QComboBox* const boxes[4]) {
    QStringList shown;
    for (int i = 0; i < 4; ++i) shown << boxes[i]->currentText();
    return shown;
}

QStringList storedChoices() {
    QStringList stored;
    for (const char* key : {"format", "samplerate", "channel", "bitrate"})
        stored << storedSettings().value(key).toString();
    return stored;
}

class FormatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        storedSettings().clear();
        Jx_Ea_ClearMediaFile();
    }
    void TearDown() override {
        window.reset();
        MainWindow::setProfileFolder(QString());
        Jx_Ea_ClearMediaFile();
        storedSettings().clear();
    }
    void write(const char* name, const std::string& text) { jxtest::writeFile(folder.file(name), text); }
    // A window reading the profile files of the test's folder, or the shipped ones.
    void open(bool shipped = false) {
        window.reset();
        MainWindow::setProfileFolder(shipped ? QString() : QString::fromStdString(folder.path()));
        window = std::make_unique<MainWindow>();
        window->initContext();
        format = window->findChild<QComboBox*>("comFormat");
        rate = window->findChild<QComboBox*>("comRate");
        channel = window->findChild<QComboBox*>("comChannel");
        bitrate = window->findChild<QComboBox*>("comBitrate");
        table = window->findChild<QTableWidget*>("tableWidget");
    }
    QStringList shown() {
        QComboBox* const boxes[4] = {format, rate, channel, bitrate};
        return choices(boxes);
    }
    static void pick(QComboBox* box, const QString& text) {
        const int at = box->findText(text);
        ASSERT_GE(at, 0) << text.toStdString();
        box->setCurrentIndex(at);  // as the user's choice: the change notification runs the step
    }
    // Selects exactly these rows in one change, the first of them made the current row.
    void selectRows(std::initializer_list<int> rows) {
        QItemSelectionModel* model = table->selectionModel();
        model->setCurrentIndex(table->model()->index(*rows.begin(), 0), QItemSelectionModel::NoUpdate);
        QItemSelection selection;
        for (int row : rows)
            selection.select(table->model()->index(row, 0), table->model()->index(row, 6));
        model->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    jxtest::TempDir folder;
    std::unique_ptr<MainWindow> window;
    QComboBox *format = nullptr, *rate = nullptr, *channel = nullptr, *bitrate = nullptr;
    QTableWidget* table = nullptr;
};

TEST_F(FormatsTest, TheSixShippedProfilesGiveSixFormatsWithTheirDefaultsAndTheLastChoiceIsKept) {
    open(true);
    EXPECT_EQ(items(format), QStringList({"AMR", "M4A", "M4R", "MP3", "OGG", "WAV"}));
    for (int i = 0; i < format->count(); ++i)
        EXPECT_TRUE(format->itemData(i).toString().endsWith(
            "/profiles/jx" + format->itemText(i).toLower() + "profile.xml"));
    // Nothing stored: the first format; AMR offers only 8000 Hz mono; 7.40 is the first of the
    // preferred bitrates it offers.
    EXPECT_EQ(shown(), QStringList({"AMR", "8000", "mono", "7.40"}));
    EXPECT_EQ(storedChoices(), QStringList({"AMR", "8000", "", "7.40"}));
    const struct { const char* format; QStringList shown; } cases[] = {
        {"M4A", {"M4A", "44100", "stereo", "128"}},
        {"M4R", {"M4R", "44100", "stereo", "128"}},
        {"MP3", {"MP3", "44100", "stereo", "128"}},
        {"OGG", {"OGG", "44100", "stereo", "128"}},
        {"WAV", {"WAV", "44100", "stereo", "1411.2"}},  // no preferred bitrate: the first
        {"AMR", {"AMR", "8000", "mono", "7.40"}},
        {"WAV", {"WAV", "8000", "stereo", "256"}},  // the stored rate, offered here too
        {"MP3", {"MP3", "44100", "stereo", "256"}},  // the stored bitrate, offered here too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        pick(format, c.format);
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(storedSettings().value("format").toString(), QString(c.format));
    }
    window.reset();
    EXPECT_EQ(storedChoices(), QStringList({"MP3", "44100", "stereo", "256"}));
    open(true);
    EXPECT_EQ(shown(), QStringList({"MP3", "44100", "stereo", "256"}));
}

TEST_F(FormatsTest, RatesComeInTextOrderAndEmptyBitratePiecesAreDropped) {
    write("jxmp3profile.xml",
          profileXml("MP3", "mp3", {{"8000", {{"1", "8,16"}}},
                                    {"22050", {{"1", "32,64"}, {"2", "64,96"}}},
                                    {"48000", {{"1", "64"}, {"2", "32,,64,128"}}}}));
    open();
    EXPECT_EQ(items(rate), QStringList({"22050", "48000", "8000"}));
    EXPECT_EQ(items(channel), QStringList({"mono", "stereo"}));
    EXPECT_EQ(items(bitrate), QStringList({"32", "64", "128"}));
    EXPECT_EQ(shown(), QStringList({"MP3", "48000", "stereo", "128"}));
    EXPECT_EQ(storedChoices(), QStringList({"MP3", "48000", "", "128"}));

    // A rate without the stored bitrate: the first entry, which is stored.
    pick(rate, "8000");
    EXPECT_EQ(shown(), QStringList({"MP3", "8000", "mono", "8"}));
    EXPECT_EQ(storedChoices(), QStringList({"MP3", "8000", "", "8"}));
}

TEST_F(FormatsTest, AStoredLayoutNotOfferedGivesTheFirstAndStereoIsTriedOnlyWhenNoneIsStored) {
    write("jxoggprofile.xml",
          profileXml("OGG", "vorbis", {{"44100", {{"1", "64,96"}, {"2", "128,160"}}},
                                       {"48000", {{"1", "80"}, {"2", "112"}, {"4", "256"}}}}));
    open();
    EXPECT_EQ(shown(), QStringList({"OGG", "44100", "stereo", "128"}));
    pick(channel, "mono");
    EXPECT_EQ(shown(), QStringList({"OGG", "44100", "mono", "64"}));
    // The layout is not stored by the steps: a new rate looks for stereo again.
    pick(rate, "48000");
    EXPECT_EQ(items(channel), QStringList({"mono", "stereo", "quad"}));
    EXPECT_EQ(shown(), QStringList({"OGG", "48000", "stereo", "112"}));

    window.reset();
    storedSettings().setValue("channel", "quad");
    storedSettings().setValue("samplerate", "44100");
    open();
    EXPECT_EQ(shown(), QStringList({"OGG", "44100", "mono", "64"}));
    pick(rate, "48000");
    EXPECT_EQ(shown(), QStringList({"OGG", "48000", "quad", "256"}));
}

TEST_F(FormatsTest, OnlyUsableFilesAreOfferedInFileOrderWhateverTheirNames) {
    const std::vector<Rate> one = {{"44100", {{"2", "128"}}}};
    write("jxamrprofile.xml", profileXml("MP4", "aac", one));  // names no output format
    write("jxm4aprofile.xml", profileXml("", "aac", one));     // names none at all
    write("jxm4rprofile.xml", "<profileset><main><format>M4R</format>");  // not well-formed
    write("jxmp3profile.xml", profileXml("OGG", "vorbis", one));
    write("jxoggprofile.xml", profileXml("MP3", "mp3", one));
    write("other.xml", profileXml("WAV", "pcm", one));  // not one of the six names
    storedSettings().setValue("format", "FLAC");
    open();
    EXPECT_EQ(items(format), QStringList({"OGG", "MP3"}));
    EXPECT_EQ(format->itemData(0).toString(), QString::fromStdString(folder.file("jxmp3profile.xml")));
    EXPECT_EQ(shown(), QStringList({"OGG", "44100", "stereo", "128"}));
    EXPECT_EQ(storedSettings().value("format").toString(), QString("OGG"));
}

TEST_F(FormatsTest, NoUsableFileLeavesEveryListEmptyAndStoresEmptyTexts) {
    open();
    EXPECT_EQ(format->count(), 0);
    EXPECT_EQ(rate->count() + channel->count() + bitrate->count(), 0);
    window.reset();
    EXPECT_EQ(storedChoices(), QStringList({"", "", "", ""}));
}

TEST_F(FormatsTest, ChangesReachEverySelectedRowAndASingleRowShowsItsOwnChoices) {
    write("jxmp3profile.xml", profileXml("MP3", "mp3", {{"22050", {{"1", "32,64"}}},
                                                        {"44100", {{"1", "64"}, {"2", "128,192"}}}}));
    write("jxoggprofile.xml", profileXml("OGG", "vorbis", {{"44100", {{"2", "96,112"}}},
                                                           {"48000", {{"2", "80,224"}}}}));
    open();
    const QString tone = QString::fromStdString(jxtest::media("tone.wav"));
    QStringList files = {tone, tone, tone};
    ASSERT_TRUE(window->addFiles(files));
    ASSERT_EQ(table->rowCount(), 3);

    // Two rows take the new format and everything after it, here the bitrate list's first entry.
    selectRows({0, 2});
    pick(format, "OGG");
    EXPECT_EQ(shown(), QStringList({"OGG", "44100", "stereo", "96"}));
    auto* file = window->findChild<QLabel*>("stcFile");
    auto* time = window->findChild<QLabel*>("stcTime");
    auto* slider = window->findChild<MySlider*>("sldPlay");
    EXPECT_TRUE(file->text().isEmpty());
    EXPECT_TRUE(time->text().isEmpty());
    EXPECT_EQ(slider->getStartPoint(), 0);
    EXPECT_EQ(slider->getEndPoint(), 0);
    selectRows({2});
    pick(rate, "48000");
    EXPECT_EQ(shown(), QStringList({"OGG", "48000", "stereo", "80"}));
    selectRows({1});
    pick(rate, "22050");
    EXPECT_EQ(shown(), QStringList({"MP3", "22050", "mono", "64"}));

    // Selecting a row shows its own choices, its file, its duration and its whole clip as
    // marks, and writes no setting.
    const struct { int row; QStringList shown; } rows[] = {
        {0, {"OGG", "44100", "stereo", "96"}},
        {2, {"OGG", "48000", "stereo", "80"}},
        {1, {"MP3", "22050", "mono", "64"}},
    };
    const QStringList stored = storedChoices();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        selectRows({r.row});
        EXPECT_EQ(shown(), r.shown);
        EXPECT_EQ(file->text(), QString("tone.wav"));
        EXPECT_EQ(time->text(), QString("00:00:00.000/00:01:00.000"));
        EXPECT_EQ(slider->getStartPoint(), 0);
        EXPECT_EQ(slider->getEndPoint(), 99);
    }
    EXPECT_EQ(storedChoices(), stored);
}

}  // namespace
