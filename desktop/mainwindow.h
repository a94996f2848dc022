// The main window: start-up, user settings and the window buttons (mainwindow.cpp), the file
// table and its cell editors (mainwindow_table.cpp), the format choices (mainwindow_formats.cpp),
// the preview player and the clip marks (mainwindow_preview.cpp) and the conversion start
// (mainwindow_convert.cpp). Everything runs on the GUI thread.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QRegExp>
#include <QRegExpValidator>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <string>
#include <vector>

#include "jxaudiodata.h"

class CProfile;
class PlayerGuard;
class QComboBox;
class QKeyEvent;
class QMouseEvent;
class QTableWidgetItem;
class QLineEdit;
class QTimer;
class Ui_MainWindow;
namespace Phonon {
class VideoPlayer;
}

// The application identity, valid while a main window exists; message boxes take their title
// from its application name.
extern CProfile* g_profile;

// A text of the application profile as the toolkit's string.
QString appText(const std::string& text);
// The application's name: the title of every message box.
QString appName();

// Volume class of the preview: 0 silent, 1 loud, 2 louder, 3 loudest.
typedef int AudioType;

// Keys of the user settings.
namespace SettingKey {
constexpr char OutFolder[] = "OutFolder";
constexpr char Format[] = "format";
constexpr char SampleRate[] = "samplerate";
constexpr char Channel[] = "channel";
constexpr char Bitrate[] = "bitrate";
}  // namespace SettingKey

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Finishes start-up: output folder, application names, the engine's one-time set-up.
    bool initContext();

    // Settings of the user, named after the application profile's company word and name.
    void setSettingParam(const QString& key, const QVariant& value);
    QVariant settingParam(const QString& key);

    // Adds files as the dialog and drops do; true when at least one was added.
    bool addFiles(QStringList& files);
    // The selected rows, sorted; the current row is selected first when nothing is.
    QList<int> selectedItems();
    // The record of the current row; only when there is one.
    JxAudioData& currentAudioData();
    // Commits the open editor of that cell as applying it would: by the same checks, into its
    // record, its cell and its engine job; a refused value leaves all three as they were.
    void prepareforTableCell(int row, int column);
    // True for a cell of an existing row in an editable column (2 to 6).
    bool isValidRowColumn(int row, int column);
    // Sets a widget's enabled state only when it differs.
    static void enableContorl(QWidget* widget, bool enable);

    // Folder of the encoding-profile files read by the windows made from now on; an empty text
    // restores the default, "profiles/" beside the executable.
    static void setProfileFolder(const QString& folder) { profileFolder = folder; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void play();
    void pause();
    void stop();
    void setVolume(float volume);
    void seek(qint64 ms);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    void on_sldPlay_sliderMoved(int position);
    void on_sldPlay_sliderReleased();
    void on_sldPlay_sliderPressed();
    void on_tableWidget_cellClicked(int row, int column);
    void on_comBitrate_currentIndexChanged(int index);
    void on_tableWidget_itemSelectionChanged();
    void playSlot();
    void pauseSlot();
    void stopSlot();
    void setVolumeSlot(float volume);
    void seekSlot(qint64 ms);
    void on_btnPause_clicked();
    void on_comRate_currentIndexChanged(int index);
    void on_comChannel_currentIndexChanged(int index);
    void on_comFormat_currentIndexChanged(int index);
    void on_sldVol_valueChanged(int value);
    void on_btnStartConvert_clicked();
    void on_comOverWrite_currentIndexChanged(const QString&) {}
    void on_btnExplore_clicked() { btnExplore_clicked(); }
    void on_btnBrowser_clicked() { btnBrowser_clicked(); }
    void on_editFolder_cursorPositionChanged(int, int) {}
    void on_btnPlayClip_clicked();
    bool on_btnStart_clicked();
    bool on_btnEnd_clicked();
    void on_btnStop_clicked();
    void on_btnPlay_clicked();
    void on_btnHome_clicked() { btnHome_clicked(); }
    void on_btnHelp_clicked() { btnHelp_clicked(); }
    void on_btnAbout_clicked() { btnAbout_clicked(); }
    void on_btnRemove_clicked();
    void on_btnAdd_clicked();
    void changeTableAudio(QString) {}
    void changeTableStart() {}
    void changeTableEnd() {}
    void changeTableVolume(QString) {}
    void updateControlsStatus();
    void updatePlayStatus();
    // The combo box editor's activated item (connected by hand: the form has no such widget).
    void comTable_currentIndexChanged(int index);
    void handleTableEdit();
    void tableTextEdit(const QString& text);
    // Any change of an editable item's text: applied to the row by the editors' checks, or the
    // cell shows the row's value again.
    void tableItemChanged(QTableWidgetItem* item);

private:
    // Start-up steps (mainwindow.cpp).
    void init();
    void initPushButton();
    void initPic();
    void btnHome_clicked();
    void btnHelp_clicked();
    void btnAbout_clicked();
    void btnExplore_clicked();
    void btnBrowser_clicked();

    // File table (mainwindow_table.cpp).
    void initTableWidget();
    // Shares the table's viewport width among the columns in their fixed proportions; a column
    // whose title or values would not fit whole takes the room from FileName.
    void fitTableColumns();
    bool addFile(const QString& path);
    bool fillAudioData(JxAudioData& record, int job);
    bool isOutNameExist(int row);
    void adjustOutFileName(int row);
    void fillTableData(int first, int last);
    void initTableEdit();
    void initTableCom();
    void releaseTableEdit();
    void releaseTableCom();
    void handleTableCom();
    bool isValidTableOutFile(const QString& name);
    // The combo box editor's keys: typing searches its items and Return applies the one shown;
    // leaving it applies too. True for an event it took.
    bool tableComEvent(QObject* watched, QEvent* event);
    // The item a typed text stands for: the item of that text or number, else the first
    // beginning with it; -1 for none.
    int tableComMatch(const QString& typed) const;
    // Opens the window's editor on a cell, after committing the one open elsewhere.
    void openCellEditor(int row, int column);
    bool isEditorOpenOn(int row, int column) const;
    // A double-click on an editable cell opens its editor as a click does. True when taken.
    bool tableDoubleClick(QMouseEvent* event);
    // The one road of every edit of a cell: checks the text, and when it is taken stores it in
    // the row's record and engine job, moves the clip mark and shows the row's value in the
    // cell. False, after any message, when refused; nothing has changed then.
    bool applyCellText(int row, int column, const QString& text);
    // The text of a cell as the row's record holds it.
    QString recordCellText(int row, int column) const;
    // Removes the open editor without applying it; the focus goes back to the table.
    void closeTableEditor();
    // Keys on the table: F2 and typing open the current cell's editor. True for a key taken.
    bool tableKeyEvent(QKeyEvent* key);
    // Keys in an open editor: Escape closes it unapplied, Tab and Shift+Tab apply it and move
    // to the next or previous cell. True for a key taken.
    bool tableEditorKeyEvent(QKeyEvent* key);
    void delTableWidgetItem(int row);
    void setCell(int row, int column, const QString& text);
    // A volume cell's text as a percentage: "Normal" (any case) is 100.
    static int volumeFromText(const QString& text);
    // Moves the play slider's start or end mark to a clip time; nothing for an unknown duration.
    void setClipMark(bool start, double value, double duration);

    // Format choices (mainwindow_formats.cpp).
    void initProfiles();
    // The "codec" of a profile file's first audio codec; empty when the file does not load or
    // has none.
    static QString getDefaultCodec(const wchar_t* path);
    // Look-ups in a profile file under its default codec and first bits per sample: the sample
    // rates, the channel counts of a rate, the bitrates of a rate and channel count (empty pieces
    // of the list dropped). Each appends in the file's key order and returns how many it appended.
    static int getSamprateList(const wchar_t* path, std::vector<std::wstring>& list);
    static int getChannelsList(const wchar_t* path, const std::wstring& rate,
                               std::vector<std::wstring>& list);
    static int getBitrateList(const wchar_t* path, const std::wstring& rate,
                              const std::wstring& channels, std::vector<std::wstring>& list);
    // Refill a list silently from a look-up and select its first entry (none when empty).
    void addSamprateList(const QString& path);
    void addChannelsList(const QString& path, const QString& rate);
    void addBitrateList(const QString& path, const QString& rate, const QString& channels);
    // Selects the entry of exactly that text silently; no such entry keeps the selection.
    static void selectEncodeParam(QComboBox* box, const QString& text);
    // The path of the profile file behind the current format.
    QString currentProfilePath() const;

    // Preview (mainwindow_preview.cpp).
    void initPlayer();
    // The 197 ms poll of the player: created on first use, started when idle; stopped.
    void startTimer();
    void stopTimer();
    void updateTimeLabel();
    // Shows, hides, enables and disables the preview controls for playState.
    void updateRelatePlayControl();
    // Hides whichever of Play and Pause shows and shows the other.
    void btnShowAlternately();
    // Sets the clip start (true) or end from the slider; false when refused or nothing selected.
    bool handleCut(bool start);
    void btnPlay_clicked();
    void btnPause_clicked();
    void btnStop_clicked();
    void btnPlayClip_clicked();
    // True when the table has a current row.
    bool hasCurrentRow() const;
    // A change of selection or a removal: the player stops, the poll stops and the preview is
    // idle, so that the next Play or Play clip loads the selected row's file.
    void resetPreview();
    // The slider position of a time of a row of that duration, as the position shows it while
    // the row plays; the slider's minimum for an unknown duration.
    int clipMark(double time, double duration) const;
    AudioType audioType(int value);
    void setAudioTypePic(AudioType type);

    Ui_MainWindow* ui;
    QVector<JxAudioData> tableRows;
    QRegExp timeRegExp;
    QRegExpValidator* timeValidator;
    QRegExp nameRegExp;
    int playSliderMin = 0;
    int playSliderMax = 99;
    Phonon::VideoPlayer* player = nullptr;
    int playState = 0;
    QTimer* playTimer = nullptr;
    bool sliderDragging = false;
    bool resumeAfterDrag = false;
    bool clipPlaying = false;
    QStringList volumeLevels;
    int editRow = -1;
    int editColumn = -1;
    QLineEdit* tableEdit = nullptr;
    QComboBox* tableCom = nullptr;
    AudioType volumeType = 0;
    bool inTableEdit = false;  // handleTableEdit is running
    QString tableComTyped;     // the keys typed into the combo box editor in one go
    qint64 tableComTypedAt = 0;  // when the last of them came, in ms
    PlayerGuard* playerGuard = nullptr;  // the player's play, pause, stop and seek; a child
    static QString profileFolder;
};
