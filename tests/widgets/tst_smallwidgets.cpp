/*
 * Exercises three small custom widgets on real shown windows: Lamp's size, colour and painted
 * round shape, ProgressWheel's spinning tied to its visibility, and BevelButton's rows, face
 * clicks and drop-down menu. makeWriteButton builds the same two-row button for every BevelButton
 * test, at (20,20) and 80 by 20, so clicks at x 10 in button coordinates hit the face while the
 * arrow sits at the right end. Each test waits for its window to be exposed before grabbing pixels
 * or sending input. Menu rows are picked from a zero-delay timer because opening the menu blocks
 * in a nested loop.
 */
#include "Screenshot.h"
#include "widgets/BevelButton.h"
#include "widgets/Lamp.h"
#include "widgets/ProgressWheel.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class TestSmallWidgets : public QObject
{
    Q_OBJECT

private slots:
    void lampIsAFilledCircle_data();
    void lampIsAFilledCircle();
    void wheelSpinsOnlyWhileVisible();
    void bevelRowsAndFace();
    void bevelMenuChoiceActsWithChosenRow();
    void bevelWithoutMenuHasNoArrow();
    void bevelDisabledDoesNothing();
};

void TestSmallWidgets::lampIsAFilledCircle_data()
{
    QTest::addColumn<QColor>("fill");
    // This grey is also the colour a fresh lamp reports, so this row sets the lamp to its starting
    // value.
    QTest::newRow("grey") << QColor(0xB3, 0xB3, 0xB3);
    QTest::newRow("green") << QColor(0x00, 0xFF, 0x00);
    QTest::newRow("red") << QColor(0xFF, 0x00, 0x00);
    QTest::newRow("yellow") << QColor(0xFF, 0xFF, 0x00);
}

void TestSmallWidgets::lampIsAFilledCircle()
{
    QFETCH(QColor, fill);
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: white"));
    auto *lamp = new Lamp(&window);
    lamp->move(10, 10);
    QCOMPARE(lamp->size(), QSize(15, 15));
    QCOMPARE(lamp->color(), QColor(0xB3, 0xB3, 0xB3)); // fresh lamps are grey
    lamp->setColor(fill);
    QCOMPARE(lamp->color(), fill);
    window.resize(35, 35);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The grab covers exactly the lamp's 15 by 15 area, so image coordinates equal lamp
    // coordinates, with the centre at (7,7).
    const QImage img = window.grab(QRect(10, 10, 15, 15)).toImage();
    // Filled in the middle, black on the border, untouched in the corners: an oval.
    QCOMPARE(img.pixelColor(7, 7), fill);
    // (4,10) is 3 across and 3 down from the centre, about 4.2 pixels out and inside a radius of
    // 7; the corners checked below are about 9.9 out and show the white window.
    QCOMPARE(img.pixelColor(4, 10), fill);
    // The border only has to be dark, gray level under 90, rather than exactly black.
    QVERIFY2(qGray(img.pixel(7, 0)) < 90, "top border is dark");
    QVERIFY2(qGray(img.pixel(0, 7)) < 90, "left border is dark");
    QCOMPARE(img.pixelColor(0, 0), QColor(Qt::white));
    QCOMPARE(img.pixelColor(14, 14), QColor(Qt::white));
    // Only the green row is saved, so each run writes a single lamp picture.
    if (fill == QColor(0x00, 0xFF, 0x00))
        saveScreenshot(&window, QStringLiteral("lamp-green"));
}

void TestSmallWidgets::wheelSpinsOnlyWhileVisible()
{
    QWidget window;
    auto *wheel = new ProgressWheel(&window);
    QCOMPARE(wheel->size(), QSize(16, 16));
    // Hidden before the window shows, so the wheel must not start merely because its window became
    // visible.
    wheel->hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!wheel->isSpinning());

    wheel->show();
    QVERIFY(wheel->isSpinning());
    const int first = wheel->step();
    // QTRY_VERIFY keeps processing events until the step changes, proving the wheel actually
    // advances over time and not only reports spinning.
    QTRY_VERIFY(wheel->step() != first);

    wheel->hide();
    QVERIFY(!wheel->isSpinning());
    // Hiding the window hides the wheel with it, and showing it again restarts it.
    wheel->show();
    window.hide();
    QVERIFY(!wheel->isSpinning());
    window.show();
    QVERIFY(wheel->isSpinning());
}

static BevelButton *makeWriteButton(QWidget *parent)
{
    auto *button = new BevelButton(QStringLiteral("Write"), parent);
    button->setGeometry(20, 20, 80, 20);
    button->addRow(QStringLiteral("Write Current Group"));
    button->addRow(QStringLiteral("Write All Groups"));
    return button;
}

