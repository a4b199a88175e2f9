#pragma once

#include "DeviceModel.h"
#include "FakeClock.h"
#include "FakeDialogs.h"
#include "SimulatedPort.h"
#include "plist/PlistDict.h"
#include "plist/PlistFile.h"
#include "settings/Preferences.h"
#include "ui/TraceOutput.h"
#include "ui/Window1.h"
#include "widgets/TraceWindow.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// The simulated port with a hand of our own on the line: bytes can be made to arrive at
// once (ahead of anything the device sends), and every write can be watched.
class ScriptedPort : public SimulatedPort
{
public:
    using SimulatedPort::SimulatedPort;

    // Bytes that have arrived now; gone with the next flush, like anything received.
    void arrive(const QByteArray &bytes) { m_arrived += bytes; }
    // Called after every write, with the bytes written.
    std::function<void(const QByteArray &)> onWrite;
    // Called when a wait until sent returns, the bytes written being out on the line.
    std::function<void()> onSent;

    void write(const QByteArray &bytes) override
    {
        SimulatedPort::write(bytes);
        if (onWrite && isOpen())
            onWrite(bytes);
    }
    void xmitWait() override
    {
        SimulatedPort::xmitWait();
        if (onSent && isOpen())
            onSent();
    }
    QByteArray readAll() override
    {
        QByteArray bytes = isOpen() ? m_arrived : QByteArray();
        m_arrived.clear();
        return bytes + SimulatedPort::readAll();
    }
    qint64 bytesAvailable() const override
    {
        return (isOpen() ? m_arrived.size() : 0) + SimulatedPort::bytesAvailable();
    }
    void flush() override
    {
        SimulatedPort::flush();
        m_arrived.clear();
    }

private:
    QByteArray m_arrived;
};

// A main window on the fakes, opened on port "ttyUSB0" with a device of the given kind at
// 38400 bit/s (found by the first probe of the opening), and a message book of the caller's.
struct TransferRig
{
    explicit TransferRig(int kind, const QStringList &book = {}, int baud = 38400)
        : device(&port.addDevice(QStringLiteral("ttyUSB0"), kind, baud))
    {
        port.addPort(QStringLiteral("ttyS0"));
        plist p(settingsFile());
        p.root->SetString(QStringLiteral("PortName"), QStringLiteral("ttyUSB0"));
        if (!book.isEmpty())
            p.root->SetList(QStringLiteral("GroupMessages"), book, 0, int(book.size()) - 1);
        p.Save();
        prefs = std::make_unique<Preferences>(dialogs, temp.path());
    }

    QString settingsFile() const { return QDir(temp.path()).filePath(QStringLiteral("AppData.plist")); }

    Window1 &open()
    {
        prefs->LoadPreferences();
        window = std::make_unique<Window1>(port, clock, dialogs, *prefs);
        window->Event_Open();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("main window not exposed");
        port.clearWritten();
        return *window;
    }

    // The frames sent since the window opened (probe bytes left out).
    QList<QByteArray> frames() const
    {
        QList<QByteArray> out;
        const QByteArray all = port.written();
        qsizetype at = 0;
        while (at < all.size()) {
            const char c = all.at(at);
            if (c == 0x02 || c == 0x1D) {
                const qsizetype end = all.indexOf('\x03', at);
                const qsizetype stop = end < 0 ? all.size() : end + 1;
                out.append(all.mid(at, stop - at));
                at = stop;
            } else {
                ++at;
            }
        }
        return out;
    }

    // The trace window's entries, one per line; empty when there is no window.
    QStringList traceEntries() const
    {
        TraceWindow *w = window->trace().window();
        if (!w)
            return {};
        QStringList lines = w->text().split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    QTemporaryDir temp;
    FakeDialogs dialogs;
    FakeClock clock;
    ScriptedPort port{clock};
    DeviceModel *device;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<Window1> window;
};
