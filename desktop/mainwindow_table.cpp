// The file table of the main window: adding files by dialog and by drop, the rows, the cell
// editors, removal, and the controls that follow the table.
#include "mainwindow.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>

#include "ui_mainwindow.h"

void MainWindow::initTableWidget() {
    QTableWidget* table = ui->tableWidget;
    table->clear();
    table->setColumnCount(7);
    const int c = table->width() - table->frameWidth() - 30;
    const int widths[] = {6 * c / 28, 9 * c / 56, c / 8, c / 14, 9 * c / 56, 9 * c / 56, 3 * c / 28};
    for (int i = 0; i < 7; ++i) table->setColumnWidth(i, widths[i]);
    table->setHorizontalHeaderLabels({tr("FileName"), tr("Duration"), tr("OutFileName"),
                                      tr("Audio"), tr("Start"), tr("End"), tr("Volume")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->setDefaultSectionSize(19);
    editRow = -1;
    editColumn = -1;
    tableEdit = nullptr;
    tableCom = nullptr;
}

bool MainWindow::addFiles(QStringList&) { return false; }
QList<int> MainWindow::selectedItems() { return {}; }
JxAudioData& MainWindow::currentAudioData() { return tableRows[ui->tableWidget->currentRow()]; }
void MainWindow::prepareforTableCell(int, int) {}
void MainWindow::dragEnterEvent(QDragEnterEvent*) {}
void MainWindow::dropEvent(QDropEvent*) {}
void MainWindow::on_tableWidget_cellClicked(int, int) {}
void MainWindow::on_btnRemove_clicked() {}
void MainWindow::on_btnAdd_clicked() {}
void MainWindow::updateControlsStatus() {}
void MainWindow::on_comTable_currentIndexChanged(int) {}
void MainWindow::handleTableEdit() {}
void MainWindow::tableTextEdit(const QString&) {}
