/*
 * Qt Test checks for the About, Trace Output and shut-down windows and the picture canvas: their
 * fixed sizes, window flags, widget geometry, texts, closing behaviour and centring. The About
 * window is reached only through its static single-instance calls (showSingle, instance), so each
 * About test ends with closeAbout to leave no instance behind for the next. Tests that point
 * AboutWindow at a temporary resources folder hand it an empty folder before returning, because
 * the temporary folder is deleted when the test ends. Qt Test runs the slots in declaration order,
 * which the first About test depends on.
 */
#include "Legibility.h"
#include "Screenshot.h"
#include "widgets/AboutWindow.h"
#include "widgets/PictureCanvas.h"
#include "widgets/ShutdownWindow.h"
#include "widgets/TraceWindow.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <qtestspontaneevent.h>

class TestWindows : public QObject
{
    Q_OBJECT

private slots:
    // Gives the About window's version label a known value; aboutVersionLabel changes it and
    // restores it afterwards.
    void initTestCase() { QCoreApplication::setApplicationVersion(QStringLiteral(WMMU_VERSION)); }
    // First: the device picture is loaded once per run, so this must see it unloaded.
    void aboutPictureLoadsOnceAndRetriesUntilThen();
    void aboutPictureInBothLayouts_data();
    void aboutPictureInBothLayouts();
    void pictureCanvasDrawsAtOwnSizeCutAtEdges();
    void aboutLayout();
    void aboutVersionLabel_data();
    void aboutVersionLabel();
    void aboutClickCloses_data();
    void aboutClickCloses();
    void aboutIsSingleAndCentred();
    void aboutLightUnderADarkScheme();

    void traceLayout();
    void traceEntriesAndScrolling();
    void traceCloses_data();
    void traceCloses();

    void shutdownWindowLayout();
    void shutdownWindowCentresOnMain_data();
    void shutdownWindowCentresOnMain();
    void shutdownWindowRefusesTheUsersClose();
};

// Closes every About window left open by a failed check, so tests stay independent.
static void closeAbout()
{
    // QTRY_VERIFY keeps the event loop running, so a window that is deleted some time after
    // close() is still waited for.
    if (AboutWindow *w = AboutWindow::instance()) {
        w->close();
        QTRY_VERIFY(!AboutWindow::instance());
    }
}

// Pixel positions are the same in both images because the canvas draws the picture at its own size
// from the top-left corner.
static bool sameImage(const QImage &canvas, const QImage &picture)
{
    // Compare where the picture is opaque: there the canvas must show exactly it.
    int compared = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (qAlpha(p) != 255)
                continue;
            // Masking with 0xFFFFFF drops the alpha byte, so only the colour has to match.
            if ((canvas.pixel(x, y) & 0xFFFFFF) != (p & 0xFFFFFF))
                return false;
            ++compared;
        }
    // Needing more than 1000 matching pixels keeps a nearly transparent or tiny image from passing
    // with nothing compared; a full 100x86 picture has 8600 pixels.
    return compared > 1000;
}

