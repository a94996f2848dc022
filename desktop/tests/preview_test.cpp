// The preview on the real player and back end, playing a tone into no sound card: the play
// states and their controls, clip mode, the drag, the marks set from the slider, the volume, and
// the slider's red clip bars.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTableWidget>
#include <QTest>

#include <phonon/MediaObject>
#include <phonon/MediaSource>
#include <phonon/VideoPlayer>

#include <memory>

#include "desktop_support.h"
#include "jxencode_audio.h"
#include "jxtest.h"
#include "mainwindow.h"
#include "myslider.h"
#include "playerguard.h"

namespace {

const double kSecond = 10000000;  // 100-ns units

// The preview's player: a window of its own, never shown.
Phonon::VideoPlayer* previewPlayer() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<Phonon::VideoPlayer*>(w)) return p;
    return nullptr;
}

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        Jx_Ea_ClearMediaFile();
        tone = makeMedia("tone.wav", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=" +
                                         std::to_string(toneSeconds()) + " -c:a pcm_s16le");
        ASSERT_FALSE(HasFailure());
        window = std::make_unique<MainWindow>();
        window->initContext();
        table = child<QTableWidget>("tableWidget");
        slider = child<MySlider>("sldPlay");
        play = child<QPushButton>("btnPlay");
        pause = child<QPushButton>("btnPause");
        stop = child<QPushButton>("btnStop");
        volume = child<QSlider>("sldVol");
        time = child<QLabel>("stcTime");
        QStringList files = {tone};
        ASSERT_TRUE(window->addFiles(files));
        table->selectRow(0);
    }
    void TearDown() override {
        window.reset();
        Jx_Ea_ClearMediaFile();
    }
    virtual int toneSeconds() const { return 3; }
    // A new file in the scratch folder, made by ffmpeg with the arguments given before its path.
    QString makeMedia(const std::string& name, const std::string& arguments) {
        const std::string path = media.file(name);
        EXPECT_EQ(jxtest::run("ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " " +
                              jxtest::shellQuote(path)),
                  0)
            << name;
        return QString::fromStdString(path);
    }
    PlayerGuard* guard() {
        for (QObject* o : window->children())
            if (auto* g = dynamic_cast<PlayerGuard*>(o)) return g;
        return nullptr;
    }
    // The file the player holds.
    static QString loadedFile(Phonon::VideoPlayer* player) {
        return player->mediaObject()->currentSource().url().toLocalFile();
    }
    template <class T> T* child(const char* name) {
        T* found = window->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The preview state as the controls show it: 0 idle, 1 playing, 2 paused, 3 stopped.
    int shownState() const {
        if (!volume->isEnabled()) return 0;
        if (!pause->isHidden() && play->isHidden()) return 1;
        return stop->isEnabled() ? 2 : 3;
    }
    bool waitForState(int state, int ms = 3000) {
        return QTest::qWaitFor([&] { return shownState() == state; }, ms);
    }
    // A drag of the position slider by the user to value.
    void drag(int value) {
        slider->setSliderDown(true);
        slider->setSliderPosition(value);
        slider->setSliderDown(false);
    }
    double engine(int which) {
        double range[3] = {0, 0, 0};
        Jx_Ea_GetRange(0, &range[0], &range[1], &range[2]);
        return range[which];
    }

    jxtest::TempDir media;
    QString tone;
    std::unique_ptr<MainWindow> window;
    QTableWidget* table = nullptr;
    MySlider* slider = nullptr;
    QPushButton *play = nullptr, *pause = nullptr, *stop = nullptr;
    QSlider* volume = nullptr;
    QLabel* time = nullptr;
};

// Long enough that a slow machine does not reach the end before the test drags there.
class LongPreviewTest : public PreviewTest {
protected:
    int toneSeconds() const override { return 10; }
};

