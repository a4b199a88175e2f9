#include "plist/PlistFile.h"

#include "plist/BinaryPlist.h"
#include "plist/PlistLineReader.h"
#include "plist/PlistTextSink.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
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
    lastSearch.clear();
    m_resume.clear();
    m_resumeValid = false;
    ++m_treeGeneration;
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

    // An XML file is read a piece at a time as the tree grows; only a binary one
    // is taken whole, for its conversion.
    QFile in(source);
    QByteArray bytes;
    const bool opened = in.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    if (opened)
        bytes = in.read(6);
    if (!BinaryPlist::looksBinary(bytes)) {
        PlistLineReader stream = opened ? PlistLineReader(in, bytes) : PlistLineReader();
        readText(stream);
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
    PlistLineReader stream(std::move(xml));
    readText(stream);
    if (!copied) {
        saveErrorReason = reason;
        fail(QStringLiteral("Could not create ") + savePath);
    }
}

void plist::readText(PlistLineReader &stream)
{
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

QStringList plist::headerLines() const
{
    return m_unreadable ? QStringList{QString()} + defaultHeaders() : headers;
}

bool plist::writeXml(QIODevice &out)
{
    PlistTextSink sink(out);
    const QStringList lines = headerLines();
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
    } else if (isBinary)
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

// ---------------------------------------------------------------------------
// Clipboard image

void plist::toClipboard(const QString &text, bool append)
{
    // Only a GUI application has the platform's clipboard; elsewhere the text
    // goes back to the caller alone.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    clipboard->setText(append ? clipboard->text() + text : text);
}

QString plist::Dump()
{
    PlistTextSink sink(u"\r");
    const QStringList lines = headerLines();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        sink.append(lines.at(i));
        sink.endLine();
    }
    root->writeEntries(sink, 1, true);
    sink.append(u"</dict>");
    sink.endLine();
    sink.append(u"</plist>");
    sink.endLine();
    // Set once as a whole rather than appended to piece by piece.
    toClipboard(sink.text(), false);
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
