// The file table on the real widgets and the real engine: adding by dialog and drop, rows,
// records and engine jobs in step, unique output names, the cell editors and removal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <memory>

#include "desktop_support.h"
#include "generaldef.h"
#include "jxencode_audio.h"
#include "jxtest.h"
#include "mainwindow.h"

namespace {

const double kSecond = 10000000;  // 100-ns units

// Turns the path jxtest::media gives for a named test file into a QString, so that it compares
// directly with the cell texts and the dialog answers.
QString media(const char* name) { return QString::fromStdString(jxtest::media(name)); }

// Counts the engine's jobs by asking for output names from index 0 upward until one comes back
// null, so it counts only an unbroken run of indices: with two jobs, names exist at 0 and 1, index
// 2 gives null, and the result is 2.
int engineJobCount() {
    int n = 0;
    while (Jx_Ea_GetOutFileName(n)) ++n;
    return n;
}

// The three values Jx_Ea_GetRange writes, in the same 100-ns units as kSecond; all stay zero if
// nothing is written.
struct Range {
    double duration = 0, start = 0, end = 0;
};
Range engineRange(int job) {
    Range r;
    Jx_Ea_GetRange(job, &r.duration, &r.start, &r.end);
    return r;
}

QString engineOutName(int job) { return QString::fromWCharArray(Jx_Ea_GetOutFileName(job)); }

// Each test gets a new main window on an emptied engine, so that table row n and engine job n
// describe the same file from the first add on.
class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing before the window exists keeps jobs left by an earlier test from shifting the
        // job indices the checks compare with rows.
        Jx_Ea_ClearMediaFile();
        window = std::make_unique<MainWindow>();
        window->initContext();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        table = window->findChild<QTableWidget*>("tableWidget");
    }
    void TearDown() override {
        // The window, with its rows and any open editor, goes before the engine's jobs are
        // cleared.
        window.reset();
        Jx_Ea_ClearMediaFile();
    }
    bool add(QStringList files) { return window->addFiles(files); }
    // Expects an item at that cell; a row or column past the table's end gives a null item and a
    // crash, not a failure.
    QString cell(int row, int column) { return table->item(row, column)->text(); }
    // Clicks a cell as a person would, after scrolling it into view.
    void click(int row, int column) {
        QTableWidgetItem* item = table->item(row, column);
        // Scrolling first puts the centre of visualItemRect, which is in viewport coordinates,
        // inside the visible viewport, so the click lands on the cell.
        table->scrollToItem(item);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(item).center());
    }
    QLineEdit* lineEditor(int row, int column) {
        // Null while the cell has no widget on it, or when its widget is not a line edit, such as
        // a list.
        return qobject_cast<QLineEdit*>(table->cellWidget(row, column));
    }
    QComboBox* comboEditor(int row, int column) {
        return qobject_cast<QComboBox*>(table->cellWidget(row, column));
    }
    // Types a whole new text into the open line editor and presses Return.
    void typeAndReturn(QLineEdit* editor, const QString& text) {
        // Selecting all and deleting makes the typed text replace the old one rather than join it.
        editor->selectAll();
        editor->del();
        QTest::keyClicks(editor, text);
        // A time editor applies and closes itself once a complete time is typed, so Return goes
        // only to an editor that is still the current cell's widget.
        if (table->cellWidget(table->currentRow(), table->currentColumn()) == editor)
            QTest::keyClick(editor, Qt::Key_Return);
    }
    void choose(QComboBox* combo, const QString& text) {
        const int at = combo->findText(text);
        // An ASSERT in a void helper leaves only the helper; the calling test carries on without
        // the choice made.
        ASSERT_GE(at, 0) << text.toStdString();
        combo->setCurrentIndex(at);
        // The activated signal is invoked by hand because setCurrentIndex alone does not raise it,
        // while a person's pick does.
        QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, at));
    }
    std::unique_ptr<MainWindow> window;
    QTableWidget* table = nullptr;
};

