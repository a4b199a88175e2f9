/*
 * Turns the message book's group records into JSON objects for export, and reads JSON back into
 * checked groups for import. Export decodes each record and lays its messages out as a
 * fixed-length list of name and text objects. Import parses the bytes into one object, finds its
 * form by its members, refuses a form other than the one asked for, and checks each group through
 * readGroup against the book's rules. Every check writes the first problem into a problem string
 * shared down the calls and stops there, so a caller gets either all the groups or none. recordOf
 * then encodes a checked group back into a record.
 */
#include "cli/BookJson.h"

#include "book/BookRules.h"
#include "book/GroupRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace BookJson {

namespace {
// The same member names serve writing and reading, so an exported file always has the members an
// import looks for.
const QString kGroups = QStringLiteral("groups");
const QString kName = QStringLiteral("name");
const QString kMessages = QStringLiteral("messages");
const QString kText = QStringLiteral("text");

// Always gives exactly kMessageCount entries: QStringList::value returns an empty string past the
// end, so short name or text lists export as empty messages, not as a shorter array.
QJsonArray messagesArray(const QStringList &names, const QStringList &texts)
{
    QJsonArray messages;
    for (int m = 0; m < BookRules::kMessageCount; ++m)
        messages.append(QJsonObject{{kName, names.value(m)}, {kText, texts.value(m)}});
    return messages;
}

// Message numbers count from 1, so 0 (the default) means the place is the group itself: where(3)
// gives "group 3", where(3, 5) gives "group 3, message 5".
QString where(int group, int message = 0)
{
    return message > 0 ? QStringLiteral("group %1, message %2").arg(group).arg(message)
                       : QStringLiteral("group %1").arg(group);
}

// A text member of object; none when it is missing. A member of another kind is a problem.
std::optional<QString> textMember(const QJsonObject &object, const QString &key, const QString &at, QString &problem)
{
    // A missing key gives an undefined value, which is told apart from a JSON null: a null is not
    // a string, so it is a problem, not an absence.
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isString()) {
        problem = QStringLiteral("%1: \"%2\" is not a text").arg(at, key);
        return std::nullopt;
    }
    return value.toString();
}

// Reads and checks one group object; number counts from 1, for the messages.
std::optional<Group> readGroup(const QJsonValue &value, int number, bool nameRequired, QString &problem)
{
    if (!value.isObject()) {
        problem = QStringLiteral("%1 is not an object").arg(where(number));
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    Group group;
    // A none result means either missing or of the wrong kind, so the problem string, not the
    // optional, tells failure; this needs problem to be empty on entry.
    group.name = textMember(object, kName, where(number), problem);
    if (!problem.isEmpty())
        return std::nullopt;
    // A book needs every group's name; a group import may leave it out, and recordOf then keeps
    // the group's current name.
    if (!group.name && nameRequired) {
        problem = QStringLiteral("%1 has no \"name\"").arg(where(number));
        return std::nullopt;
    }
    if (group.name) {
        if (const QString rule = BookRules::groupNameProblem(*group.name); !rule.isEmpty()) {
            problem = QStringLiteral("%1: %2").arg(where(number), rule);
            return std::nullopt;
        }
    }

    const QJsonValue messagesValue = object.value(kMessages);
    if (!messagesValue.isArray()) {
        problem = QStringLiteral("%1: \"messages\" is not a list").arg(where(number));
        return std::nullopt;
    }
    const QJsonArray messages = messagesValue.toArray();
    // Fewer messages are taken and filled with empty ones below; more would not fit the group, so
    // they are refused.
    if (messages.size() > BookRules::kMessageCount) {
        problem = QStringLiteral("%1 has %2 messages; a group holds at most %3")
                      .arg(where(number))
                      .arg(messages.size())
                      .arg(BookRules::kMessageCount);
        return std::nullopt;
    }
    // Runs over every slot, not only the given ones, so names and texts always end with
    // kMessageCount entries; slots past the array's end stay empty and skip the checks.
    for (int m = 0; m < BookRules::kMessageCount; ++m) {
        QString name;
        QString text;
        if (m < messages.size()) {
            const QString at = where(number, m + 1);
            if (!messages.at(m).isObject()) {
                problem = QStringLiteral("%1 is not an object").arg(at);
                return std::nullopt;
            }
            const QJsonObject message = messages.at(m).toObject();
            // A message may have no name, but it always has a text: a misspelt "text" must not
            // come in as an empty message.
            name = textMember(message, kName, at, problem).value_or(QString());
            if (!problem.isEmpty())
                return std::nullopt;
            const std::optional<QString> given = textMember(message, kText, at, problem);
            if (!problem.isEmpty())
                return std::nullopt;
            if (!given) {
                problem = QStringLiteral("%1 has no \"text\"").arg(at);
                return std::nullopt;
            }
            text = *given;
            // All three rules are computed before the loop, and only the first non-empty one, in
            // this order, is reported; the name's rule receives the zero-based position m.
            for (const QString &rule : {BookRules::messageNameProblem(m, name), BookRules::messageTextProblem(text),
                                        BookRules::rowProblem(name, text)}) {
                if (!rule.isEmpty()) {
                    problem = QStringLiteral("%1: %2").arg(at, rule);
                    return std::nullopt;
                }
            }
        }
        group.names.append(name);
        group.texts.append(text);
    }
    return group;
}

// A syntax error and a top level that is not an object (an array, say) both end as a problem;
// error.offset is where in json the parse stopped.
std::optional<QJsonObject> parseObject(const QByteArray &json, QString &problem)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        problem = QStringLiteral("not valid JSON: %1 at offset %2").arg(error.errorString()).arg(error.offset);
        return std::nullopt;
    }
    if (!document.isObject()) {
        problem = QStringLiteral("the JSON is not an object");
        return std::nullopt;
    }
    return document.object();
}

