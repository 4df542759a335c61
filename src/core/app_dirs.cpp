/*
 * Works out the program's folders: the data and library folders from where the running program
 * sits, the user's data and cache folders from QStandardPaths, and named files inside the cache
 * folder. Each user path is empty when QStandardPaths offers no writable location, and that
 * emptiness carries through to every path built on it.
 */
#include "app_dirs.h"

#include "catalogue/catalogue_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace nomispot {

QString appDataDir(const QString& programDir) {
    // The environment variable wins even when its folder lacks the data file.
    const QString fromEnvironment = qEnvironmentVariable(kDataDirEnv);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString installed =
        QDir::cleanPath(QDir(programDir).filePath(QStringLiteral(NOMISPOT_DATA_DIR_FROM_BIN)));
    // The installed folder is used only if the catalogue file is there; otherwise the data is
    // taken from beside the program, as in a build tree.
    return QFileInfo::exists(catalogueFilePath(installed)) ? installed : programDir;
}

QString libraryDir(const QString& programDir) {
    const QString installed =
        QDir::cleanPath(QDir(programDir).filePath(QStringLiteral(NOMISPOT_LIBRARY_DIR_FROM_BIN)));
    // The folder only has to exist; its contents are not checked.
    return QFileInfo(installed).isDir() ? installed : programDir;
}

QString userDataDir() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/nomispot");
}

QString userCacheDir() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/nomispot");
}

namespace {
QString userCacheFile(const QString& name) {
    // An empty folder gives an empty path rather than "/name" at the root.
    const QString dir = userCacheDir();
    return dir.isEmpty() ? QString() : dir + u'/' + name;
}
} // namespace

QString selfTestCachePath() {
    return userCacheFile(QStringLiteral("self-test.tsv"));
}

QString delegationCachePath() {
    return userCacheFile(QStringLiteral("delegations.tsv"));
}

QString defaultZoneIndexDir() {
    return userCacheFile(QStringLiteral("zone-index"));
}

QStringList formerUserDataDirs() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // With no base there are no former folders to look in.
    if (base.isEmpty())
        return {};
    // The application data folders of the window (organisation and name "Nomispot") and of
    // nomispot-check (no organisation).
    return {base + QStringLiteral("/Nomispot/Nomispot"), base + QStringLiteral("/nomispot-check")};
}

} // namespace nomispot
