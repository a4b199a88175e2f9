#pragma once

#include <QDir>
#include <QWidget>

// Saves a picture of w as <build>/screenshots/<name>.png, for a person to look at.
inline void saveScreenshot(QWidget *w, const QString &name)
{
    const QString build = qEnvironmentVariable("WMMU_BINARY_DIR");
    if (build.isEmpty())
        return;
    const QString dir = build + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
