// Lists of names read line by line (a file, standard input): any bytes, read whole and cut in two
// pieces at a point the input picks, must give the same names and the same skipped lines; every
// name given out makes a domain name, and a line is either read or skipped.

#include "fuzz_input.h"
#include "names/idna.h"
#include "names/names_reader.h"

#include <QStringList>
#include <vector>

using namespace nomispot;
using nomispot::fuzz::Input;

namespace {

struct Reading {
    bool refused = false;
    QString names;
    std::vector<qint64> skippedLines;
    qint64 skippedCount = 0;
    qint64 nameCount = 0;
};

Reading read(const QByteArray& bytes, qsizetype cut) {
    Reading reading;
    NamesReader reader(-1, NamesReader::BadLines::Skip);
    reader.beginSource(QStringLiteral("list"), true);
    const auto take = [&](QByteArrayView piece) {
        const Result<NamesReader::Step> step = reader.takeUtf8(piece);
        reading.names += reader.takeText() + u' ';
        for (const SkippedLine& line : reader.takeSkipped()) {
            FUZZ_CHECK(!line.reason.isEmpty());
            reading.skippedLines.push_back(line.line);
        }
        return step.ok();
    };
    reading.refused = !take(QByteArrayView(bytes).first(cut)) ||
                      !take(QByteArrayView(bytes).sliced(cut)) || !reader.finishUtf8();
    reading.names += reader.takeText();
    for (const SkippedLine& line : reader.takeSkipped())
        reading.skippedLines.push_back(line.line);
    reading.names = reading.names.simplified();
    reading.skippedCount = reader.skippedCount();
    reading.nameCount = reader.nameCount();
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::uint8_t where = in.byte();
    const QByteArray bytes = in.rest();
    const qsizetype cut = bytes.isEmpty() ? 0 : where % (bytes.size() + 1);

    const Reading whole = read(bytes, bytes.size());
    const Reading split = read(bytes, cut);
    FUZZ_CHECK(whole.refused == split.refused);
    if (whole.refused)
        return 0;
    FUZZ_CHECK(whole.names == split.names);
    FUZZ_CHECK(whole.skippedLines == split.skippedLines);
    FUZZ_CHECK(whole.skippedCount == split.skippedCount);

    // The first few skipped lines are named, in order, each once, and all are counted.
    FUZZ_CHECK(qint64(whole.skippedLines.size()) ==
               std::min(whole.skippedCount, NamesReader::kSkippedLinesKept));
    for (std::size_t i = 1; i < whole.skippedLines.size(); ++i)
        FUZZ_CHECK(whole.skippedLines[i] > whole.skippedLines[i - 1]);
    FUZZ_CHECK(whole.skippedCount <= qint64(bytes.count('\n')) + 1);

    const QStringList names = whole.names.split(u' ', Qt::SkipEmptyParts);
    FUZZ_CHECK(names.size() == whole.nameCount);
    for (const QString& name : names)
        FUZZ_CHECK(toAsciiName(withAsciiFullStops(name), HyphenLabels::Keep).ok());
    return 0;
}