TEST_F(LongPreviewTest, PlayPauseAndTheEndOfTheMediaMoveThroughTheFourStates) {
    EXPECT_EQ(shownState(), 0);
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_EQ(previewPlayer(), nullptr);

    play->click();
    ASSERT_TRUE(waitForState(1));
    Phonon::VideoPlayer* player = previewPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->isVisible());
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return slider->value() > 0; }, 2000));

    // Paused not by the buttons, as the conversion start pauses it: the controls follow.
    ASSERT_NE(guard(), nullptr);
    guard()->pause();
    ASSERT_TRUE(waitForState(2));
    EXPECT_TRUE(stop->isEnabled());

    play->click();
    ASSERT_TRUE(waitForState(1));
    // Dragged near the end: playback pauses for the drag, goes on from there and soon finishes.
    QElapsedTimer clock;
    clock.start();
    drag(97);
    EXPECT_EQ(time->text().right(13), QString("/00:00:10.000"));
    ASSERT_TRUE(waitForState(3));
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(play->isHidden());
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(time->text(), QString("00:00:00.000/00:00:10.000"));

    // A new selection makes the preview idle again.
    table->clearSelection();
    table->selectRow(0);
    EXPECT_EQ(shownState(), 0);
}

TEST_F(PreviewTest, MarksComeFromTheSliderAndAStartAfterTheEndIsRefused) {
    slider->setValue(50);
    child<QPushButton>("btnEnd")->click();
    EXPECT_EQ(table->item(0, 5)->text(), QString("00:00:01.515"));
    EXPECT_EQ(engine(2), 15150000.0);  // 1.515 s: whole milliseconds
    EXPECT_NEAR(engine(0), 3 * kSecond, 1);  // the duration stays
    EXPECT_EQ(slider->getEndPoint(), 50);

    const QString refused = "Start cutting time should be before finish cutting time";
    {
        slider->setValue(60);
        deskt::ModalAnswerer answers({deskt::button(QMessageBox::Ok)});
        child<QPushButton>("btnStart")->click();
        EXPECT_EQ(answers.texts(), QStringList({refused}));
    }
    EXPECT_EQ(table->item(0, 4)->text(), QString("00:00:00.000"));
    EXPECT_EQ(engine(1), 0);
    EXPECT_EQ(slider->getStartPoint(), 0);

    slider->setValue(50);  // a start equal to the end is taken
    child<QPushButton>("btnStart")->click();
    EXPECT_EQ(table->item(0, 4)->text(), QString("00:00:01.515"));
    EXPECT_EQ(engine(1), 15150000.0);
    EXPECT_EQ(slider->getStartPoint(), 50);
    {
        slider->setValue(10);
        deskt::ModalAnswerer answers({deskt::button(QMessageBox::Ok)});
        child<QPushButton>("btnEnd")->click();
        EXPECT_EQ(answers.texts(), QStringList({refused}));
    }
    EXPECT_EQ(table->item(0, 5)->text(), QString("00:00:01.515"));
    EXPECT_EQ(slider->getEndPoint(), 50);
}

TEST_F(PreviewTest, AClipPlaysFromItsStartAndPausesAtItsEnd) {
    slider->setValue(33);
    child<QPushButton>("btnStart")->click();
    slider->setValue(50);
    child<QPushButton>("btnEnd")->click();
    ASSERT_EQ(table->item(0, 4)->text(), QString("00:00:01.000"));

    // The file is loaded and played from the clip start at once.
    child<QPushButton>("btnPlayClip")->click();
    ASSERT_TRUE(waitForState(1));
    Phonon::VideoPlayer* player = previewPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_GE(player->currentTime(), 990);
    ASSERT_TRUE(waitForState(2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->isPaused(); }, 1000));
    EXPECT_GE(player->currentTime(), 1515);
    EXPECT_LT(player->currentTime(), 1515 + 197 + 300);
    EXPECT_EQ(time->text(), QString("00:00:01.515/00:00:03.000"));
}

