// The conversion run on the real widgets and engine: rows converted in the progress dialog,
// existing outputs, cancelling, and the output folder's checks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cprofile.h"
#include "desktop_support.h"
#include "jxencode_audio.h"
#include "jxtest.h"
#include "mainwindow.h"

namespace {

using deskt::storedSettings;

QString media(const char* name) { return QString::fromStdString(jxtest::media(name)); }

class ConvertTest : public ::testing::Test {
protected:
    void SetUp() override {
        storedSettings().clear();
        Jx_Ea_ClearMediaFile();
        window = std::make_unique<MainWindow>();
        window->initContext();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        folder = QString::fromStdString(out.file("tones"));
        window->findChild<QLineEdit*>("editFolder")->setText(folder);
    }
    void TearDown() override {
        window.reset();
        Jx_Ea_ClearMediaFile();
    }
    // Adds a file with the output format chosen first, cut to a short clip.
    void addAs(const char* format, const QString& file) {
        // A format chosen while rows are selected applies to them: choose it for the new file only.
        auto* table = window->findChild<QTableWidget*>("tableWidget");
        table->clearSelection();
        table->setCurrentCell(-1, -1);
        auto* box = window->findChild<QComboBox*>("comFormat");
        const int at = box->findText(format);
        ASSERT_GE(at, 0) << format;
        box->setCurrentIndex(at);
        QStringList files{file};
        ASSERT_TRUE(window->addFiles(files));
        setEnd(window->findChild<QTableWidget*>("tableWidget")->rowCount() - 1, "00:00:02.000");
    }
    // Clicks a cell open and types a text into its editor, without applying it.
    QLineEdit* typeInto(int row, int column, const QString& text) {
        auto* table = window->findChild<QTableWidget*>("tableWidget");
        table->scrollToItem(table->item(row, column));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualItemRect(table->item(row, column)).center());
        auto* editor = qobject_cast<QLineEdit*>(table->cellWidget(row, column));
        if (editor) editor->setText(text);
        return editor;
    }
    // Types a clip end into a row's end cell as a person would.
    void setEnd(int row, const QString& end) {
        QLineEdit* editor = typeInto(row, 5, end);
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_Return);
        ASSERT_EQ(window->findChild<QTableWidget*>("tableWidget")->item(row, 5)->text(), end);
    }
    // The log of the last run, found in the dialog when it closes.
    QString runAndLog(QList<deskt::Answer> answers, std::function<void(QWidget*)> during = {}) {
        QString log;
        deskt::ModalAnswerer answerer(std::move(answers));
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            QWidget* dialog = window->findChild<QWidget*>("Dialog");
            if (!dialog) return;
            auto* edit = dialog->findChild<QPlainTextEdit*>("plainTextEdit");
            log = edit->toPlainText();
            EXPECT_TRUE(edit->isReadOnly()) << "the run log takes no typing";
            if (during) during(dialog);
        });
        watcher.start(5);
        window->findChild<QPushButton*>("btnStartConvert")->click();
        return answerer.closedLog().isEmpty() ? log : answerer.closedLog();
    }
    // Presses Start with the mouse and answers the boxes in turn: the texts of the boxes met and
    // the log of the run, empty when none ran.
    struct Run {
        QStringList boxes;
        QString log;
    };
    Run pressStart(QList<deskt::Answer> answers) {
        deskt::ModalAnswerer answerer(std::move(answers));
        QTest::mouseClick(window->findChild<QPushButton*>("btnStartConvert"), Qt::LeftButton);
        return {answerer.texts(), answerer.closedLog()};
    }
    // That ffprobe reads the file as the format named, with the fixture's 2 s clip.
    static void expectClip(const QString& file, const char* format) {
        SCOPED_TRACE(file.toStdString());
        const jxtest::Probe p = jxtest::ffprobe(file.toStdString());
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.formatName, format);
        EXPECT_NEAR(p.duration, 2.0, 0.3);
    }
    static QString lastLine(const QString& log) { return log.trimmed().section('\n', -1); }
    // How each row ended, in order: the log's "The Operation ..." lines.
    static QStringList outcomes(const QString& log) {
        QStringList lines;
        for (const QString& line : log.split('\n'))
            if (line.startsWith("The Operation")) lines << line;
        return lines;
    }
    jxtest::TempDir out;
    QString folder;
    std::unique_ptr<MainWindow> window;
};

