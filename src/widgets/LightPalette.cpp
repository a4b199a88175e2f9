#include "LightPalette.h"

#include <QStyle>
#include <QStyleFactory>

#include <memory>

QPalette lightPalette()
{
    // Fusion's own palette is light and fixed: it follows no platform theme.
    static const QPalette palette = [] {
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        return fusion ? fusion->standardPalette() : QPalette(QColor(0xEF, 0xEF, 0xEF));
    }();
    return palette;
}