TEST_F(PreviewTest, TheVolumeSliderSetsLabelPictureAndPlayerVolume) {
    const struct { int value; const char* label; const char* picture; } cases[] = {
        {0, "0%", "silent"},     {1, "1%", "loud"},       {65, "65%", "loud"},
        {66, "66%", "louder"},   {132, "132%", "louder"}, {133, "133%", "loudest"},
        {200, "200%", "loudest"}, {40, "40%", "loud"},
    };
    auto* label = child<QLabel>("stcPercent");
    auto* picture = child<QLabel>("stcPic");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        volume->setValue(c.value);
        EXPECT_EQ(label->text(), QString(c.label));
        EXPECT_EQ(picture->pixmap(Qt::ReturnByValue).toImage(),
                  QPixmap(QString(":/Images/%1.png").arg(c.picture)).toImage());
    }

    // The slider's volume reaches a new player when a tick first sees it play, later changes at once.
    play->click();
    ASSERT_TRUE(waitForState(1));
    Phonon::VideoPlayer* player = previewPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_NEAR(player->volume(), 0.2, 1e-6);
    for (int value : {200, 100, 0}) {
        volume->setValue(value);
        EXPECT_NEAR(player->volume(), value / 200.0, 1e-6);
    }
    stop->click();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(play->isHidden());
}

// A second row of another length, so that what plays tells the rows apart.
class TwoRowPreviewTest : public PreviewTest {
protected:
    void SetUp() override {
        PreviewTest::SetUp();
        ASSERT_FALSE(HasFailure());
        other = makeMedia("other.wav",
                          "-f lavfi -i sine=frequency=660:sample_rate=44100:duration=4 -c:a pcm_s16le");
        ASSERT_FALSE(HasFailure());
        QStringList files = {other};
        ASSERT_TRUE(window->addFiles(files));
        table->selectRow(0);
    }
    QString other;
};

// However the first row's preview was left (paused at its clip end with the timer still polling,
// or paused from outside as the conversion start does), the next Play after a change of
// selection or a removal plays the selected row's file from its start.
TEST_F(TwoRowPreviewTest, PlayAfterAChangeOfSelectionPlaysTheSelectedFileFromItsStart) {
    slider->setValue(10);
    child<QPushButton>("btnStart")->click();
    slider->setValue(40);
    child<QPushButton>("btnEnd")->click();
    const QString clipEnd = "00:00:01.212/00:00:03.000";
    ASSERT_EQ(table->item(0, 5)->text() + "/00:00:03.000", clipEnd);

    enum Left { AtClipEnd, PausedFromOutside };
    const struct {
        const char* name;
        Left left;
        bool removeRow;  // else the other row is selected
    } cases[] = {
        {"clip end, other row selected", AtClipEnd, false},
        {"paused from outside, other row selected", PausedFromOutside, false},
        {"clip end, row removed", AtClipEnd, true},  // last: it leaves one row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        table->selectRow(0);
        if (c.left == AtClipEnd) {
            child<QPushButton>("btnPlayClip")->click();
            ASSERT_TRUE(waitForState(1));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return time->text() == clipEnd && previewPlayer()->isPaused(); }, 5000));
        } else {
            play->click();
            ASSERT_TRUE(waitForState(1));
            ASSERT_TRUE(QTest::qWaitFor([&] { return previewPlayer()->currentTime() >= 500; }, 5000));
            guard()->pause();
            ASSERT_TRUE(waitForState(2));
        }
        Phonon::VideoPlayer* player = previewPlayer();
        ASSERT_EQ(loadedFile(player), tone);

        if (c.removeRow) {
            deskt::ModalAnswerer answers({deskt::button(QMessageBox::Ok)});
            table->setCurrentCell(0, 0);
            child<QPushButton>("btnRemove")->click();
            ASSERT_EQ(table->rowCount(), 1);
        } else {
            table->selectRow(1);
        }
        // The time of three ticks leaves the preview idle.
        EXPECT_FALSE(QTest::qWaitFor([&] { return shownState() != 0; }, 3 * 197));
        EXPECT_EQ(time->text(), QString("00:00:00.000/00:00:04.000"));

        play->click();
        ASSERT_TRUE(waitForState(1));
        EXPECT_EQ(loadedFile(player), other);
        EXPECT_LT(player->currentTime(), 1000);
        EXPECT_TRUE(time->text().endsWith("/00:00:04.000")) << time->text().toStdString();
        stop->click();
    }
}

