#include "app_icon.h"

#include "results/verdict_pictures.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <map>

namespace nomispot {

QRectF appIconFrame() {
    // The pictures are 20 by 17: the check keeps its place across, and is centred down.
    return {0, -1.5, 20, 20};
}

QImage appIconPicture(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = appIconFrame();
    p.scale(size / frame.width(), size / frame.height());
    p.translate(-frame.topLeft());
    p.setPen(checkPen());
    p.drawPath(checkStroke());
    return image;
}

namespace {

// Draws each size when first asked for it: a window system that takes no icon from the program
// (Wayland, offscreen) never has it drawn, and the window shows sooner. The same picture in every
// mode and state: a window icon is never shown disabled or selected.
class AppIconEngine : public QIconEngine {
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        if (side <= 0)
            return {};
        QPixmap& drawn = m_drawn[side];
        if (drawn.isNull())
            drawn = QPixmap::fromImage(appIconPicture(side));
        return drawn;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        // Only the small ones: every top-level window hands its icon to the window system in
        // each size (256 by 256 alone is 256 KiB); desktops show the large ones from the icon
        // theme.
        QList<QSize> sizes;
        for (int size : kAppIconSizes)
            if (size <= 64)
                sizes << QSize(size, size);
        return sizes;
    }
    QIconEngine* clone() const override { return new AppIconEngine(*this); }

private:
    std::map<int, QPixmap> m_drawn;
};

} // namespace

QIcon appIcon() {
    return QIcon(new AppIconEngine);
}

} // namespace nomispot
