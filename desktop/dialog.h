// The progress dialog of a conversion run: converts the table's rows one after another on the GUI
// thread, asks before replacing an existing output (not for a row that fails without writing),
// logs each file and how it ended (a failure with its reason), moves its bar from the engine's
// progress reports, cancels after a confirmation and ends with a summary.
#pragma once

#include <QDialog>
#include <QStringList>

class Ui_Dialog;

class Dialog : public QDialog {
    Q_OBJECT

public:
    // Converts rows 0 to count - 1 (engine jobs of the same numbers), starting on its own about
    // 200 ms after its event loop runs.
    Dialog(QWidget* parent, bool overWrite, int count);
    ~Dialog() override;

    // The rows' source files, in row order: a failed row's reason is looked for in them.
    void setSources(const QStringList& files) { sources = files; }

    // Converts every row, then writes the summary.
    void EncodeAudio();
    // Asks to confirm a pending cancel; the result is whether the user broke the run.
    bool stopEncode();
    // The engine's progress callback: moves the bar, keeps the dialog responsive, stops on cancel.
    static long Encode_CallBack(long kind, long percent, long* stop, long source);

    // While a run is going, Esc and the window's close button ask to cancel it instead.
    void reject() override;

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_folder_clicked();
    void on_cancel_clicked();

private:
    // Why the engine refuses row i before writing anything (an empty clip, a source that is gone,
    // not a file or unreadable, an output that is a row's source), or empty when it does not.
    QString refusalReason(int i) const;
    // Why row i failed with the engine's result, as the log says it.
    QString failureReason(int i, int result) const;
    // The first row whose source file the output path names (links resolved), or -1.
    int sourceRowOf(const QString& output) const;

    QStringList sources;
    bool overWrite;
    bool cancelClicked = false;
    bool userBreak = false;
    int fileCount;
    int timerId;
    Ui_Dialog* ui;
    bool running = false;       // EncodeAudio is converting
    bool inProgress = false;    // the callback is processing events
};

// The dialog whose run is in progress.
extern Dialog* g_Dialog;