// Long enough that the clip still plays while the test looks at the controls.
TEST_F(LongPreviewTest, PlayClipAfterStopShowsPauseWhileTheClipPlays) {
    slider->setValue(10);
    child<QPushButton>("btnStart")->click();
    slider->setValue(70);
    child<QPushButton>("btnEnd")->click();
    play->click();
    ASSERT_TRUE(waitForState(1));
    Phonon::VideoPlayer* player = previewPlayer();
    stop->click();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(play->isHidden());

    child<QPushButton>("btnPlayClip")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->isPlaying(); }, 5000));
    // The controls follow the player whatever state the Stop left behind.
    ASSERT_TRUE(waitForState(1));
    EXPECT_TRUE(player->isPlaying());
    pause->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->isPaused(); }, 2000));
    EXPECT_FALSE(play->isHidden());
    EXPECT_TRUE(pause->isHidden());
}

// A clip limit typed into its cell marks the slider at the place the row's selection and the
// playing position give that time: 30 s of 60 s is 50, however the edit is committed.
class MarkEditTest : public PreviewTest {
protected:
    int toneSeconds() const override { return 60; }
    void SetUp() override {
        PreviewTest::SetUp();
        ASSERT_FALSE(HasFailure());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void click(int row, int column) {
        QTableWidgetItem* item = table->item(row, column);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(item).center());
    }
    // Opens the cell's editor with a click and types a whole new text over its own.
    void type(int row, int column, const QString& text) {
        click(row, column);
        auto* editor = qobject_cast<QLineEdit*>(table->cellWidget(row, column));
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
    }
};

TEST_F(MarkEditTest, ATypedClipLimitMarksTheSliderAsTheSelectionDoes) {
    type(0, 5, "00:00:30.000");
    type(0, 4, "00:00:15.000");
    click(0, 1);  // another cell commits the start
    EXPECT_EQ(table->item(0, 4)->text(), QString("00:00:15.000"));
    EXPECT_EQ(table->item(0, 5)->text(), QString("00:00:30.000"));
    EXPECT_EQ(slider->getStartPoint(), 25);
    EXPECT_EQ(slider->getEndPoint(), 50);

    table->clearSelection();
    table->selectRow(0);
    EXPECT_EQ(slider->getStartPoint(), 25);
    EXPECT_EQ(slider->getEndPoint(), 50);
}

// Each kind of source the tests make is heard: its position advances on the real back end. A
// kind that does not play is named with what the back end said.
TEST_F(PreviewTest, EveryKindOfSourceAdvancesItsPosition) {
    const struct {
        const char* kind;
        const char* name;
        const char* options;  // input 0: sound, input 1: pictures
    } kinds[] = {
        {"MP3", "kind.mp3", "-map 0:a -c:a libmp3lame -b:a 64k"},
        {"M4A", "kind.m4a", "-map 0:a -c:a aac -b:a 64k"},
        {"OGG", "kind.ogg", "-map 0:a -c:a libvorbis"},
        {"FLAC", "kind.flac", "-map 0:a -c:a flac"},
        {"WAV", "kind.wav", "-map 0:a -c:a pcm_s16le"},
        {"AMR", "kind.amr", "-map 0:a -ar 8000 -ac 1 -c:a libopencore_amrnb -b:a 12.2k"},
        {"MP4 with video", "kind.mp4",
         "-map 1:v -map 0:a -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k"},
    };
    // One run of ffmpeg writes them all.
    std::string outputs;
    QStringList files;
    for (const auto& k : kinds) {
        files << QString::fromStdString(media.file(k.name));
        outputs += std::string(" ") + k.options + " " + jxtest::shellQuote(media.file(k.name));
    }
    ASSERT_EQ(jxtest::run("ffmpeg -nostdin -hide_banner -loglevel error -y "
                          "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "
                          "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2" +
                          outputs),
              0);
    ASSERT_TRUE(window->addFiles(files));
    ASSERT_EQ(table->rowCount(), 1 + files.size());

    QStringList silent;
    for (int i = 0; i < files.size(); ++i) {
        table->selectRow(1 + i);
        play->click();
        Phonon::VideoPlayer* player = previewPlayer();
        ASSERT_NE(player, nullptr);
        const bool advanced = QTest::qWaitFor(
            [&] { return loadedFile(player) == files[i] && player->currentTime() >= 200; }, 5000);
        if (!advanced)
            silent << QString("%1 (position %2 ms, player state %3, back end: \"%4\")")
                          .arg(kinds[i].kind)
                          .arg(player->currentTime())
                          .arg(player->mediaObject()->state())
                          .arg(player->mediaObject()->errorString());
        stop->click();
    }
    EXPECT_TRUE(silent.isEmpty()) << "no preview of: " << silent.join(", ").toStdString();
}

