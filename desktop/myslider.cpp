#include "myslider.h"

MySlider::MySlider(QWidget* parent) : QSlider(parent), startPoint(minimum()), endPoint(minimum()) {}

void MySlider::setStartPoint(int value) {
    startPoint = qBound(minimum(), value, maximum());
    if (startPoint < endPoint) update();
}

void MySlider::setEndPoint(int value) {
    endPoint = qBound(minimum(), value, maximum());
    if (startPoint < endPoint) update();
}

void MySlider::paintEvent(QPaintEvent* event) { QSlider::paintEvent(event); }
