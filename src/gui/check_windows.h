#pragma once

#include "app_state.h"
#include "engine/run_plan.h"

class QDialog;
class QWidget;

namespace nomispot {

class ResultsWindow;

// The windows that check and those that set a check up (DNS, zone files) live in a library of
// their own, loaded when first needed: Qt Network and the check engine are not worth loading
// before the main window shows.
struct CheckWindows {
    // The results window that will check plan, owned by owner (the main window); not shown yet.
    ResultsWindow* (*newResults)(AppState& state, RunPlan plan, QWidget* owner);
    // The DNS Settings dialog, owned by owner; not shown yet.
    QDialog* (*newDnsOptions)(AppState& state, QWidget* owner);
    // The first-run wizard; its caller runs it.
    QDialog* (*newFirstRunWizard)(AppState& state, QWidget* parent);
    // The Zone Files dialog; its caller runs it.
    QDialog* (*newZoneFiles)(AppState& state, QWidget* parent);
};

// The library's one entry point, extern "C": const CheckWindows* nomispot_check_windows().
inline constexpr char kCheckWindowsEntry[] = "nomispot_check_windows";

// state.checkWindows, or the library beside the program loaded into it on the first call;
// nullptr, once the user was told why, when it cannot be loaded.
const CheckWindows* checkWindows(AppState& state);

// The library in dir; nullptr and why in error when it is missing or not the check windows.
const CheckWindows* loadCheckWindows(const QString& dir, QString* error = nullptr);

} // namespace nomispot
