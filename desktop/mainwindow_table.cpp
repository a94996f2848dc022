// The file table of the main window: adding files by dialog and by drop, the rows, the cell
// editors, removal, and the controls that follow the table. Row i, record i of tableRows and
// engine job i are always the same file.
#include "mainwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>

#include "cprofile.h"
#include "generaldef.h"
#include "myslider.h"
#include "ui_mainwindow.h"

namespace {

std::wstring wide(const QString& text) { return text.toStdWString(); }

const char kBadNameMessage[] =
    QT_TRANSLATE_NOOP("MainWindow", "Invalid file name, file name should not contain any of the "
                                    "following characters:\r\r\\ / : * ? \" < > |");

// Draws a cell's text cut at its start, so that a long path shows the file's own name.
class LeftElideDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideLeft;
        option->features &= ~QStyleOptionViewItem::WrapText;  // one line, cut at its start
    }
};

}  // namespace

int MainWindow::volumeFromText(const QString& text) {
    return text.compare("Normal", Qt::CaseInsensitive) == 0 ||
                   text.compare(tr("Normal"), Qt::CaseInsensitive) == 0
               ? 100
               : text.toInt();
}

void MainWindow::initTableWidget() {
    QTableWidget* table = ui->tableWidget;
    table->clear();
    table->setColumnCount(7);
    // The row numbers widen as rows are added and the vertical scroll bar comes and goes; each
    // change resizes the viewport, and the columns are fitted to it again.
    table->viewport()->installEventFilter(this);
    fitTableColumns();
    table->setHorizontalHeaderLabels({tr("FileName"), tr("Duration"), tr("OutFileName"),
                                      tr("Audio"), tr("Start"), tr("End"), tr("Volume")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setAlternatingRowColors(true);
    table->setItemDelegateForColumn(0, new LeftElideDelegate(table));
    table->verticalHeader()->setDefaultSectionSize(19);
    // Every edit goes through the window's own cell editors: the keys that would open the
    // table's stock editor (F2, typing on a cell, a double-click) open them instead, and any
    // change of an editable item's text is applied to its row by the same checks.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->installEventFilter(this);
    connect(table, &QTableWidget::itemChanged, this, &MainWindow::tableItemChanged);
    editRow = -1;
    editColumn = -1;
    tableEdit = nullptr;
    tableCom = nullptr;
}

void MainWindow::fitTableColumns() {
    QTableWidget* table = ui->tableWidget;
    // The room beside the row numbers and the vertical scroll bar. The widths add up to at most
    // c, so no horizontal scroll bar shows and the viewport's height stays as it is.
    const int c = table->viewport()->width();
    // OutFileName takes from the three time columns the room its title needs; the times still
    // fit whole.
    int widths[] = {6 * c / 28, 33 * c / 224, 37 * c / 224, c / 14,
                    33 * c / 224, 33 * c / 224, 3 * c / 28};
    // Where the row numbers have grown wide, a column too narrow for its title or its shown
    // values (times, stream, volume) takes its room from the FileName column, which shows the
    // end of its path however narrow.
    int owed = 0;
    for (int i : {1, 3, 4, 5, 6}) {
        const int needed = std::max(table->horizontalHeader()->sectionSizeHint(i),
                                    static_cast<QAbstractItemView*>(table)->sizeHintForColumn(i));
        if (widths[i] >= needed) continue;
        owed += needed - widths[i];
        widths[i] = needed;
    }
    widths[0] -= std::min(owed, widths[0] / 2);
    for (int i = 0; i < 7; ++i) table->setColumnWidth(i, widths[i]);
}

void MainWindow::on_btnAdd_clicked() {
    // "*" rather than "*.*": file names without a dot are media files too.
    QStringList files = QFileDialog::getOpenFileNames(
        this, "Select one or more files to open", "/", "All Files(*)");
    addFiles(files);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls()) {
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && QFileInfo(path).isFile()) files << path;
    }
    addFiles(files);
}

