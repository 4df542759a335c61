/*
 * Loads the help library's function table, by default from the program's library folder, and gives
 * the message for unusable help.
 */
#include "help/help_module.h"

#include "library_module.h"

namespace nomispot {

const HelpModule* loadHelpModule(const QString& dir) {
    return loadLibraryModule<HelpModule>(dir, QStringLiteral("nomispot_help_window"),
                                         kHelpModuleEntry);
}

QString helpNotInstalledMessage() {
    return QStringLiteral("HTMLhelp not installed");
}

} // namespace nomispot
