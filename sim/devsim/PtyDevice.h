#pragma once

#include <QElapsedTimer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class DeviceModel;
class QSocketNotifier;

// Puts a DeviceModel on the master side of a pseudo-terminal and publishes the terminal as a
// virtual serial port: a symbolic link in the utility's virtual-port folder. The line speed the
// utility sets on its side is read back from the terminal before each batch of bytes is
// handed to the model, so a speed mismatch behaves as on a real line.
class PtyDevice : public QObject
{
    Q_OBJECT
public:
    explicit PtyDevice(DeviceModel &model, QObject *parent = nullptr);
    ~PtyDevice() override;

    // Creates the pseudo-terminal; false with the reason in error.
    bool open(QString *error);
    // The terminal's path (/dev/pts/N).
    QString terminalPath() const { return m_slavePath; }
    // Publishes the terminal as the virtual port name; false with the reason in error.
    bool publish(const QString &name, QString *error);
    // Removes the link, if it is still ours.
    void unpublish();
    // Milliseconds since open().
    qint64 now() const { return m_clock.elapsed(); }

    // The folder the utility lists virtual ports from.
    static QString portFolder();

signals:
    // A line-drop fault cut the line; the terminal is gone.
    void lineDropped();

private:
    void readHost();
    void sendDue();
    // Hands bytes to the terminal, keeping what it cannot take yet (bounded).
    void writeHost(const QByteArray &bytes);
    void writeWaiting();
    int lineSpeed() const;
    void hangUp();

    DeviceModel &m_model;
    int m_master = -1;
    int m_slave = -1; // kept open so the master never sees a hang-up between two users
    QString m_slavePath;
    QString m_linkPath;
    std::unique_ptr<QLockFile> m_lock; // held while the link is published
    QSocketNotifier *m_notifier = nullptr;
    // On only while bytes wait for room in the terminal.
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_unwritten;
    qint64 m_blockedSinceMs = -1; // since when the terminal has taken nothing (-1: it takes)
    QTimer m_sendTimer;
    QElapsedTimer m_clock;
};
