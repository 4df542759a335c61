#pragma once

#include "result.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <vector>

namespace nomispot {

// A name this long is no domain name (those end at 253); reading stops rather than keep it.
inline constexpr int kLongestNameRead = 1024;
// A line skipped this long without a line end: the input is no list of names (/dev/zero).
inline constexpr qint64 kLongestBadLine = 1024 * 1024;

// A line of a list that holds no usable name, and why ("a character no name may hold (“#”)").
struct SkippedLine {
    qint64 line = 0;
    QString reason;
};

// Reads names from text given in pieces (arguments, files, standard input): separators and line
// ends become one blank each, so the text reads as if typed in the names box. Stops at the first
// character no name may hold, naming its line, and at a name too long to be one; or, for lists
// read with BadLines::Skip, leaves out each line holding anything no name may hold, and says
// which (takeSkipped). The text is handed out as it grows (takeText), so a caller reading
// without end keeps memory bounded.
class NamesReader {
public:
    enum class Step { More, Enough };
    enum class BadLines { Refuse, Skip };

    // nameLimit: once more names than this are started, take() says Enough; -1: no limit.
    // badLines: what a source read by line does with a line no name can be read from.
    explicit NamesReader(qint64 nameLimit = -1, BadLines badLines = BadLines::Refuse)
        : m_nameLimit(nameLimit), m_skipBadLines(badLines == BadLines::Skip) {}

    // Starts a source: where names it in messages ("argument 2", a file's path); byLine: its
    // lines are counted and named.
    void beginSource(const QString& where, bool byLine);
    // Takes the next piece of the source.
    Result<Step> take(QStringView piece);
    // Takes the next bytes of a source of UTF-8 text; a sequence may be cut between calls.
    Result<Step> takeUtf8(QByteArrayView bytes);
    // Ends a source: its last line needs no line end.
    Result<Step> finishSource();
    // Ends a source of UTF-8 text: a sequence it cuts short is no UTF-8.
    Result<Step> finishUtf8();
    // The source's bytes were not UTF-8 at the current line.
    Failure notUtf8() const;

    // The complete names read so far that were not taken yet, one blank between them (a name
    // still being read stays for the next call).
    QString takeText();
    // Names started so far, over every source.
    qint64 nameCount() const { return m_names; }
    // "line 3 of names.txt", or the source's name.
    QString location() const;
    // The lines skipped since the last call, at most the first kSkippedLinesKept of all.
    std::vector<SkippedLine> takeSkipped();
    // Lines skipped so far, over every source.
    qint64 skippedCount() const { return m_skippedCount; }
    static constexpr qint64 kSkippedLinesKept = 20;

private:
    // Whether the line being read is held until its end, to be skipped when it holds a fault.
    bool holdsLine() const { return m_skipBadLines && m_byLine && !m_lineCommitted; }
    Failure illegal() const;
    // A character no name may hold, or a name too long: refused, or the line marked to skip.
    Result<Step> bad(const QString& reason, const Failure& refusal);
    // bytes, holding no cut sequence, as text; broken when some were no UTF-8.
    QString decodeUtf8(QByteArrayView bytes, bool& broken);
    // A carriage return not followed by a line feed, if one was read.
    Result<Step> loneCarriageReturn();
    void endWord();
    // A line read whole: its names join the text, or it is skipped.
    Result<Step> endLine();
    // Moves the names of the line so far to the text; fails naming one no domain can have.
    Result<Step> commitLine();

    qint64 m_nameLimit;
    bool m_skipBadLines;
    QString m_where;
    bool m_byLine = false;
    // The bytes of a UTF-8 sequence cut by the end of the last piece, kept for the next: Qt's
    // decoder, keeping them itself, drops the byte after them when they turn out invalid (a
    // line end among them).
    QByteArray m_cutSequence;
    bool m_atSourceStart = true; // a byte order mark here is not text
    QString m_text;              // complete names, each followed by a blank
    QString m_word;              // the name being read
    QStringList m_held;          // the names of the line being read, while it may still be skipped
    QString m_badReason;         // why the line being read is skipped; empty while it is not
    qint64 m_lineLength = 0;
    bool m_lineCommitted = false; // a long line's names went out before its end
    qint64 m_names = 0;
    qint64 m_line = 1;
    bool m_pendingCr = false;
    std::vector<SkippedLine> m_skipped;
    qint64 m_skippedCount = 0;
};

// Feeds device to reader as UTF-8 in chunks, as one source named where. After each chunk
// afterChunk (when given) may take the text so far; returning false stops early (Step::Enough).
Result<NamesReader::Step> readNamesFrom(QIODevice& device, const QString& where,
                                        NamesReader& reader,
                                        const std::function<bool(NamesReader&)>& afterChunk = {});

// The most a names file may hold to be put in the names box.
inline constexpr qint64 kMostNamesFileBytes = 1024 * 1024;

// The names of the text file at path as one line for the names box: names separated by blanks,
// lines joined. Refused with a message naming the file when it is not a regular file, cannot be
// read, is larger than maxBytes, is not UTF-8 or holds a character no name may hold (its line).
Result<QString> readNamesFile(const QString& path, qint64 maxBytes = kMostNamesFileBytes);

} // namespace nomispot
