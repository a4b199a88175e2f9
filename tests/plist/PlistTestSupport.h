#pragma once

// Small helpers shared by the property-list tests.

#include "plist/PlistDict.h"
#include "plist/PlistFile.h"
#include "plist/PlistLineReader.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>

// Gives the tests the node's protected helpers.
class ExposedDict : public plistDict
{
public:
    using plistDict::CheckType;
    using plistDict::MakeTwo;
    using plistDict::StripAll;
    using plistDict::TypeOK;
};

// A file object whose header lines can be looked at.
class ExposedFile : public plist
{
public:
    using plist::headers;
    using plist::plist;
};

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A one-line picture of a tree: dictionaries as {key:type=value,...}, arrays as
// [key:type=value,...], with line breaks and NULs made visible.
inline QString describe(plistDict *node)
{
    QString out = node->isArray ? QStringLiteral("[") : QStringLiteral("{");
    for (qsizetype i = 0; i < node->types.size(); ++i) {
        if (i)
            out += u',';
        const QString key = node->types.keyAt(i);
        const QString type = node->types.valueAt(i);
        out += key + u':' + type;
        if (type.compare(u"dict", Qt::CaseInsensitive) == 0 || type.compare(u"array", Qt::CaseInsensitive) == 0) {
            plistDict *c = node->child(key);
            out += c ? describe(c) : QStringLiteral("<no node>");
        } else if (node->values.contains(key)) {
            QString v = node->values.value(key);
            v.replace(u'\r', QStringLiteral("\\r"))
                .replace(u'\n', QStringLiteral("\\n"))
                .replace(QChar(0), QStringLiteral("\\0"));
            out += u'=' + v;
        }
    }
    out += node->isArray ? u']' : u'}';
    return out;
}

// Colours print as their stored text in failure messages.
inline char *toString(const Rgb &c)
{
    return qstrdup(QString::asprintf("Rgb(%d, %d, %d)", c.red, c.green, c.blue).toUtf8().constData());
}

// The standard first lines of a file as the writer puts them.
inline QByteArray standardHeader()
{
    return plist::defaultHeaders().join(u'\n').toUtf8() + '\n';
}
