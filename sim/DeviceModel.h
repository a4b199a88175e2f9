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
    // The largest burst the model takes; it is held as one run of bytes, not byte by byte.
    static constexpr int kMaxBurst = 1 << 20;
    // What a burst is made of, and what an endless answer streams once its own bytes are out:
    // neither holds the end marker, a line break or an acknowledgement letter.
    static constexpr char kBurstByte = '\xFF';
    static constexpr char kFillerByte = '~';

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

        // The faults below spare the identification answer, so the host still finds the
        // device and meets them in the transfer itself.
        // Bytes put in the middle of each read answer, and sent along with each
        // acknowledgement letter so that both arrive together, as one answer.
        QByteArray noiseInside;
        // Answers that never end: a read answer goes out without its end marker, a frame is
        // neither stored nor acknowledged; either way filler follows at line speed until the
        // host sends anything.
        bool endless = false;
        // Junk bytes (up to kMaxBurst) that arrive all at once, ahead of each answer to a
        // read or a frame.
        int burst = 0;

        // Frames answered with these bytes instead of the letter alone: an acknowledgement
        // as they are, a refusal with each "A" turned "N" and each "a" "n" (e.g. "\rA" and
        // "\rN"). Empty: "A" and "N".
        QByteArray ackBytes;
        // Time from the arrival of one byte of a frame's answer to the next, in microseconds:
        // an answer that comes in pieces. Never less than a byte's wire time (0: the bytes
        // follow each other at line speed).
        int ackGapUs = 0;
    };

    struct Group
    {
        QByteArray name;
        // Each message as it came in a message frame: "name:text", "text" or empty.
        QList<QByteArray> messages;
    };

    // Unreadable: bytes that came at a line speed other than the device's own.
    // Burst: a burst went out (the bytes are its junk); Endless: filler streams from here on.
    enum class Direction { FromHost, ToHost, Unreadable, Burst, Endless };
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
    // The bytes that have fully arrived at the host by nowMs, removed from the model; NULs
    // when the line is at a speed other than the device's by then.
    QByteArray takeOutput(qint64 nowMs);
    // Time (ms, rounded up) at which the next byte will have arrived; -1 when nothing is on its way.
    qint64 nextOutputMs() const;
    // True once a line-drop fault has cut the line (at or before nowMs).
    bool lineDropped(qint64 nowMs) const;
    // Whether an endless answer is streaming.
    bool streaming() const { return m_streaming; }
    // Ends an endless answer at nowMs: what was sent until then still arrives.
    void stopStreaming(qint64 nowMs);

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
    // count copies of byte, all arriving at arrivalUs (a burst is one such run).
    struct Pending
    {
        qint64 arrivalUs;
        char byte;
        int count = 1;
    };

    // An answer going out: a burst ahead of it (all at once), bytes at line speed, bytes held
    // back and delivered together with the last of them, bytes spaced gapUs apart after those,
    // and what happens after.
    struct Answer
    {
        QByteArray paced;
        QByteArray together;
        QByteArray spaced;
        qint64 gapUs = 0;
        int burst = 0;
        bool dropAfter = false;
        bool streamAfter = false;
    };

    qint64 byteTimeUs(qint64 count) const;
    // Arrival of the n-th byte (from 1) sent from startUs at the device's own speed.
    qint64 arrivalUs(qint64 startUs, qint64 n) const;
    void handleByte(char byte, qint64 doneUs);
    void handleFrame(const QByteArray &frame, qint64 doneUs);
    void acknowledge(bool stored, qint64 doneUs);
    void send(const QByteArray &bytes, qint64 doneUs, bool dropAfter = false);
    void send(const Answer &answer, qint64 doneUs);
    // Queues the stream's filler that has arrived by nowUs (a bounded amount; the rest is lost).
    void streamUntil(qint64 nowUs);
    void endStream(qint64 nowUs);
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
    qint64 m_outputFreeUs = 0;  // when the device's line is free again
    qint64 m_dropUs = -1;       // when the line drops (-1: it does not)
    bool m_streaming = false;   // an endless answer's filler is going out
    qint64 m_streamStartUs = 0; // when the filler started
    qint64 m_streamSent = 0;    // filler bytes queued since then

    FrameLogger m_logger;
    std::function<void()> m_memoryChanged;
};
