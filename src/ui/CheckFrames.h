// The check boxes' frames drawn so that they stand out from the window and
// from the box's inside in any theme: some styles (Fusion under a dark
// palette) draw them a shade away from the window, where they hardly show.
#pragma once

#include <QProxyStyle>

namespace korvana::ui {

class CheckFrameStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
};

}  // namespace korvana::ui
