// The installed programs, run as a user runs them: `cmake --install` of this build into a
// temporary DESTDIR or, with NOMISPOT_INSTALLED_PREFIX set (e.g. /usr), what the packages
// installed. Nothing of the build tree is used but the installer.
#include "install_layout.h"
#include "nsd_server.h"
#include "settings/settings_ops.h"
#include "settings/settings_store.h"

#include <QDirIterator>
#include <QHelpEngineCore>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace nomispot;
namespace layout = nomispot::test::layout;

namespace {

// Address of the test name server that checkFindsItsData starts; dataDirFromEnvironment passes it
// too, so both runs give nomispot-check the same options apart from what each test is about.
const QString kNameserver = QStringLiteral("127.0.0.77");

// Outcome of one program run: status is the exit code, or stays -1 when the program crashed or had
// to be killed, in which case err names the program instead of holding its output.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

// Turns the layout's C-string constants and the literal option lines into QString; the text must
// be Latin-1.
QString latin1(const char* text) {
    return QString::fromLatin1(text);
}

// The options a program's --help lists, in its option lines.
QStringList listedOptions(const QString& help) {
    // Matches a line of optional spaces, an optional short option with its comma, then a long
    // option of lowercase letters and dashes; MultilineOption lets ^ match at every line start. "
    // -q, --quiet  Print less" gives "--quiet", while a wrapped description line never starts with
    // "--" and gives nothing. Static, so it is compiled once.
    static const QRegularExpression option(QStringLiteral("^ *(?:-[a-z], )?(--[a-z][a-z-]*)"),
                                           QRegularExpression::MultilineOption);
    QStringList options;
    // Only capture 1 is kept, the long option without its short form, in the order --help prints
    // them.
    for (auto it = option.globalMatch(help); it.hasNext();)
        options << it.next().captured(1);
    return options;
}

} // namespace

// QtTest runs initTestCase once, then init before each private slot; m_home and m_env are rebuilt
// by init so no test sees another's settings.
class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void layout();
    void checkFindsItsData();
    void dataDirFromEnvironment();
    void windowStarts();
    void helpIsFound();
    void desktopFilesValidate();
    void manPageListsEveryOption();
    void bashCompletionOffersOptions();

private:
    // A file of the installed tree: dir is one of the layout's folders, relative to the prefix.
    QString installed(const char* dir, const QString& name = {}) const;
    // The path of a program in the installed bin folder, whichever prefix is in use.
    QString program(const char* name) const;
    // An empty env means the test's own m_env; a caller that needs changes copies m_env and passes
    // the copy.
    Run run(const QString& program, const QStringList& args,
            const QProcessEnvironment& env = {}) const;

    // The DESTDIR the build installs into, removed with the test object; it is created even when a
    // packaged prefix is tested.
    QTemporaryDir m_root;
    // Root of the installed tree: DESTDIR joined to the layout's prefix, or
    // NOMISPOT_INSTALLED_PREFIX exactly as given.
    QString m_prefix;
    bool m_packaged = false; // testing what packages installed, not this build
    // A unique_ptr because a QTemporaryDir cannot be reassigned; replacing it in init deletes the
    // previous home folder.
    std::unique_ptr<QTemporaryDir> m_home;
    QProcessEnvironment m_env; // a user's, with a home of its own for every test
};

void TestInstall::initTestCase() {
    QVERIFY(m_root.isValid());
    // An empty or unset variable means this build is tested, a set one means the packaged tree,
    // and nothing is installed then.
    m_prefix = qEnvironmentVariable("NOMISPOT_INSTALLED_PREFIX");
    m_packaged = !m_prefix.isEmpty();
    if (m_packaged)
        return;
    // The installer writes below DESTDIR followed by the install prefix, so the tree is looked for
    // at the same join.
    m_prefix = m_root.path() + latin1(layout::kPrefix);
    QProcess install;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // DESTDIR is added to the full system environment so cmake still finds its PATH and the rest.
    env.insert(QStringLiteral("DESTDIR"), m_root.path());
    install.setProcessEnvironment(env);
    install.start(latin1(layout::kCmake), {QStringLiteral("--install"), latin1(layout::kBuildDir)});
    // A failure here stops the whole test case, since no test slot runs after initTestCase fails.
    QVERIFY(install.waitForFinished(120000));
    // A crashed installer reports a meaningless exit code, so both the exit status and the code
    // are checked; its stderr becomes the failure message.
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
             install.readAllStandardError().constData());
}