void TestWindows::aboutPictureLoadsOnceAndRetriesUntilThen()
{
    // The build puts the picture into the Resources folder beside bin/.
    const QString builtPicture = AboutWindow::resourcesFolder() + QStringLiteral("/qxl.png");
    QVERIFY2(QFile::exists(builtPicture), qPrintable(builtPicture));
    const QImage reference(builtPicture);
    QVERIFY(!reference.isNull());
    // The picture must fit the 100x86 canvas that aboutLayout checks, or sameImage would read
    // canvas pixels that are not there.
    QVERIFY(reference.width() <= 100 && reference.height() <= 86);

    QTemporaryDir folder;
    // Points the lookup at an empty folder so the missing-file and junk-file cases can be set up
    // there.
    AboutWindow::setResourcesFolder(folder.path());
    const QString target = folder.filePath(QStringLiteral("qxl.png"));

    // No picture file: the window opens with an empty picture area.
    AboutWindow *w = AboutWindow::showSingle(nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->Canvas1->picture().isNull());
    const QImage empty = w->Canvas1->grab().toImage();
    // (50, 43) is the centre of the 100x86 canvas; with no picture it shows the window background.
    QCOMPARE(empty.pixelColor(50, 43), w->palette().color(QPalette::Window));
    closeAbout();

    // A file that is no picture: still empty, and no harm done.
    {
        // The file is closed at the end of this block, so its bytes are on disk before the window
        // tries to read them.
        QFile junk(target);
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a picture at all");
    }
    w = AboutWindow::showSingle(nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(w->Canvas1->picture().isNull());
    closeAbout();

    // The picture arrives: the next opening tries again and draws it.
    QVERIFY(QFile::remove(target));
    QVERIFY(QFile::copy(builtPicture, target));
    w = AboutWindow::showSingle(nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->Canvas1->picture().size(), reference.size());
    QVERIFY(sameImage(w->Canvas1->grab().toImage(), reference));
    saveScreenshot(w, QStringLiteral("about-window"));
    closeAbout();

    // Once loaded it is kept: gone from disk, still shown.
    QVERIFY(QFile::remove(target));
    w = AboutWindow::showSingle(nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(sameImage(w->Canvas1->grab().toImage(), reference));
    closeAbout();
    AboutWindow::setResourcesFolder({});
}

// The build tree and a portable copy keep the picture in Resources beside bin/; an
// installed copy keeps it in share/wendmoor-mmu.
void TestWindows::aboutPictureInBothLayouts_data()
{
    // Paths are relative to the temporary root that stands for the program's copy; bin/ sits below
    // the same root.
    QTest::addColumn<QStringList>("present"); // picture files below the copy's root
    QTest::addColumn<QString>("found");
    const QString bundle = QStringLiteral("Resources/qxl.png");
    const QString installed = QStringLiteral("share/wendmoor-mmu/qxl.png");
    QTest::newRow("build tree, portable copy") << QStringList{bundle} << bundle;
    QTest::newRow("installed") << QStringList{installed} << installed;
    QTest::newRow("both: the bundle's first") << QStringList{installed, bundle} << bundle;
    // With no file present the bundle path is still returned, so a later check fails on a clear
    // path.
    QTest::newRow("neither: looked for in the bundle") << QStringList{} << bundle;
}

void TestWindows::aboutPictureInBothLayouts()
{
    QFETCH(QStringList, present);
    QFETCH(QString, found);
    QTemporaryDir root;
    for (const QString &file : present) {
        // mkpath also creates the missing parent folders; the files stay empty because only where
        // they are found is checked.
        QVERIFY(QDir().mkpath(QFileInfo(root.filePath(file)).absolutePath()));
        QFile f(root.filePath(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    AboutWindow::setResourcesFolder(root.filePath(QStringLiteral("Resources")));
    // pictureFile receives the bin folder, while the resources folder was set to root/Resources
    // beside it.
    QCOMPARE(AboutWindow::pictureFile(root.filePath(QStringLiteral("bin"))), root.filePath(found));
    AboutWindow::setResourcesFolder({});
}

void TestWindows::pictureCanvasDrawsAtOwnSizeCutAtEdges()
{
    // Larger than the canvas: red where the canvas is, blue beyond it.
    QImage big(160, 120, QImage::Format_RGB32);
    // Only the top-left 100x86 area, the canvas's size, is red, so any scaling would bring blue
    // into view.
    big.fill(Qt::blue);
    for (int y = 0; y < 86; ++y)
        for (int x = 0; x < 100; ++x)
            big.setPixel(x, y, qRgb(255, 0, 0));
    QWidget window;
    window.resize(200, 200);
    auto *canvas = new PictureCanvas(&window);
    canvas->setGeometry(20, 14, 100, 86);
    canvas->setPicture(big);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QImage shown = window.grab().toImage();
    // The canvas starts at (20, 14), so its red spans window pixels 20..119 and 14..99; (120, 50)
    // and (60, 100) lie one pixel past its right and bottom edges.
    QCOMPARE(shown.pixelColor(20, 14), QColor(Qt::red));
    QCOMPARE(shown.pixelColor(119, 99), QColor(Qt::red));   // not scaled: still red at the far corner
    QVERIFY(shown.pixelColor(120, 50) != QColor(Qt::blue)); // nothing outside the canvas
    QVERIFY(shown.pixelColor(60, 100) != QColor(Qt::blue));
    QCOMPARE(canvas->focusPolicy(), Qt::NoFocus);

    // A smaller picture sits in the top-left corner, the rest stays empty.
    QImage small(30, 20, QImage::Format_RGB32);
    small.fill(Qt::red);
    canvas->setPicture(small);
    const QImage shownSmall = window.grab().toImage();
    QCOMPARE(shownSmall.pixelColor(49, 33), QColor(Qt::red));
    QVERIFY(shownSmall.pixelColor(50, 34) != QColor(Qt::red));
}

void TestWindows::aboutLayout()
{
    AboutWindow *w = AboutWindow::showSingle(nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->windowTitle(), QStringLiteral("About"));
    QCOMPARE(w->size(), QSize(388, 150));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QVERIFY(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(w->Canvas1->geometry(), QRect(20, 14, 100, 86));

    struct Expected
    {
        QLabel *label;
        const char *name;
        QRect geometry;
        int pixelSize;
    };
    // A pixelSize of -1 marks a label that must keep the application's default label font.
    const Expected labels[] = {
        {w->Label1, "Label1", {124, 14, 264, 18}, -1},  {w->VersionLabel, "VersionLabel", {124, 33, 264, 18}, 12},
        {w->Label2, "Label2", {122, 62, 264, 24}, 12},  {w->Label3, "Label3", {122, 83, 264, 18}, 12},
        {w->Label4, "Label4", {122, 104, 264, 18}, 12},
    };
    for (const Expected &e : labels) {
        QCOMPARE(e.label->objectName(), QString::fromLatin1(e.name));
        QCOMPARE(e.label->geometry(), e.geometry);
        QVERIFY(e.label->alignment().testFlag(Qt::AlignHCenter));
        QVERIFY(e.label->wordWrap());
        QCOMPARE(e.label->textInteractionFlags(), Qt::NoTextInteraction);
        QVERIFY(e.label->isVisible() && e.label->isEnabled());
        if (e.pixelSize > 0)
            QCOMPARE(e.label->font().pixelSize(), e.pixelSize);
        else
            QCOMPARE(e.label->font(), QApplication::font(e.label));
        // Each text fits its box: no line is cut off.
        const QRect needed = e.label->fontMetrics().boundingRect(QRect(0, 0, e.geometry.width(), 1000),
                                                                 Qt::TextWordWrap | Qt::AlignHCenter, e.label->text());
        QVERIFY2(needed.height() <= e.geometry.height(), e.name);
    }
    QCOMPARE(w->Label1->text(), QStringLiteral("Wendmoor Message Management Utility"));
    for (QLabel *credit : {w->Label2, w->Label3, w->Label4})
        QVERIFY(!credit->text().isEmpty());
    closeAbout();
}

void TestWindows::aboutVersionLabel_data()
{
    QTest::addColumn<QString>("version");
    QTest::newRow("2.0") << QStringLiteral("2.0");
    QTest::newRow("three parts") << QStringLiteral("1.0.0");
}

void TestWindows::aboutVersionLabel()
{
    QFETCH(QString, version);
    // Saved so the value set in initTestCase is back for the later tests.
    const QString before = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(version);
    AboutWindow *w = AboutWindow::showSingle(nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->VersionLabel->text(), QStringLiteral("Version ") + version);
    closeAbout();
    QCoreApplication::setApplicationVersion(before);
}

void TestWindows::aboutClickCloses_data()
{
    QTest::addColumn<QPoint>("where");
    // Using aboutLayout's geometry, each point lies inside the widget its row names: (5, 140) is
    // below the labels, (250, 20) in Label1, (250, 110) in Label4 and (60, 50) in the canvas.
    QTest::newRow("background") << QPoint(5, 140);
    QTest::newRow("title label") << QPoint(250, 20);
    QTest::newRow("credit label") << QPoint(250, 110);
    QTest::newRow("picture") << QPoint(60, 50);
}

void TestWindows::aboutClickCloses()
{
    QFETCH(QPoint, where);
    QPointer<AboutWindow> w = AboutWindow::showSingle(nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(w));

    // Press alone leaves it open; the release closes it.
    QTest::mousePress(w, Qt::LeftButton, {}, where);
    // The short wait lets any close queued by the press run before the window is checked.
    QTest::qWait(10);
    QVERIFY(w && w->isVisible());
    QTest::mouseRelease(w, Qt::LeftButton, {}, where);
    // The QPointer becomes null only once the window has been deleted, not when it is merely
    // hidden.
    QTRY_VERIFY(w.isNull()); // closed and discarded
    QCOMPARE(AboutWindow::instance(), nullptr);
}

void TestWindows::aboutIsSingleAndCentred()
{
    QWidget mainWindow;
    mainWindow.setGeometry(100, 80, 615, 614);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));

    QPointer<AboutWindow> first = AboutWindow::showSingle(&mainWindow);
    QVERIFY(QTest::qWaitForWindowExposed(first));
    const QRect m = mainWindow.geometry();
    // The window is 388x150, so it is placed (615 - 388) / 2 = 113 and (614 - 150) / 2 = 232 from
    // the main window's top-left corner; integer division drops the half pixel.
    QCOMPARE(first->geometry().topLeft(), QPoint(m.x() + (615 - 388) / 2, m.y() + (614 - 150) / 2));
    // Not a child of the main window: it stays open when the main window goes.
    QCOMPARE(first->parentWidget(), nullptr);

    AboutWindow *second = AboutWindow::showSingle(&mainWindow);
    // A second request returns the open window rather than building another one.
    QCOMPARE(second, first.data());
    int abouts = 0;
    // Counts every top-level AboutWindow, so a hidden second instance would also be caught.
    for (QWidget *top : QApplication::topLevelWidgets())
        abouts += qobject_cast<AboutWindow *>(top) != nullptr;
    QCOMPARE(abouts, 1);

    first->close();
    QTRY_VERIFY(first.isNull());
    // After the instance is deleted a new window is built and shown.
    QPointer<AboutWindow> again = AboutWindow::showSingle(&mainWindow);
    QVERIFY(again);
    QVERIFY(again->isVisible());
    closeAbout();
}

// The About window's labels are black: under a dark desktop its background stays light.
void TestWindows::aboutLightUnderADarkScheme()
{
    // DarkScheme is held for the whole test, so the window is built and checked under the dark
    // scheme.
    DarkScheme dark;
    AboutWindow *w = AboutWindow::showSingle(nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    saveScreenshot(w, QStringLiteral("about-window-dark-scheme"));
    const QStringList problems = legibilityProblems({w->Label1, w->VersionLabel, w->Label2, w->Label3, w->Label4});
    // The window is closed before the check, so it is closed even when the check fails.
    closeAbout();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestWindows::traceLayout()
{
    QPointer<TraceWindow> w = new TraceWindow;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->windowTitle(), QStringLiteral("Trace Output"));
    QCOMPARE(w->size(), QSize(459, 257));
    QCOMPARE(w->minimumSize(), w->maximumSize());
    const Qt::WindowFlags flags = w->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    // Unlike the About window, this one can be minimized but not maximized.
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

    QCOMPARE(w->TextArea1->objectName(), QStringLiteral("TextArea1"));
    QCOMPARE(w->TextArea1->geometry(), QRect(20, 14, 419, 201));
    QVERIFY(w->TextArea1->isReadOnly());
    QVERIFY(w->TextArea1->frameShape() != QFrame::NoFrame);
    QCOMPARE(w->TextArea1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Zero means QPlainTextEdit keeps every block, so old entries are never dropped.
    QCOMPARE(w->TextArea1->maximumBlockCount(), 0);
    QCOMPARE(w->text(), QString());
    QCOMPARE(w->PushButton2->objectName(), QStringLiteral("PushButton2"));
    QCOMPARE(w->PushButton2->text(), QStringLiteral("Close"));
    QCOMPARE(w->PushButton2->geometry(), QRect(359, 226, 80, 20));
    w->close();
}

void TestWindows::traceEntriesAndScrolling()
{
    QPointer<TraceWindow> w = new TraceWindow;
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));

    w->addEntry(QStringLiteral("WRITE: <0x05>"));
    w->addEntry(QStringLiteral("RESPONSE: <0x02>01AB:HI<0x0A>02CQ<0x03>"));
    w->addEntry(QString()); // an empty entry is still a line
    w->addEntry(QStringLiteral("Read Successful!"));
    // Every entry ends in a newline, so the empty entry produces the "\n\n" after the response
    // line.
    QCOMPARE(w->text(),
             QStringLiteral("WRITE: <0x05>\nRESPONSE: <0x02>01AB:HI<0x0A>02CQ<0x03>\n\n"
                            "Read Successful!\n"));

    // Entries do not scroll; scrollToEnd brings the last line into view.
    QScrollBar *bar = w->TextArea1->verticalScrollBar();
    for (int i = 0; i < 60; ++i)
        w->addEntry(QStringLiteral("WRITE: <0x02>01%1<0x03>").arg(i));
    // processEvents lets the layout update the scroll bar's range before it is read.
    QApplication::processEvents();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), 0);
    w->scrollToEnd();
    QCOMPARE(bar->value(), bar->maximum());
    // The text ends in a newline, so the document's last block is empty and the previous one holds
    // entry 59.
    const QTextBlock last = w->TextArea1->document()->lastBlock().previous();
    QCOMPARE(last.text(), QStringLiteral("WRITE: <0x02>0159<0x03>"));
    // A point 4 pixels inside the viewport's bottom-left corner lands on the last entry or below
    // it only when that entry is in view.
    const QPoint bottomLeft(4, w->TextArea1->viewport()->height() - 4);
    QVERIFY(w->TextArea1->cursorForPosition(bottomLeft).blockNumber() >= last.blockNumber());

    // At the end, new entries still leave the view alone until asked.
    const int atEnd = bar->value();
    for (int i = 0; i < 20; ++i)
        w->addEntry(QStringLiteral("RESPONSE: A"));
    QApplication::processEvents();
    QCOMPARE(bar->value(), atEnd);
    QVERIFY(bar->maximum() > atEnd);

    // A read's answer has no blanks: it fills the line it starts on rather than leaving
    // "RESPONSE: " alone there.
    w->addEntry(QStringLiteral("RESPONSE: <0x02>") + QStringLiteral("01<0x0A>").repeated(20));
    const QTextBlock answer = w->TextArea1->document()->lastBlock().previous();
    // The layout is built lazily; asking for the block's rectangle forces it, so the line count
    // below is valid.
    w->TextArea1->document()->documentLayout()->blockBoundingRect(answer); // laid out now
    QVERIFY(answer.layout()->lineCount() > 1);
    // "RESPONSE: " is 10 characters; a first line no longer than that would mean the break came
    // right after the space.
    QVERIFY(answer.layout()->lineAt(0).textLength() > int(QStringLiteral("RESPONSE: ").size()));
    saveScreenshot(w, QStringLiteral("trace-window"));
    w->close();
}

void TestWindows::traceCloses_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Close button") << QStringLiteral("button");
    QTest::newRow("Escape in the text") << QStringLiteral("escape-text");
    QTest::newRow("Escape on the button") << QStringLiteral("escape-button");
}

void TestWindows::traceCloses()
{
    QFETCH(QString, how);
    QPointer<TraceWindow> w = new TraceWindow;
    w->addEntry(QStringLiteral("WRITE: <0x05>"));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Key clicks reach the focused widget only when its window is the active one.
    QApplication::setActiveWindow(w);

    if (how == QStringLiteral("button")) {
        QTest::mouseClick(w->PushButton2, Qt::LeftButton);
    } else {
        // The cast gives the conditional operator a common pointer type for its two branches.
        QWidget *target = how == QStringLiteral("escape-text") ? static_cast<QWidget *>(w->TextArea1) : w->PushButton2;
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
    }
    QTRY_VERIFY(w.isNull()); // closed and discarded with its text
}

void TestWindows::shutdownWindowLayout()
{
    ShutdownWindow w;
    QCOMPARE(w.windowTitle(), QStringLiteral("V5 Utility"));
    QCOMPARE(w.size(), QSize(249, 64));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    const Qt::WindowFlags flags = w.windowFlags();
    // The window is a dialog with no title-bar buttons, so the user has no close button to press.
    QVERIFY(flags.testFlag(Qt::Dialog));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(w.isModal());
    // Without WA_QuitOnClose, this window is not counted when Qt decides whether closing the last
    // window should quit the application.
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
    // Each offset is half the main size minus half of 249x64, rounded down (toward minus infinity,
    // so -74.5 becomes -75); the small row's y is 10 - 32 = -22.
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
    // The offsets assume the window system kept the requested size; this catches one that changed
    // it.
    QCOMPARE(mainWindow.size(), mainSize);

    auto *w = new ShutdownWindow(&mainWindow);
    w->show(); // centres itself on opening
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // The expected rectangle uses the main window's actual position, which the window system may
    // have adjusted.
    QCOMPARE(w->geometry(), QRect(mainWindow.geometry().topLeft() + offset, QSize(249, 64)));

    // Shown again after the main window moved: centred on the new place.
    w->hide();
    const QPoint before = mainWindow.geometry().topLeft();
    mainWindow.move(mainWindow.pos() + QPoint(40, 30));
    // A move can reach the window system later, so the test waits for it before showing the window
    // again.
    QTRY_COMPARE(mainWindow.geometry().topLeft(), before + QPoint(40, 30));
    w->show();
    QTRY_COMPARE(w->geometry().topLeft(), before + QPoint(40, 30) + offset);
    // Only one row saves the screenshot, so the rows do not overwrite the same file.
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
    // The spontaneous flag marks the event as coming from the window system, which is what the
    // window refuses.
    QSpontaneKeyEvent::setSpontaneous(&fromSystem);
    QApplication::instance()->notify(w, &fromSystem); // sendEvent would drop the flag
    QVERIFY(!fromSystem.isAccepted());
    // Escape must not close the window either.
    QTest::keyClick(w, Qt::Key_Escape);
    QVERIFY(w->isVisible());
    // ...the program's own close (at quit) goes through.
    QVERIFY(w->close());
    QVERIFY(!w->isVisible());
}

// QTEST_MAIN builds the QApplication that widgets need and runs the private slots in declaration
// order.
QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