// Four files go in, and two are refused with one box each; the two that stay must match the
// engine's jobs one to one, before and after a removal.
TEST_F(TableTest, RowsRecordsAndJobsStayInStepWhenFilesAreRefusedOrRemoved) {
    jxtest::TempDir dir;
    const QString junk = QString::fromStdString(dir.file("junk.mp3"));
    // Four kilobytes of one repeated byte under an mp3 name, which the engine must refuse as
    // media.
    jxtest::writeFile(junk.toStdString(), std::string(4096, '\x5a'));
    {
        // One Ok for each refused file; the block ends the answerer before the table is checked.
        deskt::ModalAnswerer answers({deskt::button(QMessageBox::Ok), deskt::button(QMessageBox::Ok)});
        EXPECT_TRUE(add({media("tone.wav"), junk, media("video-only.mp4"), media("tone.mp3")}));
        ASSERT_EQ(answers.texts().size(), 2) << answers.texts().join('\n').toStdString();
        EXPECT_EQ(answers.texts()[0], QString("\"%1\" is invalid media file").arg(junk));
        EXPECT_EQ(answers.texts()[1],
                  QString("The file \"%1\" has no audio stream.").arg(media("video-only.mp4")));
    }

    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(engineJobCount(), 2);
    EXPECT_EQ(cell(0, 0), media("tone.wav"));
    EXPECT_EQ(cell(1, 0), media("tone.mp3"));
    EXPECT_EQ(cell(0, 1), QString("00:01:00.000"));
    EXPECT_EQ(cell(0, 6), QString("Normal"));
    // The mp3 gets a numbered name because the wav row already holds "tone" for the same output
    // format.
    EXPECT_EQ(cell(1, 2), QString("tone_1")) << "same base name, same format";

    // The controls that need a file are enabled once files are in.
    for (const char* name : {"btnPlayClip", "btnStartConvert", "btnStop"})
        EXPECT_TRUE(window->findChild<QWidget*>(name)->isEnabled()) << name;

    table->setCurrentCell(0, 0);
    // Each click on Remove asks the same question: the first answer, No, must keep the row, and
    // the second, Ok, must remove it.
    deskt::ModalAnswerer removal({deskt::button(QMessageBox::No), deskt::button(QMessageBox::Ok)});
    window->findChild<QPushButton*>("btnRemove")->click();
    EXPECT_EQ(table->rowCount(), 2) << "No keeps the row";
    table->setCurrentCell(0, 0);
    window->findChild<QPushButton*>("btnRemove")->click();
    ASSERT_EQ(removal.texts().size(), 2);
    EXPECT_EQ(removal.texts()[0], QString("Do you want to delete selected media?"));
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(engineJobCount(), 1);
    EXPECT_EQ(cell(0, 0), media("tone.mp3"));
    // Row 0 is gone, so the mp3 must now be job 0; about 60.03 seconds of length shows that the
    // engine dropped the wav's job, not the mp3's.
    EXPECT_NEAR(engineRange(0).duration / kSecond, 60.03, 0.1);
}

// Names go tone, tone_1, tone_2; once tone_1 is freed, the next add must take the lowest free
// number again rather than tone_3.
TEST_F(TableTest, OneNameThreeTimesGetsNumberedNamesAndAFreedNameIsReused) {
    const QString tone = media("tone.mp3");
    ASSERT_TRUE(add({tone, tone, tone}));
    EXPECT_EQ(cell(0, 2), QString("tone"));
    EXPECT_EQ(cell(1, 2), QString("tone_1"));
    EXPECT_EQ(cell(2, 2), QString("tone_2"));

    table->selectRow(1);
    // Its single Ok answers the removal's question.
    deskt::ModalAnswerer answers({deskt::button(QMessageBox::Ok)});
    window->findChild<QPushButton*>("btnRemove")->click();
    ASSERT_EQ(table->rowCount(), 2);
    ASSERT_TRUE(add({tone}));
    EXPECT_EQ(cell(2, 2), QString("tone_1"));
}

TEST_F(TableTest, TheAddDialogShowsFilesWithoutADotAndADropAddsFilesButNotFolders) {
    jxtest::TempDir dir;
    const QString bare = QString::fromStdString(dir.file("nodot"));
    // A copy of the ogg file with no extension, which a dialog filtered by extensions would hide.
    ASSERT_TRUE(QFile::copy(media("tone.ogg"), bare));
    {
        deskt::ModalAnswerer answers({deskt::choose({bare})});
        window->findChild<QPushButton*>("btnAdd")->click();
        // No answer left shows that the file dialog opened and took the chosen path.
        EXPECT_EQ(answers.pending(), 0);
    }
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(cell(0, 0), bare);

    QMimeData data;
    // Two files with a folder between them; the drop must add the files and skip the folder,
    // giving 1 + 2 = 3 rows.
    data.setUrls({QUrl::fromLocalFile(media("tone.wav")), QUrl::fromLocalFile(QString::fromStdString(dir.path())),
                  QUrl::fromLocalFile(media("tone.m4a"))});
    // The drag events are sent straight to the window instead of from a real drag, and the enter
    // must be accepted before the drop counts.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(cell(1, 0), media("tone.wav"));
    EXPECT_EQ(cell(2, 0), media("tone.m4a"));
    EXPECT_EQ(engineJobCount(), 3);
}

