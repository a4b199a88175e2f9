#include "plist/PlistDict.h"

#include "plist/PlistFile.h"
#include "plist/PlistLineReader.h"
#include "plist/PlistTextSink.h"

#include <QIODevice>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kString = QStringLiteral("string");
const QString kInteger = QStringLiteral("integer");
const QString kReal = QStringLiteral("real");
const QString kBoolean = QStringLiteral("boolean");
const QString kDate = QStringLiteral("date");
const QString kData = QStringLiteral("data");
const QString kDict = QStringLiteral("dict");
const QString kArray = QStringLiteral("array");
const QString kTrue = QStringLiteral("true");
const QString kFalse = QStringLiteral("false");

bool sameText(QStringView a, QStringView b)
{
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isContainerType(QStringView type)
{
    return sameText(type, kDict) || sameText(type, kArray);
}

// Type names as read from a file: the usual spellings share one string.
QString typeName(QStringView name)
{
    for (const QString *known : {&kString, &kInteger, &kReal, &kDate, &kData, &kDict, &kArray, &kBoolean}) {
        if (name == *known)
            return *known;
    }
    return name.toString();
}

// The leading number of a text, the way a settings value is read: leading blanks,
// a sign, digits, a fraction and an exponent; anything after them is ignored and
// a text without digits reads as 0.
double leadingNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i - from;
    };
    qsizetype count = digits();
    if (i < n && text[i] == u'.') {
        ++i;
        count += digits();
    }
    if (count == 0)
        return 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        const qsizetype mark = i;
        ++i;
        if (i < n && (text[i] == u'-' || text[i] == u'+'))
            ++i;
        if (digits() == 0)
            i = mark;
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(text.mid(start, i - start), &ok);
    if (ok)
        return value;
    // Out of range for a double: keep the sign and the magnitude class.
    return text[start] == u'-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
}

qint32 toInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (value <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return qint32(value);
}

QString integerText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("0");
    const double rounded = std::round(value);
    if (rounded >= 9223372036854775807.0)
        return QString::number(std::numeric_limits<qint64>::max());
    if (rounded <= -9223372036854775808.0)
        return QString::number(std::numeric_limits<qint64>::min());
    return QString::number(qint64(rounded));
}

QString realText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString colorText(const QColor &c)
{
    return QString::asprintf("%02X%02X%02X", c.red(), c.green(), c.blue());
}

// The leading hexadecimal digits of a text as a number; 0 when there are none.
int hexByte(QStringView text)
{
    int value = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        int d;
        if (u >= '0' && u <= '9')
            d = u - '0';
        else if (u >= 'a' && u <= 'f')
            d = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F')
            d = u - 'A' + 10;
        else
            break;
        value = value * 16 + d;
    }
    return value;
}

// All digits, with an optional leading minus: a position in an array.
bool isPositionText(QStringView key)
{
    qsizetype i = key.startsWith(u'-') ? 1 : 0;
    if (i >= key.size())
        return false;
    for (; i < key.size(); ++i) {
        if (key[i] < u'0' || key[i] > u'9')
            return false;
    }
    return true;
}

// Clamps first..last to the list: a first past the end starts at 0, a last past
// the end stops at the last item.
void clampRange(qsizetype size, int &first, int &last)
{
    if (first < 0 || size - 1 < first)
        first = 0;
    if (size - 1 < last)
        last = int(size - 1);
}

// Position of "</" + type in text, ignoring case; -1 when absent.
qsizetype closingTagIndex(QStringView text, QStringView type)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype i = text.indexOf(u"</", from);
        if (i < 0)
            return -1;
        if (text.mid(i + 2).startsWith(type, Qt::CaseInsensitive))
            return i;
        from = i + 1;
    }
}

// Where a one-line value ends: the position of "</" + type in rest, or -1. The
// usual line ends with the closing tag and holds no other "<", which is found
// without searching for the tag.
qsizetype valueEnd(QStringView rest, QStringView type)
{
    const qsizetype tagLength = type.size() + 3;
    const qsizetype end = rest.size() - tagLength;
    if (end >= 0 && rest[end] == u'<' && rest[end + 1] == u'/' && rest.back() == u'>'
        && rest.mid(end + 2, type.size()).compare(type, Qt::CaseInsensitive) == 0 && rest.left(end).indexOf(u'<') < 0)
        return end;
    return closingTagIndex(rest, type);
}

} // namespace

plistDict::plistDict() = default;

plistDict::~plistDict()
{
    // Tear deep trees down without recursing once per level.
    std::vector<std::unique_ptr<plistDict>> pending;
    for (auto &c : children) {
        if (c)
            pending.push_back(std::move(c));
    }
    while (!pending.empty()) {
        std::unique_ptr<plistDict> node = std::move(pending.back());
        pending.pop_back();
        for (auto &c : node->children) {
            if (c)
                pending.push_back(std::move(c));
        }
    }
}

// ---------------------------------------------------------------------------
// Structure

void plistDict::treeChanged()
{
    if (rootClass)
        ++rootClass->m_treeGeneration;
}

void plistDict::forgetFoundIn(const plistDict *node, bool includingNode)
{
    if (!rootClass || !rootClass->foundDict)
        return;
    const plistDict *n = rootClass->foundDict;
    if (!includingNode)
        n = n->parent;
    for (; n; n = n->parent) {
        if (n == node) {
            rootClass->foundDict = nullptr;
            return;
        }
    }
}

