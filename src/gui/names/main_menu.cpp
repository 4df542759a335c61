/*
 * Builds the main window's menu bar with File, Options and Help menus. installMainMenu makes one
 * MainMenuActions parented to the window, then uses addMenu and addEntry to name each menu and
 * action and connect its triggered signal to a lambda that calls that handler; Open Names alone
 * goes straight to the window. The handler reuses one DNS options window across clicks, and runs
 * the domains, zone files and about dialogs modally, deleting each when it closes.
 */
#include "names/main_menu.h"

#include "app_info.h"
#include "catalogue/frm_domains.h"
#include "check_windows.h"
#include "help/frm_about.h"
#include "help/help_module.h"
#include "help/web_links.h"
#include "names/frm_main.h"
#include "settings/settings_ops.h"
#include "window_frame.h"

#include <QDialog>
#include <QMenuBar>
#include <QPointer>

namespace nomispot {

namespace {

// The handlers of the menu entries; owned by the main window.
class MainMenuActions : public QObject {
public:
    MainMenuActions(frmMain& window, AppState& state)
        : QObject(&window), m_window(window), m_state(state) {}

    // Goes through the main window's closeEvent, which ends the program and asks before unsaved
    // results are dropped.
    void mnuExit_Click() { m_window.close(); }

    // Saves first, so that Cancel in the dialog restores the values in force now.
    void mnuServer_Click() {
        // With no settings store the save is skipped and the dialog still opens.
        if (m_state.store)
            SaveDnsSettings(*m_state.store, m_state.dns);
        // The QPointer turns null when the options window is destroyed, so one window is reused
        // while it lives and a new one is made after that.
        if (!m_options) {
            const CheckWindows* windows = checkWindows(m_state);
            // Without the check windows library nothing opens, though the settings were already
            // saved.
            if (!windows)
                return;
            m_options = windows->newDnsOptions(m_state, &m_window);
            m_options->adjustSize();
            placeBeside(m_options, &m_window);
        }
        // Clears only the minimized bit, so a minimized options window comes back and a maximized
        // one stays maximized.
        m_options->setWindowState(m_options->windowState() & ~Qt::WindowMinimized);
        m_options->show();
        m_options->raise();
        m_options->activateWindow();
    }

    void mnuDomains_Click() { execModal(new frmDomains(m_state, &m_window)); }
    void mnuZoneFiles_Click() {
        // The zone files dialog comes from the check windows library; when that is unavailable the
        // click does nothing.
        if (const CheckWindows* windows = checkWindows(m_state))
            execModal(windows->newZoneFiles(m_state, &m_window));
    }
    void mnuHelpIndex_Click() {
        // A help module that cannot be loaded gives a Critical message instead of help.
        if (const HelpModule* help = loadHelpModule())
            help->showHelp(m_state.dataDir, 1, QStringLiteral("Main"), &m_window);
        else
            m_state.messages->show({appTitle(), helpNotInstalledMessage(), MessageIcon::Critical});
    }
    void mnuAbout_Click() { execModal(new frmAbout(m_state, &m_window)); }

    void open(const char* address) {
        // With no shell service the address is not opened and nothing is said.
        if (m_state.shell)
            m_state.shell->open(QString::fromLatin1(address));
    }

private:
    // A dialog on the heap, so that it goes with the main window should that close first.
    static void execModal(QDialog* created) {
        // If the dialog is destroyed during exec, for instance with the main window, the QPointer
        // becomes null and the delete below is a no-op instead of a second delete.
        const QPointer<QDialog> dialog(created);
        dialog->exec();
        delete dialog.data();
    }

    frmMain& m_window;
    AppState& m_state;
    QPointer<QDialog> m_options;
};

QMenu* addMenu(QWidget* parent, const char* name, const char* caption) {
    auto* menu = new QMenu(QString::fromLatin1(caption), parent);
    menu->setObjectName(QString::fromLatin1(name));
    // The menu's action has the same object name as the menu, so either can be found by that name.
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
}

template <typename Handler>
QAction* addEntry(QMenu* menu, const char* name, const char* caption, Handler handler) {
    QAction* action = menu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(name));
    // The menu is the connection's context, so the handler is disconnected once the menu is
    // destroyed.
    QObject::connect(action, &QAction::triggered, menu, handler);
    return action;
}

} // namespace

