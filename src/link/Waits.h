#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class Clock;
class QObject;
class QStringDecoder;
class SerialPort;

// Every wait for the device, in one place. They poll the port every 5 ms and differ in what
// runs meanwhile and in when they stop:
//  - the probe sleeps without running events and takes the whole first non-empty read;
//  - a write's acknowledgement lets events run the whole 5 ms before it reads (so an answer
//    whose bytes come a little apart is read whole) and stops at the first text;
//  - the read lets events run, waking when data arrives, until its end marker.
// Where events run, anything can happen meanwhile, the window and the part waiting in it
// going away included: those waits take the waiting object and report whether it is still
// there, and the caller returns at once, touching nothing, when it is not.
namespace Waits {

constexpr int kPollMs = 5;

// The probe's answer: everything the first non-empty read returned, or nothing when more
// than limitTicks passed without a byte. No events run.
QByteArray probeAnswer(SerialPort &port, Clock &clock, int limitTicks);

// A write's acknowledgement: polls, letting events run, until answer (which may already
// hold text from before) is not empty, the port has gone, or more than limitTicks have
// passed since the call. What arrives is decoded by utf8 and appended to answer. False when
// owner went away meanwhile.
[[nodiscard]] bool acknowledgement(SerialPort &port, Clock &clock, QStringDecoder &utf8, QString &answer,
                                   int limitTicks, const QObject *owner);

// The read's answer: polls, letting events run and waking when data arrives, until answer
// ends with endMarker, the port has gone or stop() says to give up. Once more than limitTicks
// have passed since the call, it goes on only while goOnPastLimit(ms since the call, ms since
// bytes last came, or -1 when none came) says the answer is still coming. What arrives is
// decoded by utf8 and appended. False when owner went away.
[[nodiscard]] bool answerUntil(SerialPort &port, Clock &clock, QStringDecoder &utf8, QString &answer, QChar endMarker,
                               int limitTicks, const std::function<bool(qint64, qint64)> &goOnPastLimit,
                               const std::function<bool()> &stop, const QObject *owner);

// Lets pending events run once; false when owner went away meanwhile.
[[nodiscard]] bool yieldOnce(Clock &clock, const QObject *owner);
// Lets events run for ms; false when owner went away meanwhile.
[[nodiscard]] bool yieldFor(Clock &clock, int ms, const QObject *owner);

} // namespace Waits
