// The main window at 200% (QT_SCALE_FACTOR=2, set before the application starts): the drawn
// widgets are drawn for the finer pixels, not enlarged from 100% nor drawn at half size.
#include "WindowRig.h"

#include "widgets/BevelButton.h"
#include "widgets/Lamp.h"
#include "widgets/ProgressWheel.h"

#include <QApplication>
#include <QPushButton>

class TestScaled : public QObject
{
    Q_OBJECT
private slots:
    void drawnWidgetsAtTwiceTheScale();
};

namespace {
// The widget as drawn on the window, in device pixels.
QImage drawn(QWidget *w)
{
    QImage image = w->parentWidget()->grab(w->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1);
    return image;
}

// Pixels of the image darker than the middle grey.
int darkPixels(const QImage &image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}
}

void TestScaled::drawnWidgetsAtTwiceTheScale()
{
    WindowRig rig;
    rig.port.addDevice(QStringLiteral("ttyUSB0"), 1, 9600); // an R-Quill: the Write menu's arrow
    writeSettings(rig.settingsFile(), {}, 40, 40, QStringLiteral("ttyUSB0"));
    Window1 &w = rig.open();
    QCOMPARE(w.devicePixelRatio(), 2.0);
    QVERIFY(w.WriteButton->HasMenu());
    w.ProgressWheel1->show();

    const QString build = qEnvironmentVariable("WMMU_BINARY_DIR");
    if (!build.isEmpty() && QDir().mkpath(build + QStringLiteral("/screenshots")))
        w.grab().save(build + QStringLiteral("/screenshots/main-window-200.png"));

    // The lamp: 30 device pixels across, a smooth circle with a border two pixels thick.
    const QImage lamp = drawn(w.ConnectedIndicator);
    QCOMPARE(lamp.size(), QSize(30, 30));
    QCOMPARE(lamp.pixelColor(15, 15), QColor(0x00, 0xFF, 0x00));
    QCOMPARE(lamp.pixelColor(4, 15), QColor(0x00, 0xFF, 0x00));
    for (const QPoint &edge : {QPoint(15, 0), QPoint(15, 1), QPoint(0, 15), QPoint(1, 15), QPoint(29, 15)})
        QVERIFY2(qGray(lamp.pixel(edge)) < 90,
                 qPrintable(QStringLiteral("border at %1,%2").arg(edge.x()).arg(edge.y())));
    QCOMPARE(lamp.pixelColor(15, 4), QColor(0x00, 0xFF, 0x00)); // inside the border: the fill again
    QCOMPARE(lamp.pixelColor(0, 0), w.palette().color(QPalette::Window));

    // The wheel: its spokes reach across the 32 device pixels, not only the middle 16.
    const QImage wheel = drawn(w.ProgressWheel1);
    QCOMPARE(wheel.size(), QSize(32, 32));
    QRect inked;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (qGray(wheel.pixel(x, y)) < 160)
                inked |= QRect(x, y, 1, 1);
    QVERIFY2(inked.width() >= 26 && inked.height() >= 26,
             qPrintable(QStringLiteral("spokes within %1x%2").arg(inked.width()).arg(inked.height())));

    // The bevel button: its caption as large as the push button's beside it, and its arrow.
    const QImage write = drawn(w.WriteButton);
    QCOMPARE(write.size(), QSize(160, 40));
    const QRect arrow = w.WriteButton->menuArrowRect();
    QVERIFY(arrow.width() >= 8);
    const int writeInk = darkPixels(write.copy(0, 0, 2 * arrow.x(), 40));
    const int readInk = darkPixels(drawn(w.ReadButton));
    QVERIFY2(writeInk > readInk / 2 && writeInk < readInk * 2,
             qPrintable(QStringLiteral("caption ink %1, beside %2").arg(writeInk).arg(readInk)));
}

int main(int argc, char *argv[])
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestScaled test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scaled.moc"
