#pragma once

#include "plist/Rgb.h"

#include <QColor>

// The property lists' colours as the widgets want them, and back.
inline QColor toQColor(const Rgb &c)
{
    return QColor(c.red, c.green, c.blue);
}

inline Rgb toRgb(const QColor &c)
{
    return Rgb{c.red(), c.green(), c.blue()};
}
