// Adding many files to the main window: a drop of count WAV files (1,000 unless told otherwise)
// is sent to the real window, and the time runs from the drop to the table drawn with every row.
// Beside it, in turn (A B A B ...), a plain table of seven columns is filled with the same texts
// the same way and drawn, without the engine, so the engine's probe of each file shows apart.
// A third side registers the same files with the engine alone (Jx_Ea_AddMediaFile, tags off),
// no window. Prints median, minimum and maximum of each side, of the paired ratios, and the cost
// per file. A first round is shown apart and not counted.
//
//   addfiles_bench [count] [repeats]      (default 1000 and 5; offscreen unless DISPLAY is set)
#include <sys/resource.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QMimeData>
#include <QTableWidget>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "desktop_bench_util.h"
#include "jxencode_audio.h"
#include "mainwindow.h"
#include "paint_watch.h"

namespace {

const int kWaitMs = 600000;

struct Run {
    double drop = 0;   // ms: the drop event handled
    double shown = 0;  // ms: the table drawn with every row
};

// One second of a tone as 16-bit mono WAV, made by sox or else by ffmpeg, then copied to count
// distinct names.
QList<QUrl> makeFiles(const std::string& dir, int count)
{
    const std::string seed = dir + "/seed.wav";
    if (!bench::timeProcess({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", seed, "synth", "1",
                             "sine", "440"}).ok &&
        !bench::timeProcess({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i",
                             "sine=frequency=440:sample_rate=44100:duration=1", "-c:a", "pcm_s16le",
                             seed}).ok) {
        std::fprintf(stderr, "cannot make %s with sox or ffmpeg\n", seed.c_str());
        std::exit(1);
    }
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i) {
        const QString path = QString::fromStdString(dir) + QString::asprintf("/clip %04d.wav", i);
        if (!QFile::copy(QString::fromStdString(seed), path)) {
            std::fprintf(stderr, "cannot copy to %s\n", qPrintable(path));
            std::exit(1);
        }
        urls << QUrl::fromLocalFile(path);
    }
    return urls;
}

// The window's debugging lines are dropped; warnings and worse still reach stderr.
void quietDebug(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
}

double msSince(long long start, long long end) { return (end - start) / 1e6; }

// Drops the files on a new main window; the texts of its rows are kept in texts.
Run dropOnWindow(const QList<QUrl>& urls, QVector<QStringList>& texts, QSize& tableSize)
{
    Jx_Ea_ClearMediaFile();
    auto window = std::make_unique<MainWindow>(nullptr);
    window->initContext();
    bench::PaintWatch shown(window.get());
    window->show();
    if (!shown.wait(kWaitMs)) {
        std::fprintf(stderr, "the main window was not drawn\n");
        std::exit(1);
    }
    QTableWidget* table = window->findChild<QTableWidget*>("tableWidget");
    bench::PaintWatch rows(table->viewport());
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    const long long t0 = bench::monotonicNs();
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    const long long t1 = bench::monotonicNs();
    rows.rearm();
    if (!rows.wait(kWaitMs) || table->rowCount() != urls.size()) {
        std::fprintf(stderr, "the table holds %d rows of %d\n", table->rowCount(), int(urls.size()));
        std::exit(1);
    }
    Run run{msSince(t0, t1), msSince(t0, rows.drawn)};
    texts.clear();
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < table->columnCount(); ++c) row << table->item(r, c)->text();
        texts << row;
    }
    tableSize = table->size();
    window.reset();
    Jx_Ea_ClearMediaFile();
    return run;
}

// Fills a plain table of the main window's table size with the texts, as the window fills its
// own: rows inserted one by one with updates off, read-only first two columns.
Run fillPlainTable(const QVector<QStringList>& texts, const QSize& size)
{
    QTableWidget table(0, 7);
    table.resize(size);
    table.setHorizontalHeaderLabels(
        {"FileName", "Duration", "OutFileName", "Audio", "Start", "End", "Volume"});
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setAlternatingRowColors(true);
    table.verticalHeader()->setDefaultSectionSize(19);
    bench::PaintWatch shown(&table);
    table.show();
    if (!shown.wait(kWaitMs)) {
        std::fprintf(stderr, "the plain table was not drawn\n");
        std::exit(1);
    }
    bench::PaintWatch rows(table.viewport());
    const long long t0 = bench::monotonicNs();
    table.setUpdatesEnabled(false);
    for (int r = 0; r < texts.size(); ++r) {
        table.insertRow(r);
        table.setRowHeight(r, 19);
        for (int c = 0; c < 7; ++c) {
            auto* item = new QTableWidgetItem(texts[r][c]);
            if (c < 2) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            table.setItem(r, c, item);
        }
    }
    table.setUpdatesEnabled(true);
    const long long t1 = bench::monotonicNs();
    rows.rearm();
    if (!rows.wait(kWaitMs)) {
        std::fprintf(stderr, "the plain table was not drawn\n");
        std::exit(1);
    }
    return Run{msSince(t0, t1), msSince(t0, rows.drawn)};
}

