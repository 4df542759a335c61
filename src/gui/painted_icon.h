#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <functional>

namespace nomispot {

// An icon drawn by code in each size when first asked for that size: what no one shows is never
// drawn, and a window starts without drawing its icons. The same picture in every mode and
// state. draw gives the picture of side by side pixels; sizes are those the icon offers.
QIcon paintedIcon(std::function<QImage(int side)> draw, QList<int> sizes);

} // namespace nomispot
