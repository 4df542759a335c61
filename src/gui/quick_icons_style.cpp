#include "quick_icons_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

namespace nomispot {

namespace {

// "»" pointing right, or down when vertical, in the text colour.
QIcon chevronIcon(bool vertical, const QColor& colour) {
    QIcon icon;
    for (const int size : {8, 16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour, size / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (vertical) {
            p.translate(size, 0);
            p.rotate(90);
        }
        const qreal s = size;
        for (const qreal x : {0.2 * s, 0.5 * s}) {
            QPainterPath arrow;
            arrow.moveTo(x, 0.25 * s);
            arrow.lineTo(x + 0.25 * s, 0.5 * s);
            arrow.lineTo(x, 0.75 * s);
            p.drawPath(arrow);
        }
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QIcon QuickIconsStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                    const QWidget* widget) const {
    if (standardIcon == SP_ToolBarHorizontalExtensionButton ||
        standardIcon == SP_ToolBarVerticalExtensionButton) {
        const QPalette palette = widget ? widget->palette() : standardPalette();
        return chevronIcon(standardIcon == SP_ToolBarVerticalExtensionButton,
                           palette.color(QPalette::ButtonText));
    }
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

} // namespace nomispot
