// The main window on the real widgets: start-up states, settings kept between runs, the window
// buttons, and the About box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <memory>

#include "cprofile.h"
#include "desktop_support.h"
#include "dlgaboug.h"
#include "jxencode_audio.h"
#include "jxtest.h"
#include "mainwindow.h"

namespace {

using deskt::storedSettings;

// Each test starts with no stored settings and no opened URLs, so nothing one test stores or opens
// is seen by the next.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        storedSettings().clear();
        deskt::openedUrls().clear();
    }
    // Every test window is built and then given initContext, and the tests look at its state only
    // after both.
    std::unique_ptr<MainWindow> start() {
        auto window = std::make_unique<MainWindow>();
        window->initContext();
        return window;
    }
    // Looks a child up by object name and records a failure naming the widget when none is found.
    template <class T> static T* child(MainWindow& w, const char* name) {
        T* found = w.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

// Three starts are covered: with nothing stored, with a stored folder, and with a stored empty
// string. The first and third both fall back to the user's music folder and write it back under
// OutFolder.
TEST_F(MainWindowTest, FirstStartStoresTheMusicFolderAndALaterStartUsesTheStoredOne) {
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    {
        auto w = start();
        EXPECT_EQ(child<QLineEdit>(*w, "editFolder")->text(), music);
        EXPECT_EQ(storedSettings().value("OutFolder").toString(), music);
    }
    storedSettings().setValue("OutFolder", "/srv/ringtones");
    {
        auto w = start();
        EXPECT_EQ(child<QLineEdit>(*w, "editFolder")->text(), QString("/srv/ringtones"));
    }
    storedSettings().setValue("OutFolder", "");  // an empty folder is no folder
    {
        auto w = start();
        EXPECT_EQ(child<QLineEdit>(*w, "editFolder")->text(), music);
        EXPECT_EQ(storedSettings().value("OutFolder").toString(), music);
    }
}

TEST_F(MainWindowTest, StartsTitledFixedAndWithEveryControlInItsFirstState) {
    auto w = start();
    CProfile identity;
    EXPECT_EQ(w->windowTitle(), appText(identity.GetAppName()));
    // Equal minimum and maximum sizes of 778x489 fix the window's size, and the maximize button
    // hint is cleared too.
    EXPECT_EQ(w->minimumSize(), QSize(778, 489));
    EXPECT_EQ(w->maximumSize(), QSize(778, 489));
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    w->show();
    // The shown size is compared only after the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_EQ(w->size(), QSize(778, 489));

    auto* play = child<QPushButton>(*w, "btnPlay");
    auto* pause = child<QPushButton>(*w, "btnPause");
    EXPECT_TRUE(play->isVisible());
    EXPECT_FALSE(pause->isVisible());
    // Pause has the same geometry as Play and starts hidden, so the two take turns in one place.
    EXPECT_EQ(pause->geometry(), play->geometry());
    // These three start disabled while the table has no rows.
    for (const char* name : {"btnStop", "btnPlayClip", "btnStartConvert"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(child<QWidget>(*w, name)->isEnabled());
    }
    for (const char* name : {"btnAdd", "btnRemove", "btnPlay", "btnStart", "btnEnd", "btnBrowser",
                             "btnExplore", "btnHome", "btnHelp", "btnAbout", "comFormat",
                             "editFolder", "comOverWrite", "tableWidget", "sldPlay", "sldVol"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(child<QWidget>(*w, name)->isEnabled());
    }
    auto* table = child<QTableWidget>(*w, "tableWidget");
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(table->columnCount(), 7);
    auto* volume = child<QSlider>(*w, "sldVol");
    // The volume slider runs 0 to 200 and starts at 100, and the label shows that value as a
    // percentage.
    EXPECT_EQ(volume->value(), 100);
    EXPECT_EQ(volume->maximum(), 200);
    EXPECT_EQ(child<QLabel>(*w, "stcPercent")->text(), QString("100%"));
    EXPECT_FALSE(child<QLabel>(*w, "stcPic")->pixmap(Qt::ReturnByValue).isNull());
    auto* overwrite = child<QComboBox>(*w, "comOverWrite");
    ASSERT_EQ(overwrite->count(), 2);
    EXPECT_EQ(overwrite->currentText(), QString("prompt whether to replace"));
    // Both overwrite choices are compared exactly, letter for letter, with what the combo box
    // holds.
    EXPECT_EQ(overwrite->itemText(1), QString("Overwrite exsisting file"));
}

// Every text label of a window, with what it needs and what it has.
void expectNoCutLabel(QWidget& window) {
    // For each visible label with text, its size hint must fit its actual width and height;
    // otherwise part of the text is not drawn.
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->isVisibleTo(&window)) continue;
        SCOPED_TRACE(label->objectName().toStdString() + " " + label->text().toStdString());
        EXPECT_LE(label->sizeHint().width(), label->width());
        EXPECT_LE(label->sizeHint().height(), label->height());
    }
}

// The handler installed below is a plain function pointer, so a capture-free lambda is needed, and
// it collects into this global.
QStringList startWarnings;

TEST_F(MainWindowTest, StartsWithoutAToolkitWarningAndWithNoTextCut) {
    deskt::DesktopFont font;
    startWarnings.clear();
    // Collects every message above info level while the window is built. The previous handler is
    // put back before any assertion runs.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg && type != QtInfoMsg) startWarnings << text;
        });
    auto w = start();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(startWarnings.isEmpty()) << startWarnings.join('\n').toStdString();

    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    expectNoCutLabel(*w);
    auto* table = child<QTableWidget>(*w, "tableWidget");
    // Each header's size hint must fit its column, and all column widths together must fit the
    // viewport.
    for (int c = 0; c < table->columnCount(); ++c) {
        SCOPED_TRACE(table->horizontalHeaderItem(c)->text().toStdString());
        EXPECT_LE(table->horizontalHeader()->sectionSizeHint(c), table->columnWidth(c));
    }
    int sum = 0;
    for (int c = 0; c < table->columnCount(); ++c) sum += table->columnWidth(c);
    EXPECT_LE(sum, table->viewport()->width()) << "the columns fit the table";
    // A row's times, stream and volume show whole too (the path is cut at its start on purpose).
    QStringList files{QString::fromStdString(jxtest::media("tone.mp3"))};
    ASSERT_TRUE(w->addFiles(files));
    // Column 0, the path, is skipped; every other cell of the added row must fit its column.
    for (int c = 1; c < table->columnCount(); ++c) {
        SCOPED_TRACE(table->item(0, c)->text().toStdString());
        EXPECT_LE(static_cast<QAbstractItemView*>(table)->sizeHintForColumn(c), table->columnWidth(c));
    }
    // The window goes first, then the back end's media list is cleared, so the next test starts
    // with no files loaded.
    w.reset();
    Jx_Ea_ClearMediaFile();
}

