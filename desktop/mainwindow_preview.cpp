// The preview of the main window: the selected file or its clip played for its sound, the
// position slider and its drag, the clip marks, and the preview volume.
#include "mainwindow.h"

#include <cmath>

#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <QUrl>

#include <phonon/MediaSource>
#include <phonon/VideoPlayer>

#include "cprofile.h"
#include "generaldef.h"
#include "playerguard.h"
#include "ui_mainwindow.h"

namespace {

// Interval, in milliseconds, of the timer that drives updatePlayStatus.
constexpr int kPollMs = 197;

// Whole milliseconds of a time text.
qint64 msOf(const QString& text) { return (qint64)(GeneralDef::strToTime(text) / 10000); }

// Visibility changes only when it differs from what is wanted.
void showControl(QWidget* widget, bool show) {
    if (widget->isHidden() == show) widget->setVisible(show);
}

}  // namespace

// Checked against tableRows, so currentAudioData can be indexed safely after a true result.
bool MainWindow::hasCurrentRow() const {
    const int row = ui->tableWidget->currentRow();
    return row >= 0 && row < tableRows.size();
}

void MainWindow::resetPreview() {
    // No tick may follow: one seeing the old file paused would end the idle state.
    stopTimer();
    // The player is stopped only when it is playing or paused.
    if (player && (player->isPlaying() || player->isPaused())) playerGuard->stop();
    clipPlaying = false;
    // State 0 makes the next initPlayer load the current row's file; 1, 2 and 3 are set by the
    // play, pause and stop slots.
    playState = 0;
    updateRelatePlayControl();
}

// Truncated toward zero. For example, 45 out of 60 gives 75. A duration of zero or below gives
// playSliderMin.
int MainWindow::clipMark(double time, double duration) const {
    return duration > 0 ? (int)(time * 100 / duration) : playSliderMin;
}

void MainWindow::initPlayer() {
    if (!player) {
        // The player is created once, without a parent, and finished leads to stopSlot.
        player = new Phonon::VideoPlayer(Phonon::VideoCategory, nullptr);
        playerGuard = new PlayerGuard(player, this);
        connect(player, &Phonon::VideoPlayer::finished, this, &MainWindow::stopSlot);
    }
    // A file is loaded only while idle, so Play after Pause resumes the loaded media instead of
    // reloading it.
    if (playState == 0 && hasCurrentRow()) {
        const QString path = QFileInfo(currentAudioData().getFileName()).absoluteFilePath();
        playerGuard->loaded();
        player->load(Phonon::MediaSource(QUrl::fromLocalFile(path)));
    }
}

void MainWindow::on_btnPlay_clicked() { btnPlay_clicked(); }
void MainWindow::on_btnPause_clicked() { btnPause_clicked(); }
void MainWindow::on_btnStop_clicked() { btnStop_clicked(); }
void MainWindow::on_btnPlayClip_clicked() { btnPlayClip_clicked(); }
// These return whether the mark was taken.
bool MainWindow::on_btnStart_clicked() { return handleCut(true); }
bool MainWindow::on_btnEnd_clicked() { return handleCut(false); }

void MainWindow::btnPlay_clicked() {
    if (selectedItems().isEmpty()) return;
    initPlayer();
    startTimer();
    playerGuard->play();
    // State 0 stays until a tick finds the player playing and brings the controls up to date.
    playState = 0;
}

void MainWindow::btnPlayClip_clicked() {
    if (!hasCurrentRow()) return;
    // The flag is set first so the ticks started below already watch for the clip's end.
    clipPlaying = true;
    initPlayer();
    startTimer();
    // The back end drops a seek made before the media is ready; the guard makes it then.
    playerGuard->seek(msOf(currentAudioData().getStart()));
    playerGuard->play();
}

void MainWindow::btnPause_clicked() {
    if (player && player->isPlaying()) playerGuard->pause();
    // The buttons are swapped directly, and the timer is stopped so that no tick swaps them back.
    btnShowAlternately();
    stopTimer();
}

void MainWindow::btnStop_clicked() {
    if (!player) return;
    if (player->isPaused() || player->isPlaying()) {
        playerGuard->stop();
        stopTimer();
        if (!ui->btnPause->isHidden()) {
            ui->btnPlay->show();
            ui->btnPause->hide();
        }
    }
    // This runs even when nothing plays, rewinding the slider and the label to zero.
    playerGuard->seek(0);
    ui->sldPlay->setValue(playSliderMin);
    if (hasCurrentRow())
        ui->stcTime->setText(GeneralDef::timeToStr(0) + "/" + currentAudioData().getDuration());
}