void installMainMenu(frmMain& window, AppState& state) {
    // Parented to the window, so the pointer each lambda captures stays valid as long as the menus
    // exist.
    auto* actions = new MainMenuActions(window, state);
    auto* bar = new QMenuBar(&window);
    bar->setObjectName(QStringLiteral("menuBar"));

    QMenu* file = addMenu(bar, "mnuFile", "&File ");
    QAction* open = addEntry(file, "mnuOpenNames", "&Open Names...",
                             [&window] { window.mnuOpenNames_Click(); });
    open->setShortcut(QKeySequence::Open);
    file->addSeparator()->setObjectName(QStringLiteral("fileBreak"));
    QAction* exit = addEntry(file, "mnuExit", "E&xit", [actions] { actions->mnuExit_Click(); });
    // Ctrl+X as ever, and the desktop's Quit keys (Ctrl+Q) besides.
    QList<QKeySequence> exitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    // Where the platform defines no Quit keys, Ctrl+Q is added by hand.
    if (exitKeys.isEmpty())
        exitKeys << QKeySequence(Qt::CTRL | Qt::Key_Q);
    // The first key in the list is the one the menu shows; on a desktop whose Quit is Ctrl+Q the
    // list becomes Ctrl+X, Ctrl+Q.
    exitKeys.prepend(QKeySequence(Qt::CTRL | Qt::Key_X));
    exit->setShortcuts(exitKeys);
    bar->addMenu(file);

    QMenu* options = addMenu(bar, "mnuOptions", "&Options");
    addEntry(options, "mnuServer", "DNS &Settings", [actions] { actions->mnuServer_Click(); });
    addEntry(options, "mnuDomains", "D&omains to search",
             [actions] { actions->mnuDomains_Click(); });
    addEntry(options, "mnuZoneFiles", "&Zone Files...",
             [actions] { actions->mnuZoneFiles_Click(); });
    bar->addMenu(options);

    QMenu* help = addMenu(bar, "mnuHelp", "&Help");
    QAction* contents = addEntry(help, "mnuHelpIndex", "&Help Contents",
                                 [actions] { actions->mnuHelpIndex_Click(); });
    // F1, from the main window and from the windows it owns.
    contents->setShortcut(QKeySequence::HelpContents);
    contents->setShortcutContext(Qt::ApplicationShortcut);
    help->addSeparator()->setObjectName(QStringLiteral("break"));
    // Its own access key: Alt+H is Help Contents in this menu.
    addEntry(help, "mnuHomepage", "Nomispot home&page",
             [actions] { actions->open(kHomepageAddress); });
    // Made as a child of Help and put into it further down, after the homepage entry.
    QMenu* sites = addMenu(help, "mnuSites", "&Useful Websites");
    addEntry(sites, "mnuWebMou", "gTLD-Mou (Top Level Domains)",
             [actions] { actions->open(kGtldMouAddress); });
    addEntry(sites, "mnuISOC", "ISOC (The Internet Society)",
             [actions] { actions->open(kIsocAddress); });
    addEntry(sites, "mnuIETF", "IETF (Internet Engineering Taskforce)",
             [actions] { actions->open(kIetfAddress); });
    addEntry(sites, "mnuIANA", "IANA (Internet Assigned Numbers Authority)",
             [actions] { actions->open(kIanaAddress); });
    help->addMenu(sites);
    help->addSeparator()->setObjectName(QStringLiteral("break2"));
    addEntry(help, "mnuAbout", "&About Nomispot", [actions] { actions->mnuAbout_Click(); });
    bar->addMenu(help);

    // The main window takes ownership of the bar.
    window.setMenuBar(bar);
}

} // namespace nomispot
