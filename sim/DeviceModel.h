#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <deque>
#include <functional>

// The device's side of the serial protocol: it identifies itself, sends its current group's
// messages, and stores group names and messages written to it. It keeps no clock of its own:
// every call says what time it is ("now", in ms), and each byte it sends becomes readable only
// once its wire time (10 bits at the line speed) has passed. So the same model runs on the
// tests' virtual time and on the simulator's real time.
class DeviceModel
{
public:
    // The answers to the identification byte, by kind: 0 generic, 1 R-Quill, 2 Lumetta,
    // 3 QXL, 4 QXL2.
    static constexpr int kKinds = 5;
    static constexpr int kMessages = 20;

    // Misbehaviour to inject; all off by default.
    struct Faults
    {
        // Answer frames with "N" instead of "A": the first nakFirst frames, or every frame.
        int nakFirst = 0;
        bool nakAlways = false;
        // Answer nothing at all (not even the identification byte).
        bool silent = false;
        // Take no frame and acknowledge none (the other answers still go out).
        bool ackSilent = false;
        // Send only the first readCutAt bytes of each read answer (-1: the whole answer).
        int readCutAt = -1;
        // With readCutAt: the line drops after the cut bytes have been sent.
        bool dropAtCut = false;
        // Bytes sent before every answer.
        QByteArray noise;
        // Time between the end of a command and the start of its answer, in ms.
        int answerDelayMs = 0;
        // Answers the identification byte with these bytes instead of the kind's byte.
        QByteArray probeAnswer;
    };

    struct Group
    {
        QByteArray name;
        // Each message as it came in a message frame: "name:text", "text" or empty.
        QList<QByteArray> messages;
    };

    // Unreadable: bytes that came at a line speed other than the device's own.
    enum class Direction { FromHost, ToHost, Unreadable };
    using FrameLogger = std::function<void(Direction, const QByteArray &)>;

    DeviceModel(int kind, int baud);

    int kind() const { return m_kind; }
    int baud() const { return m_baud; }
    // The byte the device answers the identification byte with.
    static char kindByte(int kind);
    // Whether the model knows this speed (38400, 19200, 9600, 4800).
    static bool isSupportedBaud(int baud);

    Faults &faults() { return m_faults; }
    const Faults &faults() const { return m_faults; }

    // The speed the host has set on the line; bytes at another speed than the device's are
    // garbage to it and are ignored.
    void setLineSpeed(int baud) { m_lineSpeed = baud; }
    int lineSpeed() const { return m_lineSpeed; }

    // Bytes from the host whose first bit goes on the wire at nowMs.
    void receive(const QByteArray &bytes, qint64 nowMs);
    // The bytes that have fully arrived at the host by nowMs, removed from the model.
    QByteArray takeOutput(qint64 nowMs);
    // Time (ms, rounded up) at which the next byte will have arrived; -1 when nothing is on its way.
    qint64 nextOutputMs() const;
    // True once a line-drop fault has cut the line (at or before nowMs).
    bool lineDropped(qint64 nowMs) const;

    // Message memory: ten groups for kind 1, one for the others.
    int groupCount() const { return int(m_groups.size()); }
    const Group &group(int index) const { return m_groups.at(index); }
    void setGroup(int index, const Group &group);
    int currentGroup() const { return m_current; }
    // Number of frames acknowledged with "A" so far.
    int framesStored() const { return m_framesStored; }

    // Memory as JSON: {"kind":1,"groups":[{"name":"..","messages":["..",..]},..]}.
    QJsonObject memoryToJson() const;
    // Loads what memoryToJson() wrote; false (and why, in error) when it does not fit.
    bool memoryFromJson(const QJsonObject &json, QString *error);

    // Called for every complete frame the device takes in and every answer it sends.
    void setFrameLogger(FrameLogger logger) { m_logger = std::move(logger); }
    // Called after every change to the message memory.
    void setMemoryChanged(std::function<void()> changed) { m_memoryChanged = std::move(changed); }

    // The read answer for the current group: a leading byte, the lines, ETX.
    QByteArray readAnswer() const;

private:
    struct Pending
    {
        qint64 arrivalUs;
        char byte;
    };

    qint64 byteTimeUs(qint64 count) const;
    void handleByte(char byte, qint64 doneUs);
    void handleFrame(const QByteArray &frame, qint64 doneUs);
    void acknowledge(bool stored, qint64 doneUs);
    void send(const QByteArray &bytes, qint64 doneUs, bool dropAfter = false);
    static int twoDigits(const QByteArray &bytes, int at);

    int m_kind;
    int m_baud;
    int m_lineSpeed;
    Faults m_faults;
    QList<Group> m_groups;
    int m_current = 0;
    int m_framesStored = 0;
    int m_naksSent = 0;

    QByteArray m_frame;       // frame being received, from its start byte
    qint64 m_inputFreeUs = 0; // when the host's line is free again
    std::deque<Pending> m_output;
    qint64 m_outputFreeUs = 0; // when the device's line is free again
    qint64 m_dropUs = -1;      // when the line drops (-1: it does not)

    FrameLogger m_logger;
    std::function<void()> m_memoryChanged;
};
