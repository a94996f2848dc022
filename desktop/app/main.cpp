// The desktop application: the main window centred on the screen's available area.
#include <QApplication>
#include <QScreen>

#include "mainwindow.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(images);
    MainWindow window(nullptr);
    window.initContext();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    window.move((available.width() - frame.width()) / 2,
                (available.height() - frame.height()) / 2);
    window.show();
    return app.exec();
}