void plistDict::resetEntries()
{
    treeChanged();
    if (!children.empty())
        forgetFoundIn(this, false);
    values.clear();
    types.clear();
    searched.clear();
    children.clear();
    childrenNames.clear();
    m_childIndex.clear();
    m_childIndexValid = true;
    currentIndex = 0;
    eof = false;
}

plistDict *plistDict::attachChild(const QString &key, bool array)
{
    auto node = std::make_unique<plistDict>();
    node->name = key;
    node->isArray = array;
    node->parent = this;
    node->rootClass = rootClass;
    plistDict *raw = node.get();
    treeChanged();
    if (children.empty()) {
        // Position 0 is a placeholder, made with the first child.
        children.emplace_back();
        childrenNames.append(QString());
    }
    children.push_back(std::move(node));
    childrenNames.append(key);
    if (m_childIndexValid && !m_childIndex.isEmpty()) {
        const QString folded = PlistMap<bool>::fold(key);
        if (!m_childIndex.contains(folded))
            m_childIndex.insert(folded, qsizetype(children.size()) - 1);
    }
    return raw;
}

void plistDict::detachChild(qsizetype position)
{
    if (position < 1 || position >= qsizetype(children.size()))
        return;
    treeChanged();
    forgetFoundIn(children[size_t(position)].get(), true);
    children.erase(children.begin() + position);
    childrenNames.removeAt(position);
    m_childIndexValid = false;
}

qsizetype plistDict::childPosition(const QString &key) const
{
    const qsizetype n = childrenNames.size();
    // Few children: look in place; many: keep a hash of the folded names.
    if (n <= ChildLinearLimit) {
        for (qsizetype i = 1; i < n; ++i) {
            if (PlistMap<bool>::sameKey(childrenNames.at(i), key))
                return i;
        }
        return -1;
    }
    // Arrays of containers: element k is usually child k + 1.
    const qsizetype guess = PlistMap<bool>::canonicalPosition(key) + 1;
    if (guess > 0 && guess < n && childrenNames.at(guess) == key && (guess == 1 || childrenNames.at(guess - 1) != key))
        return guess;
    if (!m_childIndexValid || m_childIndex.isEmpty()) {
        m_childIndex.clear();
        m_childIndex.reserve(n);
        for (qsizetype i = 1; i < n; ++i) {
            const QString folded = PlistMap<bool>::fold(childrenNames.at(i));
            if (!m_childIndex.contains(folded))
                m_childIndex.insert(folded, i);
        }
        m_childIndexValid = true;
    }
    const auto it = m_childIndex.constFind(PlistMap<bool>::fold(key));
    return it == m_childIndex.cend() ? -1 : *it;
}

plistDict *plistDict::findChild(const QString &key) const
{
    const qsizetype i = childPosition(key);
    return i < 0 ? nullptr : children[size_t(i)].get();
}

plistDict *plistDict::child(const QString &childName)
{
    if (plistDict *found = findChild(childName))
        return found;
    AddChild(childName);
    return findChild(childName);
}

plistDict *plistDict::index(int n)
{
    return findChild(QString::number(n));
}

void plistDict::AddChild(const QString &childName)
{
    SetError(false, QString());
    if (types.contains(childName)) {
        SetError(true, QStringLiteral("Child exists: ") + childName + QStringLiteral(" already exists"));
        return;
    }
    types.insert(childName, kDict);
    attachChild(childName, false);
    searched.insert(childName, false);
}

bool plistDict::AddArray(const QString &childName)
{
    SetError(false, QString());
    if (types.contains(childName)) {
        SetError(true, QStringLiteral("Array exists: ") + childName + QStringLiteral(" already exists"));
        return false;
    }
    types.insert(childName, kArray);
    attachChild(childName, true);
    searched.insert(childName, false);
    return true;
}

void plistDict::Remove(const QString &key)
{
    if (isArray && isPositionText(key)) {
        bool ok = false;
        const int position = key.toInt(&ok);
        if (!ok) {
            SetError(true, QStringLiteral("Subscript out of range"));
            return;
        }
        Remove(position);
        return;
    }
    treeChanged();
    values.remove(key);
    types.remove(key);
    const qsizetype pos = childPosition(key);
    if (pos > 0)
        detachChild(pos);
}

void plistDict::Remove(int position)
{
    if (!CheckArray())
        return;
    // An array read from a file can skip element numbers (a blank line takes one), so
    // the last element is the one with the highest number, not count() - 1.
    const qint32 end = nextElementNumber();
    if (position < 0 || position >= end) {
        SetError(true, QStringLiteral("Subscript out of range"));
        return;
    }
    treeChanged();
    // The removed element's node goes with it; later nodes follow their elements.
    const qsizetype removedChild = childPosition(QString::number(position));
    if (removedChild > 0)
        detachChild(removedChild);
    // Only element numbers move, read the same way as for the type table below: a node under
    // a stray key such as "01" keeps its name, as its entry keeps its key.
    for (qsizetype i = 1; i < childrenNames.size(); ++i) {
        const qsizetype k = PlistMap<QString>::canonicalPosition(childrenNames.at(i));
        if (k > position) {
            childrenNames[i] = QString::number(k - 1);
            children[size_t(i)]->name = childrenNames.at(i);
        }
    }
    childNamesChanged();

    // Every later element moves to the number one lower, in the order of the type table;
    // a missing number (a gap) is closed, never filled with an entry without type.
    PlistMap<QString> keptTypes;
    PlistMap<QString> keptValues;
    keptTypes.reserve(types.size());
    keptValues.reserve(values.size());
    for (qsizetype i = 0; i < types.size(); ++i) {
        const QString &key = types.keyAt(i);
        const qsizetype k = PlistMap<QString>::canonicalPosition(key);
        if (k == position)
            continue;
        const QString to = k > position ? QString::number(k - 1) : key;
        keptTypes.insert(to, types.valueAt(i));
        const qsizetype v = values.indexOf(key);
        if (v >= 0)
            keptValues.insert(to, values.valueAt(v));
    }
    types = std::move(keptTypes);
    values = std::move(keptValues);
}

