#pragma once

#include "catalogue/tld_catalogue.h"
#include "engine/run_plan.h"
#include "message_service.h"
#include "names/registrability.h"
#include "settings/dns_settings.h"
#include "settings/settings_store.h"

#include <QString>
#include <optional>

namespace nomispot {

class Registries;
struct CheckWindows;

// What the windows share for the program's life: created at start-up, passed to every window.
// A run's own data is not here: it is planned at Check and held by its results window.
struct AppState {
    QString dataDir;
    TldCatalogue catalogue;
    // Read at the first check, so that the window shows without waiting for them.
    std::optional<RegistrationRules> registrationRules;
    DnsSettings dns;
    SearchSet searchSet = SearchSet::DefaultList; // stored whenever it changes
    // Where the self-test's findings are kept for a day; empty: every run tests afresh.
    QString selfTestCachePath;
    // Where the delegations found from the root are kept; empty: found afresh every check.
    QString delegationCachePath;
    // Where the indexes of zone files are kept; empty: zone files cannot be used.
    QString zoneIndexDir;

    // The program's one way to the registries, for every window; made at the first check when
    // null, owned by the main window.
    Registries* registries = nullptr;
    // The windows that check; loaded at the first need when null (check_windows.h).
    const CheckWindows* checkWindows = nullptr;
    SettingsStore* store = nullptr;
    MessageService* messages = nullptr;
    ShellOpener* shell = nullptr;
};

} // namespace nomispot
