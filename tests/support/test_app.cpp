#include "test_app.h"

#include "results/linked_check_windows.h"

namespace nomispot::test {

TestApp::TestApp() : registries(binDir()) {
    state.dataDir = binDir();
    state.registries = &registries;
    state.store = store.get();
    state.messages = &messages;
    state.shell = &shell;
    state.checkWindows = &linkedCheckWindows();
    // The rules on hyphens alone, unless a test reads a table.
    state.registrationRules.emplace();
}

} // namespace nomispot::test