void TestInstall::init() {
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    m_env = QProcessEnvironment::systemEnvironment();
    // Each of these would lead a program to a developer's own data or settings; without the XDG
    // variables the programs fall back to folders below the fresh HOME.
    for (const char* name : {"NOMISPOT_DATA_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        m_env.remove(latin1(name));
    m_env.insert(QStringLiteral("HOME"), m_home->path());
    // Lets the window program start with no display.
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
}

// Joins prefix, folder and name with slashes; an empty name gives the folder itself, as layout()
// uses to list bin/.
QString TestInstall::installed(const char* dir, const QString& name) const {
    const QString path = m_prefix + u'/' + latin1(dir);
    return name.isEmpty() ? path : path + u'/' + name;
}

QString TestInstall::program(const char* name) const {
    return installed(layout::kBinDir, latin1(name));
}

Run TestInstall::run(const QString& program, const QStringList& args,
                     const QProcessEnvironment& env) const {
    QProcess process;
    // A default-constructed QProcessEnvironment is empty, so an empty environment can never be
    // passed on purpose; it always means m_env.
    process.setProcessEnvironment(env.isEmpty() ? m_env : env);
    process.start(program, args);
    Run result;
    // After 60 s the program is killed and reaped, so no process outlives the test; status stays
    // -1 and out stays empty.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("did not end: ") + program;
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Output is read only once the program has ended, and decoded as UTF-8.
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

void TestInstall::layout() {
    const QString id = latin1(layout::kAppId);
    QStringList files{
        installed(layout::kProgramDataDir, QStringLiteral("nspot.dll")),
        installed(layout::kProgramDataDir, QStringLiteral("rdap-dns.json")),
        installed(layout::kProgramDataDir, QStringLiteral("whois-servers.tsv")),
        installed(layout::kProgramDataDir, QStringLiteral("whois-answers.tsv")),
        installed(layout::kProgramDataDir, QStringLiteral("registration-rules.tsv")),
        installed(layout::kProgramDataDir, QStringLiteral("nomispot.qch")),
        installed(layout::kDataDir, QStringLiteral("applications/%1.desktop").arg(id)),
        installed(layout::kDataDir, QStringLiteral("metainfo/%1.metainfo.xml").arg(id)),
        installed(layout::kDataDir, QStringLiteral("icons/hicolor/scalable/apps/%1.svg").arg(id)),
        installed(layout::kManDir, QStringLiteral("man1/nomispot.1.gz")),
        installed(layout::kManDir, QStringLiteral("man1/nomispot-check.1.gz")),
        installed(layout::kDataDir, QStringLiteral("bash-completion/completions/nomispot-check")),
    };
    // A package may be built with a library folder of its own (helpIsFound finds the library
    // all the same), and shares bin/ with other programs.
    if (!m_packaged) {
        // Libraries and the bin listing are checked only for this build's own install.
        files << installed(layout::kLibraryDir, QStringLiteral("libnomispot_help_window.so"))
              << installed(layout::kLibraryDir, QStringLiteral("libnomispot_check_windows.so"));
        // The two programs, and no build helper or test beside them.
        QCOMPARE(QDir(installed(layout::kBinDir)).entryList(QDir::Files),
                 QStringList({QStringLiteral("nomispot"), QStringLiteral("nomispot-check")}));
    }
    // The message names the first missing file.
    for (const QString& file : files)
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));

    // Every PNG icon is drawn at the size its folder names, and shows something.
    QStringList sizes;
    // Every file named after the app id with .png, in any size folder below icons/hicolor.
    QDirIterator pngs(installed(layout::kDataDir, QStringLiteral("icons/hicolor")),
                      {id + QStringLiteral(".png")}, QDir::Files, QDirIterator::Subdirectories);
    while (pngs.hasNext()) {
        const QString path = pngs.next();
        // For .../icons/hicolor/48x48/apps/id.png, field -1 is the file, -2 is apps, and -3 is
        // "48x48".
        const QString size = path.section(u'/', -3, -3);
        const QImage icon(path);
        // An image that does not load is null and reads "0x0", so this also catches an unreadable
        // file.
        QCOMPARE(QStringLiteral("%1x%2").arg(icon.width()).arg(icon.height()), size);
        // Samples the pixel at half the width and three quarters of the height; an icon that is
        // transparent there fails.
        QVERIFY2(qAlpha(icon.pixel(icon.width() / 2, icon.height() * 3 / 4)) > 0, qPrintable(path));
        sizes << size;
    }
    // The smallest and largest sizes must both be among the icons; a tree with no PNG icons at all
    // fails here too.
    QVERIFY2(sizes.contains(QStringLiteral("16x16")) && sizes.contains(QStringLiteral("512x512")),
             qPrintable(sizes.join(u' ')));
}

void TestInstall::checkFindsItsData() {
    // The server runs only for this test, answering for the standard zones at kNameserver.
    NOMISPOT_START_NSD(nsd, kNameserver, test::NsdServer::standardZones());
    const Run result =
        run(program("nomispot-check"),
            {QStringLiteral("--nameserver"), kNameserver, QStringLiteral("--tlds"),
             QStringLiteral("com,co.uk"), QStringLiteral("--delay"), QStringLiteral("5"),
             QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--quiet"),
             QStringLiteral("taken"), QStringLiteral("nobodyhasthisname")});
    QVERIFY2(result.status == 0, qPrintable(result.err));
    // SkipEmptyParts drops the empty piece after the last newline.
    const QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
    // The registry site comes from the installed data file.
    for (const char* line : {"taken.com,taken,com,unavailable,",
                             "nobodyhasthisname.com,nobodyhasthisname,com,available,",
                             "nobodyhasthisname.co.uk,nobodyhasthisname,co.uk,available,"}) {
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                             [line](const QString& l) {
                                 return l.startsWith(latin1(line)) &&
                                        l.section(u',', 4, 4).startsWith(u"http");
                             }),
                 qPrintable(result.out));
    }
}

