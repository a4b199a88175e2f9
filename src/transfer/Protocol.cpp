#include "transfer/Protocol.h"

#include "book/TextLength.h"

#include <cmath>

namespace Protocol {

namespace {
QByteArray twoDigits(int n)
{
    return QByteArray::number(n).rightJustified(2, '0');
}

// The text without its first n characters (a surrogate pair counts as one).
QString dropChars(const QString &s, int n)
{
    qsizetype i = 0;
    for (; n > 0 && i < s.size(); --n)
        i += (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) ? 2 : 1;
    return s.mid(i);
}
}

qint64 readAnswerCapMs(double baud)
{
    const double speed = baud > 0 ? baud : 4800.0;
    const double wireMs = std::ceil(kLongestReadAnswerBytes * 10 * 1000.0 / speed);
    return kReadLimitTicks * 1000 / 60 + qint64(wireMs);
}

bool readGoesOnPastLimit(qint64 sinceCommandMs, qint64 sinceLastByteMs, double baud)
{
    const bool arriving = sinceLastByteMs >= 0 && sinceLastByteMs < kReadQuietMs;
    return arriving && sinceCommandMs < readAnswerCapMs(baud);
}

bool hasGroupNameCommand(DeviceKind kind)
{
    return kind != DeviceKind::Generic;
}

int commandsPerGroup(DeviceKind kind)
{
    return BookRules::kMessageCount + (hasGroupNameCommand(kind) ? 1 : 0);
}

QByteArray groupField(DeviceKind kind, int group)
{
    switch (kind) {
    case DeviceKind::Generic: return {};
    case DeviceKind::RQuill: return twoDigits(group + 1);
    case DeviceKind::Lumetta:
    case DeviceKind::Qxl:
    case DeviceKind::Qxl2: break;
    }
    return QByteArrayLiteral("00");
}

QByteArray groupNameFrame(DeviceKind kind, int group, const QString &groupName)
{
    return kGroupNameStart + groupField(kind, group) + groupName.trimmed().toUtf8() + kEnd;
}

QString messagePayload(const QString &name, const QString &text)
{
    if (text.isEmpty())
        return {};
    if (name.isEmpty())
        return text;
    return name + QLatin1Char(':') + text;
}

QByteArray messageFrame(DeviceKind kind, int group, int message, const QString &name, const QString &text)
{
    QByteArray frame(1, kMessageStart);
    if (kind == DeviceKind::RQuill)
        frame += groupField(kind, group);
    frame += twoDigits(message + 1);
    frame += messagePayload(name, text).toUtf8();
    frame += kEnd;
    return frame;
}

bool isAcknowledged(const QString &answer)
{
    return answer.contains(QLatin1Char('A'), Qt::CaseInsensitive);
}

QList<Row> parseReadAnswer(const QString &answer)
{
    // Drop the leading character and the end marker.
    QString body = dropChars(answer, 1);
    body.chop(body.isEmpty() ? 0 : 1);
    const QStringList lines = body.split(QLatin1Char('\n'));
    QList<Row> rows(BookRules::kMessageCount);
    for (int r = 0; r < BookRules::kMessageCount && r < lines.size(); ++r) {
        // The device sends "name:text", or the text alone, after the message number; a text
        // may hold colons of its own (a time, an address), so only a part before the first
        // colon that can be a name is taken for one.
        const QString content = dropChars(lines.at(r), 2);
        const qsizetype colon = content.indexOf(QLatin1Char(':'));
        const QString name = colon > 0 ? content.left(colon) : QString();
        const QString text = colon > 0 ? content.mid(colon + 1) : QString();
        if (name.isEmpty() || text.isEmpty() || TextLength::chars(name) > BookRules::messageNameMaxChars(r)) {
            rows[r].text = content;
        } else {
            rows[r].name = name;
            rows[r].text = text;
        }
    }
    return rows;
}

} // namespace Protocol
