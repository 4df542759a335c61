/*
 * Turns names arriving as UTF-8 bytes or as text pieces into one blank-separated text, keeping a
 * line count so faults can be placed. A source runs in this order: beginSource, then take or
 * takeUtf8 as often as needed, then finishSource or finishUtf8. takeUtf8 holds back any sequence
 * cut by a chunk's end, decodes the rest and passes the characters to take, which builds words and
 * calls endLine at each line feed. When bad lines are skipped in a source read by line, a line's
 * names wait in m_held until its end and are then committed or dropped with a reason; otherwise
 * the first fault refuses the source.
 */
#include "names/names_reader.h"

#include "files/file_access.h"
#include "names/idna.h"
#include "names/name_parser.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>

namespace nomispot {

namespace {

// Bytes asked of the device per read; the same buffer is resized back to this before each read.
constexpr qint64 kChunkBytes = 64 * 1024;

// How many bytes at the end of bytes begin a UTF-8 sequence that goes on past it: 0 to 3.
qsizetype cutSequenceLength(QByteArrayView bytes) {
    // Walks back over continuation bytes to the lead byte. For a piece ending E2 82: 0x82 is a
    // continuation, 0xE2 starts a 3-byte sequence and only 2 are present, so 2 is returned. For E2
    // 82 AC the sequence is whole and 0 is returned, as it is when the last byte is ASCII.
    for (qsizetype back = 1; back <= std::min<qsizetype>(3, bytes.size()); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // inside a sequence: its start is further back
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

// Why a line holding c is skipped.
QString characterReason(QChar c) {
    if (c == QChar::ReplacementCharacter)
        return QStringLiteral("bytes that are not UTF-8 text");
    if (c.isSurrogate())
        return QStringLiteral("a character no name may hold");
    if (c.isPrint() && !c.isSpace())
        return QStringLiteral("a character no name may hold (\"%1\")").arg(c);
    // The code point as four or more upper-case hex digits, e.g. a tab gives "U+0009".
    return QStringLiteral("a character no name may hold (U+%1)")
        .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
}

} // namespace

// Only per-source state is reset: m_names, m_text and the skipped lines carry over, so counts
// cover every source.
void NamesReader::beginSource(const QString& where, bool byLine) {
    m_where = where;
    m_byLine = byLine;
    m_line = 1;
    m_pendingCr = false;
    m_cutSequence.clear();
    m_atSourceStart = true;
    m_held.clear();
    m_badReason.clear();
    m_lineLength = 0;
    m_lineCommitted = false;
}

Result<NamesReader::Step> NamesReader::take(QStringView piece) {
    for (const QChar c : piece) {
        // A carriage return just before the line feed is cleared here, so CR LF ends one line, not
        // two.
        if (c == u'\n') {
            m_pendingCr = false;
            endWord();
            if (Result<Step> step = endLine(); !step || *step == Step::Enough)
                return step;
            ++m_line;
            continue;
        }
        // Only a held line is measured. Past the limit, a clean line so far has its names
        // committed and stops being held, so later faults on it refuse instead of skipping; a line
        // already marked bad refuses the source.
        if (holdsLine() && ++m_lineLength > kLongestBadLine) {
            // A list on one long line: its names go out as they come, as without skipping.
            if (m_badReason.isEmpty())
                if (Result<Step> step = commitLine(); !step || *step == Step::Enough)
                    return step;
            if (!m_badReason.isEmpty())
                return Failure{QStringLiteral("%1 is not a list of names: line %2 runs on for more "
                                              "than 1 MiB without a line end, and holds %3.")
                                   .arg(m_where)
                                   .arg(m_line)
                                   .arg(m_badReason)};
            m_lineCommitted = true;
            // The word was begun while held and so not counted at its first character; it is
            // counted now.
            if (!m_word.isEmpty())
                ++m_names; // started while held: counted as started from here on
        }
        // A carriage return not followed directly by a line feed is a fault, checked before c is
        // handled.
        if (Result<Step> step = loneCarriageReturn(); !step)
            return step;
        if (c == u'\r') {
            m_pendingCr = true; // only as part of a line end
            continue;
        }
        // Characters of a line marked bad are dropped up to its line feed.
        if (!m_badReason.isEmpty())
            continue; // the rest of a line that is skipped
        if (!isAllowedNameCharacter(c)) {
            if (Result<Step> step = bad(characterReason(c), illegal()); !step)
                return step;
            continue;
        }
        if (c == u' ' || c == u';' || c == u',') {
            endWord();
            continue;
        }
        // A name is counted at its first character only when not held; held names are counted when
        // committed. A limit of -1 never stops reading.
        if (m_word.isEmpty() && !holdsLine() && ++m_names > m_nameLimit && m_nameLimit >= 0)
            return Step::Enough; // already more than the caller takes
        if (m_word.size() >= kLongestNameRead) {
            if (Result<Step> step = bad(QStringLiteral("a name longer than any domain name can be"),
                                        Failure{QStringLiteral("A name in %1 is longer than any "
                                                               "domain name can be.")
                                                    .arg(location())});
                !step)
                return step;
            // The long word is dropped; in a skipped line the rest of the line is dropped as well.
            m_word.clear();
            continue;
        }
        m_word += c;
    }
    return Step::More;
}

Result<NamesReader::Step> NamesReader::takeUtf8(QByteArrayView bytes) {
    QByteArray joined;
    // Bytes kept from the previous call come first, so a sequence split across chunks decodes
    // whole.
    if (!m_cutSequence.isEmpty()) {
        joined = m_cutSequence;
        joined.append(bytes);
        bytes = joined;
    }
    const qsizetype cut = cutSequenceLength(bytes);
    m_cutSequence = bytes.last(cut).toByteArray();
    bool broken = false;
    QString piece = decodeUtf8(bytes.chopped(cut), broken);
    // Bytes that are no UTF-8 decode as U+FFFD: a line holding them is skipped, or the names
    // before them are read so that the refusal names their line.
    if (!broken || holdsLine())
        return take(piece);
    // Otherwise only the text before the first replacement character goes in, so the notUtf8
    // message names its line; a missing index becomes 0.
    piece.truncate(std::max<qsizetype>(piece.indexOf(QChar::ReplacementCharacter), 0));
    const Result<Step> step = take(piece);
    if (!step || *step == Step::Enough)
        return step;
    return notUtf8();
}

Result<NamesReader::Step> NamesReader::finishUtf8() {
    // A sequence cut short by the end of the text: no UTF-8.
    if (!m_cutSequence.isEmpty()) {
        // An unfinished sequence at the end refuses the source, or in a held line becomes one
        // replacement character so that line is skipped.
        if (!holdsLine())
            return notUtf8();
        if (Result<Step> step = take(QString(QChar::ReplacementCharacter));
            !step || *step == Step::Enough)
            return step;
        m_cutSequence.clear();
    }
    return finishSource();
}

// At the start the Default flag drops a byte order mark; after it, ConvertInitialBom keeps one as
// U+FEFF, which names may hold. An empty first piece leaves the start in place.
QString NamesReader::decodeUtf8(QByteArrayView bytes, bool& broken) {
    // Each piece whole, so that what it ends in unfinished is broken: the sequence cut by the
    // piece's end was kept apart. A byte order mark counts only at the start of the source.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless |
                               (m_atSourceStart ? QStringDecoder::Flag::Default
                                                : QStringDecoder::Flag::ConvertInitialBom));
    if (!bytes.isEmpty())
        m_atSourceStart = false;
    QString text = decoder.decode(bytes);
    broken = decoder.hasError();
    return text;
}

// A carriage return ending the source is a fault; the last line needs no line feed.
Result<NamesReader::Step> NamesReader::finishSource() {
    if (Result<Step> step = loneCarriageReturn(); !step)
        return step;
    endWord();
    return endLine();
}

// Only the trailing blank is removed; m_word stays, so a name still being read comes out on a
// later call.
QString NamesReader::takeText() {
    QString text = std::move(m_text);
    m_text.clear();
    if (text.endsWith(u' '))
        text.chop(1);
    return text;
}

std::vector<SkippedLine> NamesReader::takeSkipped() {
    std::vector<SkippedLine> skipped = std::move(m_skipped);
    m_skipped.clear();
    return skipped;
}

QString NamesReader::location() const {
    return m_byLine ? QStringLiteral("line %1 of %2").arg(m_line).arg(m_where) : m_where;
}

Failure NamesReader::illegal() const {
    return Failure{illegalCharactersMessage() + QStringLiteral("\r(%1)").arg(location())};
}

Failure NamesReader::notUtf8() const {
    return Failure{QStringLiteral("%1 is not UTF-8 text (%2).\rSave it as UTF-8 and try again.")
                       .arg(m_where, location())};
}

Result<NamesReader::Step> NamesReader::loneCarriageReturn() {
    if (!m_pendingCr)
        return Step::More;
    // Cleared first so the same carriage return is reported once.
    m_pendingCr = false;
    return bad(QStringLiteral("a carriage return that ends no line"), illegal());
}

// Outside a held line the refusal is returned; inside one the first reason is kept and the line's
// names so far are dropped.
Result<NamesReader::Step> NamesReader::bad(const QString& reason, const Failure& refusal) {
    if (!holdsLine())
        return refusal;
    if (m_badReason.isEmpty())
        m_badReason = reason;
    m_word.clear();
    m_held.clear();
    return Step::More;
}

void NamesReader::endWord() {
    if (m_word.isEmpty())
        return;
    if (holdsLine()) {
        m_held << std::move(m_word);
    } else {
        m_text += m_word;
        m_text += u' ';
    }
    m_word.clear();
}

// commitLine may itself set m_badReason, which the second check then records. Skipped lines past
// kSkippedLinesKept are counted but not stored.
Result<NamesReader::Step> NamesReader::endLine() {
    Result<Step> step = Step::More;
    if (m_badReason.isEmpty())
        step = commitLine();
    if (!m_badReason.isEmpty()) {
        if (m_skippedCount++ < kSkippedLinesKept)
            m_skipped.push_back({m_line, m_badReason});
        m_badReason.clear();
    }
    m_held.clear();
    m_lineLength = 0;
    m_lineCommitted = false;
    return step;
}

// Two passes: every held name is checked before any is added, so a bad line adds none.
Result<NamesReader::Step> NamesReader::commitLine() {
    // Every name must make a domain: a run refuses its whole list for one that cannot.
    for (const QString& name : std::as_const(m_held)) {
        if (Result<QString> ascii = toAsciiName(withAsciiFullStops(name), HyphenLabels::Keep);
            !ascii) {
            if (m_lineCommitted)
                return Failure{illegalCharactersMessage() +
                               QStringLiteral("\r%1 (%2)").arg(ascii.error().message, location())};
            m_badReason = QStringLiteral("a name no domain can have: ") + ascii.error().message;
            return Step::More;
        }
    }
    for (const QString& name : std::as_const(m_held)) {
        // On Enough the names already added stay in the text.
        if (++m_names > m_nameLimit && m_nameLimit >= 0)
            return Step::Enough;
        m_text += name;
        m_text += u' ';
    }
    m_held.clear();
    return Step::More;
}

Result<NamesReader::Step> readNamesFrom(QIODevice& device, const QString& where,
                                        NamesReader& reader,
                                        const std::function<bool(NamesReader&)>& afterChunk) {
    // true: lines are counted and named in messages.
    reader.beginSource(where, true);
    QByteArray chunk;
    while (true) {
        chunk.resize(kChunkBytes);
        const qint64 got = device.read(chunk.data(), kChunkBytes);
        if (got < 0)
            return Failure{QStringLiteral("Cannot read %1: %2").arg(where, device.errorString())};
        if (got == 0)
            break;
        const Result<NamesReader::Step> step = reader.takeUtf8(QByteArrayView(chunk).first(got));
        if (!step || *step == NamesReader::Step::Enough)
            return step;
        // The callback may take the text so far; false stops reading as Enough.
        if (afterChunk && !afterChunk(reader))
            return NamesReader::Step::Enough;
    }
    return reader.finishUtf8();
}

Result<QString> readNamesFile(const QString& path, qint64 maxBytes) {
    const QString shown = QDir::toNativeSeparators(path);
    if (const auto regular = checkRegularFile(path); !regular)
        return regular.error().failure(QStringLiteral("the names file"));
    // The size is checked before reading, so a file too large gets a message pointing to the
    // command-line tool rather than a read error.
    if (QFileInfo(path).size() > maxBytes)
        return Failure{QStringLiteral("%1 is larger than %2, more than the names box takes.\r"
                                      "nomispot-check reads lists of any length: "
                                      "nomispot-check --file %1")
                           .arg(shown, QLocale::c().formattedDataSize(maxBytes, 0))};
    Result<QByteArray, FileReadError> bytes = readRegularFile(path, maxBytes);
    if (!bytes)
        return bytes.error().failure(QStringLiteral("the names file"));
    // Read with the default reader: no name limit and BadLines::Refuse, so one bad character
    // refuses the file.
    QBuffer buffer(&*bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("Cannot read the names file %1").arg(shown)};
    NamesReader reader;
    const Result<NamesReader::Step> step = readNamesFrom(buffer, shown, reader);
    if (!step)
        return step.error();
    return reader.takeText();
}

} // namespace nomispot
