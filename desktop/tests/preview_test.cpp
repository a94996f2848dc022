// The preview on the real player and back end, playing a tone into no sound card: the play
// states and their controls, clip mode, the drag, the marks set from the slider, the volume, and
// the slider's red clip bars.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTableWidget>
#include <QTest>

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
        tone = QString::fromStdString(media.file("tone.wav"));
        ASSERT_EQ(jxtest::run("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                              "sine=frequency=440:sample_rate=44100:duration=" +
                              std::to_string(toneSeconds()) + " -c:a pcm_s16le " +
                              jxtest::shellQuote(tone.toStdString())),
                  0);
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
    PlayerGuard* guard = nullptr;
    for (QObject* o : window->children())
        if (auto* g = dynamic_cast<PlayerGuard*>(o)) guard = g;
    ASSERT_NE(guard, nullptr);
    guard->pause();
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