TEST_F(ConvertTest, ThreeRowsInThreeFormatsAllSucceed) {
    addAs("MP3", media("tone.wav"));
    addAs("AMR", media("tone.mp3"));
    addAs("M4R", media("tone.ogg"));
    const QString log = runAndLog({});
    EXPECT_EQ(lastLine(log), QString("Convert: 3 Succeeded, 0 Failed, 0 User break."));
    EXPECT_EQ(log.count("Convert..."), 3);
    const struct { const char* name; const char* format; } outputs[] = {
        {"tone.mp3", "mp3"}, {"tone.amr", "amr"}, {"tone.m4r", "mov,mp4,m4a,3gp,3g2,mj2"}};
    for (const auto& o : outputs) expectClip(folder + "/" + o.name, o.format);
    EXPECT_EQ(storedSettings().value("OutFolder").toString(), folder);
}

TEST_F(ConvertTest, AnExistingOutputAnsweredNoIsAUserBreakAndStaysUntouched) {
    addAs("MP3", media("tone.wav"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string existing = (folder + "/tone.mp3").toStdString();
    jxtest::writeFile(existing, "the user's own file");
    const QString log = runAndLog({deskt::button(QMessageBox::No)});
    EXPECT_EQ(lastLine(log), QString("Convert: 0 Succeeded, 0 Failed, 1 User break."));
    EXPECT_EQ(jxtest::readFile(existing), "the user's own file");
}

TEST_F(ConvertTest, ACancelConfirmedDuringTheSecondOfFiveRowsStopsThereAndLeavesNoPartialFile) {
    for (int i = 0; i < 5; ++i) {
        addAs("MP3", media("tone.wav"));
        setEnd(i, "00:01:00.000");  // long enough to be caught mid-row
    }
    bool pressed = false;
    const QString log = runAndLog({deskt::button(QMessageBox::Ok)}, [&](QWidget* dialog) {
        const QString text = dialog->findChild<QPlainTextEdit*>("plainTextEdit")->toPlainText();
        if (!pressed && text.count("Convert...") == 2) {
            pressed = true;
            dialog->findChild<QPushButton*>("cancel")->click();
        }
    });
    EXPECT_EQ(lastLine(log), QString("Convert: 1 Succeeded, 3 Failed, 1 User break."));
    EXPECT_EQ(log.count("The Operation finished"), 1) << log.toStdString();
    EXPECT_EQ(log.count("The Operation failed: stopped by the user"), 1) << log.toStdString();
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList({"tone.mp3"})) << left.join(", ").toStdString();
}

TEST_F(ConvertTest, ACancelAnsweredNoGoesOn) {
    addAs("MP3", media("tone.wav"));
    addAs("MP3", media("tone.wav"));
    bool pressed = false;
    const QString log = runAndLog({deskt::button(QMessageBox::No)}, [&](QWidget* dialog) {
        if (!pressed && dialog->findChild<QPlainTextEdit*>("plainTextEdit")->toPlainText().contains("Convert...")) {
            pressed = true;
            dialog->findChild<QPushButton*>("cancel")->click();
        }
    });
    EXPECT_TRUE(pressed);
    EXPECT_EQ(lastLine(log), QString("Convert: 2 Succeeded, 0 Failed, 0 User break."));
}

TEST_F(ConvertTest, FoldersThatCannotBeUsedAreRefusedAndACaseOnlyChangeIsNotStored) {
    addAs("MP3", media("tone.wav"));
    auto* box = window->findChild<QLineEdit*>("editFolder");
    const std::string blocker = out.file("plain-file");
    jxtest::writeFile(blocker, "x");
    const QString impossible = QString::fromStdString(blocker) + "/sub";
    box->setText(impossible);
    {
        deskt::ModalAnswerer answers({deskt::button(QMessageBox::Ok)});
        window->findChild<QPushButton*>("btnStartConvert")->click();
        EXPECT_EQ(answers.texts(), QStringList({QString("Unable to create the Out Folder \"%1\".").arg(impossible)}));
    }
    EXPECT_EQ(window->findChild<QWidget*>("Dialog"), nullptr);
    // A folder that exists but takes no new file, whoever runs the test.
    box->setText("/sys");
    {
        deskt::ModalAnswerer answers({deskt::button(QMessageBox::Ok)});
        window->findChild<QPushButton*>("btnStartConvert")->click();
        EXPECT_EQ(answers.texts(), QStringList({"The Out Folder \"/sys\" cannot be written."}));
        EXPECT_TRUE(answers.closedLog().isEmpty()) << "no run: " << answers.closedLog().toStdString();
    }
    EXPECT_NE(storedSettings().value("OutFolder").toString(), QString("/sys"));
    box->setText("");
    {
        deskt::ModalAnswerer answers({deskt::button(QMessageBox::Ok)});
        window->findChild<QPushButton*>("btnStartConvert")->click();
        EXPECT_EQ(answers.texts().size(), 1) << "an empty folder is refused";
    }

    const QString stored = QString::fromStdString(out.file("Tones"));
    storedSettings().setValue("OutFolder", stored);
    box->setText(QString::fromStdString(out.file("TONES")));
    runAndLog({});
    EXPECT_EQ(storedSettings().value("OutFolder").toString(), stored);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(out.file("TONES/tone.mp3"))));
}

