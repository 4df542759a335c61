#include "catalogue/catalogue_file.h"

#include "files/file_access.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <array>

namespace nomispot {

namespace {

// What character c of the file stands for, and the other way round: letters mirrored (A for Z),
// a few signs swapped in pairs, every other character as it is.
constexpr char16_t decoded(char16_t c) {
    if (c >= 'A' && c <= 'Z')
        return 155 - c;
    if (c >= 'a' && c <= 'z')
        return 219 - c;
    constexpr char16_t pairs[][2] = {{';', '?'}, {'.', '{'}, {'/', '}'},
                                     {'(', '-'}, {')', '@'}, {' ', '|'}};
    for (const auto& pair : pairs) {
        if (c == pair[0])
            return pair[1];
        if (c == pair[1])
            return pair[0];
    }
    return c;
}

} // namespace

QString DecodeLine(const QString& line) {
    QString out(line.size(), Qt::Uninitialized);
    std::transform(line.cbegin(), line.cend(), out.begin(),
                   [](QChar c) { return QChar(decoded(c.unicode())); });
    return out;
}

namespace {

// A control character (a NUL, a stray carriage return) cuts or garbles what the line would show.
bool hasControlCharacter(QByteArrayView line) {
    return std::any_of(line.cbegin(), line.cend(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

} // namespace

Result<LoadedCatalogue> LoadCatalogue(const QString& path) {
    // The file is about 20 KB; the bound only keeps a wrong file from being read without end.
    constexpr qint64 kMaxSize = 16 * 1024 * 1024;
    const Result<QByteArray, FileReadError> bytes = readRegularFile(path, kMaxSize);
    if (!bytes)
        return Failure{bytes.error().missing
                           ? missingCatalogueMessage(QFileInfo(path).path())
                           : unreadableCatalogueMessage(path, bytes.error().reason)};
    LoadedCatalogue result;
    TldCatalogue& catalogue = result.catalogue;

    // One character per byte, as the file was written; line ends are no letters nor signs.
    QByteArray text = *bytes;
    std::transform(text.cbegin(), text.cend(), text.begin(), [](char c) {
        return static_cast<char>(decoded(static_cast<unsigned char>(c)));
    });
    int lineNumber = 0;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        QByteArrayView line(text.constData() + start, end - start);
        start = end + 1;
        ++lineNumber;
        // Accept CR LF and a lone LF as the line end.
        if (line.endsWith('\r'))
            line.chop(1);
        // The fields: TLD, description, registry site and, maybe, second-level labels.
        std::array<QByteArrayView, 4> fields;
        std::size_t count = 0;
        for (qsizetype from = 0; from <= line.size(); ++count) {
            qsizetype to = line.indexOf(';', from);
            if (to < 0)
                to = line.size();
            if (count < fields.size())
                fields[count] = line.sliced(from, to - from);
            from = to + 1;
        }
        if (line.isEmpty() || count < 3 || catalogue.count >= TldCatalogue::kSlots ||
            hasControlCharacter(line)) {
            result.skippedLines.push_back(lineNumber);
            continue;
        }
        TldEntry& e = catalogue[catalogue.count];
        e.tld = QString::fromLatin1(fields[0]);
        e.description = QString::fromLatin1(fields[1]);
        e.registrySite = QString::fromLatin1(fields[2]);
        e.subdomains = QString::fromLatin1(fields[3]);
        e.selected = 0;
        ++catalogue.count;
    }
    return result;
}

QString catalogueFilePath(const QString& dataDir) {
    return QDir(dataDir).filePath(QString::fromLatin1(kCatalogueFileName));
}

QString missingCatalogueTitle() {
    return QStringLiteral("Nomispot load error.");
}

QString missingCatalogueMessage(const QString& dataDir) {
    return QStringLiteral("Cannot find nspot.dll\rMake sure this file is in your Nomispot "
                          "directory.\r") +
           QDir::toNativeSeparators(dataDir);
}

QString unreadableCatalogueMessage(const QString& path, const QString& reason) {
    return QStringLiteral("Cannot read nspot.dll: %1\rMake sure this file can be read.\r%2")
        .arg(reason, QDir::toNativeSeparators(path));
}

QString skippedLinesMessage(const QString& path, const std::vector<int>& lines) {
    QStringList numbers;
    const std::size_t shown = std::min<std::size_t>(lines.size(), 20);
    for (std::size_t i = 0; i < shown; ++i)
        numbers << QString::number(lines[i]);
    if (lines.size() > shown)
        numbers << QStringLiteral("and %1 more").arg(lines.size() - shown);
    return QStringLiteral("Some lines of %1 could not be read and were skipped:\rline %2")
        .arg(QDir::toNativeSeparators(path), numbers.join(QStringLiteral(", ")));
}

} // namespace nomispot