void TestSmallWidgets::bevelRowsAndFace()
{
    QWidget window;
    BevelButton *button = makeWriteButton(&window);
    window.resize(120, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(button->text(), QStringLiteral("Write"));
    QCOMPARE(button->rowCount(), 2);
    QCOMPARE(button->rowText(0), QStringLiteral("Write Current Group"));
    QCOMPARE(button->rowText(1), QStringLiteral("Write All Groups"));
    // Row 2 is past the last row and gives an empty string rather than failing.
    QCOMPARE(button->rowText(2), QString());
    // A new button has no menu arrow, value 0, and its first row checked in the row menu.
    QVERIFY(!button->HasMenu());
    QCOMPARE(button->MenuValue(), 0);
    QVERIFY(button->rowMenu()->actions().at(0)->isChecked());

    // Out-of-range rows are ignored and keep the chosen one.
    button->setMenuValue(5);
    // 5 is above the last index 1 and -1 is below 0; both leave the value at 0.
    button->setMenuValue(-1);
    QCOMPARE(button->MenuValue(), 0);

    button->setHasMenu(true);
    QVERIFY(button->HasMenu());
    QSignalSpy spy(button, &BevelButton::activated);
    // The face is the part left of the arrow segment.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    // One activation, and the face click leaves the chosen row unchanged.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(button->MenuValue(), 0);

    // Keyboard: Space presses the face like a click.
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(spy.count(), 2);
}

void TestSmallWidgets::bevelMenuChoiceActsWithChosenRow()
{
    QWidget window;
    BevelButton *button = makeWriteButton(&window);
    window.resize(120, 120);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    button->setHasMenu(true);
    const QRect arrow = button->menuArrowRect();
    QVERIFY(!arrow.isEmpty());
    // With the button 80 wide, the arrow must reach x 78 or beyond and be narrower than 40 pixels.
    QVERIFY(arrow.right() >= button->width() - 2); // at the right end of the button
    QVERIFY(arrow.width() < button->width() / 2);

    QSignalSpy spy(button, &BevelButton::activated);
    int menuValueWhenActing = -1;
    // Records the row at the moment activated fires, showing the chosen row is already set when
    // the button acts.
    connect(button, &BevelButton::activated, this, [&] { menuValueWhenActing = button->MenuValue(); });

    // The arrow opens the menu in a nested loop; pick the second row from inside it.
    bool menuSeen = false;
    // Armed before the arrow click, this runs inside the menu's nested loop; menuSeen is true only
    // if the popup is the button's own row menu.
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        menuSeen = menu == button->rowMenu();
        if (!menu)
            return;
        QCOMPARE(spy.count(), 0); // opening the menu alone does not act
        saveScreenshot(menu, QStringLiteral("bevel-button-menu"));
        QAction *second = menu->actions().at(1);
        // Clicks the centre of the second row's geometry, which should choose row 1 and act once.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(second).center());
    });
    QTest::mouseClick(button, Qt::LeftButton, {}, arrow.center());
    QVERIFY(menuSeen);
    // QTRY_COMPARE gives pending events time to deliver the activation after the menu loop ends.
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(menuValueWhenActing, 1);
    QCOMPARE(button->MenuValue(), 1);
    // The check mark moves to the chosen row, leaving only one row checked.
    QVERIFY(button->rowMenu()->actions().at(1)->isChecked());
    QVERIFY(!button->rowMenu()->actions().at(0)->isChecked());

    // The face now acts with the row chosen before.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(menuValueWhenActing, 1);

    // Closing the menu without a choice does nothing.
    QTimer::singleShot(0, this, [&] {
        if (QWidget *menu = QApplication::activePopupWidget())
            QTest::keyClick(menu, Qt::Key_Escape);
    });
    QTest::mouseClick(button, Qt::LeftButton, {}, arrow.center());
    // A short wait lets any late activation arrive before checking that none came and the row
    // stayed 1.
    QTest::qWait(20);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(button->MenuValue(), 1);

    saveScreenshot(&window, QStringLiteral("bevel-button"));
}

void TestSmallWidgets::bevelWithoutMenuHasNoArrow()
{
    QWidget window;
    BevelButton *button = makeWriteButton(&window);
    window.resize(120, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    button->setHasMenu(true);
    button->setHasMenu(false);
    QVERIFY(button->menuArrowRect().isEmpty());

    // Where the arrow would be, the face acts; no menu opens.
    QSignalSpy spy(button, &BevelButton::activated);
    // x 76 lies where the arrow would be, yet with the menu turned off that spot counts as face.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 4, 10));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
}

void TestSmallWidgets::bevelDisabledDoesNothing()
{
    QWidget window;
    BevelButton *button = makeWriteButton(&window);
    window.resize(120, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    button->setHasMenu(true);
    button->setEnabled(false);
    QSignalSpy spy(button, &BevelButton::activated);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    // Both a face click and an arrow click are tried, and neither may activate nor open a popup.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->menuArrowRect().center());
    QTest::qWait(20);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
}

QTEST_MAIN(TestSmallWidgets)
#include "tst_smallwidgets.moc"
