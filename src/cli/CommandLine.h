#pragma once

#include <QString>
#include <QStringList>

class Clock;
class Interruption;
class QIODevice;
class QTextStream;
class SerialPort;

// wmmu, the command line: the engine's detect, read and write, and the message book kept in
// the window's settings file, without a window. The seams come in from outside, so that the
// commands run against a simulated port on virtual time as well as against the real one.
namespace CommandLine {

// Exit codes.
enum Exit {
    Done = 0,
    BadUsage = 1,        // bad usage or bad input, or the results cannot be written
    PortProblem = 2,     // the port does not exist or cannot be opened
    NoDevice = 3,        // no device answered the probe
    DeviceFailed = 4,    // the device refused or did not answer
    SettingsProblem = 5, // the settings file cannot be read or written, or the window holds it
    Interrupted = 128    // plus the signal's number: a signal stopped the command
};

struct Context
{
    SerialPort &port;
    Clock &clock;
    QTextStream &out; // results
    QTextStream &err; // messages, progress, the trace
    QIODevice &input; // what "-" reads
    // Progress as a bar redrawn in place (err is a terminal), else as plain lines.
    bool errIsTerminal = false;
    // The folder beside the program where the window's settings live when they can; the
    // settings location decides from there, as for the window.
    QString resourcesDir;
    QString version;
    // Where a stop is asked for; none: nothing asks.
    Interruption *interruption = nullptr;
};

// Runs one command; arguments as the program got them, the program's name first.
int run(const QStringList &arguments, Context &context);

} // namespace CommandLine