// The marked slider alone, painted at its form size under every style at hand.
class SliderProbe : public MySlider {
public:
    SliderProbe() {
        setOrientation(Qt::Horizontal);
        resize(741, 22);
    }
    QRect groove() {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    }
    // The runs of red rows in column x.
    int redRuns(const QImage& image, int x) const {
        int runs = 0;
        bool inRun = false;
        for (int y = 0; y < image.height(); ++y) {
            const bool red = image.pixel(x, y) == qRgb(255, 0, 0);
            if (red && !inRun) ++runs;
            inRun = red;
        }
        return runs;
    }
    // The columns from `from` up to `to` with a red pixel.
    int redColumns(const QImage& image, int from, int to) const {
        int n = 0;
        for (int x = qMax(from, 0); x < qMin(to, image.width()); ++x) n += redRuns(image, x) > 0;
        return n;
    }
};

TEST(MarkedSlider, TwoRedBarsSpanTheClipUnderEveryStyle) {
    ASSERT_FALSE(QStyleFactory::keys().isEmpty());
    for (const QString& name : QStyleFactory::keys()) {
        SCOPED_TRACE(name.toStdString());
        std::unique_ptr<QStyle> style(QStyleFactory::create(name));
        SliderProbe slider;
        slider.setStyle(style.get());
        const QRect g = slider.groove();
        const int w = g.width();

        slider.setStartPoint(20);
        slider.setEndPoint(60);
        QImage image = slider.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int left = g.left() + w * 20 / 99, right = left + w * 40 / 99 - 1;
        EXPECT_EQ(slider.redRuns(image, left), 2);
        EXPECT_EQ(slider.redRuns(image, right), 2);
        EXPECT_EQ(slider.redRuns(image, (left + right) / 2), 2);
        EXPECT_EQ(slider.redColumns(image, 0, left), 0);
        EXPECT_EQ(slider.redColumns(image, right + 1, image.width()), 0);

        // The whole range covers exactly the groove (the handle, drawn over the bars, is put
        // in the middle).
        slider.setValue(50);
        slider.setStartPoint(-5);
        slider.setEndPoint(500);
        EXPECT_EQ(slider.getStartPoint(), 0);
        EXPECT_EQ(slider.getEndPoint(), 99);
        image = slider.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(slider.redRuns(image, g.left()), 2);
        EXPECT_EQ(slider.redRuns(image, g.left() + w - 1), 2);
        EXPECT_EQ(slider.redColumns(image, 0, g.left()), 0);
        EXPECT_EQ(slider.redColumns(image, g.left() + w, image.width()), 0);

        slider.setStartPoint(40);
        slider.setEndPoint(40);
        image = slider.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(slider.redColumns(image, 0, image.width()), 0);
    }
}

}  // namespace