// An empty folder as the data dir: the program must fail with exit code 1 and name both the
// missing file and that folder, which shows it looked where the variable points and not in the
// installed data.
void TestInstall::dataDirFromEnvironment() {
    QTemporaryDir elsewhere;
    QProcessEnvironment env = m_env;
    env.insert(QStringLiteral("NOMISPOT_DATA_DIR"), elsewhere.path());
    const Run result = run(program("nomispot-check"),
                           {QStringLiteral("--nameserver"), kNameserver, QStringLiteral("x")}, env);
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains(QStringLiteral("Cannot find nspot.dll")) &&
                 result.err.contains(elsewhere.path()),
             qPrintable(result.err));
}

void TestInstall::windowStarts() {
    {
        // The INI path below the fresh HOME where Qt keeps settings of organisation and
        // application Nomispot when XDG_CONFIG_HOME is unset.
        SettingsStore store(m_home->filePath(QStringLiteral(".config/Nomispot/Nomispot.ini")));
        // With the first run marked done the window does not wait on the first-run wizard; the
        // block ends so the store is flushed and gone before the program reads the file.
        markFirstRunDone(store);
        QVERIFY(store.flush());
    }
    QProcessEnvironment env = m_env;
    env.insert(QStringLiteral("NOMISPOT_EXIT_WHEN_SHOWN"), QStringLiteral("1"));
    const Run result = run(program("nomispot"), {}, env);
    // With the variable set, the test expects the window program to print "shown" and end with
    // status 0.
    QCOMPARE(result.out, QStringLiteral("shown\n"));
    QCOMPARE(result.status, 0);
}

