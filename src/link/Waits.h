#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class Clock;
class QStringDecoder;
class SerialPort;

// Every wait for the device, in one place. They poll the port every 5 ms and differ in what
// runs meanwhile and in when they stop:
//  - the probe sleeps without running events and takes the whole first non-empty read;
//  - a write's acknowledgement lets events run the whole 5 ms before it reads (so an answer
//    whose bytes come a little apart is read whole) and stops at the first text;
//  - the read lets events run, waking when data arrives, until its end marker.
// Where events run, anything can happen meanwhile except one thing: the objects taking part
// in the exchange going away. Their owner never destroys them while an exchange runs (the
// window puts its close off until the exchange has ended; see DeviceExchange), so nothing
// here checks for it.
namespace Waits {

constexpr int kPollMs = 5;

// The probe's answer: everything the first non-empty read returned, or nothing when more
// than limitTicks passed without a byte. No events run.
QByteArray probeAnswer(SerialPort &port, Clock &clock, int limitTicks);

// A write's acknowledgement: polls, letting events run, until answer (which may already
// hold text from before) is not empty, the port has gone, or more than limitTicks have
// passed since the call. What arrives is decoded by utf8 and appended to answer.
void acknowledgement(SerialPort &port, Clock &clock, QStringDecoder &utf8, QString &answer, int limitTicks);

// The read's answer: polls, letting events run and waking when data arrives, until answer
// ends with endMarker, the port has gone or stop() says to give up. Once more than limitTicks
// have passed since the call, it goes on only while goOnPastLimit(ms since the call, ms since
// bytes last came, or -1 when none came) says the answer is still coming. What arrives is
// decoded by utf8 and appended.
void answerUntil(SerialPort &port, Clock &clock, QStringDecoder &utf8, QString &answer, QChar endMarker,
                 int limitTicks, const std::function<bool(qint64, qint64)> &goOnPastLimit,
                 const std::function<bool()> &stop);

} // namespace Waits
