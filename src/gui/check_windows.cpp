/*
 * Loads the check-windows library beside the program on first need and keeps its function table in
 * the shared AppState, so later calls reuse it; a failed load is reported to the user through the
 * message service and yields null.
 */
#include "check_windows.h"

#include "app_dirs.h"
#include "app_info.h"
#include "library_module.h"

#include <QCoreApplication>

namespace nomispot {

const CheckWindows* loadCheckWindows(const QString& dir, QString* error) {
    return loadLibraryModule<CheckWindows>(dir, QStringLiteral("nomispot_check_windows"),
                                           kCheckWindowsEntry, error);
}

const CheckWindows* checkWindows(AppState& state) {
    if (!state.checkWindows) {
        QString error;
        state.checkWindows =
            loadCheckWindows(libraryDir(QCoreApplication::applicationDirPath()), &error);
        // State stays null after a failure, so the next call tries loading again and shows the
        // message again.
        if (!state.checkWindows)
            state.messages->show(
                {appTitle(),
                 QStringLiteral("Nomispot is not installed completely: the check windows "
                                "cannot be loaded.\r%1")
                     .arg(error),
                 MessageIcon::Critical});
    }
    return state.checkWindows;
}

} // namespace nomispot
