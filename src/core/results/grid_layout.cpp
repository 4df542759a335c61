/*
 * Computes the results window's grid column widths, content size, size limits and control
 * placement from measured text widths, as plain arithmetic in twips.
 */
#include "results/grid_layout.h"

#include <algorithm>
#include <cmath>

namespace nomispot {

namespace {
// Whole numbers round half to even, as the rest of the program does.
int roundWhole(double v) {
    return static_cast<int>(std::nearbyint(v));
}
} // namespace

int GetColwidth(double headerTextWidth) {
    // For example, 812.5 gives 1012.5, which rounds to the even 1012.
    return roundWhole(headerTextWidth + 200);
}

// For example, headers {812.5, 400} give widths 1012 and 600 (sum 1612). Names {900.4, 1200.6}
// give widest 1201, so column 0 is 1451, the width is 1201+1612+50 = 2863 and the height is 3×301
// = 903.
GridLayout LayoutGrid(const QList<double>& headerTextWidths, const QList<double>& nameTextWidths) {
    GridLayout layout;
    layout.columnWidths.resize(headerTextWidths.size() + 1);
    double sum = 0;
    for (qsizetype j = 0; j < headerTextWidths.size(); ++j) {
        layout.columnWidths[j + 1] = GetColwidth(headerTextWidths[j]);
        sum += layout.columnWidths[j + 1];
    }
    int widest = 0;
    for (double w : nameTextWidths)
        if (w > widest)
            widest = roundWhole(w);
    layout.columnWidths[0] = widest + 250;
    layout.contentWidth = widest + sum + 50;
    layout.contentHeight = static_cast<double>(nameTextWidths.size() + 1) * 301;
    return layout;
}

WindowLimits ComputeWindowLimits(double contentWidth, double contentHeight, double screenWidth,
                                 double screenHeight, double textWidth) {
    WindowLimits l{contentWidth + 350, contentHeight + 1450};
    if (l.maxWidth > 0.9 * screenWidth)
        l.maxWidth = 0.9 * screenWidth;
    // The 2500 floor is applied after the screen cap, so on a very small screen maxWidth can
    // exceed 0.9 of its width.
    l.maxWidth = std::max(l.maxWidth, std::min(textWidth, screenWidth));
    if (l.maxWidth < 2500)
        l.maxWidth = 2500;
    if (l.maxHeight > 0.9 * screenHeight)
        l.maxHeight = 0.9 * screenHeight;
    return l;
}

// With height 6000, width 9000 and textRoom 800, gridHeight is 4830 and above is 800. The bar's
// top is then 4100 and its width 7530, the Cancel button sits at left 7635, and the grid is 4030
// high.
ResizePlan Form_Resize(double width, double height, WindowState state, double textRoom) {
    ResizePlan plan;
    if (state == WindowState::Minimised)
        return plan;
    plan.act = true;
    plan.width = width;
    plan.height = height;
    // The window is too small to lay out, so act stays true but the controls are left where they
    // are.
    if (plan.height <= 1300 || plan.width <= 1700)
        return plan;
    plan.placeControls = true;
    const double gridHeight = plan.height - 1170;
    const double above = std::clamp(textRoom, 0.0, std::max(0.0, gridHeight - 2 * kRowHeight));
    plan.progressBar = {120, plan.height - 1100 - above, plan.width - kBesideProgressBar, 375};
    plan.cancelButton = {plan.width - 1365, plan.height - 1100 - above, 1215, 375};
    plan.grid = {0, 0, plan.width - 150, gridHeight - above};
    return plan;
}

} // namespace nomispot
