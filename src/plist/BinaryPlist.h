#pragma once

#include <QByteArray>

// Conversion between the binary and the XML property-list formats, in process.
class BinaryPlist
{
public:
    // True when bytes start like a binary property list ("bplist", any case).
    static bool looksBinary(const QByteArray &bytes);
    // Binary to standard XML (PlistText::Form::Xml), one element per line: the line
    // breaks inside a text are character references, so a line reader keeps them. An
    // empty top-level dictionary comes out as an open "<dict>" line and its closing
    // line, so the line reader can take it.
    static bool toXml(const QByteArray &binary, QByteArray &xml);
    // Standard XML to binary. False when the XML is not a property list, or holds a
    // NUL character (which libplist cannot store).
    static bool fromStandardXml(const QByteArray &xml, QByteArray &binary);
    // XML as our writer writes our own files (PlistText::Form::Own) to binary: an "&"
    // that begins no "&lt;" or "&gt;" stands for itself. Fails as fromStandardXml.
    static bool fromXml(const QByteArray &xml, QByteArray &binary);
};