TEST_F(ConvertTest, TwoRowsThatWouldWriteOneFileAreAskedAbout) {
    addAs("MP3", media("tone.wav"));
    addAs("MP3", media("tone.mp3"));
    window->findChild<QComboBox*>("comOverWrite")->setCurrentIndex(1);  // overwrite without asking
    Jx_Ea_SetOutFileName(1, L"tone");
    // The table's names are what Start sends: make the second row's name the first's.
    auto* table = window->findChild<QTableWidget*>("tableWidget");
    table->item(1, 2)->setText("tone");
    QStringList seen;
    {
        deskt::ModalAnswerer answers({deskt::button(QMessageBox::No)});
        // Start sends the records' names; rename the second record through its editor.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(1, 2)).center());
        auto* editor = qobject_cast<QLineEdit*>(table->cellWidget(1, 2));
        ASSERT_NE(editor, nullptr);
        editor->setText("tone");
        QTest::keyClick(editor, Qt::Key_Return);
        window->findChild<QPushButton*>("btnStartConvert")->click();
        seen = answers.texts();
    }
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].contains("would both be written")) << seen[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + "/tone.mp3")) << "nothing converted";
    EXPECT_FALSE(QFileInfo::exists(folder)) << "no folder made";
    EXPECT_NE(storedSettings().value("OutFolder").toString(), folder) << "no folder stored";
}

TEST_F(ConvertTest, AFailedRowSaysWhyAndOnlyAConvertedRowSaysFinished) {
    // Row 0 converts; row 1's source is gone by the time it runs; row 2's output is a folder.
    const QString gone = QString::fromStdString(out.file("gone.wav"));
    ASSERT_TRUE(QFile::copy(media("tone.wav"), gone));
    const QString blocked = QString::fromStdString(out.file("blocked.ogg"));
    ASSERT_TRUE(QFile::copy(media("tone.ogg"), blocked));
    addAs("MP3", media("tone.wav"));
    addAs("MP3", gone);
    addAs("MP3", blocked);
    ASSERT_TRUE(QFile::remove(gone));
    ASSERT_TRUE(QDir().mkpath(folder + "/blocked.mp3"));
    window->findChild<QComboBox*>("comOverWrite")->setCurrentIndex(1);  // no question: the engine judges
    const QString log = runAndLog({});
    EXPECT_EQ(lastLine(log), QString("Convert: 1 Succeeded, 2 Failed, 0 User break."));
    EXPECT_EQ(outcomes(log), QStringList({"The Operation finished",
                                     "The Operation failed: the source file is gone",
                                     "The Operation failed: the output file cannot be written"}))
        << log.toStdString();
}

