#pragma once

#include <QByteArray>

// Conversion between the binary and the XML property-list formats, in process.
class BinaryPlist
{
public:
    // True when bytes start like a binary property list ("bplist", any case).
    static bool looksBinary(const QByteArray &bytes);
    // Binary to XML. An empty top-level dictionary comes out as an open
    // "<dict>" line and its closing line, so the line reader can take it.
    static bool toXml(const QByteArray &binary, QByteArray &xml);
    // XML as our writer writes it to binary: an "&" that begins no entity reference
    // stands for itself. False when the XML is not a property list, or holds a NUL
    // character (which libplist cannot store).
    static bool fromXml(const QByteArray &xml, QByteArray &binary);
};
