#include "app/ImageBox.h"

#include "graph/DrawGraph.h"

#include <QPainter>

#include <cmath>

ImageBox::ImageBox(QWidget* parent)
    : QWidget(parent), canvas_(GraphWidth, GraphHeight, QImage::Format_RGB32)
{
    canvas_.fill(Qt::white);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageBox::Paint(const std::function<void(QImage&)>& paint)
{
    paint(canvas_);
    const qreal ratio = devicePixelRatioF();
    screen_ = QImage();
    if (ratio > 1) {
        screen_ = QImage(static_cast<int>(std::ceil(GraphWidth * ratio)), static_cast<int>(std::ceil(GraphHeight * ratio)),
                         QImage::Format_RGB32);
        screen_.setDevicePixelRatio(ratio);
        screen_.fill(Qt::white);
        paint(screen_);
    }
    update();
}

void ImageBox::Clear()
{
    canvas_.fill(Qt::white);
    screen_ = QImage();
    update();
}

const QImage& ImageBox::Shown() const
{
    return !screen_.isNull() && screen_.devicePixelRatio() == devicePixelRatioF() ? screen_ : canvas_;
}

void ImageBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), Shown());
}