TEST_F(ConvertTest, NoRowReplacesAnotherRowsSourceAndAnEmptyClipKeepsTheEarlierOutput) {
    // song.wav to MP3 and song.mp3 to WAV, with the Out Folder their own folder: each output would
    // replace the other row's source. six.wav's clip starts and ends at 2 s, set from the slider
    // without moving it, over a good output of 3 s.
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string wav = (folder + "/song.wav").toStdString(), mp3 = (folder + "/song.mp3").toStdString();
    const std::string six = out.file("six.wav"), earlier = (folder + "/six.wav").toStdString();
    const struct { const std::string& path; int seconds; } made[] = {{wav, 2}, {mp3, 3}, {six, 6}, {earlier, 3}};
    for (const auto& m : made)
        ASSERT_EQ(0, jxtest::run("ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=" + std::to_string(m.seconds) +
                                 " " + jxtest::shellQuote(m.path)));
    const std::string before[] = {jxtest::readFile(wav), jxtest::readFile(mp3), jxtest::readFile(earlier)};
    addAs("MP3", QString::fromStdString(wav));
    addAs("WAV", QString::fromStdString(mp3));
    addAs("WAV", QString::fromStdString(six));
    auto* table = window->findChild<QTableWidget*>("tableWidget");
    table->clearSelection();
    table->selectRow(2);
    auto* slider = window->findChild<QSlider*>("sldPlay");
    slider->setValue(slider->minimum() + (slider->maximum() - slider->minimum()) / 3);
    window->findChild<QPushButton*>("btnStart")->click();
    window->findChild<QPushButton*>("btnEnd")->click();
    ASSERT_EQ(table->item(2, 4)->text(), QString("00:00:02.000"));
    ASSERT_EQ(table->item(2, 5)->text(), QString("00:00:02.000"));

    const QStringList expected = {"The Operation failed: the output would replace the source of row 2",
                                  "The Operation failed: the output would replace the source of row 1",
                                  "The Operation failed: the clip is empty"};
    // Asked before replacing, no row is asked about: a row's source is never replaced, and an
    // empty clip writes nothing. Then again with "Overwrite".
    for (int overwrite : {0, 1}) {
        SCOPED_TRACE(overwrite ? "overwrite" : "ask");
        window->findChild<QComboBox*>("comOverWrite")->setCurrentIndex(overwrite);
        const auto [asked, log] = pressStart({});
        EXPECT_EQ(asked, QStringList());
        EXPECT_EQ(outcomes(log), expected) << log.toStdString();
        EXPECT_EQ(lastLine(log), QString("Convert: 0 Succeeded, 3 Failed, 0 User break."));
        EXPECT_TRUE(jxtest::readFile(wav) == before[0] && jxtest::readFile(mp3) == before[1])
            << "a row's source was replaced";
        EXPECT_TRUE(jxtest::readFile(earlier) == before[2]) << "the earlier output was replaced";
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"six.wav", "song.mp3", "song.wav"}));
    }
}

