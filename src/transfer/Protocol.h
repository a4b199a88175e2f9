#pragma once

#include "book/BookRules.h"
#include "link/DeviceKind.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The device's transfer protocol as pure functions: the frames the write sends, the
// acknowledgement rule, and how a read answer splits into the editor's twenty rows.
namespace Protocol {

constexpr char kReadCommand = 0x05;
constexpr char kMessageStart = 0x02;
constexpr char kGroupNameStart = 0x1D;
constexpr char kEnd = 0x03;

// Whether a device kind takes a group-name command before the messages (every kind but the
// generic one).
bool hasGroupNameCommand(DeviceKind kind);
// Commands a group takes when each is acknowledged at once: the messages, and the group
// name where the kind takes one.
int commandsPerGroup(DeviceKind kind);

// Two-digit group field of a frame: "01".."10" for the R-Quill, "00" for the Lumetta, QXL and
// QXL2, empty for the generic kind.
QByteArray groupField(DeviceKind kind, int group);

// 0x1D, the group field, the group name without surrounding white space, 0x03.
QByteArray groupNameFrame(DeviceKind kind, int group, const QString &groupName);

// What a message frame carries: "name:text", or the text alone when the name is empty, or
// nothing when the text is empty. Neither part is trimmed.
QString messagePayload(const QString &name, const QString &text);

// 0x02, the group field (R-Quill only), the message number "01".."20", the payload as UTF-8,
// 0x03.
QByteArray messageFrame(DeviceKind kind, int group, int message, const QString &name, const QString &text);

// Any "A", in either case, anywhere in what came back acknowledges the command.
bool isAcknowledged(const QString &answer);

struct Row
{
    QString name;
    QString text;
    bool operator==(const Row &other) const = default;
};

// How long the read waits for its answer. It must have ended kReadLimitTicks (of 1/60 s)
// after the command, unless it is still arriving then, that is, its last bytes came less than
// kReadQuietMs ago: such an answer is read on until its end marker, until the line has been
// quiet that long, or until the longest answer there can be would have come in whole.
constexpr int kReadLimitTicks = 120;
constexpr int kReadQuietMs = 100;
// The longest read answer, in bytes: the leading byte; twenty lines, each two digits, a name
// and a text of 79 characters together (up to four bytes each in UTF-8) and the colon
// between them; the nineteen LFs between the lines; the end marker.
constexpr int kLongestReadAnswerBytes
    = 1 + BookRules::kMessageCount * (2 + 79 * 4 + 1) + (BookRules::kMessageCount - 1) + 1;

// Milliseconds after the command by which the longest answer has come in whole at baud bit/s
// (ten bits a byte, rounded up) plus the 120 ticks. An unknown speed (0 or less) counts as
// 4800, the slowest the device has.
qint64 readAnswerCapMs(double baud);

// Whether a read that has passed its 120 ticks goes on waiting, sinceCommandMs after the
// command and sinceLastByteMs after the last bytes came (negative: none has come): while
// bytes came less than kReadQuietMs ago and the cap for baud has not been reached.
bool readGoesOnPastLimit(qint64 sinceCommandMs, qint64 sinceLastByteMs, double baud);

// Splits a complete read answer (first character anything, last character 0x03) into twenty
// rows: the first and last characters are dropped, lines are cut at LF, each line's two
// leading characters are skipped. The rest is split at its first colon into name and text
// (the text keeps any further colons), unless the part before the colon is empty or longer
// than the row's name may be, or nothing follows the colon: then all of it is the text.
// Missing lines give empty rows. A row written back as messagePayload() gives the same bytes.
QList<Row> parseReadAnswer(const QString &answer);

} // namespace Protocol