TEST_F(TableTest, OutputNamesAreJudgedWhenCommittedAndNoTypedKeyIsLost) {
    ASSERT_TRUE(add({media("tone.wav"), media("tone.mp3")}));
    // Editors close when focus moves, so the window must be active before a cell is edited.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));  // focus changes end the editing
    click(0, 2);
    QLineEdit* editor = lineEditor(0, 2);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QString("tone"));

    const QString badName =
        "Invalid file name, file name should not contain any of the following characters:\r\r\\ / : * ? \" < > |";
    {
        // Typing shows nothing and keeps every key; Return refuses the name once and the earlier
        // name comes back.
        deskt::ModalAnswerer answers({deskt::button(QMessageBox::Ok), deskt::button(QMessageBox::Ok)});
        editor->selectAll();
        editor->del();
        QTest::keyClicks(editor, "a/b?c");
        EXPECT_EQ(editor->text(), QString("a/b?c"));
        EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join('|').toStdString();
        QTest::keyClick(editor, Qt::Key_Return);
        // The wait lets the answerer's 10 ms timer and its queued answer run.
        QTest::qWait(50);
        // Two answers are armed but only one box may come; a second box would show up here as a
        // second text.
        EXPECT_EQ(answers.texts(), QStringList({badName}));
        EXPECT_EQ(lineEditor(0, 2), editor) << "the editor stays open";
        EXPECT_EQ(editor->text(), QString("tone"));
        EXPECT_EQ(cell(0, 2), QString("tone"));
        EXPECT_FALSE(engineOutName(0).contains("b?c")) << engineOutName(0).toStdString();
    }
    {
        deskt::ModalAnswerer answers({deskt::button(QMessageBox::Ok), deskt::button(QMessageBox::Ok)});
        // An empty name is refused with its own message rather than the one about characters.
        typeAndReturn(editor, "");
        QTest::qWait(50);
        EXPECT_EQ(answers.texts(), QStringList({"Please input Name!"}));
    }
    {
        // Leaving the cell for another one is a commit too: the bad name is refused, not stored.
        deskt::ModalAnswerer answers({deskt::button(QMessageBox::Ok), deskt::button(QMessageBox::Ok)});
        editor->selectAll();
        editor->del();
        QTest::keyClicks(editor, "x:y");
        // Clicking a cell of the other row commits the editor as Return does.
        click(1, 6);
        QTest::qWait(50);
        EXPECT_EQ(answers.texts(), QStringList({badName}));
        EXPECT_EQ(cell(0, 2), QString("tone"));
        EXPECT_FALSE(engineOutName(0).contains("x:y")) << engineOutName(0).toStdString();
    }
    click(0, 2);
    editor = lineEditor(0, 2);
    ASSERT_NE(editor, nullptr);
    typeAndReturn(editor, "my ring");
    EXPECT_EQ(table->cellWidget(0, 2), nullptr);
    EXPECT_EQ(cell(0, 2), QString("my ring"));
    // The engine's output path must end in the new name after a folder separator.
    EXPECT_TRUE(engineOutName(0).contains("/my ring")) << engineOutName(0).toStdString();
}

TEST_F(TableTest, StartAndEndEditsAreCheckedCappedAndSent) {
    ASSERT_TRUE(add({media("tone.mp3")}));
    table->selectRow(0);
    // The file's own range, kept to show that refused edits leave the engine unchanged.
    const Range before = engineRange(0);

    click(0, 5);
    QLineEdit* end = lineEditor(0, 5);
    ASSERT_NE(end, nullptr);
    // A complete time applies at once, without Return.
    end->selectAll();
    end->del();
    QTest::keyClicks(end, "00:00:20.000");
    EXPECT_EQ(table->cellWidget(0, 5), nullptr);
    // 20 seconds in engine units is 20 × 10,000,000 = 200,000,000.
    EXPECT_EQ(engineRange(0).end, 20 * kSecond);

    click(0, 4);
    QLineEdit* start = lineEditor(0, 4);
    ASSERT_NE(start, nullptr);
    {
        deskt::ModalAnswerer answers({deskt::button(QMessageBox::Ok), deskt::button(QMessageBox::Ok)});
        start->selectAll();
        start->del();
        // A start of 30 s against the 20 s end set above must be refused.
        QTest::keyClicks(start, "00:00:30.000");
        QTest::qWait(50);
        EXPECT_EQ(answers.texts(), QStringList({"Start cutting time should be before finish cutting time"}));
        EXPECT_EQ(start->text(), QString("00:00:00.000")) << "the old start comes back";
        EXPECT_EQ(engineRange(0).start, before.start);
    }
    start->selectAll();
    start->del();
    // 1.5 s is before the 20 s end, so it is taken and shows as typed.
    QTest::keyClicks(start, "00:00:01.500");
    EXPECT_EQ(engineRange(0).start, 1.5 * kSecond);
    EXPECT_EQ(cell(0, 4), QString("00:00:01.500"));

    click(0, 5);
    end = lineEditor(0, 5);
    ASSERT_NE(end, nullptr);
    end->selectAll();
    end->del();
    // Ten hours is far past the file's length, so the end used is the file's duration.
    QTest::keyClicks(end, "10:00:00.000");
    EXPECT_EQ(engineRange(0).end, before.duration) << "an end past the file is its duration";
    EXPECT_EQ(cell(0, 5), GeneralDef::timeToStr(before.duration)) << "the cell shows the end used";
}

