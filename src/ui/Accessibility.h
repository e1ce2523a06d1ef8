// What the window adds to Qt's accessibility for screen readers.
#pragma once

#include <functional>

class QAccessibleEvent;

namespace korvana::ui {

// Sends an event of the window's own to the screen reader (Qt passes it on
// only while one listens), and shows it to the observer, if any.
void sendAccessibleEvent(QAccessibleEvent* event);
// Sees every event sent through sendAccessibleEvent, listened to or not.
void setAccessibleEventObserver(std::function<void(QAccessibleEvent*)> observer);

// Lists open popup menus among the application's top-level objects, where
// Qt leaves them out, so that a screen reader finds a menu while it is
// open. Safe to call more than once.
void installAccessibility();

}  // namespace korvana::ui
