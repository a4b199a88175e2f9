#pragma once

#include <QPalette>

// The light look the utility's windows keep whatever the desktop's colour scheme: black text
// on light grey, white fields. The windows are drawn for it (the About window's black
// labels), and a dark scheme would otherwise put black text on a dark background.
QPalette lightPalette();
