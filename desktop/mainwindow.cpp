// Start-up, user settings and the window buttons of the main window.
#include "mainwindow.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <phonon/VideoPlayer>

#include "cprofile.h"
#include "dlgaboug.h"
#include "generaldef.h"
#include "playerguard.h"
#include "ffmpeg.h"
#include "ui_mainwindow.h"

// Created by the window's constructor and deleted by its destructor; appName and every profile
// text read through it need it set.
CProfile* g_profile = nullptr;

// Profile texts are taken as UTF-8 bytes up to the first NUL, since the conversion goes through
// c_str.
QString appText(const std::string& text) { return QString::fromUtf8(text.c_str()); }

QString appName() { return appText(g_profile->GetAppName()); }

namespace {

QString musicFolder() { return QStandardPaths::writableLocation(QStandardPaths::MusicLocation); }

// The settings store, named after the application profile on first use and kept for the process.
QSettings& settingsStore() {
    // Allocated on the first call and never deleted, so it outlives the window and the profile;
    // its organization and application names are fixed by the profile at that first call.
    static QSettings* store = new QSettings(QSettings::UserScope, appText(g_profile->GetLogo()),
                                            appText(g_profile->GetAppName()));
    return *store;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      ui(new Ui_MainWindow),
      timeRegExp(GeneralDef::kTimePattern, Qt::CaseSensitive, QRegExp::RegExp),
      timeValidator(new QRegExpValidator(timeRegExp, this)),
      nameRegExp("[\\\\/:*?\"<>|]") {
    ui->setupUi(this);
    // Created before the title is set from it and before init runs.
    g_profile = new CProfile();
    setWindowTitle(appText(g_profile->GetAppName()));
    init();
    // The window keeps the form's size and offers no maximise button.
    setFixedSize(778, 489);
    // Minimise, close and title hints are added to the current flags and the maximise hint
    // cleared.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint |
                    Qt::WindowCloseButtonHint | Qt::WindowTitleHint) &
                   ~Qt::WindowMaximizeButtonHint);
    // Each preview signal goes to the window's own slot; on one thread the connection is direct,
    // so emitting runs the slot at once.
    connect(this, &MainWindow::play, this, &MainWindow::playSlot);
    connect(this, &MainWindow::pause, this, &MainWindow::pauseSlot);
    connect(this, &MainWindow::stop, this, &MainWindow::stopSlot);
    connect(this, &MainWindow::setVolume, this, &MainWindow::setVolumeSlot);
    connect(this, &MainWindow::seek, this, &MainWindow::seekSlot);
    // Twenty-one levels from 0 to 200 in steps of 10; index 10 is "Normal", index 5 is "50".
    for (int level = 0; level <= 200; level += 10)
        volumeLevels << (level == 100 ? tr("Normal") : QString::number(level));
    // The form's slider range, kept as the bounds of the position and clip marks.
    playSliderMin = ui->sldPlay->minimum();
    playSliderMax = ui->sldPlay->maximum();
}

MainWindow::~MainWindow() {
    // An open cell editor belongs to its cell: it goes with the table, and no longer reaches
    // this window.
    releaseTableEdit();
    releaseTableCom();
    // The four format choices are saved as their combo boxes show them, then written out before
    // the objects go.
    setSettingParam(SettingKey::Format, ui->comFormat->currentText());
    setSettingParam(SettingKey::SampleRate, ui->comRate->currentText());
    setSettingParam(SettingKey::Channel, ui->comChannel->currentText());
    setSettingParam(SettingKey::Bitrate, ui->comBitrate->currentText());
    settingsStore().sync();
    delete playerGuard;  // first: it watches the player
    playerGuard = nullptr;
    delete player;
    player = nullptr;
    delete playTimer;
    playTimer = nullptr;
    // After this, appName and the other profile texts can no longer be read.
    delete g_profile;
    g_profile = nullptr;
    delete ui;
}

