#pragma once

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

// The application under a dark colour scheme, as a dark desktop gives it, while this lives.
class DarkScheme
{
public:
    DarkScheme() : m_old(QApplication::palette())
    {
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
        dark.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
        dark.setColor(QPalette::Text, Qt::white);
        dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
        dark.setColor(QPalette::ButtonText, Qt::white);
        dark.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
        dark.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x40));
        dark.setColor(QPalette::Mid, QColor(0x25, 0x25, 0x25));
        dark.setColor(QPalette::Dark, QColor(0x10, 0x10, 0x10));
        dark.setColor(QPalette::Shadow, Qt::black);
        QApplication::setPalette(dark);
    }
    ~DarkScheme() { QApplication::setPalette(m_old); }
    DarkScheme(const DarkScheme &) = delete;
    DarkScheme &operator=(const DarkScheme &) = delete;

private:
    QPalette m_old;
};

// Relative luminance, 0 (black) to 1 (white), as contrast ratios are reckoned.
inline double luminance(QRgb rgb)
{
    auto channel = [](int c) {
        const double v = c / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

// Text in the light look, legible: in a picture of each widget as drawn (its frame left out),
// the background (the median brightness) is light, and the pixel that differs most from it (the
// text) stands out by a contrast ratio of 4.5 or more. One line for each widget that fails.
inline QStringList legibilityProblems(const QList<QWidget *> &widgets)
{
    QStringList problems;
    for (QWidget *w : widgets) {
        const QImage picture = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int inset = picture.height() > 8 && picture.width() > 8 ? 3 : 0;
        std::vector<double> levels;
        for (int y = inset; y < picture.height() - inset; ++y)
            for (int x = inset; x < picture.width() - inset; ++x)
                levels.push_back(luminance(picture.pixel(x, y)));
        if (levels.empty()) {
            problems << w->objectName() + QStringLiteral(": nothing drawn");
            continue;
        }
        std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
        const double lb = levels[levels.size() / 2];
        double lt = lb;
        for (double l : levels)
            if (std::abs(l - lb) > std::abs(lt - lb))
                lt = l;
        const double contrast = (std::max(lb, lt) + 0.05) / (std::min(lb, lt) + 0.05);
        if (lb < 0.5 || contrast < 4.5)
            problems << QStringLiteral("%1: background luminance %2, contrast %3")
                            .arg(w->objectName())
                            .arg(lb, 0, 'f', 2)
                            .arg(contrast, 0, 'f', 1);
    }
    return problems;
}