TEST_F(TableTest, VolumeAndAudioStreamChoicesReachTheEngine) {
    // A file with three audio streams; the list numbers them from 1, and the engine gets the same
    // number.
    ASSERT_TRUE(add({media("three-audio.mkv")}));
    click(0, 3);
    QComboBox* audio = comboEditor(0, 3);
    ASSERT_NE(audio, nullptr);
    ASSERT_EQ(audio->count(), 3);
    EXPECT_EQ(audio->itemText(0), QString("1"));
    EXPECT_EQ(audio->itemText(2), QString("3"));
    choose(audio, "3");
    EXPECT_EQ(Jx_Ea_GetAudio(0), 3);
    EXPECT_EQ(cell(0, 3), QString("3"));

    // "Normal" stands for volume 100; the other items are the number itself.
    const struct { const char* item; int volume; } volumes[] = {{"120", 120}, {"Normal", 100}, {"0", 0}};
    for (const auto& v : volumes) {
        SCOPED_TRACE(v.item);
        click(0, 6);
        QComboBox* combo = comboEditor(0, 6);
        ASSERT_NE(combo, nullptr);
        // The volume list holds 21 items each time it opens, whatever was chosen before.
        EXPECT_EQ(combo->count(), 21);
        choose(combo, v.item);
        EXPECT_EQ(Jx_Ea_GetVolume(0), v.volume);
        EXPECT_EQ(cell(0, 6), QString(v.item));
    }
}

// Removing a row while its name editor is open must leave no editor on the row that moves up, so
// the next edit goes to the remaining file.
TEST_F(TableTest, AnEditorOpenWhileItsRowIsRemovedLeavesNothingBehind) {
    ASSERT_TRUE(add({media("tone.wav"), media("tone.mp3")}));
    table->selectRow(0);
    click(0, 2);
    ASSERT_NE(lineEditor(0, 2), nullptr);
    deskt::ModalAnswerer answers({deskt::button(QMessageBox::Ok)});
    window->findChild<QPushButton*>("btnRemove")->click();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(engineJobCount(), 1);
    // The wait lets events queued by the removal run before the next click.
    QTest::qWait(20);
    // The next click edits the remaining row normally.
    click(0, 6);
    QComboBox* combo = comboEditor(0, 6);
    ASSERT_NE(combo, nullptr);
    choose(combo, "150");
    EXPECT_EQ(Jx_Ea_GetVolume(0), 150);
}

TEST_F(TableTest, LabelsAndControlsFollowTheSelection) {
    ASSERT_TRUE(add({media("tone.wav")}));
    table->clearSelection();
    // With no current cell and no selection, the labels and the convert button must show that
    // nothing is chosen.
    table->setCurrentCell(-1, -1);
    // The slot is called by name through the meta-object system rather than waiting for a
    // selection signal, so it must stay invokable.
    QMetaObject::invokeMethod(window.get(), "updateControlsStatus");
    EXPECT_TRUE(window->findChild<QLabel*>("stcFile")->text().isEmpty());
    EXPECT_FALSE(window->findChild<QWidget*>("btnStartConvert")->isEnabled());
    table->selectRow(0);
    QMetaObject::invokeMethod(window.get(), "updateControlsStatus");
    EXPECT_EQ(window->findChild<QLabel*>("stcFile")->text(), QString("tone.wav"));
    // The time label reads position/duration for the selected file.
    EXPECT_EQ(window->findChild<QLabel*>("stcTime")->text(), QString("00:00:00.000/00:01:00.000"));
    EXPECT_TRUE(window->findChild<QWidget*>("btnStartConvert")->isEnabled());
}

