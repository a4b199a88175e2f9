#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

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

// What one port of several runs on: a serial port object and a clock of its own, made and
// used on that port's worker thread.
class PortLine
{
public:
    virtual ~PortLine() = default;
    virtual SerialPort &port() = 0;
    virtual Clock &clock() = 0;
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
    // A line for one of several ports, called on that port's worker thread with the port's
    // name; none: a command takes one port only. One port alone uses port and clock above,
    // on the calling thread.
    std::function<std::unique_ptr<PortLine>(const QString &port)> newLine;
};

// Runs one command; arguments as the program got them, the program's name first.
int run(const QStringList &arguments, Context &context);

} // namespace CommandLine
