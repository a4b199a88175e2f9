#include "Screenshot.h"
#include "ui/widgets/ShutdownWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QTest>
#include <qtestspontaneevent.h>

class TestWindows : public QObject
{
    Q_OBJECT

private slots:
    void shutdownWindowLayout();
    void shutdownWindowCentresOnMain_data();
    void shutdownWindowCentresOnMain();
    void shutdownWindowRefusesTheUsersClose();
};

void TestWindows::shutdownWindowLayout()
{
    ShutdownWindow w;
    QCOMPARE(w.windowTitle(), QStringLiteral("V5 Utility"));
    QCOMPARE(w.size(), QSize(249, 64));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(flags.testFlag(Qt::Dialog));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(w.isModal());
    QVERIFY(!w.testAttribute(Qt::WA_QuitOnClose));

    QCOMPARE(w.StaticText1->objectName(), QStringLiteral("StaticText1"));
    QCOMPARE(w.StaticText1->geometry(), QRect(10, 15, 219, 29));
    QCOMPARE(w.StaticText1->text(), QStringLiteral("Shutting Down..."));
    QCOMPARE(w.StaticText1->alignment(), Qt::AlignCenter);
    QVERIFY(!w.StaticText1->wordWrap());
    QCOMPARE(w.StaticText1->textInteractionFlags(), Qt::NoTextInteraction);
}

void TestWindows::shutdownWindowCentresOnMain_data()
{
    QTest::addColumn<QSize>("mainSize");
    QTest::addColumn<QPoint>("offset"); // from the main window's top-left corner
    // 307.5 - 124.5 = 183; 307 - 32 = 275
    QTest::newRow("main window size") << QSize(615, 614) << QPoint(183, 275);
    // 150 - 124.5 = 25.5 -> 25; 50.5 - 32 = 18.5 -> 18
    QTest::newRow("half pixels round down") << QSize(300, 101) << QPoint(25, 18);
    // Smaller than the shut-down window, it hangs over: 50 - 124.5 = -74.5 -> -75; 10 - 32
    QTest::newRow("small main") << QSize(100, 20) << QPoint(-75, -22);
}

void TestWindows::shutdownWindowCentresOnMain()
{
    QFETCH(QSize, mainSize);
    QFETCH(QPoint, offset);
    QWidget mainWindow;
    mainWindow.setGeometry(QRect(QPoint(300, 320), mainSize));
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    QCOMPARE(mainWindow.size(), mainSize);

    auto *w = new ShutdownWindow(&mainWindow);
    w->show(); // centres itself on opening
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->geometry(), QRect(mainWindow.geometry().topLeft() + offset, QSize(249, 64)));

    // Shown again after the main window moved: centred on the new place.
    w->hide();
    const QPoint before = mainWindow.geometry().topLeft();
    mainWindow.move(mainWindow.pos() + QPoint(40, 30));
    QTRY_COMPARE(mainWindow.geometry().topLeft(), before + QPoint(40, 30));
    w->show();
    QTRY_COMPARE(w->geometry().topLeft(), before + QPoint(40, 30) + offset);
    if (QTest::currentDataTag() == QByteArrayLiteral("main window size"))
        saveScreenshot(w, QStringLiteral("shutdown-window"));
}

void TestWindows::shutdownWindowRefusesTheUsersClose()
{
    QWidget mainWindow;
    mainWindow.show();
    auto *w = new ShutdownWindow(&mainWindow);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));

    // A close from the window system (Alt+F4 and the like) is refused...
    QCloseEvent fromSystem;
    QSpontaneKeyEvent::setSpontaneous(&fromSystem);
    QApplication::instance()->notify(w, &fromSystem); // sendEvent would drop the flag
    QVERIFY(!fromSystem.isAccepted());
    QTest::keyClick(w, Qt::Key_Escape);
    QVERIFY(w->isVisible());
    // ...the program's own close (at quit) goes through.
    QVERIFY(w->close());
    QVERIFY(!w->isVisible());
}

QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
