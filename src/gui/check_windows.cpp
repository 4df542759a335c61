#include "check_windows.h"

#include "app_dirs.h"
#include "app_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace nomispot {

const CheckWindows* loadCheckWindows(const QString& dir, QString* error) {
    // A library stays loaded once resolved, so a later call finds it at once.
    QLibrary library(QDir(dir).filePath(QStringLiteral("nomispot_check_windows")));
    using Entry = const CheckWindows* (*)();
    const auto entry = reinterpret_cast<Entry>(library.resolve(kCheckWindowsEntry));
    if (!entry && error)
        *error = library.errorString();
    return entry ? entry() : nullptr;
}

const CheckWindows* checkWindows(AppState& state) {
    if (!state.checkWindows) {
        QString error;
        state.checkWindows =
            loadCheckWindows(libraryDir(QCoreApplication::applicationDirPath()), &error);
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
