/*
 * Simulates the device's end of the serial line on a clock its caller supplies: receive() parses
 * host bytes into one-byte commands and framed writes, and answers are queued in m_output as runs
 * stamped with the microsecond they finish arriving, which takeOutput() hands back once that time
 * has passed. m_inputFreeUs and m_outputFreeUs keep bytes in each direction from overlapping, so a
 * later send queues behind an earlier one. Every answer goes through send(const Answer &), which
 * lays out its parts and any line drop or endless stream, whose filler streamUntil() queues
 * lazily.
 */
#include "DeviceModel.h"

#include <QJsonArray>

#include <algorithm>

namespace {
constexpr char kProbe = 0x07;
constexpr char kReadCommand = 0x05;
constexpr char kMessageFrame = 0x02;
constexpr char kGroupFrame = 0x1D;
constexpr char kEnd = 0x03;
constexpr char kReadLead = 0x02;
// A frame longer than this is line garbage, not a frame.
constexpr int kMaxFrame = 4096;
// At most this much filler is queued at a time: a host that has not looked for a long while
// gets the latest of it, and the model's memory stays small.
constexpr qint64 kMaxFillerRun = 4096;
// At 9600 one byte takes 10,000,000 / 9600 = 1041 microseconds (integer division).
constexpr qint64 kBitsUs = 10 * 1000000; // ten bits per byte, in microseconds at 1 bit/s
}

// Out-of-range kinds clamp, so kind 9 becomes 4; the line speed starts at the device's own, so
// nothing is garbled before setLineSpeed().
DeviceModel::DeviceModel(int kind, int baud) : m_kind(std::clamp(kind, 0, kKinds - 1)), m_baud(baud), m_lineSpeed(baud)
{
    const int groups = m_kind == 1 ? 10 : 1;
    for (int g = 0; g < groups; ++g) {
        Group group;
        for (int m = 0; m < kMessages; ++m)
            group.messages.append(QByteArray());
        m_groups.append(group);
    }
}

char DeviceModel::kindByte(int kind)
{
    static const char bytes[kKinds] = {0x07, 0x01, 0x02, 0x03, 0x04};
    return bytes[std::clamp(kind, 0, kKinds - 1)];
}

bool DeviceModel::isSupportedBaud(int baud)
{
    return baud == 38400 || baud == 19200 || baud == 9600 || baud == 4800;
}

qint64 DeviceModel::byteTimeUs(qint64 count) const
{
    // A line speed of 0 or less falls back to the device's speed, which also keeps the division
    // off zero; host bytes take time at the host's speed.
    const int speed = m_lineSpeed > 0 ? m_lineSpeed : m_baud;
    return count * kBitsUs / speed;
}

qint64 DeviceModel::arrivalUs(qint64 startUs, qint64 n) const
{
    return startUs + n * kBitsUs / m_baud;
}

void DeviceModel::receive(const QByteArray &bytes, qint64 nowMs)
{
    // Host bytes start no earlier than the end of the previous batch: 3 bytes sent at 0 ms at 9600
    // end at 3125 µs, so a batch sent at 1 ms starts at 3125.
    const qint64 start = std::max(nowMs * 1000, m_inputFreeUs);
    m_inputFreeUs = start + byteTimeUs(bytes.size());
    // Whatever the host sends ends an endless answer; a command's answer comes after it.
    endStream(start);
    if (m_dropUs >= 0 && m_dropUs <= start)
        return;
    if (m_lineSpeed != m_baud) {
        // At the wrong speed every byte is a framing error to the device.
        m_frame.clear();
        if (m_logger)
            m_logger(Direction::Unreadable, bytes);
        return;
    }
    for (qsizetype i = 0; i < bytes.size(); ++i)
        handleByte(bytes.at(i), start + byteTimeUs(i + 1));
}

