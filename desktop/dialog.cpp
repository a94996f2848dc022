/*
 * Converts the rows on the GUI thread. The constructor starts a 200 ms timer, and its first tick
 * calls EncodeAudio once. EncodeAudio hands each row to Jx_Ea_EncodeAudio, which calls the static
 * Encode_CallBack; the callback reaches the dialog through g_Dialog, moves the bar and processes
 * events. During a run, Cancel, Esc and the close button only set cancelClicked, and the callback
 * confirms through stopEncode. A failed row's reason is rebuilt afterwards by checking its source
 * and output files again.
 */
#include "dialog.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include "cprofile.h"
#include "generaldef.h"
#include "jxencode_audio.h"
#include "mainwindow.h"
#include "ui_dialog.h"

// The destructor clears this only while it still names that dialog, so one dialog going away never
// clears another's pointer.
Dialog* g_Dialog = nullptr;

namespace {

// Whether two paths name one file, links resolved: a hard link or a symbolic link is that file.
bool sameFile(const QString& a, const QString& b) {
    // stat follows symbolic links, so a link compares as its target; when either path cannot be
    // stat'ed the answer is false.
    struct stat sa, sb;
    return stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace

Dialog::Dialog(QWidget* parent, bool overWrite, int count)
    : QDialog(parent), overWrite(overWrite), fileCount(count), ui(new Ui_Dialog) {
    ui->setupUi(this);
    g_Dialog = this;
    ui->folder->setEnabled(false);
    ui->progressBar->setValue(ui->progressBar->minimum());
    // The conversion blocks the thread, so it starts from a timer tick once the event loop runs,
    // not from the constructor.
    timerId = startTimer(200);
    setFixedSize(size());
    setWindowTitle(tr("Convert"));
}

Dialog::~Dialog() {
    if (g_Dialog == this) g_Dialog = nullptr;
    delete ui;
}

void Dialog::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timerId) return;
    // A Qt timer repeats until killed, so killing it first makes EncodeAudio run once per dialog.
    killTimer(timerId);
    EncodeAudio();
}

void Dialog::EncodeAudio() {
    running = true;
    int succeeded = 0, userBreaks = 0;
    try {
        for (int i = 0; i < fileCount; ++i) {
            const QString output = QString::fromWCharArray(Jx_Ea_GetOutFileName(i));
            // A row that the engine refuses without writing is not asked about: its existing
            // output stays as it is whatever the answer.
            if (!overWrite && QFileInfo::exists(output) && refusalReason(i).isEmpty()) {
                const auto answer = QMessageBox::information(
                    this, appName(),
                    tr("File \"%1\" already exists, do you want to replace it?").arg(output),
                    QMessageBox::Ok | QMessageBox::No, QMessageBox::Ok);
                // Declining counts the row as a user break and skips it.
                if (answer != QMessageBox::Ok) {
                    ++userBreaks;
                    continue;
                }
            }
            ui->plainTextEdit->appendPlainText(tr("Open [\"%1\"]").arg(output));
            ui->plainTextEdit->appendPlainText(tr("Convert..."));
            // Blocks until the row ends; meanwhile the engine calls Encode_CallBack, which is
            // where a cancel is seen.
            const int result = Jx_Ea_EncodeAudio(i, &Dialog::Encode_CallBack);
            ui->plainTextEdit->appendPlainText(
                result >= 1 ? tr("The Operation finished")
                            : tr("The Operation failed: %1").arg(failureReason(i, result)));
            if (result >= 1) {
                ++succeeded;
                ui->folder->setEnabled(true);
            } else if (result == -11) {
                ++userBreaks;
            }
            // Only a confirmed cancel sets userBreak; rows not reached then fall into the failed
            // count: with 10 rows, 3 done and a break on the fourth, the summary reads 3
            // succeeded, 6 failed, 1 user break.
            if (userBreak) break;
        }
    } catch (...) {
        // The rows not finished count as failed.
    }
    // Cleared before the summary so that Esc and the close button close the dialog again.
    running = false;
    ui->plainTextEdit->appendPlainText(tr("Convert: %1 Succeeded, %2 Failed, %3 User break.")
                                           .arg(succeeded)
                                           .arg(fileCount - succeeded - userBreaks)
                                           .arg(userBreaks));
    ui->progressBar->setValue(0);
    ui->cancel->setText(tr("Close"));
}

