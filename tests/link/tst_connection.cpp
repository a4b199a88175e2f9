/*
 * Checks the main window's serial-port handling through WindowRig, which supplies a fake port list
 * with simulated devices (rig.port), a clock that runs callbacks at set milliseconds (rig.clock),
 * and dialogs that log beeps and messages instead of showing them. Each test fills the rig with
 * ports and devices and may store a port name in the settings file. rig.open() then builds Window1
 * and runs its start-up. The resulting lamp, text and button state is read through shown() and
 * compared with a string that state() builds from the expected values. Timing bounds are read from
 * rig.clock, so they do not depend on how long the test really takes.
 */
#include "WindowRig.h"

#include "DeviceModel.h"
#include "book/GroupEditor.h"
#include "link/ConnectionControl.h"
#include "link/DeviceLink.h"
#include "widgets/BevelButton.h"
#include "widgets/Lamp.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

namespace {
// Lamp colours, compared by QColor::name(). Grey is used for not connected, yellow while
// connecting, green for connected and red for a failed connection.
const QColor kGrey(0xB3, 0xB3, 0xB3);
const QColor kYellow(0xFF, 0xFF, 0x00);
const QColor kGreen(0x00, 0xFF, 0x00);
const QColor kRed(0xFF, 0x00, 0x00);

// Exact dialog texts, so expected message lists can be written as plain string lists.
const QString kNoPorts = QStringLiteral("System has no serial ports!  No way to communicate with device!");
const QString kInvalid = QStringLiteral("Serial Port is Invalid! Select a valid Serial Port.");

// Puts the name under the PortName key of the settings plist before rig.open(), so the window's
// start-up treats it as the stored port.
void storePortName(const QString &file, const QString &name)
{
    plist p(file);
    p.root->SetString(QStringLiteral("PortName"), name);
    p.Save();
}

// Returns the menu's entries in display order, so a whole menu can be checked with one comparison.
QStringList rows(const QComboBox *menu)
{
    QStringList names;
    for (int i = 0; i < menu->count(); ++i)
        names.append(menu->itemText(i));
    return names;
}

// What the link shows, in one comparable string.
QString shown(Window1 &w)
{
    // Lamp colour and text first, then the enabled flag of each button, so a single mismatch shows
    // the whole display at once.
    return QStringLiteral("%1 %2 read=%3 write=%4")
        .arg(w.ConnectedIndicator->color().name(), w.ConnectedText->text())
        .arg(w.ReadButton->isEnabled())
        .arg(w.WriteButton->isEnabled());
}

// Uses %3 twice, so one flag sets both buttons. That matches the tests, where Read and Write are
// always enabled or disabled together.
QString state(const QColor &lamp, const QString &text, bool buttons)
{
    return QStringLiteral("%1 %2 read=%3 write=%3").arg(lamp.name(), text).arg(buttons);
}
}