void DeviceModel::handleByte(char byte, qint64 doneUs)
{
    // Inside a frame the probe and read bytes are plain data; a new start byte restarts the frame,
    // and a frame that reaches kMaxFrame bytes is dropped, leaving later bytes stray until the
    // next start byte.
    if (!m_frame.isEmpty()) {
        if (byte == kEnd) {
            m_frame.append(byte);
            const QByteArray frame = m_frame;
            m_frame.clear();
            handleFrame(frame, doneUs);
        } else if (byte == kMessageFrame || byte == kGroupFrame) {
            m_frame = QByteArray(1, byte);
        } else if (m_frame.size() >= kMaxFrame) {
            m_frame.clear();
        } else {
            m_frame.append(byte);
        }
        return;
    }

    switch (byte) {
    case kProbe:
        if (m_logger)
            m_logger(Direction::FromHost, QByteArray(1, byte));
        if (!m_faults.silent)
            send(m_faults.noise
                     + (m_faults.probeAnswer.isEmpty() ? QByteArray(1, kindByte(m_kind)) : m_faults.probeAnswer),
                 doneUs);
        break;
    case kReadCommand: {
        if (m_logger)
            m_logger(Direction::FromHost, QByteArray(1, byte));
        if (m_faults.silent)
            break;
        QByteArray answer = readAnswer();
        // Middle noise goes in before the cut, so readCutAt counts its bytes; the leading noise is
        // added after the cut and is never cut. A readCutAt equal to the answer's size cuts
        // nothing.
        answer.insert(answer.size() / 2, m_faults.noiseInside);
        const bool cut = m_faults.readCutAt >= 0 && m_faults.readCutAt < answer.size();
        if (cut)
            answer.truncate(m_faults.readCutAt);
        Answer out;
        out.dropAfter = cut && m_faults.dropAtCut;
        // A cut answer has already lost its last byte, the end marker, so only an uncut one is
        // chopped; a drop at the cut rules out the stream.
        out.streamAfter = m_faults.endless && !out.dropAfter;
        if (out.streamAfter && !cut)
            answer.chop(1); // the end marker
        out.paced = m_faults.noise + answer;
        out.burst = m_faults.burst;
        send(out, doneUs);
        break;
    }
    case kMessageFrame:
    case kGroupFrame: m_frame = QByteArray(1, byte); break;
    default: break; // stray byte between commands
    }
}

int DeviceModel::twoDigits(const QByteArray &bytes, int at)
{
    if (bytes.size() < at + 2)
        return -1;
    const char a = bytes.at(at), b = bytes.at(at + 1);
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return (a - '0') * 10 + (b - '0');
}

void DeviceModel::handleFrame(const QByteArray &frame, qint64 doneUs)
{
    if (m_logger)
        m_logger(Direction::FromHost, frame);
    // These faults log the frame but neither store nor answer it.
    if (m_faults.silent || m_faults.ackSilent)
        return;
    if (m_faults.endless) {
        Answer out;
        out.paced = m_faults.noise;
        out.burst = m_faults.burst;
        out.streamAfter = true;
        send(out, doneUs);
        return;
    }
    // With nakFirst 2 the first two frames are refused whatever they hold and the third is
    // handled; m_naksSent counts only these forced refusals, not the ones for bad content below.
    if (m_faults.nakAlways || m_naksSent < m_faults.nakFirst) {
        ++m_naksSent;
        acknowledge(false, doneUs);
        return;
    }

    const QByteArray body = frame.mid(1, frame.size() - 2);
    // R-Quill frames carry the group number 01-10; the single-group kinds carry "00" in
    // group-name frames and no group number in message frames.
    const bool multiGroup = groupCount() > 1;
    // With several groups, numbers 1 to 10 map to indexes 0 to 9; with a single group only 0 is
    // accepted, and anything else gives -1 and a refusal.
    auto groupOf = [&](int number) { return multiGroup ? number - 1 : (number == 0 ? 0 : -1); };

    int group = -1;
    if (frame.at(0) == kGroupFrame) {
        group = groupOf(twoDigits(body, 0));
        if (group < 0 || group >= groupCount())
            return acknowledge(false, doneUs);
        m_groups[group].name = body.mid(2);
    } else {
        int at = 0;
        if (multiGroup) {
            // Body "0305text" with ten groups stores "text" as message index 4 of group 2; with
            // one group the body is "05text". A missing number gives -1, which becomes -2 and is
            // refused.
            group = twoDigits(body, 0) - 1;
            at = 2;
        } else {
            group = 0;
        }
        const int message = twoDigits(body, at) - 1;
        if (group < 0 || group >= groupCount() || message < 0 || message >= kMessages)
            return acknowledge(false, doneUs);
        m_groups[group].messages[message] = body.mid(at + 2);
    }
    // The last group written becomes current, so a later read answers with it.
    m_current = group;
    ++m_framesStored;
    if (m_memoryChanged)
        m_memoryChanged();
    acknowledge(true, doneUs);
}

