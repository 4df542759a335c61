/*
 * Turns a run's results table into text, CSV or JSON, either as one document or as one line per
 * result, and provides CSV quoting and parsing, a tab-separated copy of chosen cells and the words
 * used for states and registry answers. forEachRow is the single walk shared by all formats:
 * column by column, then row by row, skipping rows already written and, when asked, every state
 * but Available. Its index counts every cell, skipped or not, so it stays the cell's position in
 * the clipboard text. That is how the text format reuses the clipboard lines.
 */
#include "results/result_formats.h"

#include "results/result_actions.h"
#include "results/run_summary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace nomispot {

namespace {

// The references point into the RunResults being walked and are valid only during one visit call;
// registrySite is empty when the entry has no site.
struct Row {
    const CheckItem& item;
    const QString& name;
    const QString& suffix;
    QString registrySite;
};

// Calls visit for every candidate to print, in clipboard order, with its position in that order.
template <typename Visit>
void forEachRow(const RunResults& results, bool onlyAvailable, Visit visit) {
    const CheckTable& table = results.table;
    // index grows in the inner loop's increment, so a skipped cell still takes its place: with 3
    // names, column 2 row 1 is index 3.
    int index = 0;
    // The candidates of a column mostly share their suffix: its entry is looked up once.
    const QString* lastTld = nullptr;
    const TldEntry* entryOfLast = nullptr;
    for (int c = 1; c <= table.colCount(); ++c) {
        for (int r = 1; r <= table.nameCount(); ++r, ++index) {
            const CheckItem& item = table.at(c, r);
            // A row the file being completed has already is not written again.
            if (item.state == CheckState::AlreadyWritten ||
                (onlyAvailable && item.state != CheckState::Available))
                continue;
            // The cached entry is reused while consecutive cells share the same suffix text, and
            // is looked up again at the first different one.
            if (!lastTld || *lastTld != item.tld) {
                lastTld = &item.tld;
                entryOfLast = &entryOfCandidate(results.catalogue, item);
            }
            const TldEntry& entry = *entryOfLast;
            // Table indices run from 1, while names and columns are vectors from 0, hence r - 1
            // and c - 1.
            visit(index, Row{item, results.names.Names[r - 1],
                             results.columns[static_cast<std::size_t>(c - 1)].suffix,
                             entry.hasRegistrySite() ? entry.registrySite : QString()});
        }
    }
}

// Lines are picked by index, so skipped cells simply leave their lines out and each kept line ends
// in \n instead of \r\n.
QString textOutput(const RunResults& results, bool onlyAvailable) {
    // The clipboard list holds one line per candidate in the same order; only its line ends differ.
    const QStringList lines =
        clipboardText(results.table, results.catalogue).split(QStringLiteral("\r\n"));
    QString out;
    forEachRow(results, onlyAvailable, [&](int index, const Row&) {
        out += lines.at(index);
        out += u'\n';
    });
    return out;
}

// The field order must match csvHeader, and the last field has no trailing comma.
QString csvRow(const Row& row) {
    QString line;
    line.reserve(160);
    const auto field = [&line](QStringView value, bool last = false) {
        appendCsvField(line, value);
        if (!last)
            line += u',';
    };
    field(row.item.domain);
    field(row.name);
    field(row.suffix);
    field(stateWord(row.item.state));
    field(row.registrySite);
    field(reasonText(row.item));
    field(row.item.wireName());
    field(registryWord(row.item.registry));
    field(row.item.registryNote);
    field(registrySourceWord(row.item.registrySource));
    field(expiryText(row.item), true);
    return line;
}

QString csvOutput(const RunResults& results, bool onlyAvailable) {
    QString out = csvHeader() + u'\n';
    forEachRow(results, onlyAvailable, [&](int, const Row& row) {
        out += csvRow(row);
        out += u'\n';
    });
    return out;
}

QJsonObject jsonRow(const Row& row) {
    return QJsonObject{
        {QStringLiteral("domain"), row.item.domain},
        {QStringLiteral("name"), row.name},
        {QStringLiteral("suffix"), row.suffix},
        {QStringLiteral("state"), stateWord(row.item.state)},
        {QStringLiteral("registry_site"), row.registrySite},
        {QStringLiteral("reason"), reasonText(row.item)},
        {QStringLiteral("ascii"), row.item.wireName()},
        {QStringLiteral("registry"), registryWord(row.item.registry)},
        {QStringLiteral("registry_status"), row.item.registryNote},
        {QStringLiteral("registry_source"), registrySourceWord(row.item.registrySource)},
        {QStringLiteral("expires"), expiryText(row.item)}};
}

// An empty selection still gives a valid JSON document, an empty array.
QString jsonOutput(const RunResults& results, bool onlyAvailable) {
    QJsonArray array;
    forEachRow(results, onlyAvailable, [&](int, const Row& row) { array.append(jsonRow(row)); });
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
}

} // namespace

// AlreadyWritten shares "pending" with Pending; forEachRow never visits it, but tabSeparatedCells
// can.
QString stateWord(CheckState state) {
    switch (state) {
    case CheckState::Available:
        return QStringLiteral("available");
    case CheckState::Unavailable:
        return QStringLiteral("unavailable");
    case CheckState::NotChecked:
        return QStringLiteral("not_checked");
    case CheckState::NotRegistrable:
        return QStringLiteral("not_registrable");
    case CheckState::Pending:
    case CheckState::AlreadyWritten:
        break;
    }
    return QStringLiteral("pending");
}