void TestInstall::helpIsFound() {
    // The first start registers the help file with the help engine, through the help window
    // library, before the first-run wizard waits for its user.
    QProcess window;
    // No settings are written here, so this is a first start.
    window.setProcessEnvironment(m_env);
    window.start(program("nomispot"));
    QVERIFY(window.waitForStarted());
    // The guard kills the window on every way out of the test, including a failing check that
    // returns early.
    const auto end = qScopeGuard([&window] {
        window.kill();
        window.waitForFinished();
    });
    const QString helpFile = installed(layout::kProgramDataDir, QStringLiteral("nomispot.qch"));
    // Read from the installed help file itself; an empty namespace means the file could not be
    // read.
    const QString ns = QHelpEngineCore::namespaceName(helpFile);
    QVERIFY(!ns.isEmpty());
    // Searches the whole home, hidden folders included, for the program's help collection, and
    // returns the canonical path it registers for the namespace; an empty string means nothing is
    // registered yet, and the poll below keeps trying.
    auto registered = [&] {
        QDirIterator found(m_home->path(), {QStringLiteral("nomispot.qhc")},
                           QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        if (!found.hasNext())
            return QString();
        QHelpEngineCore engine(found.next());
        return engine.setupData() ? QFileInfo(engine.documentationFileName(ns)).canonicalFilePath()
                                  : QString();
    };
    // Canonical paths on both sides, so a prefix reached through a symlink still compares equal.
    QTRY_COMPARE_WITH_TIMEOUT(registered(), QFileInfo(helpFile).canonicalFilePath(), 30000);
    // Still running means the program got as far as its wizard and did not end early.
    QCOMPARE(window.state(), QProcess::Running);
    // The wizard that follows comes from the check windows library, found where it was installed.
    const auto mapped = [&window] {
        // /proc/<pid>/maps lists every file mapped into the process on Linux, the shared libraries
        // among them.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(window.processId()));
        return maps.open(QIODevice::ReadOnly) ? QString::fromUtf8(maps.readAll()) : QString();
    };
    QTRY_VERIFY_WITH_TIMEOUT(mapped().contains(QStringLiteral("/libnomispot_check_windows.so")),
                             30000);
}

void TestInstall::desktopFilesValidate() {
    const QString id = latin1(layout::kAppId);
    const QString desktop =
        installed(layout::kDataDir, QStringLiteral("applications/%1.desktop").arg(id));
    const QString metainfo =
        installed(layout::kDataDir, QStringLiteral("metainfo/%1.metainfo.xml").arg(id));
    // A missing tool fails the test instead of skipping it, and the message says how to install
    // both.
    for (const char* tool : {"desktop-file-validate", "appstreamcli"})
        QVERIFY2(!QStandardPaths::findExecutable(latin1(tool)).isEmpty(),
                 qPrintable(latin1(tool) + QStringLiteral(" is missing: apt-get install "
                                                          "desktop-file-utils appstream")));
    Run result = run(QStringLiteral("desktop-file-validate"), {desktop});
    QVERIFY2(result.status == 0, qPrintable(result.out + result.err));
    // --no-net keeps the validation from reaching the network.
    result = run(QStringLiteral("appstreamcli"),
                 {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo});
    QVERIFY2(result.status == 0, qPrintable(result.out + result.err));

    // The newest release listed is this version.
    QFile file(metainfo);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // match() finds the first release element in the file, so this passes only when the newest
    // release is listed first.
    const QRegularExpressionMatch newest =
        QRegularExpression(QStringLiteral("<release version=\"([^\"]+)\""))
            .match(QString::fromUtf8(file.readAll()));
    // Without any release element the capture is empty and the comparison fails.
    QCOMPARE(newest.captured(1), latin1(layout::kVersion));
}

void TestInstall::manPageListsEveryOption() {
    const Run help = run(program("nomispot-check"), {QStringLiteral("--help")});
    QCOMPARE(help.status, 0);
    const QStringList options = listedOptions(help.out);
    // More than ten guards against the pattern quietly matching nothing, which would let every
    // option check pass.
    QVERIFY(options.size() > 10);
    // gzip -dc writes the decompressed page to standard output.
    const Run page = run(QStringLiteral("gzip"),
                         {QStringLiteral("-dc"),
                          installed(layout::kManDir, QStringLiteral("man1/nomispot-check.1.gz"))});
    QCOMPARE(page.status, 0);
    // The option is taken by value because replace() changes it: a manual page source writes each
    // hyphen as "\-", so "--quiet" is looked for as "\-\-quiet".
    for (QString option : options)
        QVERIFY2(page.out.contains(option.replace(u'-', QStringLiteral("\\-"))),
                 qPrintable(option + QStringLiteral(" is not in the manual page")));
}

void TestInstall::bashCompletionOffersOptions() {
    // Arguments after the script fill $0, $1 and $2: the completion file is sourced, the words are
    // set to the program and "--no" with the cursor on word 1, and the completion function's
    // answers are printed separated by spaces.
    const Run result = run(
        QStringLiteral("bash"),
        {QStringLiteral("-c"),
         QStringLiteral("source \"$1\"; COMP_WORDS=(\"$2\" --no); COMP_CWORD=1; _nomispot_check; "
                        "echo \"${COMPREPLY[*]}\""),
         QStringLiteral("bash"),
         installed(layout::kDataDir, QStringLiteral("bash-completion/completions/nomispot-check")),
         program("nomispot-check")});
    QCOMPARE(result.err, QString());
    // Exactly one option starting with "--no" is offered.
    QCOMPARE(result.out, QStringLiteral("--no-self-test\n"));
}

// The test process opens no windows itself; the window program it starts runs offscreen.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
