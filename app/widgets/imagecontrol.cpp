#include "app/widgets/imagecontrol.h"

#include <QPaintEvent>
#include <QPainter>

ImageControl::ImageControl(QWidget *parent)
    : QWidget(parent)
{
}

void ImageControl::setPicture(const Picture &picture)
{
    m_picture = picture;
    if (picture.width() > 0 && picture.height() > 0)
        resize(picture.size());
    update();
}

void ImageControl::paintEvent(QPaintEvent *event)
{
    // The preview decodes a picture before it hands it over: drawing it throws
    // nothing.
    QPainter painter(this);
    m_picture.draw(painter, event->rect());
}
