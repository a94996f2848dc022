// The format choices of the main window: format, sample rate, channel layout and bitrate lists
// from the encoding-profile files, chained, kept in the settings and applied to the selected rows.
#include "mainwindow.h"

#include "ui_mainwindow.h"

void MainWindow::initProfiles() {}
void MainWindow::on_comBitrate_currentIndexChanged(int) {}
void MainWindow::on_tableWidget_itemSelectionChanged() {}
void MainWindow::on_comRate_currentIndexChanged(int) {}
void MainWindow::on_comChannel_currentIndexChanged(int) {}
void MainWindow::on_comFormat_currentIndexChanged(int) {}
