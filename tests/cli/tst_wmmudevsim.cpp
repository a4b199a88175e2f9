// wmmu as a user runs it, in real time against the device simulator on a pseudo-terminal:
// detect, read, export, edit, import, write, and the device then holds the edited book.
#include "Devsim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

class tst_WmmuDevsim : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    struct Result
    {
        int code = -1;
        QString out;
        QString err;
    };

    // wmmu run with args; its standard output goes to outputFile when one is given.
    Result wmmu(const QStringList &args, const QString &outputFile = {})
    {
        QProcess process;
        if (!outputFile.isEmpty())
            process.setStandardOutputFile(outputFile);
        process.start(qEnvironmentVariable("WMMU_BINARY_DIR") + QStringLiteral("/bin/wmmu"),
                      QStringList{"--settings", m_dir.filePath("AppData.plist")} + args);
        Result result;
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    QJsonObject readJson(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    }

private slots:
    void initTestCase()
    {
        // Our own runtime folder, so parallel runs and the user's simulators stay apart.
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).mkdir("runtime");
        QFile::setPermissions(m_dir.filePath("runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.filePath("runtime")));
    }

    void tour()
    {
        const QString memoryFile = m_dir.filePath("memory.json");
        QVERIFY(Devsim::writeMemory(memoryFile, 1, 10, "old", [](int g, int m) {
            return g == 0 && m == 0 ? QStringLiteral("CQ:CQ TEST de W1AW") : QString();
        }));
        QProcess sim;
        QVERIFY2(Devsim::start(sim, {"--kind", "r-quill", "--baud", "19200", "--name", "tour", "--memory", memoryFile},
                               "tour"),
                 qPrintable(sim.readAllStandardError()));

        Result r = wmmu({"ports"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.split(u'\n').contains(QStringLiteral("tour")));

        r = wmmu({"detect", "-p", "tour"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("Connected to R-Quill at 19200.\n"));

        // A read, kept in group 1 of the book.
        r = wmmu({"read", "-p", "tour", "--into", "1"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.startsWith(QStringLiteral("01 CQ: CQ TEST de W1AW\n02 : \n")), qPrintable(r.out + r.err));

        // Export, edit, import.
        const QString backup = m_dir.filePath("backup.json");
        r = wmmu({"book", "export", backup});
        QCOMPARE(r.code, 0);
        QJsonObject book = readJson(backup);
        QJsonArray bookGroups = book.value("groups").toArray();
        QCOMPARE(bookGroups.size(), 10);
        QCOMPARE(bookGroups.at(0).toObject().value("messages").toArray().at(0).toObject().value("text").toString(),
                 QStringLiteral("CQ TEST de W1AW"));
        QJsonObject group2 = bookGroups.at(1).toObject();
        group2["name"] = "Contest";
        QJsonArray messages = group2.value("messages").toArray();
        messages[0] = QJsonObject{{"name", "RUN"}, {"text", QString::fromUtf8("CQ TEST \u263a")}};
        group2["messages"] = messages;
        bookGroups[1] = group2;
        book["groups"] = bookGroups;
        {
            QFile f(backup);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QJsonDocument(book).toJson());
        }
        r = wmmu({"book", "import", backup});
        QCOMPARE(r.code, 0);

        // Every group to the device; progress as plain lines, for stderr is no terminal here.
        r = wmmu({"write", "-p", "tour", "--all"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("Write Successful!\n"));
        QVERIFY2(r.err.endsWith(QStringLiteral("Group 10 written (210 of 210 commands)\n")), qPrintable(r.err));

        const QJsonArray stored = readJson(memoryFile).value("groups").toArray();
        QCOMPARE(stored.size(), 10);
        QCOMPARE(stored.at(0).toObject().value("name").toString(), QStringLiteral("Group 1"));
        QCOMPARE(stored.at(0).toObject().value("messages").toArray().at(0).toString(),
                 QStringLiteral("CQ:CQ TEST de W1AW"));
        QCOMPARE(stored.at(1).toObject().value("name").toString(), QStringLiteral("Contest"));
        QCOMPARE(stored.at(1).toObject().value("messages").toArray().at(0).toString(),
                 QString::fromUtf8("RUN:CQ TEST \u263a"));
        QCOMPARE(stored.at(9).toObject().value("name").toString(), QStringLiteral("Group 10"));

        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
    }

    // Two simulators of different kinds and speeds written at once by one wmmu, then read at
    // once: each device holds the group, and each line says whose it is.
    void twoDevicesAtOnce()
    {
        QString files[2];
        QProcess sims[2];
        const char *const names[2] = {"twinA", "twinB"};
        const QStringList kinds[2] = {{"--kind", "r-quill", "--baud", "19200"}, {"--kind", "lumetta", "--baud", "9600"}};
        for (int d = 0; d < 2; ++d) {
            files[d] = m_dir.filePath(QStringLiteral("twin%1.json").arg(d));
            QVERIFY(Devsim::writeMemory(files[d], d == 0 ? 1 : 2, d == 0 ? 10 : 1, "old",
                                        [](int, int) { return QString(); }));
            QVERIFY2(Devsim::start(sims[d], kinds[d] + QStringList{"--name", names[d], "--memory", files[d]},
                                   names[d]),
                     qPrintable(sims[d].readAllStandardError()));
        }
        Result r = wmmu({"write", "--group", "1", "-p", "twinA", "-p", "twinB"});
        QCOMPARE(r.code, 0);
        QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        lines.sort(); // in the order the ports finished
        QCOMPARE(lines, QStringList({"twinA: Write Successful!", "twinB: Write Successful!"}));
        for (int d = 0; d < 2; ++d) {
            const QJsonObject group = readJson(files[d]).value("groups").toArray().at(0).toObject();
            QCOMPARE(group.value("name").toString(), QStringLiteral("Group 1"));
        }

        r = wmmu({"read", "--json", "-p", "twinB", "-p", "twinA"});
        QCOMPARE(r.code, 0);
        const QJsonArray ports = QJsonDocument::fromJson(r.out.toUtf8()).object().value("ports").toArray();
        QCOMPARE(ports.size(), 2);
        QCOMPARE(ports.at(0).toObject().value("port").toString(), QStringLiteral("twinB"));
        QCOMPARE(ports.at(1).toObject().value("port").toString(), QStringLiteral("twinA"));
        for (const QJsonValue &port : ports)
            QCOMPARE(port.toObject().value("messages").toArray().size(), 20);

        // One of them gone: the other is written all the same, and the summary names the one.
        sims[1].terminate();
        QVERIFY(sims[1].waitForFinished(5000));
        r = wmmu({"write", "--group", "1", "-p", "twinA", "-p", "twinB"});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.out == QStringLiteral("twinA: Write Successful!\n"), qPrintable(r.out + r.err));
        QVERIFY2(r.err.contains(QStringLiteral("1 of 2 ports failed:\ntwinB: ")), qPrintable(r.err));

        sims[0].terminate();
        QVERIFY(sims[0].waitForFinished(5000));
    }

    // Ctrl-C in the middle of "write --all": the frame in flight is answered, nothing more is
    // sent, the last line says where the device stands, and the program ends by the signal.
    void interruptedWrite()
    {
        const QString memoryFile = m_dir.filePath("interrupted.json");
        QVERIFY(Devsim::writeMemory(memoryFile, 1, 10, "old", [](int, int) { return QStringLiteral("old"); }));
        QProcess sim;
        QVERIFY2(Devsim::start(sim,
                               {"--kind", "r-quill", "--baud", "38400", "--name", "stopme", "--slow", "15", "--memory",
                                memoryFile},
                               "stopme"),
                 qPrintable(sim.readAllStandardError()));

        QProcess wmmu;
        wmmu.setReadChannel(QProcess::StandardError); // the progress, for waitForReadyRead()
        wmmu.start(qEnvironmentVariable("WMMU_BINARY_DIR") + QStringLiteral("/bin/wmmu"),
                   {"--settings", m_dir.filePath("interrupted.plist"), "write", "-p", "stopme", "--all"});
        QVERIFY(wmmu.waitForStarted());
        // Progress comes a line a group: once the first group is in, the second has begun.
        QString err;
        while (!err.contains(QStringLiteral("Group 1 written")) && wmmu.waitForReadyRead(10000))
            err += QString::fromUtf8(wmmu.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("Group 1 written")), qPrintable(err));
        QTest::qWait(100);
        // A pid of 0 would signal this whole process group.
        QVERIFY2(wmmu.state() == QProcess::Running && wmmu.processId() > 0, qPrintable(err));
        const pid_t pid = pid_t(wmmu.processId());
        ::kill(pid, SIGINT);
        QVERIFY(wmmu.waitForFinished(10000));
        err += QString::fromUtf8(wmmu.readAllStandardError());
        QCOMPARE(wmmu.exitStatus(), QProcess::CrashExit); // ended by the signal, as a shell shows 130
        QCOMPARE(wmmu.exitCode(), SIGINT);
        QVERIFY(wmmu.readAllStandardOutput().isEmpty());

        const QRegularExpression lastLine(QStringLiteral(
            "\nInterrupted: group (\\d+), (\\d+) of 21 commands written; the device may now hold part of the old "
            "group\\.\n$"));
        const QRegularExpressionMatch match = lastLine.match(err);
        QVERIFY2(match.hasMatch(), qPrintable(err));
        const int group = match.captured(1).toInt();
        const int done = match.captured(2).toInt();
        QVERIFY2(group >= 2 && done >= 1, qPrintable(err));

        // The device holds what the line says: the groups before whole, the group's first
        // messages new (its name frame is the first of its commands), the rest as they were.
        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
        const QJsonArray stored = readJson(memoryFile).value("groups").toArray();
        QCOMPARE(stored.size(), 10);
        for (int g = 0; g < 10; ++g) {
            const QJsonObject groupObject = stored.at(g).toObject();
            const QJsonArray messages = groupObject.value("messages").toArray();
            int fresh = 0;
            for (const QJsonValue &m : messages)
                fresh += m.toString() != QLatin1String("old") ? 1 : 0;
            if (g < group - 1) {
                QCOMPARE(groupObject.value("name").toString(), QStringLiteral("Group %1").arg(g + 1));
                QCOMPARE(fresh, 20);
            } else if (g == group - 1) {
                QCOMPARE(groupObject.value("name").toString(), QStringLiteral("Group %1").arg(g + 1));
                QCOMPARE(fresh, done - 1);
            } else {
                QCOMPARE(groupObject.value("name").toString(), QStringLiteral("old"));
                QCOMPARE(fresh, 0);
            }
        }
    }

    // -p takes a device path as well as a listed name; a port another wmmu has open is said to
    // be in use, naming the holder.
    void portsByPathAndInUse()
    {
        QProcess sim;
        QVERIFY2(Devsim::start(sim, {"--kind", "qxl", "--baud", "19200", "--name", "bypath", "--ack-silent"}, "bypath"),
                 qPrintable(sim.readAllStandardError()));
        const QString link = m_dir.filePath("runtime/wendmoor-ports/bypath");
        const QString pty = QFileInfo(link).canonicalFilePath();
        QVERIFY2(pty.startsWith(QStringLiteral("/dev/")), qPrintable(pty));
        for (const QString &path : {link, pty}) {
            const Result r = wmmu({"detect", "-p", path});
            QCOMPARE(r.code, 0);
            QCOMPARE(r.out, QStringLiteral("Connected to QXL at 19200.\n"));
        }

        // A write that waits out its unanswered frames holds the port meanwhile.
        QProcess holder;
        holder.setReadChannel(QProcess::StandardError);
        holder.start(
            qEnvironmentVariable("WMMU_BINARY_DIR") + QStringLiteral("/bin/wmmu"),
            {"--settings", m_dir.filePath("holder.plist"), "write", "-p", "bypath", "--group", "1", "--trace"});
        QString err;
        while (!err.contains(QStringLiteral("WRITE: ")) && holder.waitForReadyRead(10000))
            err += QString::fromUtf8(holder.readAllStandardError());
        QVERIFY2(holder.state() == QProcess::Running, qPrintable(err));
        const Result busy = wmmu({"detect", "-p", "bypath"});
        QCOMPARE(busy.code, 2);
        QCOMPARE(busy.err,
                 QStringLiteral("Unable to open serial port bypath\nThe port is in use by another program "
                                "(wmmu, process %1).\n")
                     .arg(holder.processId()));
        holder.kill();
        holder.waitForFinished();

        // A terminal that no listed port leads to is opened as it is: nothing answers there.
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(master >= 0);
        QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
        const Result nobody = wmmu({"detect", "-p", QString::fromLocal8Bit(ptsname(master)), "--baud", "9600"});
        QCOMPARE(nobody.code, 3);
        QCOMPARE(nobody.err, QStringLiteral("Connection Failed.\n"));
        ::close(master);
        // Neither a device nor a listed name.
        const Result none = wmmu({"detect", "-p", m_dir.filePath("holder.plist")});
        QCOMPARE(none.code, 2);
        QCOMPARE(none.err, QStringLiteral("Serial Port is Invalid! Select a valid Serial Port.\n"));

        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
    }

    // A port name a live simulator has published is refused to another; one a killed
    // simulator left behind is taken over.
    void simulatorNames()
    {
        QProcess first;
        QVERIFY2(Devsim::start(first, {"--kind", "lumetta", "--baud", "38400", "--name", "twice"}, "twice"),
                 qPrintable(first.readAllStandardError()));
        QProcess second;
        second.start(qEnvironmentVariable("WMMU_BINARY_DIR") + QStringLiteral("/bin/wendmoor-devsim"),
                     {"--kind", "qxl", "--name", "twice"});
        QVERIFY(second.waitForFinished(10000));
        QVERIFY(second.exitCode() != 0);
        const QString refused = QString::fromUtf8(second.readAllStandardError());
        QVERIFY2(refused.contains(QStringLiteral("a port named twice is published by a running simulator (process %1)")
                                      .arg(first.processId())),
                 qPrintable(refused));
        QCOMPARE(wmmu({"detect", "-p", "twice"}).out, QStringLiteral("Connected to Lumetta at 38400.\n"));

        first.kill(); // no chance to take its link away
        QVERIFY(first.waitForFinished(5000));
        QVERIFY(QFileInfo(m_dir.filePath("runtime/wendmoor-ports/twice")).isSymLink());
        QProcess third;
        QVERIFY2(Devsim::start(third, {"--kind", "qxl", "--baud", "38400", "--name", "twice"}, "twice"),
                 qPrintable(third.readAllStandardError()));
        QCOMPARE(wmmu({"detect", "-p", "twice"}).out, QStringLiteral("Connected to QXL at 38400.\n"));
        third.terminate();
        QVERIFY(third.waitForFinished(5000));
        QVERIFY(!QFileInfo::exists(m_dir.filePath("runtime/wendmoor-ports/twice")));
    }

    // Without XDG_RUNTIME_DIR the simulator and wmmu meet in the same fallback folder, and wmmu
    // has nothing to say about the missing variable.
    void noRuntimeFolderVariable()
    {
        QVERIFY(QDir(m_dir.path()).mkpath("tmp"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("XDG_RUNTIME_DIR");
        env.insert("TMPDIR", m_dir.filePath("tmp"));
        QProcess sim;
        sim.setProcessEnvironment(env);
        QVERIFY2(Devsim::start(sim, {"--kind", "qxl2", "--baud", "38400", "--name", "fallback"}, "fallback"),
                 qPrintable(sim.readAllStandardError()));
        for (const QStringList &args : {QStringList{"ports"}, QStringList{"detect", "-p", "fallback"}}) {
            QProcess wmmu;
            wmmu.setProcessEnvironment(env);
            wmmu.start(qEnvironmentVariable("WMMU_BINARY_DIR") + QStringLiteral("/bin/wmmu"),
                       QStringList{"--settings", m_dir.filePath("fallback.plist")} + args);
            QVERIFY(wmmu.waitForFinished(10000));
            QCOMPARE(wmmu.exitCode(), 0);
            const QString out = QString::fromUtf8(wmmu.readAllStandardOutput());
            QVERIFY2(out.contains(args.first() == u"ports" ? QStringLiteral("fallback\n")
                                                           : QStringLiteral("Connected to QXL2 at 38400.\n")),
                     qPrintable(out));
            QCOMPARE(QString::fromUtf8(wmmu.readAllStandardError()), QString());
        }
        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
    }

    // A second Ctrl-C does not wait for the frame in flight.
    void secondInterruptEndsAtOnce()
    {
        QProcess sim;
        QVERIFY2(Devsim::start(sim, {"--kind", "lumetta", "--baud", "38400", "--name", "stubborn", "--ack-silent"},
                               "stubborn"),
                 qPrintable(sim.readAllStandardError()));
        QProcess wmmu;
        wmmu.setReadChannel(QProcess::StandardError);
        wmmu.start(
            qEnvironmentVariable("WMMU_BINARY_DIR") + QStringLiteral("/bin/wmmu"),
            {"--settings", m_dir.filePath("stubborn.plist"), "write", "-p", "stubborn", "--group", "1", "--trace"});
        QVERIFY(wmmu.waitForStarted());
        // The first frame is out; no answer comes, and its wait takes half a second.
        QString err;
        while (!err.contains(QStringLiteral("WRITE: <0x1D>")) && wmmu.waitForReadyRead(10000))
            err += QString::fromUtf8(wmmu.readAllStandardError());
        QVERIFY2(wmmu.state() == QProcess::Running && wmmu.processId() > 0, qPrintable(err));
        // Taken once: a pid of 0, once the process has ended, would signal this whole group.
        const pid_t pid = pid_t(wmmu.processId());
        ::kill(pid, SIGINT);
        QTest::qWait(50);
        if (wmmu.state() == QProcess::Running)
            ::kill(pid, SIGINT);
        QVERIFY(wmmu.waitForFinished(10000));
        QCOMPARE(wmmu.exitStatus(), QProcess::CrashExit);
        QCOMPARE(wmmu.exitCode(), SIGINT);
        err += QString::fromUtf8(wmmu.readAllStandardError());
        // Gone before the frame's wait had ended: the first signal's report never came.
        QVERIFY2(!err.contains(QStringLiteral("Interrupted")), qPrintable(err));
        sim.terminate();
        QVERIFY(sim.waitForFinished(5000));
    }

    // A full disk under a redirected output: an error, not an empty file and success.
    void resultsToAFullDisk()
    {
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full on this system");
        const Result r = wmmu({"book", "export"}, QStringLiteral("/dev/full"));
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err,
                 QStringLiteral("wmmu: the results could not be written to the standard output: %1\n")
                     .arg(QString::fromLocal8Bit(std::strerror(ENOSPC))));
    }
};

QTEST_GUILESS_MAIN(tst_WmmuDevsim)
#include "tst_wmmudevsim.moc"
