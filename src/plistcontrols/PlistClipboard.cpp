#include "plistcontrols/PlistClipboard.h"

#include "plist/PlistDict.h"
#include "plist/PlistFile.h"
#include "plist/PlistText.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
// Only a GUI application has the platform's clipboard.
QClipboard *clipboard()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// The clipboard takes valid text only: stray bytes show as replacement characters there.
QString shown(const QString &image)
{
    return PlistText::withReplacements(image);
}
}

namespace PlistClipboard {

void Dump(plist &file)
{
    // Set once as a whole rather than appended to piece by piece.
    const QString image = file.Dump();
    if (QClipboard *board = clipboard())
        board->setText(shown(image));
}

void Dump(plistDict &node, int level)
{
    const QString image = node.Dump(level);
    if (QClipboard *board = clipboard())
        board->setText(board->text() + shown(image));
}

} // namespace PlistClipboard
