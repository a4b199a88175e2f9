#pragma once

#include <QString>
#include <QtGlobal>

// The few things the serial port needs of the operating system that Qt does not offer, in one
// place: a port to another system changes this file (and VirtualPortFolder.h) alone.
namespace PortSystemCalls {

// Whether path (links followed) is a character device, as every terminal is; false for a
// dangling link.
bool isCharacterDevice(const QString &path);
// Whether the process pid is running (on this machine).
bool processRunning(qint64 pid);
// Returns once everything written to the open terminal handle has left the line.
void drain(qintptr handle);

} // namespace PortSystemCalls
