#pragma once

#include <QString>
#include <QStringList>

// The ports the utility offers: the system's serial ports in the system's order, then the
// virtual ports, which are symbolic links to terminal devices in the folder "wendmoor-ports"
// of the user's runtime folder (this is where the device simulator publishes itself).
class QtPortList
{
public:
    // System ports, then virtual ports sorted by name; a virtual port that repeats a system
    // port's name, or whose link dangles, is left out.
    static QStringList names();
    // Starts the search for the system's ports on a worker thread, for the next names() to
    // take: the search reads the system's device tables file by file and takes about as long
    // as building the main window, so at start-up the two run side by side. Later calls of
    // names() search afresh. This search is the only state the list keeps, and it is safe to
    // share: it is guarded by a mutex and taken once, by whichever names() comes first, so
    // devices on several threads may list the ports at the same time.
    static void prefetch();
    // The folder of virtual ports; empty when there is none to be had.
    static QString virtualPortFolder();
    // Virtual ports, sorted by name.
    static QStringList virtualNames();
    // The device a virtual port leads to; empty when name is not a virtual port.
    static QString virtualTarget(const QString &name);
    // The device file a listed port opens: a virtual port's terminal, else the system's.
    static QString deviceOf(const QString &name);
    // Whether path (links followed) is a terminal device: a character device.
    static bool isTerminalDevice(const QString &path);
};