bool MainWindow::addFiles(QStringList& files) {
    if (files.isEmpty()) return false;
    const int first = tableRows.size();
    int added = 0;
    for (const QString& path : files)
        if (addFile(path)) ++added;
    if (added == 0) return false;
    fillTableData(first, first + added - 1);
    updateControlsStatus();
    for (QWidget* w : {static_cast<QWidget*>(ui->btnPlay), static_cast<QWidget*>(ui->btnPause),
                       static_cast<QWidget*>(ui->btnStop), static_cast<QWidget*>(ui->btnStart),
                       static_cast<QWidget*>(ui->btnEnd), static_cast<QWidget*>(ui->btnPlayClip),
                       static_cast<QWidget*>(ui->btnStartConvert)})
        enableContorl(w, true);
    return true;
}

bool MainWindow::addFile(const QString& path) {
    const int job = Jx_Ea_AddMediaFile(wide(path).c_str(), 0);
    if (job < 0) {
        QMessageBox::critical(this, appName(), tr("\"%1\" is invalid media file").arg(path),
                              QMessageBox::Ok);
        return false;
    }
    JxAudioData record(path);
    if (!fillAudioData(record, job)) {
        Jx_Ea_RemoveMediaFile(job);
        QMessageBox::critical(this, appName(), tr("The file \"%1\" has no audio stream.").arg(path),
                              QMessageBox::Ok);
        return false;
    }
    tableRows.append(record);
    adjustOutFileName(job);
    return true;
}

bool MainWindow::fillAudioData(JxAudioData& record, int job) {
    int indexes[JX_EA_MAX_AUDIO_STREAMS] = {};
    int ids[JX_EA_MAX_AUDIO_STREAMS] = {};
    const int n = Jx_Ea_GetAudioList(job, indexes, ids);
    if (n < 1) return false;
    double duration = 0, start = 0, end = 0;
    Jx_Ea_GetRange(job, &duration, &start, &end);
    record.setDuration(duration);
    record.setStart(start);
    record.setEnd(end);
    for (int i = 0; i < n && i < JX_EA_MAX_AUDIO_STREAMS; ++i) {
        record.getAudioList() << indexes[i];
        record.getAudioIdList() << ids[i];
    }
    Jx_Ea_SetAudio(job, indexes[0]);
    record.setAudioIndex(indexes[0]);
    record.setOutFileName(GeneralDef::fileNameWithoutExtendName(record.getFileName()));
    record.setVolume(100);
    JxAudioData::setOutFolder(ui->editFolder->text());
    const QString overwrite = ui->comOverWrite->currentText();
    JxAudioData::setOverwrite(!overwrite.isEmpty() && overwrite == tr("Overwrite exsisting file"));
    record.setFormat(ui->comFormat->currentText());
    record.setBitrate(ui->comBitrate->currentText());
    record.setSampleRate(ui->comRate->currentText());
    record.setChannel(ui->comChannel->currentText());
    return true;
}