// One past the highest element number of this array: count() unless the element
// numbers skip (see Remove).
qint32 plistDict::nextElementNumber() const
{
    if (types.sequential())
        return count();
    qsizetype next = types.size();
    for (qsizetype i = 0; i < types.size(); ++i)
        next = std::max(next, PlistMap<QString>::canonicalPosition(types.keyAt(i)) + 1);
    return qint32(std::min<qsizetype>(next, std::numeric_limits<qint32>::max()));
}

qint32 plistDict::count() const
{
    return qint32(types.size());
}

bool plistDict::Exists(const QString &key) const
{
    return types.contains(key);
}

QString plistDict::GetType(const QString &key) const
{
    return types.value(key);
}

bool plistDict::TypeOK(const QString &key)
{
    const QString type = types.value(key);
    if (isContainerType(type)) {
        SetError(true, QStringLiteral("Illegal Type: ") + key + QStringLiteral(" is a ") + type);
        return false;
    }
    return true;
}

qint32 plistDict::CheckType(const QString &key, const QString &typeName)
{
    SetError(false, QString());
    const qsizetype i = types.indexOf(key);
    if (i < 0)
        return 2;
    const QString &present = types.valueAt(i);
    if (sameText(present, typeName))
        return 1;
    SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + present);
    return 0;
}

bool plistDict::CheckArray()
{
    SetError(false, QString());
    if (isArray)
        return true;
    SetError(true, name + QStringLiteral(" is not an array"));
    return false;
}

// ---------------------------------------------------------------------------
// Cursor

void plistDict::MoveFirst()
{
    currentIndex = 0;
    eof = false;
}

void plistDict::MoveNext()
{
    ++currentIndex;
    if (currentIndex > count() - 1) {
        currentIndex = 0;
        eof = true;
    }
}

void plistDict::MoveLast()
{
    currentIndex = count() - 1;
}

QString plistDict::CurrentKey()
{
    if (currentIndex < 0 || currentIndex > count() - 1) {
        eof = true;
        currentIndex = 0;
        return QString();
    }
    return types.keyAt(currentIndex);
}

// ---------------------------------------------------------------------------
// Errors

void plistDict::SetError(bool isError, const QString &message)
{
    if (!rootClass)
        return;
    rootClass->error = isError;
    rootClass->errorMessage = message;
    if (isError && rootClass->debug) {
        if (plist::errorDisplay)
            plist::errorDisplay(message);
        else
            qWarning("%s", qUtf8Printable(message));
    }
}

// ---------------------------------------------------------------------------
// Text helpers

QStringView plistDict::StripAll(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].unicode() < 32)
        ++i;
    return text.mid(i);
}

QString plistDict::StripAll(const QString &text)
{
    const QStringView stripped = StripAll(QStringView(text));
    return stripped.size() == text.size() ? text : stripped.toString();
}

QString plistDict::CodeToBrackets(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    QString result = text;
    result.replace(QStringLiteral("&lt;"), QStringLiteral("<"), Qt::CaseInsensitive);
    result.replace(QStringLiteral("&gt;"), QStringLiteral(">"), Qt::CaseInsensitive);
    return result;
}

QString plistDict::BracketsToCode(const QString &text)
{
    if (!text.contains(u'<') && !text.contains(u'>'))
        return text;
    QString result = text;
    result.replace(u'<', QStringLiteral("&lt;"));
    result.replace(u'>', QStringLiteral("&gt;"));
    return result;
}

QString plistDict::MakeTwo(int n)
{
    return n < 10 ? QStringLiteral("0") + QString::number(n) : QString::number(n);
}

QString plistDict::dateText(const QDateTime &value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    const auto field = [](int n) { return MakeTwo(std::max(n, 0)); };
    return QString::number(d.year()) + u'-' + field(d.month()) + u'-' + field(d.day()) + u'T' + field(t.hour()) + u':'
        + field(t.minute()) + u':' + field(t.second()) + u'Z';
}

// ---------------------------------------------------------------------------
// Setters

void plistDict::setScalar(const QString &key, const QString &type, const QString &value)
{
    treeChanged();
    values.insert(key, value);
    types.insert(key, type);
    searched.insert(key, false);
}

void plistDict::SetString(const QString &key, const QString &value)
{
    if (CheckType(key, kString) != 0)
        setScalar(key, kString, value);
}

void plistDict::SetInteger(const QString &key, double value)
{
    if (CheckType(key, kInteger) != 0)
        setScalar(key, kInteger, integerText(value));
}

void plistDict::SetDouble(const QString &key, double value)
{
    if (CheckType(key, kReal) != 0)
        setScalar(key, kReal, realText(value));
}

void plistDict::SetReal(const QString &key, double value)
{
    SetDouble(key, value);
}

void plistDict::SetBoolean(const QString &key, bool value)
{
    if (CheckType(key, kBoolean) != 0)
        setScalar(key, kBoolean, value ? kTrue : kFalse);
}