// Which of the three forms object has, by its members; none when it has neither.
enum class Form { None, Book, Group, Read };
// Checked in this order, so an object with both "groups" and "messages" counts as a book; a group
// is told from a read only by having "name".
Form formOf(const QJsonObject &object)
{
    if (object.contains(kGroups))
        return Form::Book;
    if (object.contains(kMessages))
        return object.contains(kName) ? Form::Group : Form::Read;
    return Form::None;
}
}

// The exported group carries its name, so parseGroup later reads it back as a group, not as a
// read.
QJsonObject groupObject(const QString &record)
{
    const GroupRecord group = decodeGroupRecord(record);
    return QJsonObject{{kName, group.groupName}, {kMessages, messagesArray(group.names, group.texts)}};
}

// The same list as a group's but with no name, so parseGroup takes it as a read and the target
// group keeps its own name.
QJsonObject messagesObject(const QStringList &names, const QStringList &texts)
{
    return QJsonObject{{kMessages, messagesArray(names, texts)}};
}

// Records missing from the end export as groupObject of an empty string, so the book always has
// kGroupCount groups, which parseBook demands.
QJsonObject bookObject(const QStringList &groupMessages)
{
    QJsonArray groups;
    for (int g = 0; g < BookRules::kGroupCount; ++g)
        groups.append(groupObject(groupMessages.value(g)));
    return QJsonObject{{kGroups, groups}};
}

Import parseBook(const QByteArray &json)
{
    Import result;
    const std::optional<QJsonObject> object = parseObject(json, result.problem);
    if (!object)
        return result;
    // A group given where a book is wanted would otherwise read as "no groups".
    switch (formOf(*object)) {
    case Form::Group:
        result.problem = QStringLiteral("the file is one group, not a whole book: import it into a group with "
                                        "--group GROUP");
        return result;
    case Form::Read:
        result.problem = QStringLiteral("the file is a read's twenty messages, not a whole book: import them into a "
                                        "group with --group GROUP");
        return result;
    // An object with neither member falls through and is refused just below, since its missing
    // "groups" is not an array.
    case Form::Book:
    case Form::None: break;
    }
    const QJsonValue groupsValue = object->value(kGroups);
    if (!groupsValue.isArray()) {
        result.problem = QStringLiteral("\"groups\" is not a list");
        return result;
    }
    const QJsonArray groups = groupsValue.toArray();
    // Exactly that many, not at most: bookImport takes one group per slot by index, so every slot
    // must have one.
    if (groups.size() != BookRules::kGroupCount) {
        result.problem
            = QStringLiteral("the book has %1 groups; it takes %2").arg(groups.size()).arg(BookRules::kGroupCount);
        return result;
    }
    // Groups are gathered apart from result and put in only once all have passed, so a problem in
    // the last group still leaves result.groups empty.
    QList<Group> checked;
    for (int g = 0; g < groups.size(); ++g) {
        std::optional<Group> group = readGroup(groups.at(g), g + 1, true, result.problem);
        if (!group)
            return result;
        checked.append(*group);
    }
    result.groups = checked;
    return result;
}

Import parseGroup(const QByteArray &json, int group)
{
    Import result;
    const std::optional<QJsonObject> object = parseObject(json, result.problem);
    if (!object)
        return result;
    // Only a book is refused here; an object of neither form goes on to readGroup, which refuses
    // it because its "messages" is not a list.
    if (formOf(*object) == Form::Book) {
        result.problem = QStringLiteral("the file is a whole book, not one group: import it without --group (\"wmmu "
                                        "book export --group GROUP\" writes one group)");
        return result;
    }
    // nameRequired is false, so a read's output passes; group numbers the problems as the target
    // group, e.g. "group 4, message 2: ...".
    std::optional<Group> checked = readGroup(*object, group, false, result.problem);
    if (checked)
        result.groups.append(*checked);
    return result;
}

// The file's own name wins when it gave one; bookImport passes the current name for a group
// import, and an empty one for a book, where every group has its name anyway.
QString recordOf(const Group &group, const QString &name)
{
    return encodeGroupRecord(group.name.value_or(name), group.names, group.texts);
}

} // namespace BookJson
