#pragma once

#include <QByteArray>
#include <QString>

// The properties the fuzz targets hold the code to, as plain functions, so that the
// tests replay kept inputs (fuzz/corpus, fuzz/regressions) through exactly the same
// checks. Each returns an empty text when the property holds, otherwise what broke.
// workDir: a writable folder of the caller's; the checks put their files there.
namespace FuzzChecks {

// The bytes as an XML settings file: load, save, load again. The second tree must be
// the first one as the writer can express it (see the comment in FuzzChecks.cpp),
// and a further save and load must change nothing at all.
QString xmlPlist(const QByteArray &bytes, const QString &workDir);

// The bytes as a binary settings file (anything not starting with "bplist" is
// skipped): load, add an entry, save. A save that fails must say why and leave the
// file as it was; one that succeeds must leave a binary file that loads back into
// the same tree with the new entry (as libplist gives texts with "&" and numbers
// back, see FuzzChecks.cpp), and a further save must change nothing.
QString binaryPlist(const QByteArray &bytes, const QString &workDir);

// Differential, against libplist: the bytes drive the making of a tree in our own code;
// libplist writes it as XML, in one of the layouts other tools use (tabs or spaces,
// comments, blank lines, CDATA, texts over several lines, CR LF between lines). Our load of that
// file must give the same tree (reals compared as numbers), never another one and no
// refusal; our save of it must read back in libplist as the tree libplist wrote,
// whenever XML can carry its texts. The bytes themselves never reach libplist.
QString libplistXml(const QByteArray &bytes, const QString &workDir);

// The bytes as a read answer (UTF-8; the end marker added when missing): twenty rows, no field holding a line break or
// a colon, and the rows survive being stored in the device and read out again.
QString readAnswer(const QByteArray &bytes);

// The bytes as a group record (UTF-8): the group it decodes to, encoded, decodes to
// the same group, and encoding that again gives the same record.
QString groupRecord(const QByteArray &bytes);

} // namespace FuzzChecks
