#pragma once

class plist;
class plistDict;

// The text image of a property list on the platform's clipboard (the library itself only
// returns it).
namespace PlistClipboard {

// The file's image (plist::Dump) becomes the clipboard's text. Returns nothing: the
// clipboard is the result.
void Dump(plist &file);
// The image of node's entries at level (plistDict::Dump) is appended to the clipboard's text.
void Dump(plistDict &node, int level);

} // namespace PlistClipboard