void MainWindow::btnShowAlternately() {
    const bool playShown = !ui->btnPlay->isHidden();
    ui->btnPlay->setVisible(!playShown);
    ui->btnPause->setVisible(playShown);
}

void MainWindow::startTimer() {
    // The timer is created once, without a parent, and connected once.
    if (!playTimer) {
        playTimer = new QTimer();
        playTimer->setInterval(kPollMs);
        connect(playTimer, &QTimer::timeout, this, &MainWindow::updatePlayStatus);
    }
    if (!playTimer->isActive()) playTimer->start();
}

void MainWindow::stopTimer() {
    if (playTimer && playTimer->isActive()) playTimer->stop();
}

void MainWindow::updatePlayStatus() {
    updateTimeLabel();
    if (!player) return;
    // The controls follow the player at every tick, also where a Stop left playState behind.
    const bool pauseShown = !ui->btnPause->isHidden();
    // For example, the player playing while playState is 3 after a stop emits play, so the
    // controls catch up.
    if (player->isPlaying() && (playState != 1 || !pauseShown))
        emit play();
    else if (player->isPaused() && (playState != 2 || pauseShown))
        emit pause();
    // The position means nothing for the clip while the seek to its start still waits.
    if (clipPlaying && hasCurrentRow() && !playerGuard->seekWaiting()) {
        const JxAudioData& row = currentAudioData();
        // Both times are in milliseconds. Pausing, rather than stopping, keeps the position at the
        // clip's end.
        if (player->currentTime() >= msOf(row.getEnd())) {
            playerGuard->pause();
            emit pause();
            clipPlaying = false;
            ui->stcTime->setText(row.getEnd() + "/" + row.getDuration());
        }
    }
}

void MainWindow::updateTimeLabel() {
    // Skipped during a drag so that ticks do not move the slider under the mouse.
    if (!player || !player->isPlaying() || sliderDragging || !hasCurrentRow()) return;
    const JxAudioData& row = currentAudioData();
    const qint64 t = player->currentTime();
    // Times divided by 10000 are milliseconds. For example, 30000 ms into a 120000 ms file sets
    // the slider to 25.
    const double d = GeneralDef::strToTime(row.getDuration()) / 10000;
    // A file of no duration keeps the slider at its start.
    ui->sldPlay->setValue(d > 0 ? (int)(t * 100 / d) : playSliderMin);
    ui->stcTime->setText(GeneralDef::timeToStr((double)t * 10000) + "/" + row.getDuration());
}

void MainWindow::playSlot() {
    if (!player) return;
    // The volume slider is applied again each time play starts.
    on_sldVol_valueChanged(ui->sldVol->value());
    playState = 1;
    updateRelatePlayControl();
}

void MainWindow::pauseSlot() {
    if (!player) return;
    playState = 2;
    updateRelatePlayControl();
}

void MainWindow::stopSlot() {
    if (!player) return;
    playState = 3;
    updateRelatePlayControl();
    // btnStop_clicked rewinds and resets the label; a finished clip then shows its end instead.
    btnStop_clicked();
    if (clipPlaying && hasCurrentRow()) {
        const JxAudioData& row = currentAudioData();
        ui->stcTime->setText(row.getEnd() + "/" + row.getDuration());
    }
}

void MainWindow::setVolumeSlot(float volume) {
    if (player) player->setVolume(volume);
}

void MainWindow::seekSlot(qint64 ms) {
    if (player) playerGuard->seek(ms);
}

void MainWindow::updateRelatePlayControl() {
    const bool playing = playState == 1;
    showControl(ui->btnPlay, !playing);
    showControl(ui->btnPause, playing);
    enableContorl(playing ? ui->btnPause : ui->btnPlay, true);
    // While paused, Stop keeps its enabled state.
    if (playState != 2) enableContorl(ui->btnStop, playing);
    for (QWidget* w : {static_cast<QWidget*>(ui->btnPlayClip), static_cast<QWidget*>(ui->btnStart),
                       static_cast<QWidget*>(ui->btnEnd)})
        enableContorl(w, true);
    for (QWidget* w : {static_cast<QWidget*>(ui->stcVol), static_cast<QWidget*>(ui->stcPic),
                       static_cast<QWidget*>(ui->stcPercent), static_cast<QWidget*>(ui->sldVol)})
        enableContorl(w, playState != 0);
}