TEST_F(TableTest, AValueTypedIntoAListIsTheValueKeptAndAppliedOnEnterOrLeavingTheCell) {
    ASSERT_TRUE(add({media("tone.wav")}));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Typing searches the list: "1" shows the first item beginning with it, "10"; "100" and "n"
    // both show Normal, whose volume is 100.
    const struct { const char* typed; const char* shown; int volume; } cases[] = {
        {"150", "150", 150}, {"1", "10", 10}, {"100", "Normal", 100}, {"n", "Normal", 100}, {"20", "20", 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        click(0, 6);
        QComboBox* combo = comboEditor(0, 6);
        ASSERT_NE(combo, nullptr);
        const int before = Jx_Ea_GetVolume(0);
        QTest::keyClicks(combo, c.typed);
        // While the typing goes on, the list editor stays open and the engine keeps its old
        // volume.
        ASSERT_EQ(comboEditor(0, 6), combo) << "typing applies nothing yet";
        EXPECT_EQ(combo->currentText(), QString(c.shown));
        EXPECT_EQ(Jx_Ea_GetVolume(0), before);
        QTest::keyClick(combo, Qt::Key_Return);
        EXPECT_EQ(table->cellWidget(0, 6), nullptr);
        EXPECT_EQ(Jx_Ea_GetVolume(0), c.volume);
        EXPECT_EQ(cell(0, 6), QString(c.shown));
        // Waiting past the keyboard input interval makes the next case's keys start a new search
        // instead of extending this one.
        QTest::qWait(1 + QApplication::keyboardInputInterval());  // the next case is a new search
    }

    // Leaving the cell for another one applies what the list shows.
    click(0, 6);
    QComboBox* combo = comboEditor(0, 6);
    ASSERT_NE(combo, nullptr);
    QTest::keyClicks(combo, "40");
    // Clicking the start cell applies the 40 the list shows and opens that cell's own editor.
    click(0, 4);
    EXPECT_EQ(Jx_Ea_GetVolume(0), 40);
    EXPECT_EQ(cell(0, 6), QString("40"));
    EXPECT_NE(lineEditor(0, 4), nullptr) << "the clicked cell opens its editor";
}

// Keys as a person types them: each goes to whichever widget has the focus at that moment.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Each key goes to whatever has the focus at that moment, which may change while typing, for
    // instance when typing on a cell opens an editor.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
}
void typeKeys(const QString& text) {
    for (QChar c : text) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // One key per character; toLatin1 covers the ASCII texts the tests type.
        QTest::keyClick(focus, c.toLatin1());
    }
}

// What the engine's job holds for a column, as the cell would show it.
QString engineValue(int job, int column) {
    switch (column) {
    // The output name without folder or extension, for example "/x/kbname.wav" gives "kbname".
    case 2: return QFileInfo(engineOutName(job)).completeBaseName();
    case 3: return QString::number(Jx_Ea_GetAudio(job));
    case 4: return GeneralDef::timeToStr(engineRange(job).start);
    case 5: return GeneralDef::timeToStr(engineRange(job).end);
    // Every other column, in practice 6, is the volume, where 100 reads "Normal" as in the cell.
    default: return Jx_Ea_GetVolume(job) == 100 ? QString("Normal") : QString::number(Jx_Ea_GetVolume(job));
    }
}

