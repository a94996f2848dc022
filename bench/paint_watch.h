// Watches a widget, or every top-level window when none is given, for its first paint event and
// for the end of the paint pass that drew it: the moment it is on screen.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <functional>

#include "desktop_bench_util.h"

namespace bench {

class PaintWatch : public QObject {
public:
    // Watches target, or with none the application's top-level windows (installed on the
    // application, which must exist).
    explicit PaintWatch(QObject* target, QObject* parent = nullptr)
        : QObject(parent), target(target)
    {
        (target ? target : static_cast<QObject*>(QCoreApplication::instance()))->installEventFilter(this);
    }

    // CLOCK_MONOTONIC nanoseconds of the first paint event and of the end of its paint pass;
    // 0 until then.
    long long firstPaint = 0, drawn = 0;
    // Called once drawn is set.
    std::function<void()> onDrawn;

    // Watches for the next paint from now on.
    void rearm() { firstPaint = drawn = 0; }

    // Runs the event loop until drawn or until timeoutMs have passed; true when drawn.
    bool wait(int timeoutMs)
    {
        if (drawn) return true;
        QEventLoop loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        onDrawn = [&loop] { loop.quit(); };
        loop.exec();
        onDrawn = nullptr;
        return drawn != 0;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || firstPaint) return false;
        if (target ? watched != target
                   : !(watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()))
            return false;
        firstPaint = monotonicNs();
        // The rest of the pass (children, flush to the screen) runs before the loop turns.
        QTimer::singleShot(0, this, [this] {
            drawn = monotonicNs();
            if (onDrawn) onDrawn();
        });
        return false;
    }

private:
    QObject* target;
};

}  // namespace bench
