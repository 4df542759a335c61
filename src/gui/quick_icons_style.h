#pragma once

#include <QProxyStyle>

namespace nomispot {

// The application's style with the menu bar's overflow arrow drawn instead of read from an
// image: reading it at start-up loads every image format plugin (a millisecond of the window's
// start) for a button that only shows when the menu bar is too narrow for its menus.
class QuickIconsStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

} // namespace nomispot