void DeviceModel::acknowledge(bool stored, qint64 doneUs)
{
    QByteArray reply = m_faults.ackBytes.isEmpty() ? QByteArray("A") : m_faults.ackBytes;
    if (!stored)
        reply.replace('A', 'N').replace('a', 'n');
    Answer out;
    out.paced = m_faults.noise;
    // Junk inside the answer comes along with its first byte; the others follow one by one.
    out.together = m_faults.noiseInside + reply.left(1);
    out.spaced = reply.mid(1);
    out.gapUs = m_faults.ackGapUs;
    out.burst = m_faults.burst;
    send(out, doneUs);
}

void DeviceModel::send(const QByteArray &bytes, qint64 doneUs, bool dropAfter)
{
    Answer out;
    out.paced = bytes;
    out.dropAfter = dropAfter;
    send(out, doneUs);
}

void DeviceModel::send(const Answer &answer, qint64 doneUs)
{
    const int burst = std::clamp(answer.burst, 0, kMaxBurst);
    const QByteArray bytes = answer.paced + answer.together + answer.spaced;
    if (bytes.isEmpty() && burst == 0 && !answer.streamAfter)
        return;
    if (m_logger) {
        if (burst > 0)
            m_logger(Direction::Burst, QByteArray(burst, kBurstByte));
        if (!bytes.isEmpty())
            m_logger(Direction::ToHost, bytes);
        if (answer.streamAfter)
            m_logger(Direction::Endless, QByteArray());
    }
    // The answer starts after its delay, and never before the previous answer's last byte.
    const qint64 start = std::max(doneUs + qint64(m_faults.answerDelayMs) * 1000, m_outputFreeUs);
    // The burst takes no line time: it is all there as the answer starts.
    if (burst > 0)
        m_output.push_back({start, kBurstByte, burst});
    qint64 n = 0;
    for (char byte : answer.paced)
        m_output.push_back({arrivalUs(start, ++n), byte});
    n += answer.together.size();
    for (char byte : answer.together)
        m_output.push_back({arrivalUs(start, n), byte});
    qint64 lastUs = arrivalUs(start, n);
    // A spaced byte takes its own wire time at least, however short the gap.
    const qint64 stepUs = std::max(answer.gapUs, arrivalUs(0, 1));
    for (char byte : answer.spaced) {
        // With nothing before them, the first spaced byte takes one wire time; each next one
        // follows stepUs later, 1041 µs apart at 9600 when ackGapUs is 0.
        lastUs = n == 0 ? arrivalUs(start, 1) : lastUs + stepUs;
        ++n;
        m_output.push_back({lastUs, byte});
    }
    m_outputFreeUs = lastUs;
    if (answer.dropAfter)
        m_dropUs = m_outputFreeUs;
    if (answer.streamAfter) {
        m_streaming = true;
        m_streamStartUs = m_outputFreeUs;
        m_streamSent = 0;
    }
}

void DeviceModel::streamUntil(qint64 nowUs)
{
    if (!m_streaming || nowUs < m_streamStartUs)
        return;
    // Filler byte n arrives at arrivalUs(start, n); this many have arrived by nowUs.
    const qint64 due = ((nowUs - m_streamStartUs + 1) * m_baud - 1) / kBitsUs;
    // At 9600, 1040 µs after the start gives (1041 * 9600 - 1) / 10^7 = 0, and 1041 µs gives 1,
    // matching the first byte's arrival at 1041.
    if (due <= m_streamSent)
        return;
    // Only kMaxFillerRun bytes are queued, as one run arriving when byte due does; m_streamSent
    // still jumps to due, so the skipped filler is lost.
    const qint64 count = std::min(due - m_streamSent, kMaxFillerRun);
    m_output.push_back({arrivalUs(m_streamStartUs, due), kFillerByte, int(count)});
    m_streamSent = due;
}

void DeviceModel::stopStreaming(qint64 nowMs)
{
    endStream(nowMs * 1000);
}

