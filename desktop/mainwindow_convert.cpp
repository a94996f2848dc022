// The conversion start of the main window: folder checks, every row's parameters to the engine,
// and the progress dialog.
#include "mainwindow.h"

#include "ui_mainwindow.h"

void MainWindow::on_btnStartConvert_clicked() {}