// Each picture button's tool tip is checked, and a button showing no text must also carry the tip
// as its accessible name.
TEST_F(MainWindowTest, PictureButtonsCarryTheirToolTipsAsAccessibleNames) {
    auto w = start();
    const struct { const char* name; const char* tip; } tips[] = {
        {"btnAdd", "Add media file"}, {"btnRemove", "Remove media file"}, {"btnAbout", "About"},
        {"btnHelp", "Help"}, {"btnHome", "Home"}, {"btnPlay", "Play"}, {"btnPause", "Pause"},
        {"btnStop", "Stop"}, {"btnStart", "Set Start Point"}, {"btnEnd", "Set End Point"},
        {"btnPlayClip", "Play Ring"}, {"btnBrowser", "Select out folder"},
        {"btnExplore", "Explore out folder"}, {"btnStartConvert", "Start converting"},
    };
    for (const auto& t : tips) {
        SCOPED_TRACE(t.name);
        auto* b = child<QPushButton>(*w, t.name);
        EXPECT_EQ(b->toolTip(), QString(t.tip));
        if (b->text().isEmpty()) {
            EXPECT_EQ(b->accessibleName(), QString(t.tip));
        }
    }
}

TEST_F(MainWindowTest, ExploreReportsAMissingFolderAndOpensAnOddlyNamedOneAsALocalUrl) {
    auto w = start();
    jxtest::TempDir dir;
    auto* folder = child<QLineEdit>(*w, "editFolder");
    auto* explore = child<QPushButton>(*w, "btnExplore");

    const QString missing = QString::fromStdString(dir.file("gone"));
    folder->setText(missing);
    // The answerer closes the one expected message box with Ok and records its text, so the click
    // does not wait on a modal box.
    deskt::ModalAnswerer answers({deskt::button(QMessageBox::Ok)});
    explore->click();
    ASSERT_EQ(answers.texts().size(), 1);
    EXPECT_EQ(answers.texts()[0], QString("the Folder [%1] does not exist.").arg(missing));
    // A missing folder only produces the message; nothing is opened.
    EXPECT_TRUE(deskt::openedUrls().isEmpty());

    // The characters #, ? and % would start a fragment, a query or an escape in URL text. The
    // folder must still open as a local-file URL whose path is exactly this name.
    const QString odd = QString::fromStdString(dir.file("a #b?%c"));
    ASSERT_TRUE(QDir().mkpath(odd));
    folder->setText(odd);
    explore->click();
    ASSERT_EQ(deskt::openedUrls().size(), 1);
    EXPECT_TRUE(deskt::openedUrls()[0].isLocalFile());
    EXPECT_EQ(deskt::openedUrls()[0].toLocalFile(), odd);

    folder->setText("");  // an empty box opens nothing
    explore->click();
    EXPECT_EQ(deskt::openedUrls().size(), 1);
}

