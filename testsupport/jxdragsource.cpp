// A stand-in for a file manager when the desktop application is driven end to end on a virtual
// screen, where xdotool can press and move the pointer but cannot offer files to drop.
//   jxdragsource FILE...     shows a small window; a left press on it drags the files' URLs
//                            (copy action) until the button is released, then prints the action
//                            the target answered ("drop: copy", "drop: ignore", ...) and exits
//                            two seconds later: a target reads the dropped data from the source
//                            after the drop, so the source must outlive it a while.
//   jxdragsource --clipboard prints the clipboard's text, to read what the application copied.
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {

const char* actionName(Qt::DropAction action) {
    switch (action) {
    case Qt::CopyAction: return "copy";
    case Qt::MoveAction: return "move";
    case Qt::LinkAction: return "link";
    default: return "ignore";
    }
}

class DragSource : public QLabel {
public:
    explicit DragSource(const QList<QUrl>& urls)
        : QLabel(QString("drag %1 file(s)").arg(urls.size())), urls(urls) {
        setAlignment(Qt::AlignCenter);
        setWindowTitle("jxdragsource");
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        auto* data = new QMimeData;
        data->setUrls(urls);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("drop: %s\n", actionName(action));
        std::fflush(stdout);
        QTimer::singleShot(2000, qApp, &QCoreApplication::quit);
    }

private:
    QList<QUrl> urls;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args == QStringList{"--clipboard"}) {
        std::fputs(QGuiApplication::clipboard()->text().toUtf8().constData(), stdout);
        return 0;
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: jxdragsource FILE... | jxdragsource --clipboard\n");
        return 2;
    }
    QList<QUrl> urls;
    for (const QString& path : args) urls << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    DragSource source(urls);
    source.setGeometry(20, 20, 160, 80);
    source.show();
    return app.exec();
}
