/*
 * Gives the application's style a code-drawn chevron for the horizontal and vertical toolbar
 * extension icons and leaves every other icon to the proxied style. chevronPicture draws two open
 * arrowheads on a transparent square, and standardIcon wraps it in paintedIcon so pictures are
 * drawn only in the sizes shown.
 */
#include "quick_icons_style.h"

#include "painted_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace nomispot {

namespace {

// "»" pointing right, or down when vertical, in the text colour.
QImage chevronPicture(int size, bool vertical, const QColor& colour) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Pen width is an eighth of the side: 2 pixels at 16.
    p.setPen(QPen(colour, size / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (vertical) {
        // Maps (x, y) to (size - y, x), turning the right-pointing arrows downward.
        p.translate(size, 0);
        p.rotate(90);
    }
    const qreal s = size;
    // At 16 the arrows start at x 3.2 and 8, tips at 7.2 and 12, spanning y 4 to 12.
    for (const qreal x : {0.2 * s, 0.5 * s}) {
        QPainterPath arrow;
        arrow.moveTo(x, 0.25 * s);
        arrow.lineTo(x + 0.25 * s, 0.5 * s);
        arrow.lineTo(x, 0.75 * s);
        p.drawPath(arrow);
    }
    return image;
}

} // namespace

QIcon QuickIconsStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                    const QWidget* widget) const {
    if (standardIcon == SP_ToolBarHorizontalExtensionButton ||
        standardIcon == SP_ToolBarVerticalExtensionButton) {
        // With no widget the style's standard palette gives the colour.
        const QPalette palette = widget ? widget->palette() : standardPalette();
        const bool vertical = standardIcon == SP_ToolBarVerticalExtensionButton;
        // The colour is captured now; a later palette change does not recolour this icon.
        const QColor colour = palette.color(QPalette::ButtonText);
        return paintedIcon(
            [vertical, colour](int size) { return chevronPicture(size, vertical, colour); },
            {8, 16, 32});
    }
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

} // namespace nomispot