class tst_Connection : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the stored port name, the expected display, the expected menu row (-1 means
    // nothing is selected), the dialog messages, and the number of beeps. The menu lists ttyS0,
    // ttyUSB0 and ttyUSB1, so rows 0, 1 and 2 stand for those ports.
    void startUp_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("beeps");
        const QString notConnected = state(kGrey, "Not Connected", false);
        QTest::newRow("no stored port") << QString() << notConnected << -1 << QStringList() << 0;
        QTest::newRow("stored port gone") << "ttyGone0" << notConnected << -1 << QStringList() << 0;
        // TTYUSB0 still selects row 1 and connects, so the stored name matches a port regardless
        // of letter case.
        QTest::newRow("stored port, other case")
            << "TTYUSB0" << state(kGreen, "Connected to Lumetta at 9600.", true) << 1 << QStringList() << 0;
        QTest::newRow("lumetta at 9600") << "ttyUSB0" << state(kGreen, "Connected to Lumetta at 9600.", true) << 1
                                         << QStringList() << 0;
        QTest::newRow("nothing on the port")
            << "ttyS0" << state(kRed, "Connection Failed.", false) << 0 << QStringList() << 0;
        // A port that exists but refuses to open gives one beep and one message. The display ends
        // red.
        QTest::newRow("port will not open") << "ttyUSB1" << state(kRed, "Connection Failed.", false) << 2
                                            << QStringList({"Error opening serial port"}) << 1;
    }
    void startUp()
    {
        QFETCH(QString, stored);
        QFETCH(QString, result);
        QFETCH(int, row);
        QFETCH(QStringList, messages);
        QFETCH(int, beeps);
        WindowRig rig;
        // The second argument picks the device kind. In these tests 2 reports as Lumetta, 1 as
        // R-Quill, 3 as QXL, 4 as QXL2, and 0 as a device with no name.
        rig.port.addDevice("ttyUSB0", 2, 9600);
        rig.port.addPort("ttyUSB1");
        rig.port.setOpenError("ttyUSB1", "Device or resource busy");
        if (!stored.isEmpty())
            storePortName(rig.settingsFile(), stored);
        // The window is on screen for the opening's sweep and its boxes.
        QStringList during;
        // Takes a snapshot 100 ms into the opening. When no attempt is made the clock never gets
        // that far, so during stays empty.
        rig.clock.at(100, [&] { during.append(shown(*rig.window) + (rig.window->isVisible() ? "" : " (hidden)")); });
        bool boxesOverTheWindow = true;
        // Folds in the window's visibility at every dialog, so a single box shown while the window
        // is hidden fails the test.
        rig.dialogs.onShow = [&](const FakeDialogs::Shown &) { boxesOverTheWindow &= rig.window->isVisible(); };

        Window1 &w = rig.open();
        QCOMPARE(rows(w.SerialPortMenu), QStringList({"ttyS0", "ttyUSB0", "ttyUSB1"}));
        QCOMPARE(w.SerialPortMenu->currentIndex(), row);
        QCOMPARE(w.connection().port(), row);
        QCOMPARE(shown(w), result);
        QCOMPARE(rig.dialogs.messages(), messages);
        QCOMPARE(rig.dialogs.beeps(), beeps);
        QVERIFY(boxesOverTheWindow);
        QVERIFY(!rig.port.requestToSend());
        if (row < 0) {
            QVERIFY(rig.port.written().isEmpty()); // no attempt at all
            QVERIFY(during.isEmpty());
        } else {
            // Yellow while the sweep runs; the start-up selection started no second attempt.
            QCOMPARE(during, QStringList({state(kYellow, "Connecting... ", false)}));
            // Only a successful open is counted. The row whose open fails therefore expects zero
            // opens.
            QCOMPARE(rig.port.openCount(), messages.isEmpty() ? 1 : 0);
            QVERIFY(!w.link().sensingStatus());
        }
        // Both start-up flags must be cleared by the time rig.open() returns.
        QVERIFY(!w.editor().startup() && !w.connection().startup());
        QCOMPARE(w.connection().portName(), stored); // the stored name stays, present or not
    }

    // The log holds the beep first and then the message. The message detail carries the system's
    // reason for the failed open.
    void openFailureTellsTheSystemsReason()
    {
        WindowRig rig;
        rig.port.addPort("ttyUSB1");
        rig.port.setOpenError("ttyUSB1", "Permission denied");
        storePortName(rig.settingsFile(), "ttyUSB1");
        rig.open();
        QCOMPARE(rig.dialogs.log().size(), 2);
        QCOMPARE(rig.dialogs.log().at(0).kind, FakeDialogs::Kind::Beep);
        QCOMPARE(rig.dialogs.log().at(1).text, QStringLiteral("Error opening serial port"));
        QVERIFY(rig.dialogs.log().at(1).detail.startsWith("Permission denied"));
#ifdef Q_OS_LINUX
        // On Linux the permission case also mentions the dialout group.
        QVERIFY(rig.dialogs.log().at(1).detail.contains("dialout"));
#endif
        // A reason other than permission is passed through unchanged.
        QCOMPARE(ConnectionControl::openFailureDetail("Device or resource busy"),
                 QStringLiteral("Device or resource busy"));
    }

    void machineWithoutPorts()
    {
        WindowRig rig;
        // With ttyS0 gone the system lists no ports at all, so the stored name cannot match
        // anything.
        rig.port.removePort("ttyS0");
        storePortName(rig.settingsFile(), "ttyS0");
        Window1 &w = rig.open();
        QCOMPARE(w.SerialPortMenu->count(), 0);
        QCOMPARE(rig.dialogs.beeps(), 1);
        QCOMPARE(rig.dialogs.messages(), QStringList({kNoPorts}));
        QCOMPARE(shown(w), state(kGrey, "Not Connected", false));

        // ReConnect with nothing chosen: the invalid-port message, and the failed state.
        QTest::mouseClick(w.ReConnectButton, Qt::LeftButton);
        QCOMPARE(rig.dialogs.messages(), QStringList({kNoPorts, kInvalid}));
        QCOMPARE(shown(w), state(kRed, "Connection Failed.", false));
        // After setQuitting() a ReConnect click adds no further message.
        w.connection().setQuitting();
        QTest::mouseClick(w.ReConnectButton, Qt::LeftButton);
        QCOMPARE(rig.dialogs.messages().size(), 2); // quiet once quitting has begun
    }

    // minMs and maxMs bound the clock time used up by the selection. An empty port runs the whole
    // sweep (4000 to 4500 ms). An R-Quill answers within 500 to 1100 ms. A port that will not open
    // fails at once and stays yellow.
    void choosingAPort_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        QTest::newRow("nothing on it") << 0 << state(kRed, "Connection Failed.", false) << QStringList() << 4000
                                       << 4500;
        QTest::newRow("r-quill at 19200")
            << 1 << state(kGreen, "Connected to R-Quill at 19200.", true) << QStringList() << 500 << 1100;
        QTest::newRow("will not open") << 2 << state(kYellow, "Connecting... ", false)
                                       << QStringList({"Unable to open serial port ttyUSB1"}) << 0 << 10;
    }
    void choosingAPort()
    {
        QFETCH(int, row);
        QFETCH(QString, result);
        QFETCH(QStringList, messages);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        WindowRig rig;
        rig.port.addDevice("ttyUSB0", 1, 19200);
        rig.port.addPort("ttyUSB1");
        rig.port.setOpenError("ttyUSB1", "Device or resource busy");
        Window1 &w = rig.open();
        QCOMPARE(w.SerialPortMenu->currentIndex(), -1);

        QStringList during;
        const qint64 start = rig.clock.msecs();
        rig.clock.at(start, [&] { during.append(shown(w)); }); // the yield before the port is opened
        w.SerialPortMenu->setCurrentIndex(row);
        const qint64 took = rig.clock.msecs() - start;

        QCOMPARE(during, QStringList({state(kYellow, "Connecting... ", false)}));
        QCOMPARE(shown(w), result);
        QCOMPARE(rig.dialogs.messages(), messages);
        if (!messages.isEmpty())
            QCOMPARE(rig.dialogs.log().constLast().detail, QStringLiteral("Device or resource busy"));
        QVERIFY2(took >= minMs && took <= maxMs, qPrintable(QString::number(took)));
        QCOMPARE(w.connection().port(), row);
        QCOMPARE(w.connection().portName(), w.SerialPortMenu->itemText(row)); // kept even when it did not open
        // The port counts as open only when the open succeeded. After a failed open openPortName()
        // is empty, even though the chosen name is kept.
        QCOMPARE(rig.port.openPortName(), messages.isEmpty() ? w.connection().portName() : QString());
    }

    void reconnectReadsTheDeviceAgain()
    {
        WindowRig rig;
        DeviceModel &quill = rig.port.addDevice("ttyUSB0", 1, 9600);
        storePortName(rig.settingsFile(), "ttyUSB0");
        Window1 &w = rig.open();
        QVERIFY(w.WriteButton->HasMenu());

        // The device falls silent: ReConnect ends red with both buttons off.
        quill.faults().silent = true;
        QTest::mouseClick(w.ReConnectButton, Qt::LeftButton);
        QCOMPARE(shown(w), state(kRed, "Connection Failed.", false));
        quill.faults().silent = false;
        QTest::mouseClick(w.ReConnectButton, Qt::LeftButton);
        QCOMPARE(shown(w), state(kGreen, "Connected to R-Quill at 9600.", true));

        // A generic device on another port: the Write menu stays from the R-Quill.
        rig.port.addDevice("ttyUSB9", 0, 38400);
        QTest::keyClick(w.SerialPortMenu, Qt::Key_Shift); // lists the ports again
        w.SerialPortMenu->setCurrentIndex(2);
        // A kind-0 device shows no name, only the speed. The Write menu set up for the R-Quill
        // stays in place.
        QCOMPARE(shown(w), state(kGreen, "Connected at 38400.", true));
        QVERIFY(w.WriteButton->HasMenu());
        QVERIFY(rig.dialogs.log().isEmpty());
    }

    void keyDownListsThePortsAgain()
    {
        WindowRig rig;
        rig.port.addDevice("ttyUSB0", 3, 4800);
        rig.port.addPort("ttyUSB1");
        storePortName(rig.settingsFile(), "ttyUSB0");
        Window1 &w = rig.open();
        const int opens = rig.port.openCount();

        rig.port.removePort("ttyS0");
        rig.port.addPort("ttyACM0");
        QTest::keyClick(w.SerialPortMenu, Qt::Key_Shift);
        // Pressing twice checks that relisting replaces the entries rather than adding them again.
        QTest::keyClick(w.SerialPortMenu, Qt::Key_Shift);
        // Each port once, in the system's order; the chosen port still chosen, at its new row.
        QCOMPARE(rows(w.SerialPortMenu), QStringList({"ttyUSB0", "ttyUSB1", "ttyACM0"}));
        QCOMPARE(w.SerialPortMenu->currentIndex(), 0);
        QCOMPARE(w.connection().port(), 0);
        QCOMPARE(rig.port.openCount(), opens); // relisting is no choice
        QCOMPARE(shown(w), state(kGreen, "Connected to QXL at 4800.", true));

        // The key itself goes on to the menu: Down picks the next row, which connects.
        QTest::keyClick(w.SerialPortMenu, Qt::Key_Down);
        QCOMPARE(w.SerialPortMenu->currentText(), QStringLiteral("ttyUSB1"));
        QCOMPARE(rig.port.openPortName(), QStringLiteral("ttyUSB1"));

        // The chosen port is gone: nothing is selected after the relisting.
        rig.port.removePort("ttyUSB1");
        QTest::keyClick(w.SerialPortMenu, Qt::Key_Shift);
        QCOMPARE(rows(w.SerialPortMenu), QStringList({"ttyUSB0", "ttyACM0"}));
        QCOMPARE(w.SerialPortMenu->currentIndex(), -1);
    }

    // Opening the menu lists the ports afresh: one plugged in after the start is there, the
    // chosen port stays chosen (at its new row), and nothing is opened or reconnected.
    void openingTheMenuListsThePortsAfresh()
    {
        WindowRig rig;
        rig.port.addDevice("ttyUSB0", 3, 4800);
        storePortName(rig.settingsFile(), "ttyUSB0");
        Window1 &w = rig.open();
        QCOMPARE(rows(w.SerialPortMenu), QStringList({"ttyS0", "ttyUSB0"}));
        const int opens = rig.port.openCount();
        const QString before = shown(w);
        // Counts index changes, to show that a later popup with an unchanged port list leaves the
        // menu untouched.
        QSignalSpy changes(w.SerialPortMenu, &QComboBox::currentIndexChanged);

        rig.port.removePort("ttyS0");
        rig.port.addPort("ttyACM0"); // plugged in after the start
        QTest::mouseClick(w.SerialPortMenu, Qt::LeftButton);
        QTRY_VERIFY(w.SerialPortMenu->view()->isVisible());
        QCOMPARE(rows(w.SerialPortMenu), QStringList({"ttyUSB0", "ttyACM0"}));
        QCOMPARE(w.SerialPortMenu->currentText(), QStringLiteral("ttyUSB0"));
        QCOMPARE(w.connection().port(), 0);
        QCOMPARE(w.connection().portName(), QStringLiteral("ttyUSB0"));
        w.SerialPortMenu->hidePopup();
        QCOMPARE(rig.port.openCount(), opens);
        QCOMPARE(rig.port.openPortName(), QStringLiteral("ttyUSB0"));
        QCOMPARE(shown(w), before);

        // Nothing changed since: the menu is left as it is, not even touched.
        changes.clear();
        QTest::mouseClick(w.SerialPortMenu, Qt::LeftButton);
        QTRY_VERIFY(w.SerialPortMenu->view()->isVisible());
        w.SerialPortMenu->hidePopup();
        QCOMPARE(changes.size(), 0);

        // The new port is there to be chosen, and choosing it connects as usual.
        rig.port.addDevice("ttyUSB7", 2, 9600);
        // Showing the popup relists the ports, which puts ttyUSB7 at row 2 after ttyUSB0 and
        // ttyACM0.
        w.SerialPortMenu->showPopup();
        w.SerialPortMenu->hidePopup();
        w.SerialPortMenu->setCurrentIndex(2);
        QCOMPARE(shown(w), state(kGreen, "Connected to Lumetta at 9600.", true));
        QVERIFY(rig.dialogs.log().isEmpty());
    }

    // The menu still lists ttyS0, ttyUSB0 and ttyUSB1, but the system list has lost ttyUSB0.
    void staleRowNeverOpensAnotherPort()
    {
        WindowRig rig;
        rig.port.addDevice("ttyUSB0", 2, 9600);
        rig.port.addDevice("ttyUSB1", 4, 9600);
        Window1 &w = rig.open();
        // The adapter at row 1 goes away, so the system's row 1 is now ttyUSB1.
        rig.port.removePort("ttyUSB0");
        // Row 1 names ttyUSB0, which is gone. The choice is refused with the invalid-port message
        // rather than opening the system's row 1, ttyUSB1.
        w.SerialPortMenu->setCurrentIndex(1);
        QCOMPARE(rig.dialogs.messages(), QStringList({kInvalid}));
        QCOMPARE(shown(w), state(kRed, "Connection Failed.", false));
        QVERIFY(rig.port.openPortName().isEmpty());
        // Its own row still works, wherever it has moved to in the system's list.
        w.SerialPortMenu->setCurrentIndex(2);
        QCOMPARE(shown(w), state(kGreen, "Connected to QXL2 at 9600.", true));
        // port() follows the system list. ttyUSB1 sits at menu row 2 but at system row 1.
        QCOMPARE(w.connection().port(), 1);
    }

    // A choice or ReConnect during a sweep never runs inside it; the latest runs after it.
    void requestsDuringASweepWaitForItsEnd()
    {
        // ttyS0 holds no device, so the start-up sweep lasts about four seconds. The requests at
        // 1000, 1500 and 2000 ms all fall inside it.
        WindowRig rig;
        rig.port.addDevice("ttyUSB0", 1, 9600);
        rig.port.addDevice("ttyUSB1", 2, 38400);
        storePortName(rig.settingsFile(), "ttyS0"); // nothing there: a four-second sweep
        rig.clock.at(1000, [&] { rig.window->SerialPortMenu->setCurrentIndex(1); });
        rig.clock.at(1500, [&] { QTest::mouseClick(rig.window->ReConnectButton, Qt::LeftButton); });
        rig.clock.at(2000, [&] { rig.window->SerialPortMenu->setCurrentIndex(2); });
        QStringList inUse;
        // Probes one millisecond after each request. ttyS0 is still the open port each time, which
        // shows that no request ran inside the sweep.
        for (int at : {1001, 1501, 2001})
            rig.clock.at(at, [&] { inUse.append(rig.port.openPortName()); });

        Window1 &w = rig.open();
        QCOMPARE(inUse, QStringList({"ttyS0", "ttyS0", "ttyS0"}));
        // Two opens: one for the start-up and one for the latest choice, row 2 (ttyUSB1). The
        // earlier choice and the ReConnect were superseded.
        QTRY_COMPARE(rig.port.openCount(), 2); // once, for the latest choice
        QCOMPARE(rig.port.openPortName(), QStringLiteral("ttyUSB1"));
        QCOMPARE(w.SerialPortMenu->currentText(), QStringLiteral("ttyUSB1"));
        QCOMPARE(shown(w), state(kGreen, "Connected to Lumetta at 38400.", true));
        QCOMPARE(w.connection().portName(), QStringLiteral("ttyUSB1"));
        QTest::qWait(20);
        QCOMPARE(rig.port.openCount(), 2);
        QVERIFY(rig.dialogs.log().isEmpty());
    }

    void closeDuringASweepWaitsAndDropsRequests()
    {
        WindowRig rig;
        rig.port.addDevice("ttyUSB0", 1, 9600);
        storePortName(rig.settingsFile(), "ttyS0");
        int quits = 0;
        bool closed = true;
        // At 800 ms the sweep is still running. The choice and the close are both made inside it.
        rig.clock.at(800, [&] {
            QObject::connect(rig.window.get(), &Window1::quitRequested, [&] { ++quits; });
            rig.window->SerialPortMenu->setCurrentIndex(1);
            closed = rig.window->close();
        });
        Window1 &w = rig.open();
        // close() returns false while the sweep runs. Quitting is only flagged, and quitRequested
        // is emitted after the sweep ends.
        QVERIFY(!closed);
        QVERIFY(w.connection().quitting());
        QCOMPARE(quits, 0);
        QTRY_VERIFY(quits >= 1);           // the shut-down timer quits once the sweep has ended
        QCOMPARE(rig.port.openCount(), 1); // the choice made before the close was dropped
        QVERIFY(rig.dialogs.messages().isEmpty());
    }

    void vanishingPortIsReportedOnce()
    {
        WindowRig rig;
        rig.port.addDevice("ttyUSB0", 3, 19200);
        storePortName(rig.settingsFile(), "ttyUSB0");
        Window1 &w = rig.open();
        QCOMPARE(shown(w), state(kGreen, "Connected to QXL at 19200.", true));

        // The first loss shows lostPortMessage with the system's detail and closes Serial1.
        rig.port.vanish("The device is no longer there.");
        QTRY_COMPARE(rig.dialogs.messages().size(), 1);
        QCOMPARE(rig.dialogs.log().constLast().text, ConnectionControl::lostPortMessage("ttyUSB0"));
        QCOMPARE(rig.dialogs.log().constLast().detail, QStringLiteral("The device is no longer there."));
        QCOMPARE(shown(w), state(kRed, "Connection Failed.", false));
        QVERIFY(!w.Serial1.isOpen());
        // A second vanish, after the port has already closed, must not add a message.
        rig.port.vanish();
        QTest::qWait(20);
        QCOMPARE(rig.dialogs.messages().size(), 1);
    }

    void vanishingDuringASweepIsReportedAfterIt()
    {
        WindowRig rig;
        rig.port.addDevice("ttyUSB0", 3, 4800);
        storePortName(rig.settingsFile(), "ttyUSB0");
        Window1 &w = rig.open();
        const qint64 start = rig.clock.msecs();
        int messagesDuring = -1;
        // The loss happens 300 ms into the sweep started by ReConnect. The probe at 900 ms checks
        // that no message has appeared yet, because the report waits for the sweep to end.
        rig.clock.at(start + 300, [&] { rig.port.vanish(); });
        rig.clock.at(start + 900, [&] { messagesDuring = int(rig.dialogs.messages().size()); });
        QTest::mouseClick(w.ReConnectButton, Qt::LeftButton);
        QCOMPARE(messagesDuring, 0);
        QCOMPARE(shown(w), state(kRed, "Connection Failed.", false));
        QTRY_COMPARE(rig.dialogs.messages(), QStringList({ConnectionControl::lostPortMessage("ttyUSB0")}));
        QTest::qWait(20);
        QCOMPARE(rig.dialogs.messages().size(), 1);
    }

    void lineDropMidAnswerIsALoss()
    {
        // The device hangs up while it sends: the same single report.
        WindowRig rig;
        DeviceModel &quill = rig.port.addDevice("ttyUSB0", 1, 9600);
        storePortName(rig.settingsFile(), "ttyUSB0");
        Window1 &w = rig.open();
        // The simulated device is set to break off its answer partway and drop the line there.
        quill.faults().readCutAt = 5;
        quill.faults().dropAtCut = true;
        w.Serial1.write("\x05");
        rig.clock.advance(100);
        // Nothing partial is left to read once the line has dropped.
        QCOMPARE(w.Serial1.readAll(), QByteArray()); // gone with the line
        QTRY_COMPARE(rig.dialogs.messages(), QStringList({ConnectionControl::lostPortMessage("ttyUSB0")}));
        QCOMPARE(shown(w), state(kRed, "Connection Failed.", false));
    }

    void statusTimerHidesTheStatusField()
    {
        WindowRig rig;
        Window1 &w = rig.open();
        // The timer must start out single-shot, at 2000 ms and inactive. The interval is then cut
        // to 1 ms so the test can watch it hide the field.
        QVERIFY(w.StatusTimer->isSingleShot());
        QCOMPARE(w.StatusTimer->interval(), 2000);
        QVERIFY(!w.StatusTimer->isActive());
        w.StatusField->show();
        w.StatusTimer->setInterval(1);
        w.StatusTimer->start();
        QTRY_VERIFY(!w.StatusField->isVisible());
    }
};

// QTEST_MAIN rather than the GUI-less variant, because the tests create widgets, click them and
// show popups.
QTEST_MAIN(tst_Connection)
#include "tst_connection.moc"