void plistDict::SetDate(const QString &key, const QDateTime &value)
{
    if (CheckType(key, kDate) != 0)
        setScalar(key, kDate, dateText(value));
}

void plistDict::SetColor(const QString &key, const QColor &value)
{
    if (CheckType(key, kString) != 0)
        setScalar(key, kString, colorText(value));
}

void plistDict::SetData(const QString &key, const QString &value)
{
    // The one setter that may change an entry's kind: a container gives up its node.
    if (isContainerType(types.value(key))) {
        const qsizetype pos = childPosition(key);
        if (pos > 0)
            detachChild(pos);
    }
    setScalar(key, kData, value);
}

// ---------------------------------------------------------------------------
// Getters

QString plistDict::GetValue(const QString &key, const QString &def)
{
    SetError(false, QString());
    if (!types.contains(key))
        SetString(key, def);
    const qsizetype i = values.indexOf(key);
    if (i < 0) {
        SetError(true, QStringLiteral("Key ") + key + QStringLiteral(" does not exist"));
        return QString();
    }
    return values.valueAt(i);
}

QString plistDict::GetValue(const QString &key)
{
    return GetValue(key, QString());
}

QString plistDict::GetString(const QString &key, const QString &def)
{
    return GetValue(key, def);
}

QString plistDict::GetString(const QString &key)
{
    return GetValue(key, QString());
}

QString plistDict::GetData(const QString &key, const QString &def)
{
    return GetValue(key, def);
}

QString plistDict::GetData(const QString &key)
{
    return GetValue(key, QString());
}

qint32 plistDict::GetInteger(const QString &key, double def)
{
    if (!types.contains(key))
        SetInteger(key, def);
    if (!TypeOK(key))
        return 0;
    if (sameText(types.value(key), kDate)) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a date"));
        return -1;
    }
    return toInt32(leadingNumber(GetValue(key)));
}

qint32 plistDict::GetInteger(const QString &key)
{
    return GetInteger(key, 0);
}

double plistDict::GetDouble(const QString &key, double def)
{
    if (!types.contains(key))
        SetDouble(key, def);
    if (!TypeOK(key))
        return 0;
    if (sameText(types.value(key), kDate)) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a date"));
        return -1;
    }
    return leadingNumber(GetValue(key));
}

double plistDict::GetDouble(const QString &key)
{
    return GetDouble(key, 0);
}

double plistDict::GetReal(const QString &key, double def)
{
    if (!types.contains(key))
        SetReal(key, def);
    return GetDouble(key, def);
}

double plistDict::GetReal(const QString &key)
{
    return GetReal(key, 0);
}

bool plistDict::GetBoolean(const QString &key, bool def)
{
    if (!types.contains(key))
        SetBoolean(key, def);
    const QString type = types.value(key);
    if (!sameText(type, kBoolean)) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + type);
        return false;
    }
    return sameText(values.value(key), kTrue);
}

bool plistDict::GetBoolean(const QString &key)
{
    return GetBoolean(key, true);
}

namespace {

// The local date and time with exactly these fields. A time the local clocks skip (the
// hour they jump over for daylight saving) has no local instant; it keeps its fields at
// the offset from UTC in force just before, so that it is stored back as it was read.
QDateTime dateFromFields(QDate date, QTime time)
{
    const QDateTime local(date, time);
    if (local.isValid() && local.date() == date && local.time() == time)
        return local;
    const QDateTime before(date.addDays(-1), time);
    return QDateTime(date, time, Qt::OffsetFromUTC, before.isValid() ? before.offsetFromUtc() : 0);
}

} // namespace

QDateTime plistDict::GetDate(const QString &key, const QDateTime &def)
{
    if (!types.contains(key))
        SetDate(key, def);
    if (!TypeOK(key))
        return QDateTime();
    const QString text = GetValue(key);

    QStringView datePart = text;
    QStringView timePart;
    const qsizetype t = text.indexOf(u'T', 0, Qt::CaseInsensitive);
    if (t >= 0) {
        datePart = QStringView(text).left(t);
        timePart = QStringView(text).mid(t + 1);
        if (timePart.endsWith(u'Z', Qt::CaseInsensitive))
            timePart.chop(1);
    }
    // Year, month and day must all be there and make a real calendar day.
    const auto fields = datePart.split(u'-');
    QDate date;
    if (fields.size() >= 3) {
        bool okY = false, okM = false, okD = false;
        const int year = fields[0].trimmed().toInt(&okY);
        const int month = fields[1].trimmed().toInt(&okM);
        const int day = fields[2].trimmed().toInt(&okD);
        if (okY && okM && okD)
            date = QDate(year, month, day);
    }
    if (!date.isValid()) {
        SetError(true, QStringLiteral("Could not create date object from ") + key + u'(' + text + u')');
        return QDateTime();
    }
    qint64 seconds = 0;
    if (!timePart.isEmpty()) {
        const auto hms = timePart.split(u':');
        const auto part = [&](qsizetype i) -> qint64 { return i < hms.size() ? toInt32(leadingNumber(hms[i])) : 0; };
        seconds = part(0) * 3600 + part(1) * 60 + part(2);
    }
    // Out-of-range fields roll over into the next minute, hour or day. This is done on
    // the fields alone: counting seconds from local midnight would move the hour on the
    // days the clocks change.
    constexpr qint64 day = 24 * 3600;
    const qint64 days = seconds >= 0 ? seconds / day : -((-seconds + day - 1) / day);
    return dateFromFields(date.addDays(days), QTime(0, 0).addSecs(int(seconds - days * day)));
}

