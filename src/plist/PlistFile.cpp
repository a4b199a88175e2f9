#include "plist/PlistFile.h"

#include "plist/BinaryPlist.h"
#include "plist/InPlaceWrite.h"
#include "plist/PlistLineReader.h"
#include "plist/PlistReader.h"
#include "plist/PlistText.h"
#include "plist/PlistTextSink.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#endif


namespace {

const QString kRootName = QStringLiteral("root");

// QSaveFile notices a failed write only when the write itself fails: one that fails
// later, when its buffer is flushed at commit (a full disk), would still replace the
// file with the cut-short copy. Unbuffered, every failure shows at its write.
constexpr QIODevice::OpenMode kSaveMode = QIODevice::WriteOnly | QIODevice::Unbuffered;

// Whether path is an existing file in a folder that takes no new file: one the user
// may not write, or on a read-only mount.
bool folderRefusesNewFiles(const QString &path)
{
    const QFileInfo file(path);
    return file.isFile() && !QFileInfo(file.absolutePath()).isWritable();
}

// Writes what produce puts on a device to path by way of a file beside it that is
// renamed over it, so the old file stays whole when anything fails. Where the folder
// takes no new file, a file that is there is written in place instead: the one way to
// save it at all. Returns the system's reason on failure.
bool saveTo(const QString &path, const std::function<bool(QIODevice &)> &produce, QString &reason)
{
    QSaveFile out(path);
    if (out.open(kSaveMode)) {
        if (!produce(out)) {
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
    if (!folderRefusesNewFiles(path)) {
        reason = out.errorString();
        return false;
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!produce(buffer)) {
        reason = buffer.errorString();
        return false;
    }
    return writeInPlace(path, buffer.data(), reason);
}

bool writeAtomically(const QString &path, const QByteArray &bytes, QString &reason)
{
    return saveTo(
        path, [&bytes](QIODevice &out) { return out.write(bytes) == bytes.size(); }, reason);
}

} // namespace

plist::plist(const QString &file, const QString &alternative, Reading reading) : m_reading(reading)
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
    readErrorReason.clear();
    saveErrorReason.clear();
    foundDict = nullptr;
    lastSearch.clear();
    m_resume.clear();
    m_resumeValid = false;
    ++m_treeGeneration;
    m_unreadable = false;
    m_endedEarly = false;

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

    // An XML file is read a piece at a time as the tree grows; only a binary one
    // is taken whole, for its conversion.
    QFile in(source);
    QByteArray bytes;
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        fail(QStringLiteral("Not a plist file"));
        readErrorReason = QStringLiteral("It cannot be opened: %1.").arg(in.errorString());
        headers += defaultHeaders();
        m_unreadable = true;
        return;
    }
    bytes = in.read(6);
    if (!BinaryPlist::looksBinary(bytes)) {
        if (m_reading == Reading::OnDemand && in.seek(0)) {
            PlistLineReader stream(in.readAll());
            readText(stream);
        } else {
            PlistLineReader stream(in, bytes);
            readText(stream);
        }
        return;
    }
    bytes += in.readAll();
    in.close();

    // A binary file is read through an XML copy beside the file that will be
    // saved ("<name> temp"); Save turns it back into binary over the original.
    isBinary = true;
    const QFileInfo target(file);
    org = target.absoluteFilePath();
    savePath = target.absolutePath() + u'/' + target.fileName() + QStringLiteral(" temp");

    // Nothing is written beside a file that is refused.
    QByteArray xml;
    if (!BinaryPlist::toXml(bytes, xml, &readErrorReason)) {
        fail(QStringLiteral("Could not convert ") + info.absoluteFilePath() + QStringLiteral(" to XML"));
        headers += defaultHeaders();
        m_unreadable = true;
        return;
    }
    PlistLineReader stream(xml, PlistText::Form::Xml);
    readText(stream);
    if (m_unreadable)
        return;
    QFile::remove(savePath);
    QString reason;
    if (!writeAtomically(savePath, xml, reason)) {
        saveErrorReason = reason;
        fail(QStringLiteral("Could not create ") + savePath);
    }
}

QString plist::errorText() const
{
    return readErrorReason.isEmpty() ? errorMessage : errorMessage + QStringLiteral(". ") + readErrorReason;
}