void DeviceModel::endStream(qint64 nowUs)
{
    if (!m_streaming)
        return;
    streamUntil(nowUs);
    m_outputFreeUs = std::max(m_outputFreeUs, arrivalUs(m_streamStartUs, m_streamSent));
    m_streaming = false;
}

QByteArray DeviceModel::takeOutput(qint64 nowMs)
{
    QByteArray out;
    const qint64 nowUs = nowMs * 1000;
    streamUntil(nowUs);
    // The host's receiver reads at the line speed it is set to: bytes sent at another
    // speed arrive as framing errors, which the terminal hands on as NULs.
    const bool garbled = m_lineSpeed > 0 && m_lineSpeed != m_baud;
    while (!m_output.empty() && m_output.front().arrivalUs <= nowUs) {
        // A run's count copies are appended; a garbled line keeps the count but turns each byte to
        // NUL.
        out.append(m_output.front().count, garbled ? '\0' : m_output.front().byte);
        m_output.pop_front();
    }
    return out;
}

qint64 DeviceModel::nextOutputMs() const
{
    if (!m_output.empty())
        return (m_output.front().arrivalUs + 999) / 1000;
    if (m_streaming)
        return (arrivalUs(m_streamStartUs, m_streamSent + 1) + 999) / 1000;
    return -1;
}

bool DeviceModel::lineDropped(qint64 nowMs) const
{
    return m_dropUs >= 0 && m_dropUs <= nowMs * 1000;
}

void DeviceModel::setGroup(int index, const Group &group)
{
    if (index < 0 || index >= groupCount())
        return;
    Group g = group;
    // An index outside the groups is ignored; the message list is padded with empty messages or
    // cut to kMessages.
    g.messages.resize(kMessages);
    m_groups[index] = g;
}

QByteArray DeviceModel::readAnswer() const
{
    // Layout: the lead byte, "01" and message 1, a line break, "02" and message 2, and so on to
    // "20", then the end byte; empty messages still get their number.
    QByteArray answer(1, kReadLead);
    const Group &g = m_groups.at(m_current);
    for (int m = 0; m < kMessages; ++m) {
        if (m > 0)
            answer.append('\n');
        answer.append(QByteArray::number(m + 1).rightJustified(2, '0'));
        answer.append(g.messages.at(m));
    }
    answer.append(kEnd);
    return answer;
}

QJsonObject DeviceModel::memoryToJson() const
{
    QJsonArray groups;
    for (const Group &g : m_groups) {
        QJsonArray messages;
        for (const QByteArray &m : g.messages)
            messages.append(QString::fromUtf8(m));
        groups.append(QJsonObject{{"name", QString::fromUtf8(g.name)}, {"messages", messages}});
    }
    return QJsonObject{{"kind", m_kind}, {"current", m_current}, {"groups", groups}};
}

bool DeviceModel::memoryFromJson(const QJsonObject &json, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QJsonValue groupsValue = json.value("groups");
    if (!groupsValue.isArray())
        return fail(QStringLiteral("\"groups\" is not a list"));
    const QJsonArray groups = groupsValue.toArray();
    // Work on a copy so any failure leaves m_groups untouched; extra JSON groups are ignored,
    // missing ones keep their current contents, and "kind" is not read.
    QList<Group> loaded = m_groups;
    for (int g = 0; g < std::min<int>(groups.size(), groupCount()); ++g) {
        if (!groups.at(g).isObject())
            return fail(QStringLiteral("group %1 is not an object").arg(g + 1));
        const QJsonObject group = groups.at(g).toObject();
        // A missing "messages" reads as an empty list, clearing every message of that group; short
        // lists are padded with empty messages.
        const QJsonArray messages = group.value("messages").toArray();
        if (!group.value("name").isString() || messages.size() > kMessages)
            return fail(QStringLiteral("group %1 has no name or too many messages").arg(g + 1));
        loaded[g].name = group.value("name").toString().toUtf8();
        for (int m = 0; m < kMessages; ++m)
            loaded[g].messages[m] = m < messages.size() ? messages.at(m).toString().toUtf8() : QByteArray();
    }
    m_groups = loaded;
    m_current = std::clamp(json.value("current").toInt(0), 0, groupCount() - 1);
    return true;
}