void MainWindow::init() {
    ui->sldVol->setRange(0, 200);
    ui->sldVol->setValue(100);
    // The slider starts at 100, so the first picture is that level's volume class.
    volumeType = audioType(ui->sldVol->value());
    setAudioTypePic(volumeType);
    // Index 0 asks before replacing, index 1 overwrites.
    ui->comOverWrite->clear();
    ui->comOverWrite->addItem(tr("prompt whether to replace"));
    ui->comOverWrite->addItem(tr("Overwrite exsisting file"));
    initTableWidget();
    // Pause sits exactly over Play; only one of the two is shown at a time.
    ui->btnPause->setGeometry(ui->btnPlay->geometry());
    initPushButton();
    initProfiles();
    initPic();
    // Drags over the window reach dragEnterEvent and dropEvent.
    setAcceptDrops(true);
}

void MainWindow::initPushButton() {
    ui->btnPause->setGeometry(ui->btnPlay->geometry());
    ui->btnPlay->show();
    ui->btnPause->hide();
    // At start, Stop, Play clip and Start converting are disabled.
    ui->btnStop->setEnabled(false);
    ui->btnPlayClip->setEnabled(false);
    ui->btnStartConvert->setEnabled(false);
    // QT_TR_NOOP only marks the texts for translation; tr translates them when the tips are set.
    const struct { QPushButton* button; const char* tip; } tips[] = {
        {ui->btnAdd, QT_TR_NOOP("Add media file")},
        {ui->btnRemove, QT_TR_NOOP("Remove media file")},
        {ui->btnAbout, QT_TR_NOOP("About")},
        {ui->btnHelp, QT_TR_NOOP("Help")},
        {ui->btnHome, QT_TR_NOOP("Home")},
        {ui->btnPlay, QT_TR_NOOP("Play")},
        {ui->btnPause, QT_TR_NOOP("Pause")},
        {ui->btnStop, QT_TR_NOOP("Stop")},
        {ui->btnStart, QT_TR_NOOP("Set Start Point")},
        {ui->btnEnd, QT_TR_NOOP("Set End Point")},
        {ui->btnPlayClip, QT_TR_NOOP("Play Ring")},
        {ui->btnBrowser, QT_TR_NOOP("Select out folder")},
        {ui->btnExplore, QT_TR_NOOP("Explore out folder")},
        {ui->btnStartConvert, QT_TR_NOOP("Start converting")},
    };
    for (const auto& t : tips) {
        t.button->setToolTip(tr(t.tip));
        // A picture-only button is named for screen readers by its tool tip.
        if (t.button->text().isEmpty()) t.button->setAccessibleName(tr(t.tip));
    }
}

void MainWindow::initPic() {
    // Buttons with a picture for the normal, pressed and hovered states.
    const struct { QPushButton* button; const char* name; const char* ext; } threeState[] = {
        {ui->btnAdd, "add", "bmp"},
        {ui->btnRemove, "remove", "bmp"},
        {ui->btnAbout, "about", "png"},
        {ui->btnHelp, "help", "png"},
        {ui->btnHome, "home", "png"},
        {ui->btnStartConvert, "startConvert", "bmp"},
    };
    for (const auto& b : threeState) {
        // No focus, so clicking a button never takes the keyboard from the table.
        b.button->setFocusPolicy(Qt::NoFocus);
        // For example "add" with "bmp" shows :/Images/add_normal.bmp, add_press.bmp while pressed
        // under the cursor and add_hover.bmp while hovered unpressed.
        b.button->setStyleSheet(
            QString("QPushButton {border-image:url(:/Images/%1_normal.%2)}"
                    "QPushButton:hover:pressed {border-image:url(:/Images/%1_press.%2)}"
                    "QPushButton:hover:!pressed {border-image:url(:/Images/%1_hover.%2)}")
                .arg(b.name, b.ext));
    }
    const struct { QPushButton* button; const char* picture; } oneState[] = {
        {ui->btnPlay, "play_normal.png"},   {ui->btnPause, "pause_normal.png"},
        {ui->btnStop, "stop_normal.png"},   {ui->btnStart, "setStart_normal.png"},
        {ui->btnEnd, "setEnd_normal.png"},  {ui->btnPlayClip, "playClip_normal.png"},
    };
    for (const auto& b : oneState) {
        b.button->setFocusPolicy(Qt::NoFocus);
        b.button->setStyleSheet(
            QString("QPushButton {border-image:url(:/Images/%1)}").arg(b.picture));
    }
    ui->graView->setFocusPolicy(Qt::NoFocus);
    ui->graView->setStyleSheet("QWidget {border-image: url(:/Images/top.bmp);}");
}

