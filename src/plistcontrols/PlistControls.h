#pragma once

#include <QString>

class plistDict;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTableWidget;
class QWidget;

// The states of windows and controls kept in a property-list node: the part of the library
// that needs widgets, in a library of its own (wmmu_plist_controls) so that the node tree
// needs none. Each function works on the node it is given, as the node's own setters do.
namespace PlistControls {

// List boxes and pop-up menus are stored under "<name>.<index>": the control
// array's name and the member's index (-1 outside a control array). A member
// tells its index in the dynamic property "index" and may carry it in its
// objectName as "<name>_<index>". The other controls are stored under their
// objectName. Every Get first stores the control when nothing is stored yet.
// A null control is ignored.

// "windowName" (the title) and "WindowPos" (left, top, width, height of the
// frame as the platform reports it) under key.
void SetWindow(plistDict &node, const QString &key, QWidget *window);
void GetWindow(plistDict &node, const QString &key, QWidget *window);
// Arrays only: appends a dictionary element holding the window as SetWindow does.
void AppendWindow(plistDict &node, QWidget *window);
// "default" (the selected row's first cell) and "elements" (one string per
// row, or with two columns or more one array of strings per row).
void SetListbox(plistDict &node, QListWidget *list);
void SetListbox(plistDict &node, QTableWidget *table);
// Adds the stored rows after the present ones; with select, selects the
// added row whose first cell equals the stored default. With nothing stored
// yet, stores the control and leaves it as it is.
void GetListbox(plistDict &node, QListWidget *list, bool select);
void GetListbox(plistDict &node, QTableWidget *table, bool select);
// Arrays only: appends a dictionary element holding the control's entry
// under its key, as SetListbox stores it.
void AppendListbox(plistDict &node, QListWidget *list);
void AppendListbox(plistDict &node, QTableWidget *table);
void SetPopup(plistDict &node, QComboBox *menu);
void GetPopup(plistDict &node, QComboBox *menu, bool select);
void AppendPopup(plistDict &node, QComboBox *menu);
void SetEditField(plistDict &node, QLineEdit *field);
void GetEditField(plistDict &node, QLineEdit *field);
void SetStaticText(plistDict &node, QLabel *label);
void GetStaticText(plistDict &node, QLabel *label);
void SetCheckbox(plistDict &node, QCheckBox *box);
void GetCheckbox(plistDict &node, QCheckBox *box);
void SetRadio(plistDict &node, QRadioButton *button);
void GetRadio(plistDict &node, QRadioButton *button);

} // namespace PlistControls
