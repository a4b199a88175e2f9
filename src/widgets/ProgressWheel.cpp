/*
 * A 16-pixel spinner whose timer, running only while the wheel is shown, advances m_step modulo
 * twelve and repaints. paintEvent draws twelve rotated spokes whose opacity falls the further they
 * are behind m_step.
 */
#include "ProgressWheel.h"

#include <QPainter>

ProgressWheel::ProgressWheel(QWidget *parent) : QWidget(parent)
{
    setFixedSize(16, 16);
    setAttribute(Qt::WA_TranslucentBackground);
    // 83 ms times 12 spokes is 996 ms for one full turn.
    m_timer.setInterval(83); // one turn a second
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % Spokes;
        update();
    });
}

void ProgressWheel::showEvent(QShowEvent *)
{
    m_timer.start();
}

void ProgressWheel::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

void ProgressWheel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    const qreal outer = qMin(width(), height()) / 2.0 - 1.0;
    const qreal inner = outer * 0.45;
    QColor ink = palette().color(QPalette::WindowText);
    for (int i = 0; i < Spokes; ++i) {
        // Spokes behind the bright one fade out, like a trail.
        const int age = (m_step - i + Spokes) % Spokes;
        // Age 0 is drawn opaque and age 11 at alpha 0.2; age 6, for example, gives 1 - 0.8*6/11,
        // about 0.56.
        ink.setAlphaF(1.0 - 0.8 * age / (Spokes - 1));
        p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.save();
        p.rotate(i * 360.0 / Spokes);
        p.drawLine(QPointF(0, -inner), QPointF(0, -outer));
        p.restore();
    }
}
