#include "desktop_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include "cprofile.h"
#include "jxtest.h"
#include "mainwindow.h"

namespace deskt {

Answer button(QMessageBox::StandardButton which) {
    Answer a;
    a.kind = Answer::Button;
    a.button = which;
    return a;
}

Answer choose(const QStringList& paths) {
    Answer a;
    a.kind = Answer::Choose;
    a.paths = paths;
    return a;
}

Answer cancel() {
    Answer a;
    a.kind = Answer::Cancel;
    return a;
}

ModalAnswerer::ModalAnswerer(QList<Answer> answers)
    : answers_(std::move(answers)), timer_(new QTimer(this)) {
    connect(timer_, &QTimer::timeout, this, &ModalAnswerer::poll);
    timer_->start(10);
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || modal == queued_) return;
    // The answer runs from a posted event rather than from this timer's slot: a box the answer
    // itself opens (a file dialog's own warning) runs its loop there, and the timer, which does not
    // fire again while its slot runs, can still reach it.
    queued_ = modal;
    QMetaObject::invokeMethod(this, [this] {
        QPointer<QWidget> modal = queued_;
        queued_ = nullptr;
        if (modal && modal->isVisible()) answer(modal);
    }, Qt::QueuedConnection);
}

void ModalAnswerer::answer(QWidget* modal) {
    if (modal->objectName() == "Dialog") {
        auto* close = modal->findChild<QPushButton*>("cancel");
        if (close && close->text().compare("Close", Qt::CaseInsensitive) == 0) {
            if (auto* log = modal->findChild<QPlainTextEdit*>("plainTextEdit"))
                closedLog_ = log->toPlainText();
            close->click();
        }
        return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        texts_ << box->text();
        // A box nobody expected is recorded and closed, so that a test fails instead of hanging.
        if (answers_.isEmpty()) {
            box->reject();
            return;
        }
        const Answer a = answers_.takeFirst();
        if (QAbstractButton* b = box->button(a.button)) b->click();
        else box->reject();
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        if (answers_.isEmpty()) {
            dialog->reject();
            return;
        }
        const Answer a = answers_.takeFirst();
        if (a.kind != Answer::Choose) {
            dialog->reject();
            return;
        }
        QStringList quoted;
        for (const QString& p : a.paths) quoted << (a.paths.size() > 1 ? '"' + p + '"' : p);
        // The name box is filled directly: selectFile() leaves it alone while it has the focus, and
        // the dialog would then answer with the folder it shows.
        if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) name->setText(quoted.join(' '));
        else dialog->selectFile(quoted.join(' '));
        QMetaObject::invokeMethod(dialog, "accept");
    } else {
        // Any other modal window would block the test: close it and let the test fail on its result.
        texts_ << modal->windowTitle();
        modal->close();
    }
}

QList<QUrl>& openedUrls() {
    static QList<QUrl> urls;
    return urls;
}

QString binDir() { return QString::fromStdString(jxtest::binDir()); }

QSettings& storedSettings() {
    static CProfile identity;
    static QSettings settings(QSettings::UserScope, appText(identity.GetLogo()),
                              appText(identity.GetAppName()));
    return settings;
}

}  // namespace deskt
