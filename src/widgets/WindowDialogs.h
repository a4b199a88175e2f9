#pragma once

#include "platform/Dialogs.h"

class QWidget;

// The dialogs as the window uses them: the boxes are modal over the window that owns them.
class WindowDialogs : public Dialogs
{
public:
    // The window the boxes sit on from now on; null for none.
    virtual void setParentWindow(QWidget *window) = 0;
};