// The length is counted in units of which 10000 make a millisecond, and llround rounds half up: a
// span of 4999 gives 0 and reads as empty, while 5000 gives 1.
QString Dialog::refusalReason(int i) const {
    double duration = 0, start = 0, end = 0;
    // Less than the millisecond that a clip's times count in, as the engine judges it.
    if (Jx_Ea_GetRange(i, &duration, &start, &end) && (duration > 0 || end != duration) &&
        std::llround((end - start) / 10000.0) < 1)
        return tr("the clip is empty");
    const QString output = QString::fromWCharArray(Jx_Ea_GetOutFileName(i));
    if (i < sources.size()) {
        const QFileInfo source(sources[i]);
        if (!source.exists()) return tr("the source file is gone");
        if (!source.isFile()) return tr("the source is not a file");
        if (!source.isReadable()) return tr("the source file cannot be read");
    }
    if (i < sources.size() && sameFile(output, sources[i]))
        return tr("the output would replace its source");
    const int reader = sourceRowOf(output);
    if (reader >= 0) return tr("the output would replace the source of row %1").arg(reader + 1);
    return QString();
}

QString Dialog::failureReason(int i, int result) const {
    // The engine answers -11 for a stop and -1 for every other failure; the rest is read from
    // what it checks before and after converting.
    if (result == -11) return tr("stopped by the user");
    // A refusal reason is reported ahead of every later check.
    const QString refused = refusalReason(i);
    if (!refused.isEmpty()) return refused;
    const QString output = QString::fromWCharArray(Jx_Ea_GetOutFileName(i));
    // The engine tells the cause of a write that failed; the passes write beside the output.
    const int writeError = Jx_Ea_GetWriteError();
    // ENOSPC and EDQUOT, a full disk and an exceeded quota, are both reported as a full disk.
    if (writeError == ENOSPC || writeError == EDQUOT) return tr("the Out Folder's disk is full");
    const QFileInfo out(output);
    if (out.exists() && (!out.isFile() || !out.isWritable()))
        return tr("the output file cannot be written");
    if (!out.dir().exists() || !GeneralDef::canCreateFileIn(out.absolutePath()))
        return tr("the Out Folder cannot be written");
    if (Jx_Ea_GetAudio(i) < 0) return tr("the file has no audio");
    return tr("no audio could be converted");
}

int Dialog::sourceRowOf(const QString& output) const {
    if (!QFileInfo::exists(output)) return -1;
    for (int row = 0; row < sources.size(); ++row)
        if (sameFile(output, sources[row])) return row;
    return -1;
}

bool Dialog::stopEncode() {
    // Without a pending click it only reports the earlier decision; the click is cleared before
    // the question, so one click asks once.
    if (!cancelClicked) return userBreak;
    cancelClicked = false;
    userBreak = QMessageBox::question(this, appName(),
                                      tr("Do you really want to cancel the conversion?"),
                                      QMessageBox::Ok | QMessageBox::No) == QMessageBox::Ok;
    return userBreak;
}

long Dialog::Encode_CallBack(long, long percent, long* stop, long) {
    Dialog* d = g_Dialog;
    // Without a dialog the callback does nothing and never stops the engine.
    if (!d) return 0;
    // stopEncode runs only when a click is pending, and the stop flag is written only when the
    // engine passed one.
    if (d->cancelClicked && d->stopEncode() && stop) *stop = 1;
    if (percent != d->ui->progressBar->value()) d->ui->progressBar->setValue(int(percent));
    // Events are processed here so the dialog repaints and its buttons answer; not again from a
    // box that this very processing opened.
    if (!d->inProgress) {
        d->inProgress = true;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        d->inProgress = false;
    }
    return 0;
}

void Dialog::on_cancel_clicked() {
    // After a run the button reads Close and accepts; during a run a click only leaves a request
    // for the next callback.
    if (ui->cancel->text().compare(tr("Close"), Qt::CaseInsensitive) == 0) {
        accept();
        return;
    }
    cancelClicked = true;
}

void Dialog::on_folder_clicked() {
    QDesktopServices::openUrl(
        QUrl::fromLocalFile(QString::fromWCharArray(Jx_Ea_GetSetOutFolder())));
}

void Dialog::reject() {
    if (running) {
        cancelClicked = true;
        return;
    }
    QDialog::reject();
}

void Dialog::closeEvent(QCloseEvent* event) {
    if (running) {
        cancelClicked = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