// Help opens Resources/help/index.html one level above the program's folder, and Home opens the
// profile's URL.
TEST_F(MainWindowTest, HelpOpensThePageBesideTheProgramAndHomeTheHomePage) {
    auto w = start();
    child<QPushButton>(*w, "btnHelp")->click();
    ASSERT_EQ(deskt::openedUrls().size(), 1);
    const QUrl help = deskt::openedUrls()[0];
    EXPECT_TRUE(help.isLocalFile());
    EXPECT_EQ(QDir::cleanPath(help.toLocalFile()),
              QDir::cleanPath(deskt::binDir() + "/../Resources/help/index.html"));
    EXPECT_TRUE(QFileInfo(help.toLocalFile()).isFile()) << "the build puts the help page there";

    child<QPushButton>(*w, "btnHome")->click();
    ASSERT_EQ(deskt::openedUrls().size(), 2);
    CProfile identity;
    EXPECT_EQ(deskt::openedUrls()[1], QUrl(appText(identity.GetURL())));
}

// The folder dialog is answered first with Cancel, then with a real folder. pending() reaching 0
// shows that each prepared answer was used.
TEST_F(MainWindowTest, BrowseStoresTheChosenFolderAndACancelChangesNothing) {
    auto w = start();
    jxtest::TempDir dir;
    const QString chosen = QString::fromStdString(dir.file("tones"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    auto* folder = child<QLineEdit>(*w, "editFolder");
    const QString before = folder->text();
    {
        deskt::ModalAnswerer answers({deskt::cancel()});
        child<QPushButton>(*w, "btnBrowser")->click();
        EXPECT_EQ(answers.pending(), 0);
    }
    // Cancel leaves both the text box and the stored OutFolder as they were.
    EXPECT_EQ(folder->text(), before);
    EXPECT_EQ(storedSettings().value("OutFolder").toString(), before);
    {
        deskt::ModalAnswerer answers({deskt::choose({chosen})});
        child<QPushButton>(*w, "btnBrowser")->click();
        EXPECT_EQ(answers.pending(), 0);
    }
    EXPECT_EQ(folder->text(), chosen);
    EXPECT_EQ(storedSettings().value("OutFolder").toString(), chosen);
}

// The four combo boxes' current texts are read while the window lives. After it is destroyed, the
// same texts must be stored under the four keys, in the same order.
TEST_F(MainWindowTest, ClosingTheWindowStoresTheFourFormatChoices) {
    QStringList shown;
    {
        auto w = start();
        for (const char* name : {"comFormat", "comRate", "comChannel", "comBitrate"})
            shown << child<QComboBox>(*w, name)->currentText();
    }
    const char* keys[] = {"format", "samplerate", "channel", "bitrate"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(keys[i]);
        ASSERT_TRUE(storedSettings().contains(keys[i]));
        EXPECT_EQ(storedSettings().value(keys[i]).toString(), shown[i]);
    }
}

// Same fixture as MainWindowTest, grouped under its own name for the About box.
class AboutBoxTest : public MainWindowTest {};

TEST_F(AboutBoxTest, ShowsNameAndVersionAndItsLinksColourAndOpen) {
    auto w = start();
    CProfile identity;
    DlgAboug about(w.get());
    const QString name = appText(identity.GetAppName());
    ASSERT_FALSE(identity.GetVer().empty());
    // The version label is the application name, a space, V and the profile's version.
    EXPECT_EQ(about.findChild<QLabel*>("labelVer")->text(),
              name + " V" + appText(identity.GetVer()));
    EXPECT_EQ(about.windowTitle(), "About " + name);
    // Equal minimum and maximum sizes keep the About box from being resized.
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    EXPECT_FALSE(about.findChild<QLabel*>("lbImage")->pixmap(Qt::ReturnByValue).isNull());

    auto* web = about.findChild<QLabel*>("stcWeb");
    auto* mail = about.findChild<QLabel*>("stcSupport");
    // The label's active window-text colour shows its link state.
    auto colour = [](QLabel* l) {
        return l->palette().brush(QPalette::Active, QPalette::WindowText).color();
    };
    auto send = [](QLabel* l, QEvent::Type type) {
        QEvent e(type);
        QApplication::sendEvent(l, &e);
    };
    auto press = [](QLabel* l, Qt::MouseButton b) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(3, 3), b, b, Qt::NoModifier);
        QApplication::sendEvent(l, &e);
    };
    // The hover colour shows while the pointer is over a link, plain blue otherwise.
    const QColor hover(49, 106, 197), blue(0, 0, 255);
    for (QLabel* l : {web, mail}) {
        send(l, QEvent::Enter);
        EXPECT_EQ(colour(l), hover);
        send(l, QEvent::Leave);
        EXPECT_EQ(colour(l), blue);
    }

    // The support label is pressed with the right button while hovered and keeps the hover colour
    // after the pointer leaves. The web label, only entered and left, goes back to blue.
    send(mail, QEvent::Enter);
    press(mail, Qt::RightButton);  // any button opens the link
    send(mail, QEvent::Leave);
    EXPECT_EQ(colour(mail), hover) << "a pressed link keeps the hover colour";
    send(web, QEvent::Enter);
    send(web, QEvent::Leave);
    EXPECT_EQ(colour(web), blue);
    // Two presses on the web label open its URL twice. That makes three opened URLs in all: the
    // mailto first, then the web URL twice.
    press(web, Qt::LeftButton);
    press(web, Qt::LeftButton);

    ASSERT_EQ(deskt::openedUrls().size(), 3);
    EXPECT_EQ(deskt::openedUrls()[0], QUrl("mailto:" + appText(identity.GetSupportEmail())));
    EXPECT_EQ(deskt::openedUrls()[1], QUrl(appText(identity.GetURL())));
    EXPECT_EQ(deskt::openedUrls()[2], deskt::openedUrls()[1]);
    // The web label's text holds the URL in its HTML-escaped form.
    EXPECT_TRUE(web->text().contains(appText(identity.GetURL()).toHtmlEscaped()));
}

