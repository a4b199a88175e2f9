// Typed values: setters, getters, the Append family and lists of texts.
#include "plist/PlistDict.h"

#include "plist/PlistNames.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace PlistNames;

namespace {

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

// Two digits a channel: a value outside 0-255 is taken as the nearest one inside.
QString colorText(const Rgb &c)
{
    return QString::asprintf("%02X%02X%02X", qBound(0, c.red, 255), qBound(0, c.green, 255), qBound(0, c.blue, 255));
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

// Clamps first..last to the list: a first past the end starts at 0, a last past
// the end stops at the last item.
void clampRange(qsizetype size, int &first, int &last)
{
    if (first < 0 || size - 1 < first)
        first = 0;
    if (size - 1 < last)
        last = int(size - 1);
}

} // namespace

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

void plistDict::SetColor(const QString &key, const Rgb &value)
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

Rgb plistDict::GetColor(const QString &key, const Rgb &def)
{
    if (!types.contains(key))
        SetColor(key, def);
    const QString type = types.value(key);
    if (!sameText(type, kString)) {
        SetError(true, QStringLiteral("Type Mismatch: ") + key + QStringLiteral(" is a ") + type);
        return Rgb{};
    }
    const QString text = GetValue(key);
    const QStringView v(text);
    return Rgb{hexByte(v.left(2)), hexByte(v.mid(2, 2)), hexByte(v.right(2))};
}

Rgb plistDict::GetColor(const QString &key)
{
    return GetColor(key, Rgb{});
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

void plistDict::AppendColor(const Rgb &value)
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
