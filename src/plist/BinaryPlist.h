#pragma once

#include <QByteArray>
#include <QString>

// Conversion between the binary and the XML property-list formats, in process.
class BinaryPlist
{
public:
    // True when bytes start like a binary property list ("bplist", any case).
    static bool looksBinary(const QByteArray &bytes);
    // Binary to standard XML (PlistText::Form::Xml), one element per line: the line
    // breaks inside a text are character references, so a line reader keeps them. An
    // empty top-level dictionary comes out as an open "<dict>" line and its closing
    // line, so the line reader can take it. False when libplist cannot read the bytes,
    // or they hold what the XML form would change: a UID (keyed archives), a date with
    // fractions of a second, a top level other than a dictionary, a text of ASCII bytes
    // holding a NUL (which libplist cuts short); then why (when given) says which
    // value, by its key path.
    static bool toXml(const QByteArray &binary, QByteArray &xml, QString *why = nullptr);
    // Standard XML to binary. False when the XML is not a property list, or holds a
    // NUL character (which libplist cannot store).
    static bool fromStandardXml(const QByteArray &xml, QByteArray &binary);
    // XML as our writer writes our own files (PlistText::Form::Own) to binary: the texts
    // as our reader takes them (an "&" that begins no reference stands for itself, line
    // breaks are kept). Fails as fromStandardXml.
    static bool fromXml(const QByteArray &xml, QByteArray &binary);
};
