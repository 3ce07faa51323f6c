#include "app/ImageBox.h"

#include "graph/DrawGraph.h"

#include <QPainter>

ImageBox::ImageBox(QWidget* parent)
    : QWidget(parent), canvas_(GraphWidth, GraphHeight, QImage::Format_RGB32)
{
    canvas_.fill(Qt::white);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageBox::Clear()
{
    canvas_.fill(Qt::white);
    update();
}

void ImageBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, canvas_);
}