QDateTime plistDict::GetDate(const QString &key)
{
    return GetDate(key, QDateTime::currentDateTime());
}

QColor plistDict::GetColor(const QString &key, const QColor &def)
{
    if (!types.contains(key))
        SetColor(key, def);
    const QString type = types.value(key);
    if (!sameText(type, kString)) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + type);
        return QColor(0, 0, 0);
    }
    const QString text = GetValue(key);
    const QStringView v(text);
    return QColor(hexByte(v.left(2)), hexByte(v.mid(2, 2)), hexByte(v.right(2)));
}

QColor plistDict::GetColor(const QString &key)
{
    return GetColor(key, QColor(0, 0, 0));
}

// ---------------------------------------------------------------------------
// Append family

void plistDict::appendScalar(const QString &type, const QString &value)
{
    if (!CheckArray())
        return;
    // A new element takes the next number: the entry count, or past the highest
    // number when the array skips some, so that no element is overwritten.
    indexOf = nextElementNumber();
    const QString key = QString::number(indexOf);
    treeChanged();
    values.insert(key, value);
    types.insert(key, type);
}

plistDict *plistDict::appendContainer(bool array)
{
    if (!CheckArray())
        return nullptr;
    indexOf = nextElementNumber();
    const QString key = QString::number(indexOf);
    types.insert(key, array ? kArray : kDict);
    return attachChild(key, array);
}

void plistDict::AppendInteger(qint32 value)
{
    appendScalar(kInteger, QString::number(value));
}

plistDict *plistDict::AppendDict()
{
    return appendContainer(false);
}

plistDict *plistDict::AppendArray()
{
    return appendContainer(true);
}

void plistDict::AppendBoolean(bool value)
{
    appendScalar(kBoolean, value ? kTrue : kFalse);
}

void plistDict::AppendDouble(double value)
{
    appendScalar(kReal, realText(value));
}

void plistDict::AppendString(const QString &value)
{
    appendScalar(kString, value);
}

void plistDict::AppendData(const QString &value)
{
    appendScalar(kData, value);
}

void plistDict::AppendDate(const QDateTime &value)
{
    appendScalar(kDate, dateText(value));
}

void plistDict::AppendColor(const QColor &value)
{
    appendScalar(kString, colorText(value));
}

// ---------------------------------------------------------------------------
// Lists

void plistDict::SetList(const QString &key, const QStringList &list, int first, int last)
{
    if (Exists(key))
        Remove(key);
    clampRange(list.size(), first, last);
    if (!AddArray(key))
        return;
    plistDict *array = findChild(key);
    if (!array)
        return;
    array->types.reserve(last - first + 1);
    array->values.reserve(last - first + 1);
    for (int i = first; i <= last; ++i)
        array->AppendString(list.at(i));
}

void plistDict::GetList(const QString &key, QStringList &list, int oneBased)
{
    QStringList result;
    if (oneBased != 0)
        result.append(QString());
    plistDict *array = child(key);
    if (array && array->isArray && !array->types.sequential()) {
        // Element numbers that skip (a blank line in the file takes one): the elements in
        // the order of their numbers, none lost past a gap and none made up for it.
        std::vector<std::pair<qsizetype, QString>> numbered;
        numbered.reserve(size_t(array->types.size()));
        for (qsizetype i = 0; i < array->types.size(); ++i) {
            const QString &elementKey = array->types.keyAt(i);
            const qsizetype n = PlistMap<QString>::canonicalPosition(elementKey);
            if (n >= 0)
                numbered.emplace_back(n, elementKey);
        }
        std::sort(numbered.begin(), numbered.end());
        result.reserve(result.size() + qsizetype(numbered.size()));
        for (const auto &element : numbered)
            result.append(array->GetString(element.second));
    } else if (array) {
        // Counted once: reading a missing element adds it, and a node holding
        // a stray key would otherwise never end.
        const qint32 n = array->count();
        result.reserve(result.size() + n);
        for (qint32 i = 0; i < n; ++i)
            result.append(array->GetString(QString::number(i)));
    }
    list = std::move(result);
}

void plistDict::AppendList(const QStringList &list, int first, int last)
{
    if (!CheckArray())
        return;
    clampRange(list.size(), first, last);
    plistDict *array = AppendArray();
    if (!array)
        return;
    for (int i = first; i <= last; ++i)
        array->AppendString(list.at(i));
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// Reading state of one node; nested nodes get their own, kept on a stack so that
// deep files cannot exhaust the call stack.
struct ReadFrame
{
    explicit ReadFrame(plistDict *n)
        : node(n), closingTag(n->isArray ? QStringLiteral("</array>") : QStringLiteral("</dict>"))
    {
    }
    plistDict *node;
    QString closingTag;
    QString currentKey;
    QString currentType;
    QString endTag; // "</name>" of the element whose value spans lines
    bool endIsData = false;
    QString gathered;
    bool inValue = false;
    QStringView line; // the current line, stripped; pieces from pos on are pending
    qsizetype pos = 0;
    QString rest;      // pending pieces kept while a nested node reads further lines
    bool stop = false; // the last piece handled ends this node
};

// Key texts for one read: settings files repeat the same keys in every record
// and number every array from 0, so equal keys share one string.
class KeyTexts
{
public:
    const QString &text(QStringView key)
    {
        const auto it = m_texts.constFind(key);
        if (it != m_texts.cend())
            return *it;
        if (m_texts.size() >= Limit)
            m_texts.clear();
        QString owned = key.toString();
        return *m_texts.insert(QStringView(owned), owned); // the view points into the stored copy
    }
    QString position(qint32 n)
    {
        if (n < 0 || n >= Limit)
            return QString::number(n);
        while (qint32(m_positions.size()) <= n)
            m_positions.push_back(QString::number(m_positions.size()));
        return m_positions[size_t(n)];
    }

private:
    static constexpr qint32 Limit = 1 << 16;
    QHash<QStringView, QString> m_texts;
    std::vector<QString> m_positions;
};

// The next piece of the line: pieces are split between "><" unless the second
// tag is a closing one, so "<string></string>" and "</a></b>" stay whole.
QStringView takePiece(ReadFrame &f)
{
    const QStringView line = f.line;
    const qsizetype n = line.size();
    const qsizetype start = f.pos;
    qsizetype i = start;
    for (;;) {
        i = line.indexOf(u'>', i);
        if (i < 0 || i + 1 >= n) {
            i = n;
            break;
        }
        ++i;
        if (line[i] == u'<' && !(i + 1 < n && line[i + 1] == u'/'))
            break;
    }
    f.pos = i;
    return line.mid(start, i - start);
}

} // namespace