QString registryWord(RegistryAnswer answer) {
    switch (answer) {
    case RegistryAnswer::Found:
        return QStringLiteral("found");
    case RegistryAnswer::NotFound:
        return QStringLiteral("not-found");
    case RegistryAnswer::Unknown:
        return QStringLiteral("unknown");
    case RegistryAnswer::NotAsked:
        break;
    }
    return QStringLiteral("not-asked");
}

// None gives an empty field rather than a word.
QString registrySourceWord(RegistrySource source) {
    switch (source) {
    case RegistrySource::Rdap:
        return QStringLiteral("rdap");
    case RegistrySource::Whois:
        return QStringLiteral("whois");
    case RegistrySource::None:
        break;
    }
    return {};
}

QString expiryText(const CheckItem& item) {
    return item.expires.isValid() ? item.expires.toString(Qt::ISODate) : QString();
}

// A doubled quote inside a quoted part is one literal quote, and any other quote toggles quoting
// even mid-field. For example, a,"b,""c""" gives a and b,"c". An unclosed quote gives nullopt, and
// an empty line gives one empty field.
std::optional<QStringList> csvLineFields(const QString& line) {
    QStringList fields{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted && c == u'"' && i + 1 < line.size() && line.at(i + 1) == u'"') {
            fields.last() += u'"';
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (c == u',' && !quoted) {
            fields << QString();
        } else {
            fields.last() += c;
        }
    }
    if (quoted)
        return std::nullopt;
    return fields;
}

QString csvField(const QString& value) {
    QString field;
    appendCsvField(field, value);
    return field;
}

// For example, =1,2 becomes "'=1,2", and a"b becomes "a""b". The apostrophe goes inside the
// quotes, so the cell keeps it as part of its text.
void appendCsvField(QString& out, QStringView value) {
    // A spreadsheet runs a cell that starts like a formula; the apostrophe makes it text.
    constexpr QStringView kFormulaStarts = u"=+-@\t\r";
    const bool formula = !value.isEmpty() && kFormulaStarts.contains(value.front());
    const bool quoted = std::any_of(value.begin(), value.end(), [](QChar c) {
        return c == u',' || c == u'"' || c == u'\n' || c == u'\r';
    });
    if (quoted)
        out += u'"';
    if (formula)
        out += u'\'';
    if (quoted) {
        // Quotes inside doubled.
        for (qsizetype from = 0; from < value.size();) {
            const qsizetype quote = value.indexOf(u'"', from);
            const qsizetype end = quote < 0 ? value.size() : quote + 1;
            out += value.sliced(from, end - from);
            if (quote >= 0)
                out += u'"';
            from = end;
        }
        out += u'"';
    } else {
        out += value;
    }
}

// Sorting by column, then row, and removing duplicates makes the output follow grid order whatever
// order the cells were chosen in.
QString tabSeparatedCells(const CheckTable& table, std::vector<CheckTable::Cell> cells) {
    std::sort(cells.begin(), cells.end(), [](const CheckTable::Cell& a, const CheckTable::Cell& b) {
        return std::pair(a.c, a.r) < std::pair(b.c, b.r);
    });
    cells.erase(std::unique(cells.begin(), cells.end(),
                            [](const CheckTable::Cell& a, const CheckTable::Cell& b) {
                                return a.c == b.c && a.r == b.r;
                            }),
                cells.end());
    // A tab or line end inside a field would split it.
    const auto field = [](QString text) {
        return text.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
    };
    QString out = QStringLiteral("domain\tstate\treason\n");
    for (const CheckTable::Cell& cell : cells) {
        const CheckItem& item = table.at(cell.c, cell.r);
        out += field(item.domain) + u'\t' + stateWord(item.state) + u'\t' +
               field(reasonText(item)) + u'\n';
    }
    return out;
}

// An existing .csv or .json ending is kept even if it disagrees with format; any format other than
// Json gets .csv.
QString withResultsExtension(const QString& path, OutputFormat format) {
    if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ||
        path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive))
        return path;
    return path + (format == OutputFormat::Json ? QStringLiteral(".json") : QStringLiteral(".csv"));
}

QString csvHeader() {
    return QStringLiteral(
        "domain,name,suffix,state,registry_site,reason,ascii,registry,registry_status,"
        "registry_source,expires");
}

// With 3 names, index 4 gives column 2, row 2. The floor of 1 avoids division by zero, though with
// no names forEachRow visits nothing. The clipboard text is built only for Text.
std::vector<ResultLine> resultLines(const RunResults& results, OutputFormat format,
                                    bool onlyAvailable) {
    std::vector<ResultLine> lines;
    const int nameCount = std::max(results.table.nameCount(), 1);
    const QStringList clipboard =
        format == OutputFormat::Text
            ? clipboardText(results.table, results.catalogue).split(QStringLiteral("\r\n"))
            : QStringList();
    forEachRow(results, onlyAvailable, [&](int index, const Row& row) {
        ResultLine line{index / nameCount + 1, index % nameCount + 1, {}};
        switch (format) {
        case OutputFormat::Text:
            line.text = clipboard.at(index);
            break;
        case OutputFormat::Csv:
            line.text = csvRow(row);
            break;
        case OutputFormat::Json:
            line.text =
                QString::fromUtf8(QJsonDocument(jsonRow(row)).toJson(QJsonDocument::Compact));
            break;
        }
        lines.push_back(std::move(line));
    });
    return lines;
}

QString formatResults(const RunResults& results, OutputFormat format, bool onlyAvailable) {
    switch (format) {
    case OutputFormat::Text:
        return textOutput(results, onlyAvailable);
    case OutputFormat::Csv:
        return csvOutput(results, onlyAvailable);
    case OutputFormat::Json:
        return jsonOutput(results, onlyAvailable);
    }
    return {};
}

} // namespace nomispot
