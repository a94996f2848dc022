// The reference side of startup_bench: the least a toolkit program does to show a window of the
// main window's fixed size. shown_probe.cpp, linked in, reports when it is drawn and ends it.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(778, 489);
    window.show();
    return app.exec();
}
