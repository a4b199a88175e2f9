#include "plist/PlistFile.h"

#include "plist/BinaryPlist.h"
#include "plist/PlistLineReader.h"
#include "plist/PlistTextSink.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

std::function<void(const QString &message)> plist::errorDisplay;

namespace {

const QString kRootName = QStringLiteral("root");

// QSaveFile notices a failed write only when the write itself fails: one that fails
// later, when its buffer is flushed at commit (a full disk), would still replace the
// file with the cut-short copy. Unbuffered, every failure shows at its write.
constexpr QIODevice::OpenMode kSaveMode = QIODevice::WriteOnly | QIODevice::Unbuffered;

// Writes bytes to path by way of a file beside it that is renamed over it, so
// the old file stays whole when anything fails. Returns the system's reason on failure.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString &reason)
{
    QSaveFile out(path);
    if (!out.open(kSaveMode)) {
        reason = out.errorString();
        return false;
    }
    if (out.write(bytes) != bytes.size()) {
        reason = out.errorString();
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        reason = out.errorString();
        return false;
    }
    return true;
}

} // namespace

plist::plist(const QString &file, const QString &alternative)
{
    Load(file, alternative);
}

plist::~plist() = default;

QStringList plist::defaultHeaders()
{
    return {
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
        QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"),
        QStringLiteral("<plist version=\"1.0\">"),
        QStringLiteral("<dict>"),
    };
}

void plist::fail(const QString &message)
{
    error = true;
    errorMessage = message;
    if (debug) {
        if (errorDisplay)
            errorDisplay(message);
        else
            qWarning("%s", qUtf8Printable(message));
    }
}

void plist::Load(const QString &file, const QString &alternative)
{
    root = std::make_unique<plistDict>();
    savePath = file;
    headers = QStringList{QString()};
    isBinary = false;
    org.clear();
    error = false;
    errorMessage.clear();
    saveErrorReason.clear();
    foundDict = nullptr;
    m_unreadable = false;

    QString source = file;
    if (!QFileInfo::exists(file) && !alternative.isEmpty())
        source = alternative;
    const QFileInfo info(source);
    if (!info.exists()) {
        fail(info.absoluteFilePath() + QStringLiteral(" does not exist"));
        headers += defaultHeaders();
        root->Load(nullptr, kRootName, false, nullptr, this, false);
        return;
    }

    QByteArray bytes;
    QFile in(source);
    if (in.open(QIODevice::ReadOnly))
        bytes = in.readAll();
    in.close();

    if (!BinaryPlist::looksBinary(bytes)) {
        readText(bytes);
        return;
    }

    // A binary file is read through an XML copy beside the file that will be
    // saved ("<name> temp"); Save turns it back into binary over the original.
    isBinary = true;
    const QFileInfo target(file);
    org = target.absoluteFilePath();
    savePath = target.absolutePath() + u'/' + target.fileName() + QStringLiteral(" temp");
    QFile::remove(savePath);

    QByteArray xml;
    if (!BinaryPlist::toXml(bytes, xml)) {
        fail(QStringLiteral("Could not convert ") + info.absoluteFilePath() + QStringLiteral(" to XML"));
        headers += defaultHeaders();
        m_unreadable = true;
        return;
    }
    QString reason;
    const bool copied = writeAtomically(savePath, xml, reason);
    readText(xml);
    if (!copied) {
        saveErrorReason = reason;
        fail(QStringLiteral("Could not create ") + savePath);
    }
}

void plist::readText(const QByteArray &bytes)
{
    PlistLineReader stream = PlistLineReader::fromUtf8(bytes);
    bool found = false;
    while (!stream.atEnd()) {
        const QStringView line = stream.readLine();
        headers.append(line.toString());
        if (line.compare(u"<dict>", Qt::CaseInsensitive) == 0) {
            found = true;
            break;
        }
    }
    if (!found) {
        // The root stays a detached empty node; a later save writes a fresh
        // header rather than the lines that could not be read.
        fail(QStringLiteral("Not a plist file"));
        m_unreadable = true;
        return;
    }
    root->Load(&stream, kRootName, false, nullptr, this, true);
}

bool plist::writeXml(QIODevice &out)
{
    PlistTextSink sink(out);
    const QStringList lines = m_unreadable ? QStringList{QString()} + defaultHeaders() : headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        sink.append(lines.at(i));
        sink.endLine();
    }
    root->writeEntries(sink, 1);
    sink.append(u"</dict>");
    sink.endLine();
    sink.append(u"</plist>");
    sink.endLine();
    return sink.flush();
}

void plist::Save(bool cleanup)
{
    saveErrorReason.clear();
    QSaveFile out(savePath);
    bool written = false;
    if (!out.open(kSaveMode)) {
        saveErrorReason = out.errorString();
    } else if (!writeXml(out)) {
        saveErrorReason = out.errorString();
        out.cancelWriting();
    } else if (!out.commit()) {
        saveErrorReason = out.errorString();
    } else {
        written = true;
    }
    if (!written) {
        if (saveErrorReason.isEmpty())
            saveErrorReason = QStringLiteral("Unknown error");
        fail(QStringLiteral("Could not open file for saving"));
    }
    else if (isBinary)
        convertToBinary();
    if (cleanup)
        Cleanup();
}

bool plist::convertToBinary()
{
    QFile in(savePath);
    QByteArray xml;
    if (in.open(QIODevice::ReadOnly))
        xml = in.readAll();
    QByteArray binary;
    if (!BinaryPlist::fromXml(xml, binary)) {
        saveErrorReason = QStringLiteral("The XML property list could not be converted to the binary format");
        fail(QStringLiteral("Could not convert ") + savePath + QStringLiteral(" to binary"));
        return false;
    }
    // The copy becomes binary, then takes the original's place in one rename.
    QString reason;
    if (!writeAtomically(savePath, binary, reason) || !writeAtomically(org, binary, reason)) {
        saveErrorReason = reason.isEmpty() ? QStringLiteral("Unknown error") : reason;
        fail(QStringLiteral("Could not open file for saving"));
        return false;
    }
    return true;
}

void plist::Cleanup()
{
    if (isBinary)
        QFile::remove(savePath);
}