// Six ways of editing times five columns give 30 rows of the same file, one row per edit, so each
// edit starts from the file's untouched values.
TEST_F(TableTest, EveryWayOfEditingACellFromTheKeyboardReachesTheRowAndTheEngine) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    enum Way { F2Return, F2Enter, TypeOnCellThenTab, DoubleClickReturn, F2ThenClickAnotherCell, F2Escape };
    const Way ways[] = {F2Return, F2Enter, TypeOnCellThenTab, DoubleClickReturn, F2ThenClickAnotherCell, F2Escape};
    const struct { int column; const char* typed; const char* before; } edits[] = {
        {2, "kbname", "three-audio"}, {3, "3", "1"},   {4, "00:00:01.000", "00:00:00.000"},
        {5, "00:00:05.000", "00:00:10.025"}, {6, "200", "Normal"},
    };
    const int rows = int(std::size(ways) * std::size(edits));
    const QString file = media("three-audio.mkv");
    QStringList files;
    for (int i = 0; i < rows; ++i) files << file;
    ASSERT_TRUE(add(files));
    ASSERT_EQ(table->rowCount(), rows);

    int row = 0;
    for (Way way : ways) {
        for (const auto& e : edits) {
            SCOPED_TRACE("way " + std::to_string(way) + ", column " + std::to_string(e.column));
            // Only row 0's name is known in advance; later rows are numbered, so their name before
            // the edit is read from the cell.
            const QString before = row == 0 ? QString(e.before) : cell(row, e.column);
            // The names of later rows are numbered; only the name column's own value changes.
            if (e.column != 2) {
                ASSERT_EQ(cell(row, e.column), QString(e.before));
                ASSERT_EQ(engineValue(row, e.column), before);
            }
            // From the row's first cell to the one edited, by the arrow keys.
            click(row, 0);
            table->setFocus();
            // From column 0, one Right arrow per column reaches the edited cell.
            for (int c = 0; c < e.column; ++c) press(Qt::Key_Right);
            ASSERT_EQ(table->currentColumn(), e.column);
            // Columns 3 and 6 are edited with lists, the others with line editors.
            const bool list = e.column == 3 || e.column == 6;
            if (way == DoubleClickReturn) {
                QTest::mouseDClick(table->viewport(), Qt::LeftButton, {},
                                   table->visualItemRect(table->item(row, e.column)).center());
            } else if (way != TypeOnCellThenTab) {
                press(Qt::Key_F2);
            }
            QWidget* editor = table->cellWidget(row, e.column);
            if (way != TypeOnCellThenTab) {
                ASSERT_NE(editor, nullptr) << "an editor opens on the cell";
                ASSERT_EQ(QApplication::focusWidget(), editor);
                // Ctrl+A selects the editor's text so that the typed keys replace it.
                press(Qt::Key_A, Qt::ControlModifier);
            }
            typeKeys(e.typed);
            // A complete time applies as it is typed; the other editors wait for the key below.
            if (way == TypeOnCellThenTab && e.column != 4 && e.column != 5) {
                ASSERT_NE(table->cellWidget(row, e.column), nullptr) << "typing opens the editor";
            }
            switch (way) {
            case F2Return:
            case DoubleClickReturn: press(Qt::Key_Return); break;
            case F2Enter: press(Qt::Key_Enter, Qt::KeypadModifier); break;
            case TypeOnCellThenTab: press(Qt::Key_Tab); break;
            // A click on another cell commits: column 6 for the name, column 2 for everything
            // else.
            case F2ThenClickAnotherCell: click(row, e.column == 2 ? 6 : 2); break;
            case F2Escape:
                // A complete time applies as it is typed; Escape before that closes unapplied.
                if (!list && e.column != 2) break;
                press(Qt::Key_Escape);
                break;
            }
            // The click opened that other cell's editor; Escape closes it before the next edit.
            if (way == F2ThenClickAnotherCell) press(Qt::Key_Escape);
            const bool timeTyped = e.column == 4 || e.column == 5;
            // Escape undoes name and list edits, but a time has already applied as it was typed.
            const QString expected = way == F2Escape && !timeTyped ? before : QString(e.typed);
            EXPECT_EQ(table->cellWidget(row, e.column), nullptr) << "the editor is closed";
            EXPECT_EQ(cell(row, e.column), expected);
            // The engine is compared for every column except a name left unchanged.
            if (e.column != 2 || expected != before) {
                EXPECT_EQ(engineValue(row, e.column), expected);
            }
            if (way == TypeOnCellThenTab) {
                // Tab moves to the next column, and from the last one, 6, back to 0.
                EXPECT_EQ(table->currentColumn(), e.column == 6 ? 0 : e.column + 1) << "Tab moves on";
            }
            ++row;
        }
    }
}

