#pragma once

#include "app_state.h"
#include "names/frm_main.h"
#include "results/frm_results.h"
#include "run/registries.h"
#include "test_support.h"

namespace nomispot::test {

// The windows' shared state on a real settings file in a temporary directory, with recording
// message and shell services.
struct TestApp : TestSettings {
    TestApp();
    MessageRecorder messages;
    ShellRecorder shell;
    Registries registries;
    AppState state;
};

// The results window of window's check, which in the tests is this build's own.
inline frmResults* resultsOf(const frmMain& window) {
    return static_cast<frmResults*>(window.results());
}

} // namespace nomispot::test
