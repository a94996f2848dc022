/*
 * Builds the About dialog from the profile's name, version, home page and support address, then
 * watches the two link labels through its own event filter. installStcInfo writes each link's
 * text, and eventFilter passes every event of those labels to updateStatus. updateStatus recolours
 * a link on enter and leave and opens the page or a mail on a press; the two clicked flags carry
 * state between those events.
 */
#include "dlgaboug.h"

#include <QDesktopServices>
#include <QEvent>
#include <QUrl>

#include "cprofile.h"
#include "mainwindow.h"
#include "ui_dlgaboug.h"

DlgAboug::DlgAboug(QWidget* parent) : QDialog(parent), ui(new Ui_DlgAboug) {
    ui->setupUi(this);
    const QString name = appText(g_profile->GetAppName());
    QString version = appText(g_profile->GetVer());
    // An empty version leaves just the name, so the label reads "name" rather than "name V".
    if (!version.isEmpty()) version = " V" + version;
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(tr("About ") + name);
    ui->lbImage->setPixmap(QPixmap(":/Images/riviruva.png"));
    ui->labelVer->setText(name + version);
    ui->labelVer->setAlignment(Qt::AlignHCenter);
    ui->lableRight->setAlignment(Qt::AlignHCenter);
    installStcInfo(true);
    installStcInfo(false);
    ui->stcWeb->installEventFilter(this);
    ui->stcSupport->installEventFilter(this);
    // Locks the dialog at the size the form gave it, so it cannot be resized.
    setFixedSize(size());
}

DlgAboug::~DlgAboug() { delete ui; }

void DlgAboug::installStcInfo(bool web) {
    const QString value =
        appText(web ? g_profile->GetURL() : g_profile->GetSupportEmail()).toHtmlEscaped();
    const QString scheme = web ? "http://" : "mailto://";
    // Both fields in one substitution, so a value holding "%2" stays as written.
    const QString text =
        tr("<a href = %1\"%2\">%3</a>").arg(scheme, QString(value).replace('"', "&quot;"), value);
    QLabel* label = web ? ui->stcWeb : ui->stcSupport;
    label->setText(text);
    label->setFocusPolicy(Qt::WheelFocus);
}

bool DlgAboug::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->stcWeb || watched == ui->stcSupport) updateStatus(watched, event);
    return QDialog::eventFilter(watched, event);
}

void DlgAboug::updateStatus(QObject* watched, QEvent* event) {
    // Reached only for the two link labels, which is what lets the cast hold.
    QLabel* label = static_cast<QLabel*>(watched);
    const bool web = label == ui->stcWeb;
    QPalette palette = label->palette();
    switch (event->type()) {
    case QEvent::Enter:
        palette.setBrush(QPalette::Active, QPalette::WindowText, QColor(49, 106, 197));
        label->setPalette(palette);
        break;
    case QEvent::Leave:
        // Once a link has been pressed, leaving it no longer restores blue, so it keeps the hover
        // colour.
        if (!(web ? bWebClicked : bSupportClicked)) {
            palette.setBrush(QPalette::Active, QPalette::WindowText, QColor(0, 0, 255));
            label->setPalette(palette);
        }
        break;
    case QEvent::MouseButtonPress:
        if (web) {
            bWebClicked = true;
            QDesktopServices::openUrl(QUrl(appText(g_profile->GetURL())));
        } else {
            bSupportClicked = true;
            QDesktopServices::openUrl(QUrl("mailto:" + appText(g_profile->GetSupportEmail())));
        }
        break;
    default:
        break;
    }
}