TEST_F(TableTest, KeyboardEditsAreCheckedAsClicksAreAndConvertAsShown) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(add({media("tone.wav")}));
    const double duration = engineRange(0).duration;
    // Opens a cell's editor as a person would: the row's first cell, Right arrows to the column,
    // F2, then Ctrl+A to select its text.
    auto openByKeys = [&](int column) {
        // The virtual screen gives the window no activation back after a box: a person's
        // desktop does.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        click(0, 0);
        table->setFocus();
        for (int c = 0; c < column; ++c) press(Qt::Key_Right);
        press(Qt::Key_F2);
        press(Qt::Key_A, Qt::ControlModifier);
    };

    // An end past the file's duration shows the duration and stores it.
    openByKeys(5);
    typeKeys("10:00:00.000");
    EXPECT_EQ(cell(0, 5), GeneralDef::timeToStr(duration));
    EXPECT_EQ(engineRange(0).end, duration);

    const QString badName =
        "Invalid file name, file name should not contain any of the following characters:\r\r\\ / : * ? \" < > |";
    {
        // A "/" in a name is refused on Return; the editor stays open with the row's name, and
        // Escape then leaves everything as it was.
        deskt::ModalAnswerer answers({deskt::button(QMessageBox::Ok)});
        openByKeys(2);
        typeKeys("a/b");
        press(Qt::Key_Return);
        QTest::qWait(50);
        EXPECT_EQ(answers.texts(), QStringList({badName}));
        auto* editor = lineEditor(0, 2);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), QString("tone"));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        editor->setFocus();
        press(Qt::Key_Escape);
        EXPECT_EQ(cell(0, 2), QString("tone"));
        EXPECT_FALSE(engineOutName(0).contains("a/b"));
    }
    {
        // A start after the end is refused as by a click.
        deskt::ModalAnswerer answers({deskt::button(QMessageBox::Ok)});
        openByKeys(4);
        typeKeys("00:05:00.000");
        QTest::qWait(50);
        EXPECT_EQ(answers.texts(), QStringList({"Start cutting time should be before finish cutting time"}));
        EXPECT_EQ(engineRange(0).start, 0);
        // The refused start's editor may or may not still be open, so Escape is sent only when it
        // is.
        if (QWidget* editor = table->cellWidget(0, 4)) {
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
            editor->setFocus();
            press(Qt::Key_Escape);
        }
        EXPECT_EQ(cell(0, 4), QString("00:00:00.000"));
    }

    // A change of an item's text that no editor made is applied by the same checks, or undone.
    table->item(0, 6)->setText("150");
    EXPECT_EQ(Jx_Ea_GetVolume(0), 150);
    table->item(0, 6)->setText("loud");
    EXPECT_EQ(cell(0, 6), QString("150"));
    EXPECT_EQ(Jx_Ea_GetVolume(0), 150);

    // Typed from the keyboard: a name, a clip and a volume, then converted.
    openByKeys(2);
    typeKeys("kbname");
    press(Qt::Key_Return);
    // Start 2 s and end 3.5 s leave a 1.5 s clip, the duration checked on the output.
    openByKeys(4);
    typeKeys("00:00:02.000");
    openByKeys(5);
    typeKeys("00:00:03.500");
    click(0, 0);
    table->setFocus();
    for (int c = 0; c < 6; ++c) press(Qt::Key_Right);
    // Typing on the volume cell opens its list without F2.
    typeKeys("50");
    press(Qt::Key_Return);
    EXPECT_EQ(Jx_Ea_GetVolume(0), 50);

    jxtest::TempDir out;
    const QString folder = QString::fromStdString(out.file("tones"));
    window->findChild<QLineEdit*>("editFolder")->setText(folder);
    auto* format = window->findChild<QComboBox*>("comFormat");
    table->selectRow(0);
    // The row must be selected for the convert to use its settings with the WAV format.
    format->setCurrentIndex(format->findText("WAV"));
    {
        // No answers: any message box is recorded and rejected, while the progress dialog is
        // closed and its log kept.
        deskt::ModalAnswerer answers({});
        window->findChild<QPushButton*>("btnStartConvert")->click();
        EXPECT_TRUE(answers.closedLog().contains("Convert: 1 Succeeded, 0 Failed, 0 User break."))
            << answers.closedLog().toStdString();
    }
    const std::string output = (folder + "/kbname.wav").toStdString();
    // The converted file is probed at the folder and name typed above.
    jxtest::Probe p = jxtest::ffprobe(output);
    ASSERT_TRUE(p.ok) << output;
    EXPECT_NEAR(p.duration, 1.5, 0.03);
    // Half the volume.
    const std::vector<int16_t> converted = jxtest::decodeS16(output);
    const std::vector<int16_t> source = jxtest::decodeS16(media("tone.wav").toStdString());
    ASSERT_FALSE(converted.empty());
    auto peak = [](const std::vector<int16_t>& v) {
        int m = 0;
        // Widening to int before abs keeps -32768 from overflowing.
        for (int16_t x : v) m = std::max(m, std::abs(int(x)));
        return m;
    };
    // The output is mixed down to one channel, so its peak is about half the source's
    // rather than exactly half; at full volume it would be near the whole.
    EXPECT_GT(peak(converted), peak(source) * 0.3);
    EXPECT_LT(peak(converted), peak(source) * 0.6);
}

