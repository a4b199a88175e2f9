#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The message book as JSON, for export and import:
//   a book:    {"groups": [<group>, ... 10]}
//   a group:   {"name": "...", "messages": [{"name": "...", "text": "..."}, ... up to 20]}
//   a read:    {"messages": [...]}, a group without its name.
// A message may leave out its "name" (it has none), never its "text". An import is checked
// whole before anything is taken from it, by the book's own rules: what a read can bring into
// the book, an import takes; what would cut a record or a frame, it refuses. A file of another
// form than the one asked for is refused, saying which form it is.
namespace BookJson {

// A group as read from JSON, checked; messages missing from the end are empty.
struct Group
{
    std::optional<QString> name; // none: the group keeps its name (a read's output)
    QStringList names;           // always BookRules::kMessageCount entries
    QStringList texts;
};

// What an import yields: the groups, or the first problem found (then no groups).
struct Import
{
    QList<Group> groups;
    QString problem; // e.g. "group 3, message 5: the name is longer than 8 characters"
};

// {"name": name, "messages": [...]} from a group record.
QJsonObject groupObject(const QString &record);
// {"messages": [...]}: the twenty rows of a read.
QJsonObject messagesObject(const QStringList &names, const QStringList &texts);
// {"groups": [...]}: the book's ten groups.
QJsonObject bookObject(const QStringList &groupMessages);

// A whole book: exactly ten groups, each with its name.
Import parseBook(const QByteArray &json);
// One group, to become group number group (1 to 10, for the messages): a group object, or
// a read's output (no name).
Import parseGroup(const QByteArray &json, int group);

// The record of a checked group; name is used when the group has none of its own.
QString recordOf(const Group &group, const QString &name);

} // namespace BookJson
