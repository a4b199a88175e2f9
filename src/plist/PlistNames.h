#pragma once

#include "plist/PlistMap.h"

#include <QString>
#include <QStringView>

#include <string>

// Type names and text comparisons shared by the files of the node's implementation.
namespace PlistNames {

inline const QString kString = QStringLiteral("string");
inline const QString kInteger = QStringLiteral("integer");
inline const QString kReal = QStringLiteral("real");
inline const QString kBoolean = QStringLiteral("boolean");
inline const QString kDate = QStringLiteral("date");
inline const QString kData = QStringLiteral("data");
inline const QString kDict = QStringLiteral("dict");
inline const QString kArray = QStringLiteral("array");
inline const QString kTrue = QStringLiteral("true");
inline const QString kFalse = QStringLiteral("false");

// Equal ignoring letter case, as keys and type names compare.
inline bool sameText(QStringView a, QStringView b)
{
    return PlistMap<bool>::sameKey(a, b);
}

inline bool isContainerType(QStringView type)
{
    return sameText(type, kDict) || sameText(type, kArray);
}

// Type names as read from a file: the usual spellings share one string.
inline QString typeName(QStringView name)
{
    const auto is = [name](const QString &known) {
        return name.size() == known.size()
            && std::char_traits<char16_t>::compare(name.utf16(), reinterpret_cast<const char16_t *>(known.utf16()),
                                                   size_t(name.size()))
            == 0;
    };
    switch (name.size()) {
    case 4:
        if (is(kReal))
            return kReal;
        if (is(kDate))
            return kDate;
        if (is(kData))
            return kData;
        if (is(kDict))
            return kDict;
        break;
    case 5:
        if (is(kArray))
            return kArray;
        break;
    case 6:
        if (is(kString))
            return kString;
        break;
    case 7:
        if (is(kInteger))
            return kInteger;
        if (is(kBoolean))
            return kBoolean;
        break;
    }
    return name.toString();
}

} // namespace PlistNames