bool MainWindow::initContext() {
    // A stored folder is kept even if it no longer exists; only an empty one is replaced by the
    // music folder, which is saved at once.
    QString folder = GeneralDef::expandHome(settingParam(SettingKey::OutFolder).toString());
    if (folder.isEmpty()) {
        folder = musicFolder();
        setSettingParam(SettingKey::OutFolder, folder);
    }
    ui->editFolder->setText(folder);
    // The store keeps the names it got from the profile; these calls set only the application-wide
    // names.
    QCoreApplication::setOrganizationName(appText(g_profile->GetLogo()));
    QCoreApplication::setOrganizationDomain(appText(g_profile->GetURL()));
    QCoreApplication::setApplicationName(appText(g_profile->GetAppName()));
    QCoreApplication::setApplicationVersion(appText(g_profile->GetVer()));
    // Static, so the engine is set up once per process however many windows call this.
    static bool engineReady = false;
    if (!engineReady) {
        jx_encorder_init();
        jx_encorder_opt_I("ff_winutf8", "1");
        engineReady = true;
    }
    // Always true.
    return true;
}

void MainWindow::setSettingParam(const QString& key, const QVariant& value) {
    // The key goes through tr, so the stored name is the key text as translated in this window's
    // context, and the key itself when no translation exists.
    settingsStore().setValue(tr(key.toUtf8().constData()), value);
}

QVariant MainWindow::settingParam(const QString& key) {
    return settingsStore().value(tr(key.toUtf8().constData()), QVariant());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The resize still passes on; only the columns are refitted first.
    if (event->type() == QEvent::Resize && watched == ui->tableWidget->viewport())
        fitTableColumns();
    if (event->type() == QEvent::MouseButtonDblClick && watched == ui->tableWidget->viewport())
        return tableDoubleClick(static_cast<QMouseEvent*>(event));
    // Only keys on the table or on the open line editor are handled here.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == ui->tableWidget) return tableKeyEvent(key);
        if (tableEdit && watched == tableEdit) return tableEditorKeyEvent(key);
    }
    // Every other event, keys on other widgets included, is left to the combo box editor's
    // handler, which decides whether it is taken.
    return tableComEvent(watched, event);
}

void MainWindow::enableContorl(QWidget* widget, bool enable) {
    // A null widget is ignored.
    if (widget && widget->isEnabled() != enable) widget->setEnabled(enable);
}

bool MainWindow::isValidRowColumn(int row, int column) {
    return row >= 0 && row < ui->tableWidget->rowCount() && column >= 2 && column <= 6;
}

void MainWindow::btnHome_clicked() {
    QDesktopServices::openUrl(QUrl(appText(g_profile->GetURL())));
}

void MainWindow::btnHelp_clicked() {
    // The help page is looked for in Resources beside the executable's folder and handed to the
    // desktop's handler without checking it exists.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QCoreApplication::applicationDirPath() +
                                                  "/../Resources/help/index.html"));
}

void MainWindow::btnAbout_clicked() {
    DlgAboug about(this);
    about.exec();
}

void MainWindow::btnExplore_clicked() {
    const QString folder = GeneralDef::expandHome(ui->editFolder->text());
    // An empty text names the current folder, which exists, so it reaches the empty check below
    // and nothing opens.
    if (!QDir(folder).exists()) {
        QMessageBox::information(this, appText(g_profile->GetAppName()),
                                 tr("the Folder [%1] does not exist.").arg(folder),
                                 QMessageBox::Ok);
        return;
    }
    if (!folder.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void MainWindow::btnBrowser_clicked() {
    QString start = GeneralDef::expandHome(ui->editFolder->text());
    // A missing folder starts the dialog in the music folder instead.
    if (!QDir(start).exists()) start = musicFolder();
    const QString chosen = QFileDialog::getExistingDirectory(this, QString(), start,
                                                             QFileDialog::ShowDirsOnly);
    // A cancelled dialog gives an empty text and changes nothing.
    if (chosen.isEmpty()) return;
    ui->editFolder->setText(chosen);
    // The chosen folder is stored at once, not only when the window closes.
    setSettingParam(SettingKey::OutFolder, chosen);
}
