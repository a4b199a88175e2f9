#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The bytes of a property-list file and the text read from them. A file is UTF-8, but
// one edited by hand may hold bytes of another encoding. Such a byte (any byte that is
// not part of a valid UTF-8 sequence) reads as the lone surrogate U+DC80 + (byte - 0x80),
// a code point that valid UTF-8 never gives, and is written back as the same byte. So a
// load and a save leave those bytes as they were, and valid UTF-8 beside them still
// reads as text.
namespace PlistText {

// How texts stand between the tags of an XML property list. Both are read the same
// way (fromXml); they differ in what is written and in bytes that are not UTF-8.
enum class Form {
    // Files of ours: "&", "<" and ">" as "&amp;", "&lt;" and "&gt;"
    // (plistDict::BracketsToCode), line breaks as they are; stray bytes kept.
    Own,
    // Standard XML, as exchanged with libplist for binary files: line breaks as
    // references too, so that an XML parser gives every text back exactly. Valid
    // UTF-8 only: texts of binary files cannot hold stray bytes.
    Xml,
};

// A text for Form::Xml: "&", "<", ">", CR and LF as references; nothing else changed.
QString toXml(QStringView text);
// A text as read from between tags: the five predefined entities ("&lt;" and "&gt;"
// in any letter case) and character references decoded, each once; an "&" that
// begins none of them stays as it is, as files written before "&" was escaped hold it.
QString fromXml(QStringView text);

// The text of bytes, stray bytes as above.
QString decode(QByteArrayView bytes);
// The same into a buffer with room for bytes.size() characters (never more are
// needed); returns the end of what was written.
QChar *decode(QByteArrayView bytes, QChar *out);

// The bytes of text: UTF-8, with each stray byte read by decode given back. Any other
// unpaired surrogate becomes "?".
QByteArray encode(QStringView text);

// The text with every stray byte shown as the replacement character U+FFFD, for
// places that only take valid text.
QString withReplacements(QStringView text);

// True when c stands for a stray byte.
constexpr bool isStrayByte(char16_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

} // namespace PlistText