void MainWindow::on_sldPlay_sliderPressed() {
    if (!player) return;
    // Remembers whether to resume playing on release.
    resumeAfterDrag = player->isPlaying();
    if (resumeAfterDrag) on_btnPause_clicked();
    sliderDragging = true;
}

void MainWindow::on_sldPlay_sliderMoved(int position) {
    if (!player) return;
    const QList<int> rows = selectedItems();
    if (rows.isEmpty()) return;
    const JxAudioData& row = tableRows[rows.first()];
    // Slider position over range gives the time. For example, position 50 on a 0 to 100 slider in
    // a 60 s file gives 30 s. The first selected row is used.
    const double t = GeneralDef::strToTime(row.getDuration()) * position /
                     (ui->sldPlay->maximum() - ui->sldPlay->minimum());
    playerGuard->seek((qint64)(t / 10000));
    ui->stcTime->setText(GeneralDef::timeToStr(t) + "/" + row.getDuration());
    // Dragging past the clip's end ends clip play.
    if (clipPlaying && t > GeneralDef::strToTime(row.getEnd())) clipPlaying = false;
}

void MainWindow::on_sldPlay_sliderReleased() {
    if (!player) return;
    sliderDragging = false;
    // The final position is applied again before any resume.
    on_sldPlay_sliderMoved(ui->sldPlay->value());
    if (resumeAfterDrag) {
        on_btnPlay_clicked();
        resumeAfterDrag = false;
    }
}

bool MainWindow::handleCut(bool start) {
    const QList<int> rows = selectedItems();
    if (rows.isEmpty()) return false;
    const int r = rows.first();
    JxAudioData& row = tableRows[r];
    const double clipStart = GeneralDef::strToTime(row.getStart());
    const double clipEnd = GeneralDef::strToTime(row.getEnd());
    const int value = ui->sldPlay->value();
    // Whole milliseconds, as the row holds its times: a start set at the end's slider position
    // equals that end.
    const double t = std::trunc(value * GeneralDef::strToTime(row.getDuration()) /
                                (ui->sldPlay->maximum() - ui->sldPlay->minimum()) / 10000) *
                     10000;
    // Equal start and end pass this check.
    if (start ? t > clipEnd : clipStart > t) {
        QMessageBox::information(this, appName(),
                                 tr("Start cutting time should be before finish cutting time"),
                                 QMessageBox::Ok);
        return false;
    }
    double duration = 0, engineStart = 0, engineEnd = 0;
    // The engine's current range supplies the end that is not being set.
    Jx_Ea_GetRange(r, &duration, &engineStart, &engineEnd);
    if (start) {
        ui->sldPlay->setStartPoint(value);
        row.setStart(t);
        Jx_Ea_SetRange(r, -1, t, engineEnd);
    } else {
        ui->sldPlay->setEndPoint(value);
        row.setEnd(t);
        Jx_Ea_SetRange(r, -1, engineStart, t);
    }
    // Columns 4 and 5 show Start and End.
    if (QTableWidgetItem* cell = ui->tableWidget->item(r, start ? 4 : 5))
        cell->setData(Qt::DisplayRole, GeneralDef::timeToStr(t));
    return true;
}

void MainWindow::on_sldVol_valueChanged(int value) {
    ui->stcPercent->setText(QString::asprintf("%d%%", value));
    const AudioType type = audioType(value);
    // The picture is reloaded only when the value crosses into another band.
    if (type != volumeType) {
        volumeType = type;
        setAudioTypePic(type);
    }
    if (player)
        emit setVolume((float)value / (ui->sldVol->maximum() - ui->sldVol->minimum()));
}

AudioType MainWindow::audioType(int value) {
    // Bands: 0 is silent, 1 to 65 is 1, 66 to 132 is 2, and above that is 3.
    if (value > 132) return 3;
    if (value > 65) return 2;
    if (value > 0) return 1;
    return 0;
}

void MainWindow::setAudioTypePic(AudioType type) {
    static const char* const pictures[] = {":/Images/silent.png", ":/Images/loud.png",
                                           ":/Images/louder.png", ":/Images/loudest.png"};
    // A type outside 0 to 3 shows the silent picture.
    ui->stcPic->setPixmap(QPixmap(pictures[type < 0 || type > 3 ? 0 : type]));
}