TEST_F(TableTest, FileNamesShowTheirOwnEndAndCarryTheWholePathAsToolTip) {
    // A fixed font makes widths and pixels the same on every machine the test runs on.
    deskt::DesktopFont font;
    // Rows 0 and 2 differ only at the start of their paths, rows 0 and 4 only at the end.
    jxtest::TempDir dir;
    // This deep folder makes every path wider than the first column.
    const QString deep = "/a-rather-long-folder-name-that-fills-the-column/and-one-more-level";
    QStringList paths;
    for (const char* top : {"one", "two"})
        for (const char* file : {"first tone.wav", "second tone.wav"}) {
            const QString folder = QString::fromStdString(dir.file(top)) + deep;
            ASSERT_TRUE(QDir().mkpath(folder));
            paths << folder + "/" + file;
            ASSERT_TRUE(QFile::copy(media("tone.wav"), paths.last()));
        }
    // one/first, one/second, two/first, two/second, then one/second again.
    ASSERT_TRUE(add({paths[0], paths[1], paths[2], paths[3], paths[1]}));
    table->clearSelection();
    table->setCurrentCell(-1, -1);
    // With no selection and the top in view, cells differ only by their text when grabbed.
    table->scrollToTop();
    QTest::qWait(20);
    const int width = table->columnWidth(0);
    // The pixel comparison is meaningful only if the path overflows its cell.
    ASSERT_GT(table->fontMetrics().horizontalAdvance(paths[0]), width) << "a path longer than its cell";
    auto shown = [&](int row) {
        table->scrollToItem(table->item(row, 0));
        const QRect cellRect = table->visualItemRect(table->item(row, 0));
        return table->viewport()->grab(cellRect).toImage();
    };
    // Rows 0 and 2 differ only in their top folder, so equal pictures mean the start of a path is
    // cut and its end is shown.
    EXPECT_EQ(shown(0), shown(2)) << "two paths that end alike look alike";
    EXPECT_NE(shown(0), shown(4)) << "two paths that end differently are told apart";
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        // Row 4 is paths[1] added a second time.
        EXPECT_EQ(cell(row, 0), paths[row == 4 ? 1 : row]) << "the cell keeps the whole path";
        EXPECT_EQ(table->item(row, 0)->toolTip(), cell(row, 0));
    }
    // Its share of the room beside the row numbers, less what the times may need of it.
    EXPECT_GE(width, table->viewport()->width() / 5);
}

TEST_F(TableTest, EveryColumnShowsWholeBesideTheRowNumbersAtEveryRowCount) {
    deskt::DesktopFont font;
    // One file under many names: distinct names keep the output-name rule quick, links keep the
    // folder small.
    jxtest::TempDir dir;
    const std::string first = dir.file("ring0.wav");
    ASSERT_TRUE(QFile::copy(media("seed.wav"), QString::fromStdString(first)));
    QStringList files{QString::fromStdString(first)};
    for (int i = 1; i < 1000; ++i) {
        const std::string name = dir.file("ring" + std::to_string(i) + ".wav");
        // Hard links give 999 more names for one file; create_hard_link throws if the folder
        // refuses them.
        std::filesystem::create_hard_link(first, name);
        files << QString::fromStdString(name);
    }
    // One row needs no vertical scroll bar, nine do; the row numbers widen at 10, 100 and 1,000
    // rows, and the last case removes a row, so that they narrow again.
    const int counts[] = {1, 9, 10, 100, 1000, 999};
    for (int count : counts) {
        SCOPED_TRACE(count);
        if (count > table->rowCount()) {
            ASSERT_TRUE(add(files.mid(table->rowCount(), count - table->rowCount())));
        } else {
            // Shrinking by one selects row count, the last row, and removes it with one Ok.
            table->setCurrentCell(count, 0);
            deskt::ModalAnswerer answers({deskt::button(QMessageBox::Ok)});
            window->findChild<QPushButton*>("btnRemove")->click();
        }
        ASSERT_EQ(table->rowCount(), count);
        QTest::qWait(50);  // the view lays out its row numbers and scroll bars later
        const int room = table->viewport()->width();
        int sum = 0;
        for (int c = 0; c < table->columnCount(); ++c) sum += table->columnWidth(c);
        EXPECT_LE(sum, room) << "the Volume column is cut";
        // The column widths must fill the viewport to within one pixel per column, to allow for
        // rounding.
        EXPECT_GT(sum, room - table->columnCount()) << "the columns leave room unused";
        EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
        EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
        // Titles, times, stream and volume show whole (the names are cut on purpose).
        for (int c = 1; c < table->columnCount(); ++c) {
            SCOPED_TRACE(table->horizontalHeaderItem(c)->text().toStdString());
            // Each column but the name must fit both its header text and its widest contents.
            EXPECT_LE(table->horizontalHeader()->sectionSizeHint(c), table->columnWidth(c));
            EXPECT_LE(static_cast<QAbstractItemView*>(table)->sizeHintForColumn(c), table->columnWidth(c));
        }
    }
}

}  // namespace