TEST_F(AboutBoxTest, ShowsEveryTextWhole) {
    deskt::DesktopFont font;
    auto w = start();
    DlgAboug about(w.get());
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    expectNoCutLabel(about);
    // Only visible direct children of the box are compared: each must lie inside the box and
    // overlap no other.
    for (QWidget* child : about.findChildren<QWidget*>()) {
        if (!child->isVisibleTo(&about) || child->parentWidget() != &about) continue;
        SCOPED_TRACE(child->objectName().toStdString());
        EXPECT_TRUE(about.rect().contains(child->geometry())) << "inside the box";
        for (QWidget* other : about.findChildren<QWidget*>()) {
            if (other == child || other->parentWidget() != &about || !other->isVisibleTo(&about))
                continue;
            EXPECT_FALSE(child->geometry().intersects(other->geometry()))
                << "overlaps " << other->objectName().toStdString();
        }
    }
}

TEST_F(AboutBoxTest, OpensModallyFromTheWindowButton) {
    auto w = start();
    QString title;
    // The zero-delay timer fires inside the modal loop the click starts. It records the active
    // About box's title and accepts the box, which lets click() return.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<DlgAboug*>(modal)) {
            title = box->windowTitle();
            box->accept();
        }
    });
    child<QPushButton>(*w, "btnAbout")->click();
    EXPECT_TRUE(title.startsWith("About "));
}

// Each named picture must load from the resources and have the size of the widget that shows it.
// ASSERT stops at the first picture that does not load.
TEST(Pictures, EveryPictureTheFormsNameLoadsAtItsWidgetsSize) {
    const struct { const char* name; QSize size; } pictures[] = {
        {"top.bmp", {784, 69}},
        {"add_normal.bmp", {51, 41}}, {"add_press.bmp", {51, 41}}, {"add_hover.bmp", {51, 41}},
        {"remove_normal.bmp", {51, 41}}, {"remove_press.bmp", {51, 41}},
        {"remove_hover.bmp", {51, 41}},
        {"about_normal.png", {45, 69}}, {"about_press.png", {45, 69}}, {"about_hover.png", {45, 69}},
        {"help_normal.png", {45, 69}}, {"help_press.png", {45, 69}}, {"help_hover.png", {45, 69}},
        {"home_normal.png", {45, 69}}, {"home_press.png", {45, 69}}, {"home_hover.png", {45, 69}},
        {"startConvert_normal.bmp", {138, 83}}, {"startConvert_press.bmp", {138, 83}},
        {"startConvert_hover.bmp", {138, 83}},
        {"play_normal.png", {24, 24}}, {"pause_normal.png", {24, 24}}, {"stop_normal.png", {24, 24}},
        {"setStart_normal.png", {24, 24}}, {"setEnd_normal.png", {24, 24}},
        {"playClip_normal.png", {24, 24}},
        {"silent.png", {21, 21}}, {"loud.png", {21, 21}}, {"louder.png", {21, 21}},
        {"loudest.png", {21, 21}},
        {"riviruva.png", {32, 32}},
    };
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.name);
        // Pictures are read from the Qt resource prefix :/Images/.
        QImage image(QString(":/Images/") + p.name);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), p.size);
    }
}

}  // namespace
