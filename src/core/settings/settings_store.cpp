/*
 * Keeps settings in a QSettings INI file behind section-and-key access, where every value is
 * written as text. readNumber and readBool parse that text and return the caller's fallback for
 * anything malformed or out of range. flush syncs to disk and reports an access error only once,
 * through a handler the owner installs with setWriteFailureHandler. The free functions build the
 * messages shown when the settings file cannot be written or read.
 */
#include "settings/settings_store.h"

#include "files/file_access.h"

#include <QDir>
#include <QStandardPaths>

namespace nomispot {

namespace {
// Joins section and key the way QSettings addresses a key inside an INI group: section "A" with
// key "dns" gives "A/dns".
QString keyOf(const QString& section, const QString& key) {
    return section + u'/' + key;
}
} // namespace

// The file is always opened in INI format at the given path, whatever the platform's native
// settings format.
SettingsStore::SettingsStore(const QString& path)
    : m_settings(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::defaultPath() {
    // Where QSettings keeps the user's INI file of organisation and application "Nomispot",
    // without opening it (and the system's files besides) only to learn the name.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Nomispot/Nomispot.ini");
}

QString SettingsStore::path() const {
    return m_settings->fileName();
}

bool SettingsStore::contains(const QString& section, const QString& key) const {
    return m_settings->contains(keyOf(section, key));
}

QString SettingsStore::read(const QString& section, const QString& key,
                            const QString& fallback) const {
    const QVariant v = m_settings->value(keyOf(section, key));
    if (!v.isValid())
        return fallback;
    // A value with commas comes back as a list; take the text as it stood.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

long long SettingsStore::readNumber(const QString& section, const QString& key, long long fallback,
                                    long long min, long long max) const {
    const QString text = read(section, key, QString());
    bool ok = false;
    // Surrounding blanks are ignored. An empty or non-numeric text, or a number outside [min,
    // max], gives the fallback: "12x" does, and so does "300" with max 255.
    const long long n = text.trimmed().toLongLong(&ok);
    return ok && n >= min && n <= max ? n : fallback;
}

bool SettingsStore::readBool(const QString& section, const QString& key, bool fallback) const {
    // The six words are matched regardless of case and surrounding blanks (" Yes", "FALSE"). Any
    // other integer is true when nonzero, so "2" is true, and any other text gives the fallback.
    const QString text = read(section, key, QString()).trimmed().toLower();
    if (text == u"false" || text == u"0" || text == u"no")
        return false;
    if (text == u"true" || text == u"1" || text == u"yes")
        return true;
    bool ok = false;
    const long long n = text.toLongLong(&ok);
    return ok ? n != 0 : fallback;
}

void SettingsStore::write(const QString& section, const QString& key, const QString& text) {
    // Every value is stored as a string, which is why readNumber and readBool parse text; the file
    // itself is written on flush.
    m_settings->setValue(keyOf(section, key), text);
}

QStringList SettingsStore::readList(const QString& section, const QString& key) const {
    // A comma-separated INI value comes back as a list. A single value becomes a one-item list
    // unless it is empty, and anything else, a missing key included, gives an empty list.
    const QVariant v = m_settings->value(keyOf(section, key));
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() == QMetaType::QString && !v.toString().isEmpty())
        return {v.toString()};
    return {};
}

void SettingsStore::writeList(const QString& section, const QString& key,
                              const QStringList& texts) {
    m_settings->setValue(keyOf(section, key), texts);
}

bool SettingsStore::flush() {
    m_settings->sync();
    // A format error only means the file held lines it could not parse; it was still written.
    if (m_settings->status() != QSettings::AccessError)
        return true;
    // Reported once per store: later failed flushes only return false.
    if (!m_failureReported && m_onWriteFailure) {
        m_failureReported = true;
        m_onWriteFailure(path());
    }
    return false;
}

void SettingsStore::setWriteFailureHandler(std::function<void(const QString&)> handler) {
    m_onWriteFailure = std::move(handler);
}

QString settingsWriteFailureMessage(const QString& path) {
    // The path is shown with the platform's own separators.
    return QStringLiteral("Your settings cannot be saved: %1 cannot be written.\rThe values you "
                          "set stay in effect until you close Nomispot; the file keeps what it "
                          "held before.")
        .arg(QDir::toNativeSeparators(path));
}

Status checkSettingsReadable(const QString& path) {
    // Not a pipe or a device: reading one would never end.
    const Result<Done, FileReadError> readable = checkRegularFile(path);
    // A missing file is no error, because the usual values then apply. Only a path that exists but
    // is not a regular file, or cannot be read, fails.
    if (readable || readable.error().missing)
        return Done{};
    return Failure{
        QStringLiteral("Your settings cannot be read: %1 (%2).\rNomispot starts with its "
                       "usual values.")
            .arg(QDir::toNativeSeparators(path), readable.error().reason)};
}

} // namespace nomispot