void plist::readText(PlistLineReader &stream)
{
    PlistReader::Header header;
    bool found = false;
    bool empty = false;
    while (!stream.atEnd()) {
        const QStringView line = stream.readLine();
        headers.append(line.toString());
        if (header.opensRoot(line)) {
            found = true;
            // "<dict/>": an empty root, saved as an opening and a closing line.
            empty = line.size() > 6;
            if (empty)
                headers.last() = QStringLiteral("<dict>");
            break;
        }
        header.scan(line, stream.lineNumber());
    }
    if (!found || !header.refusal().isEmpty()) {
        // The root stays a detached empty node; a later save writes a fresh
        // header rather than the lines that could not be read.
        fail(QStringLiteral("Not a plist file"));
        readErrorReason = header.refusal().isEmpty() ? QStringLiteral("No line \"<dict>\" opens a dictionary at the "
                                                                      "top level.")
                                                     : header.refusal();
        m_unreadable = true;
        return;
    }
    root->Load(&stream, kRootName, false, nullptr, this, false);
    if (empty)
        return; // nothing after the root is read
    // On demand, the root's children and theirs may wait to be read.
    PlistReader reader(stream, m_reading == Reading::OnDemand ? 2 : 0);
    reader.read(root.get());
    if (!reader.refusal().isEmpty()) {
        // Nothing of a file read only in part passes for its contents.
        root = std::make_unique<plistDict>();
        fail(QStringLiteral("Not a plist file"));
        readErrorReason = reader.refusal();
        m_unreadable = true;
        return;
    }
    m_endedEarly = reader.endedEarly();
}

QStringList plist::headerLines() const
{
    return m_unreadable ? QStringList{QString()} + defaultHeaders() : headers;
}

bool plist::writeXml(QIODevice &out, PlistText::Form form)
{
    PlistTextSink sink(out, form);
    const QStringList lines = headerLines();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        sink.append(lines.at(i));
        sink.endLine();
    }
    root->writeEntries(sink, 1, false, form);
    sink.appendLine(0, QLatin1StringView("</dict>"));
    sink.appendLine(0, QLatin1StringView("</plist>"));
    return sink.flush();
}

void plist::Save(bool cleanup)
{
    saveErrorReason.clear();
    if (isBinary) {
        saveBinary(!cleanup);
    } else {
        const bool written = saveTo(
            savePath, [this](QIODevice &out) { return writeXml(out, PlistText::Form::Own); }, saveErrorReason);
        if (!written) {
            if (saveErrorReason.isEmpty())
                saveErrorReason = QStringLiteral("Unknown error");
            fail(QStringLiteral("Could not open file for saving"));
        }
    }
    if (cleanup)
        Cleanup();
}

bool plist::saveBinary(bool withCopy)
{
    // The XML goes to libplist in standard form, so every text reaches the binary file
    // as it is; our own form cannot tell a text's "&lt;" from an escaped "<".
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeXml(buffer, PlistText::Form::Xml);
    QByteArray binary;
    if (!BinaryPlist::fromStandardXml(buffer.data(), binary)) {
        saveErrorReason = QStringLiteral("The XML property list could not be converted to the binary format");
        fail(QStringLiteral("Could not convert ") + savePath + QStringLiteral(" to binary"));
        return false;
    }
    QString reason;
    if (!writeAtomically(org, binary, reason)) {
        saveErrorReason = reason.isEmpty() ? QStringLiteral("Unknown error") : reason;
        fail(QStringLiteral("Could not open file for saving"));
        return false;
    }
    // The copy beside it becomes binary too. The file is saved without it, so a copy
    // that cannot be written (a folder that takes no new file) is no failed save.
    if (!withCopy)
        return true;
    if (!writeAtomically(savePath, binary, reason)) {
        fail(QStringLiteral("Could not create ") + savePath);
        return false;
    }
    return true;
}

void plist::Cleanup()
{
    if (isBinary)
        QFile::remove(savePath);
}

// ---------------------------------------------------------------------------
// Text image

QString plist::Dump()
{
    PlistTextSink sink(u"\r");
    const QStringList lines = headerLines();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        sink.append(lines.at(i));
        sink.endLine();
    }
    root->writeEntries(sink, 1, true);
    sink.appendLine(0, QLatin1StringView("</dict>"));
    sink.appendLine(0, QLatin1StringView("</plist>"));
    return sink.text();
}