void plistDict::Load(PlistLineReader *stream, const QString &nodeName, bool array, plistDict *parentNode, plist *file,
                     bool read)
{
    resetEntries();
    name = nodeName;
    parent = parentNode;
    rootClass = file;
    isArray = array;
    indexOf = -1;
    if (!read || !stream)
        return;

    KeyTexts keys;
    // Files of ours unescape only brackets, piece by piece and once more as a whole;
    // standard XML is decoded once, when the value is complete.
    const bool xml = stream->form() == PlistText::Form::Xml;
    const auto pieceText
        = [xml](QStringView piece) { return xml ? piece.toString() : CodeToBrackets(piece.toString()); };
    const auto valueText = [xml](const QString &text) { return xml ? PlistText::fromXml(text) : CodeToBrackets(text); };

    // Gives key an entry of type; a key read again replaces what it held.
    const auto setEntryType = [](plistDict *node, const QString &key, const QString &type, bool container) {
        node->types.insert(key, type);
        if (container)
            node->values.remove(key);
        if (node->children.size() > 1) {
            const qsizetype pos = node->childPosition(key);
            if (pos > 0)
                node->detachChild(pos);
        }
    };

    // Handles one piece; returns the node to read next when the piece opens one.
    const auto handle = [&](ReadFrame &f, QStringView piece) -> plistDict * {
        f.stop = false;
        if (piece.startsWith(u"<key>", Qt::CaseInsensitive)) {
            QStringView key = piece.mid(5);
            if (key.endsWith(u"</key>", Qt::CaseInsensitive))
                key.chop(6);
            f.currentKey = xml && key.contains(u'&') ? PlistText::fromXml(key) : keys.text(key);
            return nullptr;
        }
        if (sameText(piece, f.closingTag)) {
            f.stop = true;
            return nullptr;
        }
        if (f.inValue && !sameText(piece, f.endTag)) {
            f.stop = piece == u"<dict/>";
            const qsizetype cut = piece.indexOf(f.endTag, 0, Qt::CaseInsensitive);
            if (cut >= 0) {
                piece = piece.left(cut);
                f.inValue = false;
            }
            f.gathered += pieceText(piece);
            if (!f.endIsData)
                f.gathered += u'\r';
            if (!f.inValue)
                f.node->values.insert(f.currentKey, valueText(f.gathered));
            return nullptr;
        }
        const qsizetype gt = piece.indexOf(u'>');
        if (gt < 0)
            return nullptr;
        QStringView element = piece.left(gt);
        if (element.startsWith(u'<'))
            element = element.mid(1);

        if (sameText(element, u"false/") || sameText(element, u"true/")) {
            const bool value = sameText(element, u"true/");
            setEntryType(f.node, f.currentKey, kBoolean, false);
            f.node->values.insert(f.currentKey, value ? kTrue : kFalse);
            f.currentType = kBoolean;
            return nullptr;
        }
        if (element.startsWith(u'/') && (sameText(element.mid(1), f.currentType) || sameText(element, u"/key"))) {
            f.node->values.insert(f.currentKey, valueText(f.gathered));
            f.gathered.clear();
            f.inValue = false;
            return nullptr;
        }

        const bool selfClosing = element.endsWith(u'/');
        const QStringView type = selfClosing ? element.chopped(1) : element;
        f.currentType = typeName(type);
        const bool dict = sameText(type, kDict);
        if (dict || sameText(type, kArray)) {
            setEntryType(f.node, f.currentKey, f.currentType, true);
            plistDict *node = f.node->attachChild(f.currentKey, !dict);
            return selfClosing ? nullptr : node;
        }
        setEntryType(f.node, f.currentKey, f.currentType, false);
        if (selfClosing) {
            // "<string/>" and the like: an empty value, not one that spans lines.
            f.node->values.insert(f.currentKey, QString());
            return nullptr;
        }
        const QStringView rest = piece.mid(gt + 1);
        const qsizetype close = valueEnd(rest, type);
        if (close >= 0) {
            f.node->values.insert(f.currentKey, valueText(rest.left(close).toString()));
            return nullptr;
        }
        f.inValue = true;
        f.endTag = QStringLiteral("</") + element.toString() + u'>';
        f.endIsData = sameText(type, kData);
        if (rest.contains(u'>')) {
            f.gathered.clear();
        } else {
            f.gathered = pieceText(rest);
            if (!f.endIsData)
                f.gathered += u'\r';
        }
        return nullptr;
    };

    std::vector<ReadFrame> stack;
    stack.emplace_back(this);
    while (!stack.empty()) {
        ReadFrame &f = stack.back();
        if (f.pos < f.line.size()) {
            const QStringView piece = takePiece(f);
            if (plistDict *opened = handle(f, piece)) {
                // The stream's next line replaces this one: keep what is left of it.
                if (f.pos < f.line.size()) {
                    f.rest = f.line.mid(f.pos).toString();
                    f.line = f.rest;
                    f.pos = 0;
                }
                stack.emplace_back(opened); // f is not used past this point
            }
            continue;
        }
        if (f.stop || stream->atEnd()) {
            stack.pop_back();
            continue;
        }
        if (f.node->isArray && !f.inValue) {
            ++f.node->indexOf;
            f.currentKey = keys.position(f.node->indexOf);
        }
        f.line = StripAll(stream->readLine());
        f.pos = 0;
        // A blank line inside a value spanning lines is a line of that value: its break stays.
        if (f.line.isEmpty() && f.inValue)
            handle(f, QStringView());
    }
}

