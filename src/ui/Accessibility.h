// What the window adds to Qt's accessibility for screen readers.
#pragma once

namespace korvana::ui {

// Lists open popup menus among the application's top-level objects, where
// Qt leaves them out, so that a screen reader finds a menu while it is
// open. Safe to call more than once.
void installAccessibility();

}  // namespace korvana::ui
