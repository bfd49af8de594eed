// The help panel: the key table in two columns, each row a key's name and
// its short text (the table's `panel`), written in the built-in font on a
// black panel over the top left of the picture while the h key has it shown.
// The first column holds the first half of the rows, the second the rest, so
// that every row fits a window of the first size, 480 x 240, above the strip.
// It stays above the filename strip, whatever the window's size; in a window
// too small for it, it is cut at the window's edge and the strip's top. While
// the map band is shown, the panel begins below it.
//
// Main thread only. Before the panel is drawn, what lies under it is kept in
// the display record, so that hiding it puts the picture back as it was.
#pragma once

#include "data_video.h"

// The panel's place on the screen: clipped to the window, above the strip,
// below the map band while it is shown.
SDL_Rect HelpPanelArea(const DataVideo* video);
// Keeps what lies under the panel, then draws it. Pushing it to the display
// is the caller's business.
void DrawHelpPanel(DataVideo* video);
// Puts back what lay under the panel when it was last drawn.
void RemoveHelpPanel(DataVideo* video);
