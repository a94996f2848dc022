// Helpers for the desktop tests: modal boxes answered from a queue, the URLs the application
// asked the desktop to open, and the application's folder.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QFont>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <ostream>

class QSettings;
class QTimer;

// Texts in test failures as text (GoogleTest finds printers next to the type).
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace deskt {

// One answer to the next modal box: press a message-box button, choose paths in a file dialog, or
// cancel a file dialog.
struct Answer {
    enum Kind { Button, Choose, Cancel } kind = Button;
    QMessageBox::StandardButton button = QMessageBox::NoButton;
    QStringList paths;
};
Answer button(QMessageBox::StandardButton which);
Answer choose(const QStringList& paths);
Answer cancel();

// Polls for the application's modal window and answers each box with the next answer of the queue,
// recording the texts of the message boxes it met; a box beyond the queue is recorded and closed.
// A progress dialog whose button reads "Close" is closed without using an answer. Arm it before
// the action that opens the boxes.
class ModalAnswerer : public QObject {
public:
    explicit ModalAnswerer(QList<Answer> answers);
    ~ModalAnswerer() override;
    const QStringList& texts() const { return texts_; }
    int pending() const { return answers_.size(); }
    // The log of the last progress dialog it closed.
    const QString& closedLog() const { return closedLog_; }

private:
    void poll();
    void answer(QWidget* modal);
    QList<Answer> answers_;
    QPointer<QWidget> queued_;
    QStringList texts_;
    QString closedLog_;
    QTimer* timer_;
};

// Every URL handed to QDesktopServices::openUrl since the last clear (file, http, https, mailto).
QList<QUrl>& openedUrls();

// The folder of the built executables and the shipped data beside them.
QString binDir();

// The settings store the application uses, opened separately as a second reader.
QSettings& storedSettings();

// The font the window gets on a desktop without its own settings, for the time of one test: the
// toolkit's "Sans Serif" 9 pt, 13 pixels on the virtual screen (the offscreen platform's default
// is another).
class DesktopFont {
public:
    DesktopFont() : previous_(QApplication::font()) {
        QFont font("Sans Serif");
        font.setPixelSize(13);
        QApplication::setFont(font);
    }
    ~DesktopFont() { QApplication::setFont(previous_); }
    DesktopFont(const DesktopFont&) = delete;
    DesktopFont& operator=(const DesktopFont&) = delete;

private:
    QFont previous_;
};

}  // namespace deskt