// ---------------------------------------------------------------------------
// Writing

bool plistDict::Write(QIODevice &out, int level)
{
    PlistTextSink sink(out);
    writeEntries(sink, level);
    return sink.flush();
}

void plistDict::writeEntries(PlistTextSink &sink, int level, bool marks, PlistText::Form form) const
{
    const bool xml = form == PlistText::Form::Xml;
    const auto escaped = [xml](const QString &text) { return xml ? PlistText::toXml(text) : BracketsToCode(text); };
    struct WriteFrame
    {
        const plistDict *node;
        qsizetype pos;
        int level;
        QStringView closeTag;
    };
    std::vector<WriteFrame> stack;
    stack.push_back({this, 0, level, {}});
    while (!stack.empty()) {
        WriteFrame &f = stack.back();
        const plistDict *node = f.node;
        if (f.pos >= node->types.size()) {
            const QStringView close = f.closeTag;
            const int closeLevel = f.level - 1;
            stack.pop_back();
            if (!close.isEmpty()) {
                sink.appendTabs(closeLevel);
                sink.append(close);
                sink.endLine();
            }
            continue;
        }
        const qsizetype i = f.pos++;
        const int lvl = f.level;
        const QString &key = node->types.keyAt(i);
        const QString &type = node->types.valueAt(i);
        if (!node->isArray) {
            sink.appendTabs(lvl);
            sink.append(u"<key>");
            sink.append(xml ? PlistText::toXml(key) : key);
            sink.append(u"</key>");
            sink.endLine();
            if (marks) {
                sink.appendTabs(lvl);
                sink.append(node->searched.contains(key) ? u"<search/>" : u"<nosearch/>");
                sink.endLine();
            }
        }
        if (isContainerType(type)) {
            const bool array = sameText(type, kArray);
            const plistDict *c = node->findChild(key);
            sink.appendTabs(lvl);
            if (!c || c->count() == 0) {
                sink.append(array ? u"<array/>" : u"<dict/>");
                sink.endLine();
            } else {
                sink.append(array ? u"<array>" : u"<dict>");
                sink.endLine();
                stack.push_back({c, 0, lvl + 1, array ? u"</array>" : u"</dict>"});
            }
            continue;
        }
        const QString value = node->values.value(key);
        sink.appendTabs(lvl);
        if (sameText(type, kBoolean)) {
            sink.append(sameText(value, kTrue) ? u"<true/>" : u"<false/>");
            sink.endLine();
        } else if (sameText(type, kData)) {
            sink.append(u"<data>");
            sink.endLine();
            sink.appendTabs(lvl);
            sink.append(escaped(value));
            sink.endLine();
            sink.appendTabs(lvl);
            sink.append(u"</data>");
            sink.endLine();
        } else {
            sink.append(u"<");
            sink.append(type);
            sink.append(u">");
            sink.append(escaped(value));
            sink.append(u"</");
            sink.append(type);
            sink.append(u">");
            sink.endLine();
        }
    }
}

// ---------------------------------------------------------------------------
// Paths

QString plistDict::AbsolutePath()
{
    if (!parent) {
        path = QStringLiteral(":root");
        return path;
    }
    BuildPath(parent, u':' + name);
    return path;
}

void plistDict::BuildPath(plistDict *node, const QString &text)
{
    // Follows the parent links, not the names: a dictionary called "root" further
    // down must not cut the path short. The top node always reads ":root".
    std::vector<const QString *> names;
    for (const plistDict *n = node; n && n->parent; n = n->parent)
        names.push_back(&n->name);
    QString result = QStringLiteral(":root");
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        result += u':' + **it;
    path = result + text;
}

// ---------------------------------------------------------------------------
// Dump

QString plistDict::Dump(int level)
{
    PlistTextSink sink(u"\r");
    writeEntries(sink, level, true);
    plist::toClipboard(sink.text(), true);
    return sink.text();
}

// ---------------------------------------------------------------------------
// Moving, copying, renaming

namespace {

bool isCopyableType(QStringView type)
{
    for (const QString *known : {&kString, &kInteger, &kReal, &kBoolean, &kDate, &kData, &kDict, &kArray}) {
        if (sameText(type, *known))
            return true;
    }
    return false;
}

bool isWithin(const plistDict *node, const plistDict *ancestor)
{
    for (; node; node = node->parent) {
        if (node == ancestor)
            return true;
    }
    return false;
}

} // namespace

