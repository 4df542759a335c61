/*
 * Loads the domain catalogue and the settings at start-up, then shows the main window. StartUp
 * stops with a Critical message when the catalogue cannot be loaded, but only reports skipped
 * catalogue lines and unreadable settings. StartupInit then fills the state: on the first run it
 * registers help, merges first-run values with what is stored, writes them back and runs the
 * wizard; otherwise it simply reads the store.
 */
#include "names/startup.h"

#include "app_info.h"
#include "catalogue/catalogue_file.h"
#include "check_windows.h"
#include "help/help_module.h"
#include "names/frm_main.h"
#include "settings/settings_ops.h"
#include "settings/system_resolver.h"
#include "window_frame.h"

#include <QDialog>
#include <memory>

namespace nomispot {

void StartupInit(AppState& state, QWidget* parent) {
    // The settings store must be set before this is called.
    SettingsStore& store = *state.store;
    if (isFirstRun(store)) {
        // The help file is registered with the help engine once, where it will be read.
        const HelpModule* help = loadHelpModule();
        // registerHelp runs only when the module loaded; either failure gives the same message and
        // start-up goes on.
        if (!help || !help->registerHelp(state.dataDir))
            state.messages->show({appTitle(), helpNotInstalledMessage(), MessageIcon::Critical});
        // What is stored and usable stays; the first-run values fill only the rest.
        state.dns = firstRunDnsSettings(store);
        state.searchSet = readUseUserDomains(store) ? SearchSet::Selection : SearchSet::DefaultList;
        LoadTldSelection(store, state.catalogue);
        // Written before the wizard, so the first-run values stay stored even when no wizard can
        // be made.
        markFirstRunDone(store);
        writeUseUserDomains(store, state.searchSet == SearchSet::Selection);
        SaveDnsSettings(store, state.dns);
        SaveTldSelection(store, state.catalogue);
        const CheckWindows* windows = checkWindows(state);
        // Without the check windows library there is no wizard; the main window still shows.
        if (!windows)
            return;
        // The wizard is deleted when this function returns.
        const std::unique_ptr<QDialog> wizard(windows->newFirstRunWizard(state, parent));
        // The main window is not up yet: the wizard takes the middle of the screen.
        wizard->adjustSize();
        placeOnScreenCentre(wizard.get());
        whenFramed(wizard.get(), [&wizard] { placeOnScreenCentre(wizard.get()); });
        wizard->exec();
    } else {
        LoadTldSelection(store, state.catalogue);
        LoadDnsSettings(store, state.dns);
        state.searchSet = readUseUserDomains(store) ? SearchSet::Selection : SearchSet::DefaultList;
    }
}

bool StartUp(frmMain& window, AppState& state) {
    const QString path = catalogueFilePath(state.dataDir);
    Result<LoadedCatalogue> loaded = LoadCatalogue(path);
    // A catalogue that cannot be loaded ends start-up: false is returned and the window never
    // shows.
    if (!loaded) {
        state.messages->show(
            {missingCatalogueTitle(), loaded.error().message, MessageIcon::Critical});
        return false;
    }
    // Skipped lines are only reported; the lines that were read are used.
    if (!loaded->skippedLines.empty())
        state.messages->show(
            {appTitle(), skippedLinesMessage(path, loaded->skippedLines), MessageIcon::None});
    state.catalogue = std::move(loaded->catalogue);
    if (const Status readable = checkSettingsReadable(state.store->path()); !readable)
        state.messages->show({appTitle(), readable.error().message, MessageIcon::Critical});
    // Before show, so a first-run wizard comes up ahead of the main window.
    StartupInit(state, &window);
    window.show();
    return true;
}

} // namespace nomispot