TEST_F(ConvertTest, ARowThatFillsTheDiskSaysSo) {
    // An Out Folder of 256 KiB, which a 30 s WAV and a 30 s MP3 fill; the row after them still
    // converts into its 2 s MP3.
    jxtest::SmallDisk disk(256 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "no file system can be mounted here";
    window->findChild<QLineEdit*>("editFolder")->setText(QString::fromStdString(disk.path()));
    addAs("WAV", media("tone.wav"));
    setEnd(0, "00:00:30.000");
    addAs("MP3", media("tone.mp3"));
    setEnd(1, "00:00:30.000");
    addAs("MP3", media("with space.wav"));
    const QString log = runAndLog({});
    EXPECT_EQ(outcomes(log), QStringList({"The Operation failed: the Out Folder's disk is full",
                                     "The Operation failed: the Out Folder's disk is full",
                                     "The Operation finished"}))
        << log.toStdString();
    EXPECT_EQ(QDir(QString::fromStdString(disk.path())).entryList(QDir::Files | QDir::Hidden), QStringList({"with space.mp3"}));
}

TEST_F(ConvertTest, ALeadingTildeIsTheHomeFolder) {
    addAs("MP3", media("tone.wav"));
    const QString home = QDir::homePath();
    auto* box = window->findChild<QLineEdit*>("editFolder");
    const struct { const char* typed; QString used; } cases[] = {
        {"~/Ringtones", home + "/Ringtones"}, {"~", home}, {"~/", home + "/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        box->setText(c.typed);
        const QString log = runAndLog({});
        EXPECT_EQ(lastLine(log), QString("Convert: 1 Succeeded, 0 Failed, 0 User break."));
        EXPECT_EQ(box->text(), c.used);
        EXPECT_EQ(storedSettings().value("OutFolder").toString(), c.used);
        EXPECT_TRUE(QFileInfo::exists(QDir(c.used).filePath("tone.mp3")));
        EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("~"))) << "no folder named ~";
        QFile::remove(QDir(c.used).filePath("tone.mp3"));
    }
}

TEST_F(ConvertTest, RowsThatFailWithoutWritingAreNotAskedAboutAndKeepTheirOutputs) {
    // Every row's output exists, in the mode that asks before replacing. Row 1 converts after its
    // question; rows 2, 4, 5 and 6 fail without writing and are not asked about: an empty clip set
    // with Set Start and Set End without moving the slider, a source removed after it was added,
    // one replaced by a folder, an output that is row 7's source. Row 3's start, typed equal to
    // its end and left in the editor, is refused when Start takes it, as an applied one is: the
    // row keeps its clip and is asked about, and No keeps its output. Row 7's output does not
    // exist: it converts unasked.
    ASSERT_TRUE(QDir().mkpath(folder));
    const char* const names[] = {"asked", "buttons", "cells", "gone", "folder", "reader"};
    std::map<std::string, std::string> kept;
    for (const char* name : names) {
        const QString source = QString::fromStdString(out.file(std::string(name) + ".wav"));
        ASSERT_TRUE(QFile::copy(media("tone.wav"), source));
        addAs("MP3", source);
        const std::string output = (folder + "/" + name + ".mp3").toStdString();
        if (std::string(name) == "reader") {
            ASSERT_TRUE(QFile::copy(media("tone.mp3"), QString::fromStdString(output)));
            addAs("OGG", QString::fromStdString(output));
        } else {
            jxtest::writeFile(output, std::string("the user's own ") + name);
        }
        kept[output] = jxtest::readFile(output);
    }
    kept.erase((folder + "/asked.mp3").toStdString());

    auto* table = window->findChild<QTableWidget*>("tableWidget");
    table->clearSelection();
    table->selectRow(1);
    window->findChild<QPushButton*>("btnStart")->click();
    window->findChild<QPushButton*>("btnEnd")->click();
    ASSERT_EQ(table->item(1, 4)->text(), table->item(1, 5)->text()) << "the clip is empty";
    table->clearSelection();
    ASSERT_NE(typeInto(2, 4, "00:00:02.000"), nullptr);  // the end's time, left in the editor
    for (const char* name : {"gone.wav", "folder.wav"})
        ASSERT_TRUE(QFile::remove(QString::fromStdString(out.file(name))));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(out.file("folder.wav"))));

    ASSERT_EQ(window->findChild<QComboBox*>("comOverWrite")->currentIndex(), 0) << "asks first";
    const auto [asked, log] = pressStart({deskt::button(QMessageBox::Ok), deskt::button(QMessageBox::Ok),
                                          deskt::button(QMessageBox::No)});
    const QString question("File \"%1/%2.mp3\" already exists, do you want to replace it?");
    EXPECT_EQ(asked, QStringList({"Start cutting time should be before finish cutting time",
                                  question.arg(folder, "asked"), question.arg(folder, "cells")}));
    EXPECT_EQ(table->item(2, 4)->text(), QString("00:00:00.000")) << "the refused start is not kept";
    EXPECT_EQ(outcomes(log), QStringList({"The Operation finished",
                                          "The Operation failed: the clip is empty",
                                          "The Operation failed: the source file is gone",
                                          "The Operation failed: the source is not a file",
                                          "The Operation failed: the output would replace the source of row 7",
                                          "The Operation finished"}))
        << log.toStdString();
    EXPECT_EQ(lastLine(log), QString("Convert: 2 Succeeded, 4 Failed, 1 User break."));
    for (const auto& k : kept) EXPECT_TRUE(jxtest::readFile(k.first) == k.second) << k.first << " was replaced";
    expectClip(folder + "/asked.mp3", "mp3");
    expectClip(folder + "/reader.ogg", "ogg");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              QStringList({"asked.mp3", "buttons.mp3", "cells.mp3", "folder.mp3", "gone.mp3", "reader.mp3",
                           "reader.ogg"}));
}