QString plistDict::copyProblem(const QString &key, plistDict *destination, const QString &target) const
{
    // Walks the source subtree beside the destination's entries it would land on:
    // every type must be one the library can copy, and an entry already in the
    // way must be of the same kind (containers are then merged). Read-only, and
    // the source side always goes deeper, so overlapping trees end too.
    struct Check
    {
        const plistDict *from;
        const QString *key;
        const plistDict *into; // the node the entry lands in, nullptr when it is new
        const QString *target;
    };
    std::vector<Check> pending{{this, &key, destination, &target}};
    while (!pending.empty()) {
        const Check c = pending.back();
        pending.pop_back();
        const QString type = c.from->types.value(*c.key);
        if (!isCopyableType(type))
            return QStringLiteral("Unknown Type: ") + *c.key + QStringLiteral(" is a ") + type;
        const bool container = isContainerType(type);
        const plistDict *landing = nullptr;
        if (c.into && !c.into->isArray && c.into->types.contains(*c.target)) {
            const QString present = c.into->types.value(*c.target);
            // Data replaces any scalar, as SetData does; never a container, whose
            // contents would be lost.
            const bool fits = sameText(present, type) || (sameText(type, kData) && !isContainerType(present));
            if (!fits) {
                if (container) {
                    return (sameText(type, kArray) ? QStringLiteral("Array exists: ")
                                                   : QStringLiteral("Child exists: "))
                        + *c.target + QStringLiteral(" already exists");
                }
                return QStringLiteral("Type Mismatch: ") + *c.target + QStringLiteral(" is a ") + present;
            }
            if (container)
                landing = c.into->findChild(*c.target);
        }
        if (!container)
            continue;
        if (const plistDict *node = c.from->findChild(*c.key)) {
            for (qsizetype i = 0; i < node->types.size(); ++i) {
                const QString &k = node->types.keyAt(i);
                pending.push_back({node, &k, landing, &k});
            }
        }
    }
    return QString();
}

void plistDict::copyEntry(const QString &key, plistDict *destination, const QString &target,
                          std::vector<std::pair<plistDict *, plistDict *>> &pending)
{
    const QString type = types.value(key);
    if (isContainerType(type)) {
        const bool array = sameText(type, kArray);
        plistDict *into = nullptr;
        if (destination->isArray) {
            into = destination->appendContainer(array);
        } else if (destination->types.contains(target)) {
            into = destination->findChild(target); // same kind: merged
        } else {
            if (array)
                destination->AddArray(target);
            else
                destination->AddChild(target);
            into = destination->findChild(target);
        }
        plistDict *from = findChild(key);
        if (from && into)
            pending.emplace_back(from, into);
        return;
    }
    // Value texts are copied as they stand: a number or date read back and
    // written again could come out different (wider than 32 bits, unreadable).
    const QString value = values.value(key);
    if (destination->isArray)
        destination->appendScalar(typeName(type), value);
    else if (sameText(type, kData))
        destination->SetData(target, value);
    else
        destination->setScalar(target, typeName(type), value);
}

void plistDict::copyTree(const QString &key, plistDict *destination, const QString &target)
{
    std::vector<std::pair<plistDict *, plistDict *>> pending;
    copyEntry(key, destination, target, pending);
    while (!pending.empty()) {
        const auto [from, into] = pending.back();
        pending.pop_back();
        const qsizetype n = from->types.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QString k = from->types.keyAt(i);
            from->copyEntry(k, into, k, pending);
        }
    }
}

void plistDict::Move(const QString &key, plistDict *destination, bool removeSource, const QString &newName)
{
    SetError(false, QString());
    if (!destination) {
        SetError(true, QStringLiteral("Destination is nil"));
        return;
    }
    if (!types.contains(key)) {
        SetError(true, QStringLiteral("Source does not exist."));
        return;
    }
    const QString target = newName.isEmpty() ? key : newName;
    // Onto itself under its own key: copying it and then removing it would lose it.
    if (destination == this && !isArray && PlistMap<bool>::sameKey(target, key))
        return;

    const QString problem = copyProblem(key, destination, target);
    if (!problem.isEmpty()) {
        SetError(true, problem);
        return;
    }

    const plistDict *source = findChild(key);
    const plistDict *landing = destination->isArray ? nullptr : destination->findChild(target);
    const bool destinationInside = source && isWithin(destination, source);
    if (destinationInside && removeSource) {
        SetError(true, QStringLiteral("Destination is inside ") + key);
        return;
    }
    if (destinationInside || (source && landing && isWithin(source, landing))) {
        // The copy would grow the tree it is read from: copy a snapshot instead.
        plistDict snapshot;
        copyTree(key, &snapshot, key);
        snapshot.copyTree(key, destination, target);
    } else {
        copyTree(key, destination, target);
    }
    SetError(false, QString());
    if (removeSource)
        Remove(key);
}

void plistDict::Move(const QString &key, plistDict *destination)
{
    Move(key, destination, true, QString());
}

void plistDict::Copy(const QString &key, plistDict *destination)
{
    Move(key, destination, false, QString());
}

void plistDict::Rename(const QString &oldKey, const QString &newKey)
{
    SetError(false, QString());
    if (types.contains(newKey)) {
        SetError(true, QStringLiteral("Key ") + newKey + QStringLiteral(" already exists."));
        return;
    }
    Move(oldKey, this, true, newKey);
}
