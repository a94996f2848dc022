// The position slider's clip bars, painted over the stock slider.
#include "myslider.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

MySlider::MySlider(QWidget* parent) : QSlider(parent), startPoint(minimum()), endPoint(minimum()) {}

void MySlider::setStartPoint(int value) {
    startPoint = qBound(minimum(), value, maximum());
    if (startPoint < endPoint) update();
}

void MySlider::setEndPoint(int value) {
    endPoint = qBound(minimum(), value, maximum());
    if (startPoint < endPoint) update();
}

void MySlider::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    if (startPoint >= endPoint || maximum() <= 0) return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    QPainter painter(this);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const int w = groove.width();
    const int left = groove.left() + w * startPoint / maximum();
    const int span = w * (endPoint - startPoint) / maximum();
    // The rows come from the widget's height: a style's groove may be too low to hold them.
    const int h = height();
    QRect bar(QPoint(left, h / 3), QPoint(left + span - 1, h / 2 - 2));
    painter.fillRect(bar, QColor(255, 0, 0, 255));
    bar.moveTop(2 * h / 3);
    painter.fillRect(bar, QColor(255, 0, 0, 255));
    // The handle stays on top of the bars.
    option.subControls = QStyle::SC_SliderHandle;
    if (isSliderDown()) {
        option.activeSubControls = QStyle::SC_SliderHandle;
        option.state |= QStyle::State_Sunken;
    }
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}
