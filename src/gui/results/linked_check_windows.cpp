/*
 * Gives every caller the same constant table of factories for the windows a check opens (results,
 * options, first-run options and zone files), each built on the given AppState and parent widget.
 * Captureless lambdas serve as the table's function pointers. The results factory also creates the
 * shared Registries on its first call, with that call's owner as Qt parent.
 */
#include "results/linked_check_windows.h"

#include "results/frm_results.h"
#include "run/registries.h"
#include "settings/frm_options.h"
#include "settings/frm_options_first.h"
#include "zone/frm_zone_files.h"

namespace nomispot {

namespace {

ResultsWindow* newResults(AppState& state, RunPlan plan, QWidget* owner) {
    // One for the program's life: the registries' pacing and rests hold across its windows.
    if (!state.registries)
        state.registries = new Registries(state.dataDir, {}, owner);
    return new frmResults(state, std::move(plan), owner);
}

} // namespace

const CheckWindows& linkedCheckWindows() {
    static constexpr CheckWindows windows{
        &newResults,
        [](AppState& state, QWidget* owner) -> QDialog* { return new frmOptions(state, owner); },
        [](AppState& state, QWidget* parent) -> QDialog* {
            return new frmOptionsFirst(state, parent);
        },
        [](AppState& state, QWidget* parent) -> QDialog* {
            return new frmZoneFiles(state, parent);
        }};
    return windows;
}

} // namespace nomispot
