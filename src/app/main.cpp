/*
 * Starts the desktop application. It sets the application's name, desktop entry, icon and a style
 * wrapped around the style in use, then builds the shared services (message boxes, desktop shell
 * opener, settings store) and the AppState that points at them and at the data and cache
 * locations. The main window and its menu are built over that state, and StartUp may refuse, which
 * ends the process with status 1. Otherwise the event loop runs until something quits it.
 */
#include "app_dirs.h"
#include "app_icon.h"
#include "app_info.h"
#include "message_box_service.h"
#include "names/frm_main.h"
#include "names/main_menu.h"
#include "names/startup.h"
#include "quick_icons_style.h"
#include "settings/settings_store.h"

#include <QApplication>
#include <QStyle>
#include <QTimer>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nomispot"));
    QApplication::setOrganizationName(QStringLiteral("Nomispot"));
    // The desktop entry, and so the icon the desktop shows for the window.
    QApplication::setDesktopFileName(QStringLiteral(NOMISPOT_APP_ID));
    QApplication::setWindowIcon(nomispot::appIcon());
    // Over the style in use, the user's choice (-style, QT_STYLE_OVERRIDE) included.
    QApplication::setStyle(new nomispot::QuickIconsStyle(QApplication::style()->name()));

    nomispot::MessageBoxService messages;
    nomispot::DesktopShellOpener shell;
    nomispot::SettingsStore store;
    // A failed settings write shows a critical message box naming the file. The handler keeps a
    // reference to messages, which is declared before store and so is destroyed after it.
    store.setWriteFailureHandler([&messages](const QString& path) {
        messages.show({nomispot::appTitle(), nomispot::settingsWriteFailureMessage(path),
                       nomispot::MessageIcon::Critical});
    });

    // state holds plain pointers to the three services above. Being declared after them, it is
    // destroyed before them, so they outlive it.
    auto state = std::make_unique<nomispot::AppState>();
    state->dataDir = nomispot::appDataDir(QCoreApplication::applicationDirPath());
    state->selfTestCachePath = nomispot::selfTestCachePath();
    state->delegationCachePath = nomispot::delegationCachePath();
    state->zoneIndexDir = nomispot::defaultZoneIndexDir();
    state->store = &store;
    state->messages = &messages;
    state->shell = &shell;

    nomispot::frmMain window(*state);
    nomispot::installMainMenu(window, *state);
    if (!nomispot::StartUp(window, *state))
        return 1;

    // For the start-up benchmark: say when the window is up, then end.
    if (qEnvironmentVariableIsSet("NOMISPOT_EXIT_WHEN_SHOWN")) {
        // A zero-delay timer fires only once exec() is processing events, so "shown" is printed
        // after start-up has returned and the loop is running.
        QTimer::singleShot(0, &app, [] {
            std::puts("shown");
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }
    return QApplication::exec();
}
