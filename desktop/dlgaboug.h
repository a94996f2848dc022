// The About box: the application's picture, name and version, and links to the home page and the
// support address that change colour under the pointer and open when pressed.
#pragma once

#include <QDialog>

class Ui_DlgAboug;

class DlgAboug : public QDialog {
    Q_OBJECT

public:
    explicit DlgAboug(QWidget* parent);
    ~DlgAboug() override;

    // Hover colours and press actions of the two links; never consumes an event.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateStatus(QObject* watched, QEvent* event);
    // Fills the home-page link (web) or the e-mail link.
    void installStcInfo(bool web);

    bool bSupportClicked = false;
    bool bWebClicked = false;
    Ui_DlgAboug* ui;
};
