// A dark desktop theme as GTK's Adwaita dark gives it to Qt: the window,
// button and text colours the dark-theme tests paint with.
#pragma once

#include <QColor>
#include <QPalette>

namespace korvana::testing {

inline QPalette adwaitaDarkPalette() {
    QPalette p;
    const QColor window(53, 53, 53), base(45, 45, 45), text(240, 240, 240), disabled(145, 145, 144);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = g == QPalette::Disabled;
        p.setColor(g, QPalette::Window, window);
        p.setColor(g, QPalette::WindowText, off ? disabled : text);
        p.setColor(g, QPalette::Base, base);
        p.setColor(g, QPalette::AlternateBase, window);
        p.setColor(g, QPalette::Text, off ? disabled : text);
        p.setColor(g, QPalette::Button, window);
        p.setColor(g, QPalette::ButtonText, off ? disabled : text);
        p.setColor(g, QPalette::Highlight, QColor(21, 83, 158));
        p.setColor(g, QPalette::HighlightedText, Qt::white);
        p.setColor(g, QPalette::ToolTipBase, QColor(0, 0, 0));
        p.setColor(g, QPalette::ToolTipText, text);
        p.setColor(g, QPalette::PlaceholderText, disabled);
    }
    return p;
}

}  // namespace korvana::testing