// ---------------------------------------------------------------------------
// Search

namespace {

bool isContainer(QStringView type)
{
    return type.compare(u"dict", Qt::CaseInsensitive) == 0 || type.compare(u"array", Qt::CaseInsensitive) == 0;
}

// Walks the entries below the nodes on stack (innermost last) with each node's
// own cursor, depth-first in entry order, without recursing. visit(node, key,
// type) is called for every scalar entry; it returns true to stop the walk
// there, with the cursors standing on that entry. childOf(node, key) gives the
// node of a container entry.
template<typename ChildOf, typename Visit>
bool walkEntries(std::vector<plistDict *> &stack, ChildOf childOf, Visit visit)
{
    while (!stack.empty()) {
        plistDict *node = stack.back();
        if (node->eof) {
            stack.pop_back();
            if (!stack.empty())
                stack.back()->MoveNext();
            continue;
        }
        const QString key = node->CurrentKey();
        if (node->eof)
            continue; // empty, or the cursor ran past the end
        const QString type = node->types.value(key);
        if (isContainer(type)) {
            if (plistDict *c = childOf(node, key)) {
                c->MoveFirst();
                stack.push_back(c);
            } else {
                node->MoveNext();
            }
            continue;
        }
        if (visit(node, key, type))
            return true;
        node->MoveNext();
    }
    return false;
}

} // namespace

void plist::ClearSearch(plistDict *node)
{
    m_resumeValid = false;
    if (!node)
        return;
    std::vector<plistDict *> stack{node};
    node->MoveFirst();
    walkEntries(
        stack, [](plistDict *n, const QString &key) { return n->findChild(key); },
        [](plistDict *n, const QString &key, const QString &) {
            n->searched.insert(key, false);
            return false;
        });
}

bool plist::searchWalk(std::vector<plistDict *> &stack, const QString &text, bool byKey)
{
    return walkEntries(
        stack, [](plistDict *n, const QString &key) { return n->findChild(key); },
        [&](plistDict *n, const QString &key, const QString &type) {
            // The value text as stored: looking at an entry reports nothing about it.
            const QString value = n->values.value(key);
            if (!(byKey ? key : value).contains(text, Qt::CaseInsensitive))
                return false;
            if (n->searched.value(key, false))
                return false; // reported already
            n->searched.insert(key, true);
            foundDict = n;
            foundKey = key;
            foundValue = value;
            foundType = type;
            return true;
        });
}

bool plist::ReadStructure(plistDict *node, const QString &text, const QString &mode)
{
    // Marks may change here: a later FindNext must not pick up where it stopped.
    m_resumeValid = false;
    if (!node)
        return false;
    const bool byKey = mode.compare(u"keySearch", Qt::CaseInsensitive) == 0;
    if (!byKey && mode.compare(u"valueSearch", Qt::CaseInsensitive) != 0)
        return false;
    std::vector<plistDict *> stack{node};
    node->MoveFirst();
    return searchWalk(stack, text, byKey);
}

bool plist::searchFromRoot(const QString &text, bool resume)
{
    std::vector<plistDict *> stack;
    if (resume && m_resumeValid && m_resumeGeneration == m_treeGeneration) {
        // Nothing changed since the last hit: every earlier hit is marked, so the
        // walk goes on from there instead of passing them all again.
        for (const auto &[node, position] : m_resume) {
            node->currentIndex = position;
            node->eof = false;
            stack.push_back(node);
        }
    } else {
        stack.push_back(root.get());
        root->MoveFirst();
    }
    const bool found = searchWalk(stack, text, false);
    m_resume.clear();
    for (plistDict *node : stack)
        m_resume.emplace_back(node, node->currentIndex);
    m_resumeValid = true;
    m_resumeGeneration = m_treeGeneration;
    return found;
}

bool plist::Find(const QString &text)
{
    foundDict = nullptr;
    ClearSearch(root.get());
    lastSearch = text;
    return searchFromRoot(text, false);
}

bool plist::FindNext(const QString &text)
{
    if (text.compare(lastSearch, Qt::CaseInsensitive) != 0) {
        ClearSearch(root.get());
        lastSearch = text;
    }
    return searchFromRoot(text, true);
}
