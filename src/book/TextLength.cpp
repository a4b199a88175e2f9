/*
 * Counts and cuts text in Unicode characters, so a surrogate pair is one character and a lone
 * surrogate also counts as one.
 */
#include "book/TextLength.h"

namespace TextLength {

qsizetype chars(const QString &text)
{
    qsizetype count = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QString leftChars(const QString &text, qsizetype count)
{
    if (count <= 0)
        return QString();
    const qsizetype size = text.size();
    qsizetype i = 0;
    for (qsizetype taken = 0; taken < count && i < size; ++taken) {
        if (text.at(i).isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate())
            ++i;
        ++i;
    }
    // For "a😀b" and count 2, i stops at 3, giving "a😀"; the pair is never split.
    return text.left(i);
}

}