// The process's working folder and HOME, set for the life of the object.
class RunFrom {
public:
    RunFrom(const std::string& workingFolder, const std::string& home)
        : folder_(QDir::currentPath()), home_(qgetenv("HOME")) {
        QDir::setCurrent(QString::fromStdString(workingFolder));
        qputenv("HOME", home.c_str());
    }
    ~RunFrom() {
        QDir::setCurrent(folder_);
        qputenv("HOME", home_);
    }
    RunFrom(const RunFrom&) = delete;
    RunFrom& operator=(const RunFrom&) = delete;

private:
    QString folder_;
    QByteArray home_;
};

TEST_F(ConvertTest, TheOutFolderIsTrimmedAndOnlyAFullPathIsUsed) {
    jxtest::TempDir cwd, home;
    RunFrom from(cwd.path(), home.path());
    addAs("MP3", media("tone.wav"));
    auto* box = window->findChild<QLineEdit*>("editFolder");
    const QString spaced = QString::fromStdString(out.file("spaced"));
    const QString tabbed = QString::fromStdString(out.file("tabbed"));
    // used: the folder the outputs go to, or empty where Start refuses the text with the message.
    const struct { QString typed, used, message; } cases[] = {
        {"  " + spaced + "  ", spaced, {}},
        {"\t" + tabbed + "\n", tabbed, {}},
        {"~/x", QString::fromStdString(home.file("x")), {}},
        {"out", {}, "The Out Folder \"out\" is not a full path."},
        {" out", {}, "The Out Folder \"out\" is not a full path."},
        {"./out", {}, "The Out Folder \"./out\" is not a full path."},
        {":/out", {}, "The Out Folder \":/out\" is not a full path."},
        {" \t\n ", {}, "Please input the Out Folder!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const QVariant stored = storedSettings().value("OutFolder");
        const std::wstring sent = Jx_Ea_GetSetOutFolder();
        const std::vector<std::string> before[] = {jxtest::listDir(home.path()), jxtest::listDir(out.path())};
        box->setText(c.typed);
        const auto [boxes, log] = pressStart({deskt::button(QMessageBox::Ok)});
        if (c.used.isEmpty()) {
            EXPECT_EQ(boxes, QStringList({c.message}));
            EXPECT_TRUE(log.isEmpty()) << "no run: " << log.toStdString();
            EXPECT_EQ(storedSettings().value("OutFolder"), stored);
            EXPECT_TRUE(std::wstring(Jx_Ea_GetSetOutFolder()) == sent) << "nothing is sent to the engine";
            EXPECT_TRUE(jxtest::listDir(home.path()) == before[0] && jxtest::listDir(out.path()) == before[1])
                << "nothing is created";
        } else {
            EXPECT_EQ(boxes, QStringList());
            EXPECT_EQ(lastLine(log), QString("Convert: 1 Succeeded, 0 Failed, 0 User break."));
            EXPECT_EQ(box->text(), c.used);
            EXPECT_EQ(storedSettings().value("OutFolder").toString(), c.used);
            expectClip(c.used + "/tone.mp3", "mp3");
        }
        EXPECT_EQ(jxtest::listDir(cwd.path()), std::vector<std::string>()) << "written under the working folder";
    }
}

}  // namespace
