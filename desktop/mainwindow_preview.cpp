// The preview of the main window: the selected file or its clip played for its sound, the
// position slider and its drag, the clip marks, and the preview volume.
#include "mainwindow.h"

#include <QPixmap>
#include <QTimer>

#include "ui_mainwindow.h"

void MainWindow::on_sldPlay_sliderMoved(int) {}
void MainWindow::on_sldPlay_sliderReleased() {}
void MainWindow::on_sldPlay_sliderPressed() {}
void MainWindow::playSlot() {}
void MainWindow::pauseSlot() {}
void MainWindow::stopSlot() {}
void MainWindow::setVolumeSlot(float) {}
void MainWindow::seekSlot(qint64) {}
void MainWindow::on_btnPause_clicked() {}
void MainWindow::on_btnPlayClip_clicked() {}
bool MainWindow::on_btnStart_clicked() { return false; }
bool MainWindow::on_btnEnd_clicked() { return false; }
void MainWindow::on_btnStop_clicked() {}
void MainWindow::on_btnPlay_clicked() {}
void MainWindow::updatePlayStatus() {}

void MainWindow::on_sldVol_valueChanged(int value) {
    ui->stcPercent->setText(QString::asprintf("%d%%", value));
    const AudioType type = audioType(value);
    if (type != volumeType) {
        volumeType = type;
        setAudioTypePic(type);
    }
}

AudioType MainWindow::audioType(int value) {
    if (value > 132) return 3;
    if (value > 65) return 2;
    if (value > 0) return 1;
    return 0;
}

void MainWindow::setAudioTypePic(AudioType type) {
    static const char* const pictures[] = {":/Images/silent.png", ":/Images/loud.png",
                                           ":/Images/louder.png", ":/Images/loudest.png"};
    ui->stcPic->setPixmap(QPixmap(pictures[type < 0 || type > 3 ? 0 : type]));
}

void MainWindow::stopTimer() {
    if (playTimer && playTimer->isActive()) playTimer->stop();
}

void MainWindow::updateRelatePlayControl() {}
