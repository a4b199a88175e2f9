/*
 * Keeps a copy of one image and paints it unscaled at the top-left corner. setPicture schedules a
 * repaint, and a null image paints nothing.
 */
#include "PictureCanvas.h"

#include <QPainter>

PictureCanvas::PictureCanvas(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PictureCanvas::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void PictureCanvas::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.setClipRect(rect());
    p.drawImage(QPoint(0, 0), m_picture);
}
