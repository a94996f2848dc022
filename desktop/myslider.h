// The position slider of the preview, drawing the clip between its start and end marks as two red
// bars over the stock slider.
#pragma once

#include <QSlider>

class MySlider : public QSlider {
public:
    explicit MySlider(QWidget* parent = nullptr);

    // Marks in slider units, clamped to the range; a repaint follows when start < end.
    void setStartPoint(int value);
    void setEndPoint(int value);
    int getStartPoint() const { return startPoint; }
    int getEndPoint() const { return endPoint; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int startPoint;
    int endPoint;
};
