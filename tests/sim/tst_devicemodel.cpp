/*
 * Tests DeviceModel, a simulated serial device, by feeding it host bytes at given millisecond
 * times and reading back what it has put on the wire by a later time. Each test builds a model
 * from a kind and its own baud rate. It may change the host's line speed or the fault settings,
 * and it checks the answers, their timing and what ends up in memory. The exchange helper pairs
 * receive() with takeOutput() one second later. The tests rely on output arriving only after the
 * bytes' wire time at ten bits a byte, rounded up to the next whole millisecond.
 */
#include "DeviceModel.h"

#include <QJsonDocument>
#include <QTest>

using Faults = DeviceModel::Faults;
// Lets Faults serve as a QTest data column, so QFETCH can read it in faults().
Q_DECLARE_METATYPE(DeviceModel::Faults)

class tst_DeviceModel : public QObject
{
    Q_OBJECT

private:
    // Sends bytes at time 0 and returns everything the device sent within a second.
    static QByteArray exchange(DeviceModel &device, const QByteArray &bytes, qint64 at = 0)
    {
        // The bytes are handed over at time at; takeOutput() then returns all output due by at +
        // 1000 ms, which covers any answer not delayed by a fault.
        device.receive(bytes, at);
        return device.takeOutput(at + 1000);
    }

private slots:
    // Rows pair each kind with its own baud rate and its one-byte answer to the probe 0x07; the
    // last two rows run the host's line at another speed and expect silence.
    void identifiesOnlyAtItsOwnSpeed_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("lineSpeed");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("generic") << 0 << 38400 << 38400 << QByteArray("\x07");
        QTest::newRow("r-quill") << 1 << 9600 << 9600 << QByteArray("\x01");
        QTest::newRow("lumetta") << 2 << 19200 << 19200 << QByteArray("\x02");
        QTest::newRow("qxl") << 3 << 4800 << 4800 << QByteArray("\x03");
        QTest::newRow("qxl2") << 4 << 9600 << 9600 << QByteArray("\x04");
        QTest::newRow("r-quill, line faster") << 1 << 9600 << 38400 << QByteArray();
        QTest::newRow("qxl, line slower") << 3 << 19200 << 4800 << QByteArray();
    }
    void identifiesOnlyAtItsOwnSpeed()
    {
        QFETCH(int, kind);
        QFETCH(int, baud);
        QFETCH(int, lineSpeed);
        QFETCH(QByteArray, answer);
        // The device's baud is fixed by the constructor; setLineSpeed() only changes what the host
        // uses, so a mismatch turns the probe into garbage for the device.
        DeviceModel device(kind, baud);
        device.setLineSpeed(lineSpeed);
        QCOMPARE(exchange(device, "\x07"), answer);
    }

    // Worked out: at 38400, 20 bits take 0.52 ms, rounded up to 1; at 9600, 2.08 ms gives 3; at
    // 4800, 4.17 ms gives 5.
    void bytesTakeTheirWireTime_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<qint64>("arrivesAtMs");
        // One byte in and one out, ten bits each: 2 x 10/baud seconds, rounded up to the ms.
        QTest::newRow("38400") << 38400 << qint64(1);
        QTest::newRow("9600") << 9600 << qint64(3);
        QTest::newRow("4800") << 4800 << qint64(5);
    }
    void bytesTakeTheirWireTime()
    {
        QFETCH(int, baud);
        QFETCH(qint64, arrivesAtMs);
        DeviceModel device(1, baud);
        device.receive("\x07", 0);
        QCOMPARE(device.nextOutputMs(), arrivesAtMs);
        // One millisecond before the computed time nothing may be returned, which shows the answer
        // is held back until its wire time and not sent at once.
        QVERIFY(device.takeOutput(arrivesAtMs - 1).isEmpty());
        QCOMPARE(device.takeOutput(arrivesAtMs), QByteArray("\x01"));
        // Once the queue is empty, nextOutputMs() reports -1.
        QCOMPARE(device.nextOutputMs(), qint64(-1));

        // A 63-byte read answer is spread out: at 4800 bit/s it takes about 130 ms.
        device.receive("\x05", 100);
        // Integer arithmetic: at 4800 this is 100 + 131 / 2 = 165 ms, halfway through the answer,
        // so some bytes are in but not the closing 0x03.
        const QByteArray early = device.takeOutput(100 + 63 * 10 * 1000 / baud / 2);
        QVERIFY(!early.isEmpty());
        QVERIFY(!early.endsWith('\x03'));
        // At 4800 this waits until 331 ms, well past the answer's whole wire time, so the rest
        // must have arrived and end with 0x03.
        QVERIFY(device.takeOutput(200 + 63 * 10 * 1000 / baud).endsWith('\x03'));
    }

    // Frames start with 0x1D for a group name or 0x02 for a message and end with 0x03. Kind 1
    // takes two-digit group numbers 01 to 10 and message numbers up to 20. Kind 3 takes group 00
    // only and a bare message number. Kind 0 takes a bare message number with no text but refuses
    // letters in the number. "A" accepts, "N" refuses.
    void acknowledgesValidFrames_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("r-quill group name 01") << 1
                                               << QByteArray("\x1D"
                                                             "01Home\x03")
                                               << QByteArray("A");
        QTest::newRow("r-quill group name 10") << 1
                                               << QByteArray("\x1D"
                                                             "10Ten\x03")
                                               << QByteArray("A");
        QTest::newRow("r-quill group name 11") << 1
                                               << QByteArray("\x1D"
                                                             "11X\x03")
                                               << QByteArray("N");
        QTest::newRow("r-quill group name 00") << 1
                                               << QByteArray("\x1D"
                                                             "00X\x03")
                                               << QByteArray("N");
        QTest::newRow("r-quill message 10/20") << 1
                                               << QByteArray("\x02"
                                                             "1020T\x03")
                                               << QByteArray("A");
        QTest::newRow("r-quill message 21") << 1
                                            << QByteArray("\x02"
                                                          "0121T\x03")
                                            << QByteArray("N");
        QTest::newRow("r-quill message no number") << 1
                                                   << QByteArray("\x02"
                                                                 "01\x03")
                                                   << QByteArray("N");
        QTest::newRow("qxl group name 00") << 3
                                           << QByteArray("\x1D"
                                                         "00Grp\x03")
                                           << QByteArray("A");
        QTest::newRow("qxl group name 01") << 3
                                           << QByteArray("\x1D"
                                                         "01Grp\x03")
                                           << QByteArray("N");
        QTest::newRow("qxl message 20") << 3
                                        << QByteArray("\x02"
                                                      "20T\x03")
                                        << QByteArray("A");
        QTest::newRow("qxl message 00") << 3
                                        << QByteArray("\x02"
                                                      "00T\x03")
                                        << QByteArray("N");
        QTest::newRow("generic message empty") << 0
                                               << QByteArray("\x02"
                                                             "01\x03")
                                               << QByteArray("A");
        QTest::newRow("generic message letters") << 0
                                                 << QByteArray("\x02"
                                                               "A1T\x03")
                                                 << QByteArray("N");
    }
    void acknowledgesValidFrames()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, frame);
        QFETCH(QByteArray, answer);
        DeviceModel device(kind, 9600);
        QCOMPARE(exchange(device, frame), answer);
        // Only an accepted frame is counted as stored, so a refusal must leave memory untouched.
        QCOMPARE(device.framesStored(), answer == "A" ? 1 : 0);
    }

    void storesWhatIsWrittenAndReadsItBack()
    {
        DeviceModel device(1, 19200);
        // Kind 1 holds ten groups and kind 2 only one.
        QCOMPARE(device.groupCount(), 10);
        QCOMPARE(DeviceModel(2, 19200).groupCount(), 1);

        // Bytes trickle in one at a time, as they may from a real port.
        const QByteArray frames = QByteArray("\x1D"
                                             "03Field Day\x03")
            + "\x02"
              "0305CQ:CQ TEST\x03"
            + "\x02"
              "0301TEST\x03"
            + "\x02"
              "0320\x03";
        QByteArray answers;
        // Each byte goes in 10 ms after the one before, so frames are assembled across many
        // receive() calls; each exchange collects whatever answer became due meanwhile.
        for (int i = 0; i < frames.size(); ++i)
            answers += exchange(device, frames.mid(i, 1), i * 10);
        QCOMPARE(answers, QByteArray("AAAA"));
        // Group 03 on the wire is index 2 in the model: group numbers are one-based in frames and
        // zero-based in group().
        QCOMPARE(device.currentGroup(), 2);
        QCOMPARE(device.group(2).name, QByteArray("Field Day"));
        // Message 05 lands at index 4, the text kept whole with its colon.
        QCOMPARE(device.group(2).messages.at(4), QByteArray("CQ:CQ TEST"));

        QByteArray expected("\x02"
                            "01TEST");
        // The read answer lists messages 01 to 20 of the current group, each after a newline with
        // its two-digit number. Text follows only where stored, and message 20 was written empty.
        for (int m = 2; m <= 20; ++m)
            expected += "\n" + QByteArray::number(m).rightJustified(2, '0') + (m == 5 ? "CQ:CQ TEST" : "");
        expected += '\x03';
        QCOMPARE(exchange(device, "\x05", 10000), expected);
    }

    void ignoresStrayBytesAndRestartsBrokenFrames()
    {
        // Kind 3 accepts group 00, so the second frame is valid once the device restarts at its
        // 0x1D.
        DeviceModel device(3, 9600);
        // Garbage between commands, and a frame cut short by a new one.
        QCOMPARE(exchange(device,
                          "xyz\x02"
                          "01lost\x1D"
                          "00Grp\x03"),
                 QByteArray("A"));
        // The message frame cut short by 0x1D is dropped: group 0 gets its name, and message 0
        // stays empty.
        QCOMPARE(device.group(0).name, QByteArray("Grp"));
        QVERIFY(device.group(0).messages.at(0).isEmpty());
        // At a wrong line speed a whole frame is garbage.
        device.setLineSpeed(38400);
        QVERIFY(exchange(device,
                         "\x02"
                         "01T\x03",
                         100)
                    .isEmpty());
        // The frame sent at the wrong speed adds nothing to the one stored before.
        QCOMPARE(device.framesStored(), 1);
    }

    void faults_data()
    {
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<QByteArray>("probe");
        QTest::addColumn<QByteArray>("threeFrames");
        QTest::addColumn<int>("stored");
        const QByteArray A("AAA");
        Faults f;
        // Without faults, the probe gets 0x01 and each of the three frames gets "A".
        QTest::newRow("none") << f << QByteArray("\x01") << A << 3;
        f = {};
        f.nakAlways = true;
        QTest::newRow("nak always") << f << QByteArray("\x01") << QByteArray("NNN") << 0;
        f = {};
        f.nakFirst = 2;
        // The first two frames are refused and the third is accepted, so only one is stored.
        QTest::newRow("nak first 2") << f << QByteArray("\x01") << QByteArray("NNA") << 1;
        f = {};
        f.silent = true;
        QTest::newRow("silent") << f << QByteArray() << QByteArray() << 0;
        f = {};
        f.ackSilent = true;
        // The probe is still answered, but frames get neither an answer nor storage.
        QTest::newRow("ack silent") << f << QByteArray("\x01") << QByteArray() << 0;
        f = {};
        f.noise = QByteArray("\xFF\x00", 2);
        // The noise bytes come before every answer, the probe's included, and do not stop the
        // frames from being stored.
        QTest::newRow("noise") << f << QByteArray("\xFF\x00\x01", 3)
                               << QByteArray("\xFF\x00"
                                             "A\xFF\x00"
                                             "A\xFF\x00"
                                             "A",
                                             9)
                               << 3;
        f = {};
        f.probeAnswer = QByteArray("\x01\x02");
        QTest::newRow("probe answer") << f << QByteArray("\x01\x02") << A << 3;
        f = {};
        f.ackBytes = "\rA";
        f.ackGapUs = 1500;
        f.nakFirst = 1;
        // A refusal swaps the letter at the end of ackBytes, giving "\rN". With a 1.5 ms gap all
        // pieces still arrive within the second, and two frames are stored.
        QTest::newRow("answers of several bytes, a refusal first")
            << f << QByteArray("\x01") << QByteArray("\rN\rA\rA") << 2;
        f = {};
        f.ackBytes = "ok, a";
        f.nakAlways = true;
        // With lower-case acknowledgement text, the refusal letter is lower case too.
        QTest::newRow("lower-case refusals") << f << QByteArray("\x01") << QByteArray("ok, nok, nok, n") << 0;
    }
    void faults()
    {
        QFETCH(Faults, faults);
        QFETCH(QByteArray, probe);
        QFETCH(QByteArray, threeFrames);
        QFETCH(int, stored);
        DeviceModel device(1, 38400);
        // faults() returns a writable reference; assigning replaces every setting at once.
        device.faults() = faults;
        QCOMPARE(exchange(device, "\x07"), probe);
        const QByteArray frame("\x02"
                               "0101T\x03");
        // The three frames arrive back to back at 2000 ms; their answers are collected together.
        QCOMPARE(exchange(device, frame + frame + frame, 2000), threeFrames);
        QCOMPARE(device.framesStored(), stored);
    }

    // A frame's answer in pieces: its first byte as usual, each further one the gap later,
    // and never sooner than a byte's wire time after the one before.
    void answersInPieces()
    {
        DeviceModel device(1, 38400); // a byte takes 260.4 us
        // Three bytes, so the answer comes in three pieces.
        device.faults().ackBytes = "\r\x7f"
                                   "A";
        device.faults().ackGapUs = 1500;
        // Seven bytes in, taken at 1822 us; "\r" arrives at 2082 us, then every 1.5 ms.
        device.receive("\x02"
                       "0101T\x03",
                       0);
        // 2082 us rounds up to 3 ms.
        QCOMPARE(device.nextOutputMs(), qint64(3));
        QCOMPARE(device.takeOutput(3), QByteArray("\r"));
        QCOMPARE(device.nextOutputMs(), qint64(4)); // 3582 us
        QCOMPARE(device.takeOutput(4), QByteArray("\x7f"));
        // The third byte is due at 5082 us, just after 5 ms, so it only shows up at 6.
        QVERIFY(device.takeOutput(5).isEmpty()); // 5082 us
        QCOMPARE(device.takeOutput(6), QByteArray("A"));
        QCOMPARE(device.nextOutputMs(), qint64(-1));
        QCOMPARE(device.framesStored(), 1);

        // A gap shorter than a byte: back to back at line speed.
        device.faults().ackGapUs = 100;
        device.receive("\x02"
                       "0102T\x03",
                       1000); // taken at 1001.822 ms
        // Seven bytes in from 1000 ms take until 1001.822 ms, and the first answer byte needs
        // another 260 us.
        QVERIFY(device.takeOutput(1002).isEmpty());
        // At 1002.082, 1002.342 and 1002.602 ms.
        QCOMPARE(device.takeOutput(1003),
                 QByteArray("\r\x7f"
                            "A"));

        // Noise inside the answer comes along with its first byte.
        device.faults().ackGapUs = 1500;
        device.faults().noiseInside = "#";
        device.receive("\x02"
                       "0103T\x03",
                       2000);
        // The noise is sent at the same moment as "\r", and the remaining bytes follow at the 1.5
        // ms gap.
        QCOMPARE(device.takeOutput(2003), QByteArray("#\r"));
        QCOMPARE(device.takeOutput(2010),
                 QByteArray("\x7f"
                            "A"));
    }

    void slowAnswerComesLate()
    {
        DeviceModel device(2, 38400);
        // Kind 2 at its own speed; the 300 ms delay comes on top of the wire time.
        device.faults().answerDelayMs = 300;
        device.receive("\x07", 0);
        QVERIFY(device.takeOutput(300).isEmpty());
        // 300 ms plus about 0.52 ms of wire time rounds up to 301.
        QCOMPARE(device.takeOutput(301), QByteArray("\x02"));

        // Late enough that the host has gone on to the next speed: it reads a framing error.
        device.receive("\x07", 400);
        device.setLineSpeed(19200);
        // The speed change comes before the delayed answer is due, so the host reads one zero byte
        // in place of the answer.
        QCOMPARE(device.takeOutput(1000), QByteArray(1, '\0'));
    }

    void partialReadAndLineDrop()
    {
        DeviceModel partial(1, 9600);
        partial.faults().readCutAt = 10;
        // readCutAt 10 keeps only the first ten bytes of the full read answer, which readAnswer()
        // still returns whole.
        QCOMPARE(exchange(partial, "\x05"), partial.readAnswer().left(10));
        QVERIFY(!partial.lineDropped(100000));
        // Without dropAtCut the line stays up after the cut, and the next probe is answered
        // normally.
        QCOMPARE(exchange(partial, "\x07", 2000), QByteArray("\x01"));

        DeviceModel dropping(1, 9600);
        dropping.faults().readCutAt = 10;
        dropping.faults().dropAtCut = true;
        dropping.receive("\x05", 0);
        QVERIFY(!dropping.lineDropped(5)); // 11 bytes at 9600 bit/s take over 11 ms
        QCOMPARE(dropping.takeOutput(1000), dropping.readAnswer().left(10));
        // The drop takes effect once the cut bytes have been sent.
        QVERIFY(dropping.lineDropped(1000));
        // Nothing gets through a dropped line.
        QVERIFY(exchange(dropping, "\x07", 2000).isEmpty());
    }

    // Noise in the middle of the read answer; with an acknowledgement it arrives in one piece
    // with the letter. The identification answer stays clean.
    void noiseInsideAnswers()
    {
        DeviceModel device(1, 9600);
        device.faults().noiseInside = "#?";
        QCOMPARE(exchange(device, "\x07"), QByteArray("\x01"));

        // The noise lands in the middle of the read answer, more than ten bytes from either end.
        // Removing it gives back the clean read answer.
        QByteArray read = exchange(device, "\x05", 1000);
        const qsizetype at = read.indexOf("#?");
        QVERIFY2(at > 10 && at < read.size() - 10, read.constData());
        QCOMPARE(read.remove(at, 2), device.readAnswer());

        device.receive("\x02"
                       "0101T\x03",
                       2000);
        // The acknowledgement's timing depends on the line speed, so the test reads the due time
        // from the model.
        const qint64 first = device.nextOutputMs();
        QVERIFY(device.takeOutput(first - 1).isEmpty());
        // The noise and the letter arrive in the same millisecond, as one piece.
        QCOMPARE(device.takeOutput(first), QByteArray("#?A"));
        QCOMPARE(device.framesStored(), 1);
    }

    // The junk is all there at once as the answer starts, the answer follows at line speed.
    void burstAheadOfAnswers()
    {
        DeviceModel device(1, 4800); // a byte takes 2.08 ms
        device.faults().burst = 100000;
        QCOMPARE(exchange(device, "\x07"), QByteArray("\x01"));

        device.receive("\x05", 1000);
        // The probe byte is taken in at 1002.08 ms, and the whole burst is due then, rounded up to
        // 1003.
        QCOMPARE(device.nextOutputMs(), qint64(1003));
        QCOMPARE(device.takeOutput(1003), QByteArray(100000, DeviceModel::kBurstByte));
        // The read answer follows the burst at line speed and is complete well before 2000 ms.
        QCOMPARE(device.takeOutput(2000), device.readAnswer());

        QCOMPARE(exchange(device,
                          "\x02"
                          "0101T\x03",
                          3000),
                 QByteArray(100000, DeviceModel::kBurstByte) + "A");
        // The burst delays the acknowledgement but does not stop the frame from being stored.
        QCOMPARE(device.framesStored(), 1);
    }

    // An endless answer: the read answer without its end marker, then filler with no gap at
    // line speed; a long silence of the host's costs no more than a bounded run of it; the
    // host's next command ends it, and the command's answer follows what was already sent.
    void endlessAnswers()
    {
        DeviceModel device(1, 9600);
        device.faults().endless = true;
        QCOMPARE(exchange(device, "\x07"), QByteArray("\x01"));

        device.receive("\x05", 1000); // taken in at 1001.041 ms
        const QByteArray second = device.takeOutput(2000);
        const QByteArray answer = device.readAnswer();
        // chopped(1) drops the read answer's last byte, the end marker, which an endless answer
        // never sends.
        QVERIFY(second.startsWith(answer.chopped(1)));
        // Everything after the answer without its end marker is filler.
        QVERIFY(second.mid(answer.size() - 1).count(DeviceModel::kFillerByte) == second.size() - answer.size() + 1);
        // Every slot used: 998.959 ms at 1.0417 ms a byte hold 959 bytes.
        QCOMPARE(second.size(), 959);
        // streaming() stays true while the endless answer goes on.
        QVERIFY(device.streaming());
        QCOMPARE(device.nextOutputMs(), qint64(2002)); // the next one is on its way

        const QByteArray hourLater = device.takeOutput(3600 * 1000);
        // After an hour of silence the output is capped at 4096 bytes, all filler, rather than an
        // hour's worth at line speed.
        QVERIFY(!hourLater.isEmpty() && hourLater.size() <= 4096);
        QCOMPARE(hourLater.count(DeviceModel::kFillerByte), hourLater.size());

        device.receive("\x07", 3600 * 1000 + 500);
        QVERIFY(!device.streaming());
        // The 480 filler bytes are about the 500 ms up to the new command at 1.0417 ms a byte. The
        // probe's answer follows them, and the stream stops.
        QCOMPARE(device.takeOutput(3600 * 1000 + 2000), QByteArray(480, DeviceModel::kFillerByte) + "\x01");
        QCOMPARE(device.nextOutputMs(), qint64(-1));

        // A frame gets filler instead of its acknowledgement and is not stored.
        const QByteArray frameAnswer = exchange(device,
                                                "\x02"
                                                "0101T\x03",
                                                4000000);
        QVERIFY(frameAnswer.size() > 900);
        QCOMPARE(frameAnswer.count(DeviceModel::kFillerByte), frameAnswer.size());
        QCOMPARE(device.framesStored(), 0);
    }

    void memoryRoundTripsThroughJson()
    {
        DeviceModel device(1, 9600);
        DeviceModel::Group group;
        // The name is given as raw UTF-8 bytes, so the JSON round trip must keep bytes beyond
        // ASCII.
        group.name = "Zw\xC3\xB6lf";
        group.messages = {"CQ:CQ TEST", "", "plain"};
        device.setGroup(7, group);
        // Group 08 on the wire is index 7: this overwrites message 0 of the group just set with
        // "X" and makes it current.
        exchange(device,
                 "\x02"
                 "0801X\x03"); // makes group 8 the current one
        const QByteArray json = QJsonDocument(device.memoryToJson()).toJson();

        DeviceModel copy(1, 9600);
        QString error;
        QVERIFY2(copy.memoryFromJson(QJsonDocument::fromJson(json).object(), &error), qPrintable(error));
        QCOMPARE(copy.group(7).name, group.name);
        // The loaded group is padded to kMessages entries though only three were set.
        QCOMPARE(copy.group(7).messages.size(), DeviceModel::kMessages);
        QCOMPARE(copy.group(7).messages.at(0), QByteArray("X"));
        QCOMPARE(copy.group(7).messages.at(2), QByteArray("plain"));
        // Equal read answers show that the current group came through the JSON as well.
        QCOMPARE(copy.readAnswer(), device.readAnswer());

        const QJsonObject bad = QJsonDocument::fromJson(R"({"groups":[{"name":3}]})").object();
        QVERIFY(!copy.memoryFromJson(bad, &error));
        // The error names the group by one-based position, here the first.
        QVERIFY(error.contains("group 1"));
        QCOMPARE(copy.group(7).name, group.name); // a failed load changes nothing
    }
};

QTEST_GUILESS_MAIN(tst_DeviceModel)
#include "tst_devicemodel.moc"
