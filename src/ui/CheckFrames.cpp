/*
 * The wrapped style paints each primitive first; for a check box indicator, a one-pixel frame
 * computed from the palette's window, base and text colours then goes over its edge.
 */
#include "ui/CheckFrames.h"

#include <QPainter>
#include <QStyleOption>

#include "ui/Colors.h"

namespace korvana::ui {

void CheckFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_IndicatorCheckBox || !option) return;
    // The style's own focus ring stays as it is.
    if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange)) return;
    const QPalette& pal = option->palette;
    const QColor frame =
        frameColor(pal.color(QPalette::Window), pal.color(QPalette::Base), pal.color(QPalette::WindowText));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(frame, 1));
    // A one-pixel outline reaches one pixel past the given size, so a 13 by 13 indicator is drawn
    // as 12 by 12.
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

}  // namespace korvana::ui
