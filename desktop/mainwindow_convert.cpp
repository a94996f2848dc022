// The conversion start of the main window: folder checks, every row's parameters to the engine,
// and the progress dialog.
#include "mainwindow.h"

#include <QDir>
#include <QMessageBox>

#include <phonon/VideoPlayer>

#include "cprofile.h"
#include "dialog.h"
#include "generaldef.h"
#include "playerguard.h"
#include "ui_mainwindow.h"

void MainWindow::on_btnStartConvert_clicked() {
    QTableWidget* table = ui->tableWidget;
    const int rows = table->rowCount();
    if (rows == 0) return;

    // White space around the text (a pasted path) is not part of the folder.
    const QString folder = GeneralDef::expandHome(ui->editFolder->text().trimmed());
    if (folder.isEmpty()) {
        // An empty folder would put the outputs at the file-system root.
        QMessageBox::critical(this, appName(), tr("Please input the Out Folder!"), QMessageBox::Ok);
        return;
    }
    // A relative folder would be read against the process's working folder, which the user never
    // chose: nothing is written there. Judged by its first character: the toolkit takes ":/..."
    // (its resources) for a full path, and the engine would not.
    if (!folder.startsWith(QLatin1Char('/'))) {
        QMessageBox::critical(this, appName(),
                              tr("The Out Folder \"%1\" is not a full path.").arg(folder),
                              QMessageBox::Ok);
        return;
    }
    ui->editFolder->setText(folder);
    const bool existed = QDir(folder).exists();
    if (existed && !GeneralDef::canCreateFileIn(folder)) {
        QMessageBox::critical(this, appName(), tr("The Out Folder \"%1\" cannot be written.").arg(folder),
                              QMessageBox::Ok);
        return;
    }

    if (player && player->isPlaying()) playerGuard->pause();
    prepareforTableCell(editRow, editColumn);
    const bool overwrite =
        ui->comOverWrite->currentText().compare(tr("Overwrite exsisting file"), Qt::CaseInsensitive) == 0;

    // The engine names the outputs from its folder; nothing on disk or in the settings changes
    // before the user has answered.
    Jx_Ea_SetSetOutFolder(folder.toStdWString().c_str());
    QStringList outputs;
    QStringList sources;
    for (int i = 0; i < rows; ++i) {
        JxAudioData& r = tableRows[i];
        Jx_Ea_SetOutFileName(i, r.getOutFileName().toStdWString().c_str());
        Jx_Ea_SetFormat(i, GeneralDef::str2Format(r.getFormat()), L"",
                        r.getBitrate().toStdWString().c_str(), r.getSampleRate().toInt(),
                        GeneralDef::str2Channels(r.getChannel()));
        Jx_Ea_SetAudio(i, r.getAudioIndex());
        Jx_Ea_SetVolume(i, volumeFromText(r.getVolume()));
        // The clip too, so that a start or end committed just now is what gets converted.
        Jx_Ea_SetRange(i, -1, GeneralDef::strToTime(r.getStart()), GeneralDef::strToTime(r.getEnd()));
        outputs << QString::fromWCharArray(Jx_Ea_GetOutFileName(i));
        sources << r.getFileName();
    }

    // Two rows that would write one file: the user decides, nothing is replaced unasked.
    for (int i = 0; i < rows; ++i) {
        const int other = outputs.indexOf(outputs[i], i + 1);
        if (other < 0) continue;
        if (QMessageBox::question(
                this, appName(),
                tr("Rows %1 and %2 would both be written to \"%3\". Convert them anyway?")
                    .arg(QString::number(i + 1), QString::number(other + 1), outputs[i]),
                QMessageBox::Ok | QMessageBox::No, QMessageBox::No) != QMessageBox::Ok)
            return;
        break;
    }

    if (!existed && !QDir().mkpath(folder)) {
        QMessageBox::critical(this, appName(),
                              tr("Unable to create the Out Folder \"%1\".").arg(folder),
                              QMessageBox::Ok);
        return;
    }
    if (settingParam(SettingKey::OutFolder).toString().compare(folder, Qt::CaseInsensitive) != 0)
        setSettingParam(SettingKey::OutFolder, folder);

    Dialog dialog(this, overwrite, rows);
    dialog.setSources(sources);
    dialog.exec();
}