bool MainWindow::isOutNameExist(int row) {
    if (row < 0 || row >= tableRows.size()) return false;
    const JxAudioData& r = tableRows[row];
    for (int i = 0; i < tableRows.size(); ++i) {
        if (i == row) continue;
        const JxAudioData& o = tableRows[i];
        if (o.getOutFileName().compare(r.getOutFileName(), Qt::CaseInsensitive) == 0 &&
            o.getFormat().compare(r.getFormat(), Qt::CaseInsensitive) == 0 &&
            JxAudioData::getOutFolder().compare(JxAudioData::getOutFolder(), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void MainWindow::adjustOutFileName(int row) {
    if (row < 0 || row >= tableRows.size()) return;
    const QString base = GeneralDef::fileNameWithoutExtendName(tableRows[row].getFileName());
    for (int n = 1; isOutNameExist(row); ++n)
        tableRows[row].setOutFileName(base + QString::asprintf("_%d", n));
}

void MainWindow::fillTableData(int first, int last) {
    if (first < 0 || last < first) return;
    QTableWidget* table = ui->tableWidget;
    table->setUpdatesEnabled(false);
    const bool blocked = table->blockSignals(true);
    for (int i = first; i <= last; ++i) {
        JxAudioData& r = tableRows[i];
        table->insertRow(i);
        table->setRowHeight(i, 19);
        const QString audio = r.getAudioList().isEmpty() ? QString()
                                                         : QString::number(r.getAudioList()[0]);
        const QString texts[] = {r.getFileName(), r.getDuration(), r.getOutFileName(), audio,
                                 r.getStart(), r.getEnd(), tr("Normal")};
        for (int c = 0; c < 7; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            if (c < 2) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (c == 0) item->setToolTip(texts[0]);
            table->setItem(i, c, item);
        }
    }
    table->blockSignals(blocked);
    table->setUpdatesEnabled(true);
}

void MainWindow::updateControlsStatus() {
    const QList<int> rows = selectedItems();
    const bool one = rows.size() == 1;
    if (one) {
        const JxAudioData& r = tableRows[rows[0]];
        ui->stcFile->setText(GeneralDef::extractFileName(r.getFileName()));
        ui->stcTime->setText(GeneralDef::timeToStr(0) + "/" + r.getDuration());
    } else {
        ui->stcFile->clear();
        ui->stcTime->clear();
    }
    for (QWidget* w : {static_cast<QWidget*>(ui->btnPlay), static_cast<QWidget*>(ui->btnStop),
                       static_cast<QWidget*>(ui->btnStart), static_cast<QWidget*>(ui->btnEnd),
                       static_cast<QWidget*>(ui->btnPlayClip), static_cast<QWidget*>(ui->sldVol)})
        enableContorl(w, one);
    enableContorl(ui->btnStartConvert, !rows.isEmpty());
}

QList<int> MainWindow::selectedItems() {
    QTableWidget* table = ui->tableWidget;
    QList<int> rows;
    for (QTableWidgetItem* item : table->selectedItems())
        if (!rows.contains(item->row())) rows << item->row();
    if (rows.isEmpty()) {
        const int current = table->currentRow();
        if (current < 0 || current >= table->rowCount()) return rows;
        table->selectRow(current);
        for (QTableWidgetItem* item : table->selectedItems())
            if (!rows.contains(item->row())) rows << item->row();
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

JxAudioData& MainWindow::currentAudioData() { return tableRows[ui->tableWidget->currentRow()]; }

void MainWindow::on_tableWidget_cellClicked(int row, int column) {
    if (!isValidRowColumn(row, column)) return;
    openCellEditor(row, column);
}

bool MainWindow::tableDoubleClick(QMouseEvent* event) {
    // The table would treat a double-click whose press it did not see as a press alone.
    const QModelIndex index = ui->tableWidget->indexAt(event->pos());
    if (!index.isValid() || !isValidRowColumn(index.row(), index.column())) return false;
    ui->tableWidget->setCurrentCell(index.row(), index.column());
    if (!isEditorOpenOn(index.row(), index.column())) openCellEditor(index.row(), index.column());
    return true;
}

bool MainWindow::isEditorOpenOn(int row, int column) const {
    return editRow == row && editColumn == column && (tableEdit || tableCom);
}

void MainWindow::openCellEditor(int row, int column) {
    prepareforTableCell(editRow, editColumn);
    QTableWidgetItem* item = ui->tableWidget->item(row, column);
    const QString text = item ? item->text() : QString();
    editRow = row;
    editColumn = column;
    if (column == 2 || column == 4 || column == 5) {
        initTableEdit();
        tableEdit->setValidator(column == 2 ? nullptr : timeValidator);
        tableEdit->setText(text);
        ui->tableWidget->setCellWidget(row, column, tableEdit);
        tableEdit->setFocus();
    } else {
        initTableCom();
        tableCom->clear();
        ui->tableWidget->setCellWidget(row, column, tableCom);
        if (column == 3) {
            for (int index : tableRows[row].getAudioList()) tableCom->addItem(QString::number(index));
        } else {
            tableCom->addItems(volumeLevels);
        }
        const int at = tableCom->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (at >= 0) tableCom->setCurrentIndex(at);
        tableCom->setFocus();
    }
}

bool MainWindow::tableKeyEvent(QKeyEvent* key) {
    QTableWidget* table = ui->tableWidget;
    const int row = table->currentRow(), column = table->currentColumn();
    if (!isValidRowColumn(row, column)) return false;
    const bool f2 = key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier;
    const QString text = key->text();
    const bool typed = !text.isEmpty() && text.at(0).isPrint() &&
                       !(key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    if (!f2 && !typed) return false;
    if (!isEditorOpenOn(row, column)) openCellEditor(row, column);
    QWidget* editor = tableEdit ? static_cast<QWidget*>(tableEdit) : tableCom;
    if (!editor) return true;
    editor->setFocus();
    if (typed) {
        // Typing on a cell starts its text anew, as the table's own editing does; a list
        // searches its items for what is typed.
        if (tableEdit) tableEdit->clear();
        QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), text, key->isAutoRepeat(),
                       static_cast<ushort>(key->count()));
        QCoreApplication::sendEvent(editor, &copy);
    }
    return true;
}

bool MainWindow::tableEditorKeyEvent(QKeyEvent* key) {
    if (key->key() == Qt::Key_Escape) {
        closeTableEditor();
        return true;
    }
    const bool back = key->key() == Qt::Key_Backtab ||
                      (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
    if (key->key() != Qt::Key_Tab && !back) return false;
    // Tab applies as Return does and, when the value is taken, moves to the next cell.
    const int row = editRow, column = editColumn;
    if (tableEdit) handleTableEdit();
    else handleTableCom();
    if (isEditorOpenOn(row, column)) return true;
    QTableWidget* table = ui->tableWidget;
    const int columns = table->columnCount();
    const int next = qBound(0, row * columns + column + (back ? -1 : 1), table->rowCount() * columns - 1);
    table->setCurrentCell(next / columns, next % columns);
    table->setFocus();
    return true;
}

void MainWindow::closeTableEditor() {
    QWidget* editor = tableEdit ? static_cast<QWidget*>(tableEdit) : tableCom;
    const bool hadFocus = editor && editor->hasFocus();
    if (tableEdit) releaseTableEdit();
    if (tableCom) releaseTableCom();
    editRow = -1;
    editColumn = -1;
    // The keyboard goes on from the cell, not from wherever the focus would fall.
    if (hadFocus) ui->tableWidget->setFocus();
}

void MainWindow::tableItemChanged(QTableWidgetItem* item) {
    // A change that did not come through the window's editors is applied, or taken back, too.
    if (inTableEdit || !item) return;
    const int row = item->row(), column = item->column();
    if (!isValidRowColumn(row, column) || row >= tableRows.size()) return;
    const QString text = item->text();
    if (text == recordCellText(row, column)) return;
    if (!applyCellText(row, column, text)) setCell(row, column, recordCellText(row, column));
}

QString MainWindow::recordCellText(int row, int column) const {
    const JxAudioData& record = tableRows[row];
    switch (column) {
    case 2: return record.getOutFileName();
    case 3: return QString::number(record.getAudioIndex());
    case 4: return record.getStart();
    case 5: return record.getEnd();
    case 6: return record.getVolume();
    default: return QString();
    }
}

void MainWindow::initTableEdit() {
    if (tableEdit) return;
    tableEdit = new QLineEdit;
    tableEdit->installEventFilter(this);
    connect(tableEdit, &QLineEdit::editingFinished, this, &MainWindow::handleTableEdit);
    connect(tableEdit, &QLineEdit::textEdited, this, &MainWindow::tableTextEdit);
}

void MainWindow::initTableCom() {
    if (tableCom) return;
    tableCom = new QComboBox;
    tableCom->setEditable(false);
    connect(tableCom, QOverload<int>::of(&QComboBox::activated), this,
            &MainWindow::comTable_currentIndexChanged);
    tableCom->setFocusPolicy(Qt::StrongFocus);
    tableCom->installEventFilter(this);
    tableComTyped.clear();
}

void MainWindow::releaseTableEdit() {
    if (!tableEdit) return;
    // The cell disposes of its widget later; until then it must no longer reach this window.
    tableEdit->disconnect(this);
    ui->tableWidget->removeCellWidget(editRow, editColumn);
    tableEdit = nullptr;
}

void MainWindow::releaseTableCom() {
    if (!tableCom) return;
    // Removing the box moves the focus: the focus change must not apply it a second time.
    QComboBox* combo = tableCom;
    tableCom = nullptr;
    combo->disconnect(this);
    combo->removeEventFilter(this);
    ui->tableWidget->removeCellWidget(editRow, editColumn);
}

int MainWindow::tableComMatch(const QString& typed) const {
    if (!tableCom || typed.isEmpty()) return -1;
    bool number = false;
    const int value = typed.toInt(&number);
    for (int i = 0; i < tableCom->count(); ++i) {
        const QString item = tableCom->itemText(i);
        if (item.compare(typed, Qt::CaseInsensitive) == 0) return i;
        if (number && editColumn == 6 && volumeFromText(item) == value) return i;
    }
    for (int i = 0; i < tableCom->count(); ++i)
        if (tableCom->itemText(i).startsWith(typed, Qt::CaseInsensitive)) return i;
    return -1;
}

bool MainWindow::tableComEvent(QObject* watched, QEvent* event) {
    // The open list searches as the toolkit's lists do and applies only what is chosen in it.
    if (!tableCom || watched != tableCom) return false;
    if (event->type() == QEvent::FocusOut) {
        // The open list takes the focus from the box; anything else leaves the cell.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
            !QApplication::activePopupWidget())
            handleTableCom();
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        handleTableCom();
        return true;
    }
    if (tableEditorKeyEvent(key)) return true;
    if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
        key->modifiers() == Qt::NoModifier) {
        // Stepping through the items shows them; Return or leaving applies.
        const int at = tableCom->currentIndex() + (key->key() == Qt::Key_Up ? -1 : 1);
        if (at >= 0 && at < tableCom->count()) tableCom->setCurrentIndex(at);
        return true;
    }
    const QString text = key->text();
    if (text.isEmpty() || !text.at(0).isPrint() || (key->modifiers() & ~Qt::ShiftModifier))
        return false;
    // Keys typed in quick succession make one search text, as the toolkit's own search does.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - tableComTypedAt > QApplication::keyboardInputInterval()) tableComTyped.clear();
    tableComTypedAt = now;
    tableComTyped += text;
    const int at = tableComMatch(tableComTyped);
    if (at >= 0) tableCom->setCurrentIndex(at);
    return true;
}

void MainWindow::tableTextEdit(const QString& text) {
    // An output name is judged when it is applied, not while it is typed.
    if (!tableEdit) return;
    if (editColumn == 4 || editColumn == 5) {
        QString copy = text;
        int pos = 0;
        if (timeValidator->validate(copy, pos) == QValidator::Acceptable) handleTableEdit();
    }
}

void MainWindow::setCell(int row, int column, const QString& text) {
    // The window's own writes are no edits of the cell.
    QTableWidgetItem* item = ui->tableWidget->item(row, column);
    if (!item) return;
    const bool blocked = ui->tableWidget->blockSignals(true);
    item->setText(text);
    ui->tableWidget->blockSignals(blocked);
}

void MainWindow::setClipMark(bool start, double value, double duration) {
    if (duration <= 0) return;  // no position on a file of unknown length
    const int mark = clipMark(value, duration);
    if (start) ui->sldPlay->setStartPoint(mark);
    else ui->sldPlay->setEndPoint(mark);
}

namespace {

// Marks the window as inside an edit for as long as it lives: a box shown by the edit moves the
// focus, and the editors' own reactions to that must not apply the edit a second time.
class EditScope {
public:
    explicit EditScope(bool& flag) : flag(flag) { flag = true; }
    ~EditScope() { flag = false; }
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;

private:
    bool& flag;
};

}  // namespace

bool MainWindow::applyCellText(int row, int column, const QString& text) {
    if (!isValidRowColumn(row, column) || row >= tableRows.size()) return false;
    EditScope scope(inTableEdit);
    JxAudioData& record = tableRows[row];
    switch (column) {
    case 2:
        if (!isValidTableOutFile(text)) return false;
        record.setOutFileName(text);
        Jx_Ea_SetOutFileName(row, wide(text).c_str());
        break;
    case 3: {
        bool number = false;
        const int index = text.trimmed().toInt(&number);
        if (!number || !record.getAudioList().contains(index)) return false;
        record.setAudioIndex(index);
        Jx_Ea_SetAudio(row, index);
        break;
    }
    case 4:
    case 5: {
        if (!GeneralDef::isValidTimeStr(text)) return false;
        const bool isStart = column == 4;
        const double value = GeneralDef::strToTime(text);
        const double start = isStart ? value : GeneralDef::strToTime(record.getStart());
        const double end = isStart ? GeneralDef::strToTime(record.getEnd()) : value;
        if (!(end > start)) {
            QMessageBox::information(this, appName(),
                                     tr("Start cutting time should be before finish cutting time"),
                                     QMessageBox::Ok);
            return false;
        }
        double d = 0, s0 = 0, e0 = 0;
        Jx_Ea_GetRange(row, &d, &s0, &e0);
        double used = value;
        if (isStart) {
            Jx_Ea_SetRange(row, -1, value, e0);
            record.setStart(value);
        } else {
            // An end past the file's duration is the duration; an unknown duration caps nothing.
            used = d > 0 ? qMin(d, value) : value;
            Jx_Ea_SetRange(row, -1, s0, used);
            record.setEnd(used);
        }
        const QList<int> selected = selectedItems();
        if (!selected.isEmpty() && selected[0] == row) setClipMark(isStart, used, d);
        break;
    }
    case 6: {
        // A percentage of the list's range as typed, or "Normal".
        bool number = false;
        int volume = text.trimmed().toInt(&number);
        if (!number) {
            if (volumeFromText(text) != 100) return false;
            volume = 100;
        }
        if (volume < 0 || volume > 200) return false;
        record.setVolume(volume);
        Jx_Ea_SetVolume(row, volume);
        break;
    }
    }
    // The cell shows what the row now holds: a time in its whole form, an end as capped.
    setCell(row, column, recordCellText(row, column));
    return true;
}

void MainWindow::handleTableEdit() {
    // A refused edit shows a box, which takes the focus and ends the editing again: one edit,
    // one message.
    if (inTableEdit || !tableEdit || !isValidRowColumn(editRow, editColumn)) return;
    const int r = editRow, c = editColumn;
    if (applyCellText(r, c, tableEdit->text())) {
        if (tableEdit && editRow == r && editColumn == c) closeTableEditor();
    } else if (tableEdit) {
        // The editor stays open with what the row holds.
        tableEdit->setText(recordCellText(r, c));
    }
}

void MainWindow::comTable_currentIndexChanged(int index) {
    if (index >= 0) handleTableCom();
}

void MainWindow::handleTableCom() {
    if (inTableEdit || !tableCom || !isValidRowColumn(editRow, editColumn)) return;
    const QString text = tableCom->currentText();
    if (!text.isEmpty()) applyCellText(editRow, editColumn, text);
    closeTableEditor();
}

void MainWindow::prepareforTableCell(int row, int column) {
    if (inTableEdit || !isValidRowColumn(row, column)) return;
    const bool line = column == 2 || column == 4 || column == 5;
    const QString text = line ? (tableEdit ? tableEdit->text() : QString())
                              : (tableCom ? tableCom->currentText() : QString());
    // Leaving an editor is applying it: by the same checks, to the row and to the engine; what
    // is refused leaves the row as it was.
    if (!text.isEmpty()) applyCellText(row, column, text);
    if (line) releaseTableEdit();
    else releaseTableCom();
}

bool MainWindow::isValidTableOutFile(const QString& name) {
    if (name.isEmpty()) {
        QMessageBox::critical(this, appName(), tr("Please input Name!"), QMessageBox::Ok);
        return false;
    }
    if (name.contains(nameRegExp)) {
        QMessageBox::critical(this, appName(), tr(kBadNameMessage), QMessageBox::Ok);
        return false;
    }
    return true;
}

void MainWindow::on_btnRemove_clicked() {
    QTableWidget* table = ui->tableWidget;
    const int row = table->currentRow();
    if (row < 0 || row >= table->rowCount()) return;
    if (QMessageBox::question(this, appName(), tr("Do you want to delete selected media?"),
                              QMessageBox::Ok | QMessageBox::No, QMessageBox::Ok) != QMessageBox::Ok)
        return;
    // An open editor is committed first, so that no editor or cell number outlives its row.
    prepareforTableCell(editRow, editColumn);
    editRow = -1;
    editColumn = -1;
    table->setUpdatesEnabled(false);
    const bool blocked = table->blockSignals(true);
    Jx_Ea_RemoveMediaFile(row);
    tableRows.remove(row);
    delTableWidgetItem(row);
    table->blockSignals(blocked);
    table->setUpdatesEnabled(true);
    stopTimer();
    playState = 0;
    updateRelatePlayControl();
    on_tableWidget_itemSelectionChanged();
}

void MainWindow::delTableWidgetItem(int row) {
    if (row >= 0 && row < ui->tableWidget->rowCount()) ui->tableWidget->removeRow(row);
}