// The engine alone: every file registered, as the window does, and the jobs cleared after.
double addToEngine(const QList<QUrl>& urls)
{
    Jx_Ea_ClearMediaFile();
    std::vector<std::wstring> paths;
    for (const QUrl& url : urls) paths.push_back(url.toLocalFile().toStdWString());
    const long long t0 = bench::monotonicNs();
    for (const std::wstring& path : paths)
        if (Jx_Ea_AddMediaFile(path.c_str(), 0) < 0) {
            std::fprintf(stderr, "the engine refused a file\n");
            std::exit(1);
        }
    const double ms = msSince(t0, bench::monotonicNs());
    Jx_Ea_ClearMediaFile();
    return ms;
}

std::vector<double> pick(const std::vector<Run>& runs, double Run::*field)
{
    std::vector<double> v;
    for (const Run& r : runs) v.push_back(r.*field);
    return v;
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    bench::ScratchHome home;
    qInstallMessageHandler(quietDebug);
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(images);
    const QList<QUrl> urls = makeFiles(home.path, count);

    std::printf("adding %d one-second WAV files by a drop on the main window, to the table drawn, "
                "beside a plain table filled with the same texts; platform %s; %d runs each, "
                "alternated; load average %s\n",
                count, bench::ScratchHome::platform().c_str(), repeats, bench::loadAverage().c_str());
    QVector<QStringList> texts;
    QSize tableSize;
    const Run firstA = dropOnWindow(urls, texts, tableSize);
    const Run firstB = fillPlainTable(texts, tableSize);
    const double firstC = addToEngine(urls);
    std::printf("first round, not counted: window %.1f ms, plain table %.1f ms, engine alone %.1f ms\n",
                firstA.shown, firstB.shown, firstC);

    std::vector<Run> a, b;
    std::vector<double> engine;
    for (int i = 0; i < repeats; ++i) {
        a.push_back(dropOnWindow(urls, texts, tableSize));
        b.push_back(fillPlainTable(texts, tableSize));
        engine.push_back(addToEngine(urls));
    }
    std::vector<double> ratio, engineShare, perFile, probePerFile, enginePerFile, restPerFile;
    for (int i = 0; i < repeats; ++i) {
        ratio.push_back(a[i].shown / b[i].shown);
        engineShare.push_back(engine[i] / a[i].shown);
        perFile.push_back(a[i].shown / count);
        probePerFile.push_back((a[i].shown - b[i].shown) / count);
        enginePerFile.push_back(engine[i] / count);
        restPerFile.push_back((a[i].shown - b[i].shown - engine[i]) / count);
    }
    std::printf("%-24s %-28s %s\n", "median (min-max), ms", "drop handled", "table drawn");
    std::printf("%-24s %-28s %s\n", "main window", bench::show(bench::spread(pick(a, &Run::drop)), 1).c_str(),
                bench::show(bench::spread(pick(a, &Run::shown)), 1).c_str());
    std::printf("%-24s %-28s %s\n", "plain table", bench::show(bench::spread(pick(b, &Run::drop)), 1).c_str(),
                bench::show(bench::spread(pick(b, &Run::shown)), 1).c_str());
    std::printf("%-24s %-28s\n", "engine alone", bench::show(bench::spread(engine), 1).c_str());
    std::printf("paired ratios: main window / plain table %s; engine alone / main window %s\n",
                bench::show(bench::spread(ratio), 2).c_str(),
                bench::show(bench::spread(engineShare), 2).c_str());
    std::printf("per file, ms: main window %s; less the plain table %s; engine alone %s; "
                "the window's own rest %s\n",
                bench::show(bench::spread(perFile), 3).c_str(),
                bench::show(bench::spread(probePerFile), 3).c_str(),
                bench::show(bench::spread(enginePerFile), 3).c_str(),
                bench::show(bench::spread(restPerFile), 3).c_str());
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("peak memory of this process %.1f MiB; load average at the end %s\n",
                ru.ru_maxrss / 1024.0, bench::loadAverage().c_str());
    return 0;
}
