/*
 * Implements paintedIcon with an icon engine that calls the draw function for a side the first
 * time that side is asked for and keeps the pixmap per side. paint scales that pixmap into its
 * rectangle, and clone copies both the function and the pixmaps drawn so far.
 */
#include "painted_icon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <map>

namespace nomispot {

namespace {

class PaintedIconEngine : public QIconEngine {
public:
    PaintedIconEngine(std::function<QImage(int)> draw, QList<int> sizes)
        : m_draw(std::move(draw)), m_sizes(std::move(sizes)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        // Non-square requests use the shorter side: 32 by 16 gives a 16 by 16 picture.
        const int side = std::min(size.width(), size.height());
        // A zero or negative side returns a null pixmap without calling draw.
        if (side <= 0)
            return {};
        // operator[] inserts an empty pixmap for a new side; a null one means not drawn yet, so a
        // draw returning a null image is tried again on each request.
        QPixmap& drawn = m_drawn[side];
        if (drawn.isNull())
            drawn = QPixmap::fromImage(m_draw(side));
        return drawn;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        // A non-square rectangle stretches the square pixmap to fit.
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int side : m_sizes)
            sizes << QSize(side, side);
        return sizes;
    }
    QIconEngine* clone() const override { return new PaintedIconEngine(*this); }

private:
    std::function<QImage(int)> m_draw;
    QList<int> m_sizes;
    std::map<int, QPixmap> m_drawn;
};

} // namespace

QIcon paintedIcon(std::function<QImage(int side)> draw, QList<int> sizes) {
    return QIcon(new PaintedIconEngine(std::move(draw), std::move(sizes)));
}

} // namespace nomispot
