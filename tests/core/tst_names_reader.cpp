// Names read from text in pieces and from files: line ends become blanks, what no name may hold
// is refused with its line, and so is a file that is not UTF-8 or too large for the names box.
#include "names/name_parser.h"
#include "names/names_reader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace nomispot;

class TestNamesReader : public QObject {
    Q_OBJECT
private slots:
    void file_data();
    void file();
    void notARegularFile();
    void piecesAnywhere();
    void nameLimit();
    void skipBadLines_data();
    void skipBadLines();
    void junkWithoutLineEnds();
};

// names is the text the reader hands over, with names joined by single blanks. message is a
// fragment the refusal must contain, and it is empty when the read should succeed.
void TestNamesReader::file_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("names");   // what the names box gets
    QTest::addColumn<QString>("message"); // a part of the refusal; empty when read

    // Blanks, semicolons, commas and line ends all separate names, and a run of them leaves a
    // single blank.
    QTest::newRow("one a line") << QByteArray("sunny\nrainy\n") << "sunny rainy"
                                << "";
    QTest::newRow("several a line, separators")
        << QByteArray("sunny rainy;windy,\n  cloudy  \n") << "sunny rainy windy cloudy"
        << "";
    // CR LF ends a line, and a last line with no line end is still read.
    QTest::newRow("CR LF, no final line end") << QByteArray("a.com\r\nb.net") << "a.com b.net"
                                              << "";
    QTest::newRow("blank lines") << QByteArray("\n\nsunny\n\n") << "sunny"
                                 << "";
    QTest::newRow("UTF-8 with a byte order mark")
        << QByteArray("\xef\xbb\xbfm\xc3\xbcnchen\n") << QStringLiteral("m\u00fcnchen") << "";
    QTest::newRow("empty") << QByteArray() << ""
                           << "";
    QTest::newRow("a tab on line 2") << QByteArray("sunny\nrai\tny\n") << ""
                                     << "line 2 of";
    QTest::newRow("a lone CR on line 3") << QByteArray("a\nb\nc\rd\n") << ""
                                         << "line 3 of";
    QTest::newRow("Latin-1 on line 2") << QByteArray("sunny\nm\xfcnchen\n") << ""
                                       << "is not UTF-8 text (line 2 of";
    // A multi-byte sequence cut off by the end of the file is a UTF-8 fault on the last line.
    QTest::newRow("a sequence cut at the end") << QByteArray("sunny\nab\xc3") << ""
                                               << "is not UTF-8 text (line 2 of";
    QTest::newRow("UTF-16") << QByteArray("\xff\xfes\0u\0n\0", 8) << ""
                            << "is not UTF-8 text";
    QTest::newRow("a name longer than any domain")
        << QByteArray("ok\n") + QByteArray(1100, 'a') << ""
        << "longer than any domain name";
    // One byte past 1 MiB is refused; only a fragment of the message is checked.
    QTest::newRow("larger than the names box takes") << QByteArray(1024 * 1024 + 1, 'a') << ""
                                                     << "nomispot-check reads lists of any length";
}

void TestNamesReader::file() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, names);
    QFETCH(QString, message);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("names.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const Result<QString> read = readNamesFile(path);
    if (message.isEmpty()) {
        QVERIFY2(read, read ? "" : qPrintable(read.error().message));
        QCOMPARE(*read, names);
        return;
    }
    QVERIFY(!read);
    QVERIFY2(read.error().message.contains(message), qPrintable(read.error().message));
    // The path must appear in the message in native separators.
    QVERIFY2(read.error().message.contains(QDir::toNativeSeparators(path)),
             qPrintable(read.error().message));
}

void TestNamesReader::notARegularFile() {
    QTemporaryDir dir;
    // A folder, a missing file and a device are each refused, with the path named in the message.
    for (const QString& path :
         {dir.path(), dir.filePath(QStringLiteral("missing.txt")), QStringLiteral("/dev/zero")}) {
        const Result<QString> read = readNamesFile(path);
        QVERIFY2(!read, qPrintable(path));
        QVERIFY2(read.error().message.contains(path), qPrintable(read.error().message));
    }
}

// A line end, a name or a UTF-8 sequence cut between chunks reads the same.
void TestNamesReader::piecesAnywhere() {
    // Each repeat is 16 bytes: two names and a CR LF. 9000 repeats give 144000 bytes and 18000
    // names, so the read's chunk borders fall inside names, sequences and line ends.
    const QByteArray text = QByteArray("m\xc3\xbcnchen sunny\r\n", 16).repeated(9000);
    QBuffer whole;
    whole.setData(text);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    NamesReader reader;
    QString taken;
    // The callback drains what the reader holds each time it is called. The blank it adds is
    // harmless, since simplified() folds runs of blanks before comparing.
    const auto step = readNamesFrom(whole, QStringLiteral("list"), reader, [&](NamesReader& r) {
        taken += r.takeText() + u' ';
        return true;
    });
    QVERIFY(step);
    // Text still held when reading ends is taken after the call.
    taken += reader.takeText();
    QCOMPARE(taken.simplified(), QStringLiteral("m\u00fcnchen sunny ").repeated(9000).trimmed());
    QCOMPARE(reader.nameCount(), 18000);
}

void TestNamesReader::nameLimit() {
    // With a limit of 3, the third name still gives More, and the fourth, " d", gives Enough.
    NamesReader reader(3);
    reader.beginSource(QStringLiteral("argument 1"), false);
    QCOMPARE(*reader.take(u"a b c"), NamesReader::Step::More);
    QCOMPARE(*reader.take(u" d"), NamesReader::Step::Enough);
    // A fresh reader with no beginSource refuses a tab with the illegal-characters message.
    const Result<NamesReader::Step> illegal = NamesReader().take(u"a\tb");
    QVERIFY(!illegal);
    QVERIFY(illegal.error().message.startsWith(illegalCharactersMessage()));
}

// Lists read line by line skip each line holding anything no name may hold, naming it and why;
// the other lines' names are read whole.
void TestNamesReader::skipBadLines_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QStringList>("skipped"); // "line: a part of the reason"

    // The reason quotes the offending character. Blank lines and lines of only blanks are not
    // skipped.
    QTest::newRow("a comment, blank lines")
        << QByteArray("a\n# list\n\n  \nb c\n") << "a b c" << QStringList{"2: (\"#\")"};
    // The line's good names, "b c", are dropped along with it.
    QTest::newRow("the whole line goes")
        << QByteArray("a\nb c\td\ne\n") << "a e" << QStringList{"2: (U+0009)"};
    QTest::newRow("NUL") << QByteArray("a\n\0\nb", 5) << "a b" << QStringList{"2: (U+0000)"};
    QTest::newRow("Latin-1, then UTF-8 again")
        << QByteArray("m\xfcnchen\nm\xc3\xbcnchen\n") << QStringLiteral("m\u00fcnchen")
        << QStringList{"1: not UTF-8"};
    QTest::newRow("a sequence cut at the end")
        << QByteArray("a\nb\xc3") << "a" << QStringList{"2: not UTF-8"};
    QTest::newRow("a lone CR") << QByteArray("a\rb\nc\r\nd\r") << "c"
                               << QStringList{"1: carriage return", "3: carriage return"};
    // Qt's own decoder, cut there, would drop the line end after the broken sequence.
    QTest::newRow("a broken sequence before a line end")
        << QByteArray("a-\xe1\nx\n") << "x" << QStringList{"1: not UTF-8"};
    QTest::newRow("a name too long") << QByteArray(1100, 'x') + "\nok"
                                     << "ok" << QStringList{"1: longer than any domain name"};
    QTest::newRow("a name no domain can have") << QByteArray("ok\na\xe2\x80\x8d"
                                                             "b\n")
                                               << "ok" << QStringList{"2: zero-width joiner"};
    // Breaking a hyphen rule is no reason to skip; the name is read and left to later checks.
    QTest::newRow("a hyphen rule: checked, not skipped")
        << QByteArray("-abc\n") << "-abc" << QStringList{};
}

void TestNamesReader::skipBadLines() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, names);
    QFETCH(QStringList, skipped);

    // One byte a piece: a fault is seen whichever piece holds it.
    NamesReader reader(-1, NamesReader::BadLines::Skip);
    reader.beginSource(QStringLiteral("list"), true);
    // One byte per call, so every multi-byte sequence and CR LF is split across calls.
    for (const char byte : bytes)
        QVERIFY(reader.takeUtf8(QByteArrayView(&byte, 1)));
    // Finishing flushes the last line, which has no line end; this is where a sequence cut at the
    // end is caught.
    QVERIFY(reader.finishUtf8());
    QCOMPARE(reader.takeText(), names);
    // With single blanks between names, the count is the number of blanks plus one, or 0 when
    // there is no text.
    QCOMPARE(reader.nameCount(), names.isEmpty() ? 0 : names.count(u' ') + 1);
    const std::vector<SkippedLine> lines = reader.takeSkipped();
    QCOMPARE(static_cast<qsizetype>(lines.size()), skipped.size());
    QCOMPARE(reader.skippedCount(), skipped.size());
    for (qsizetype i = 0; i < skipped.size(); ++i) {
        const QString seen = QStringLiteral("%1: %2").arg(lines[i].line).arg(lines[i].reason);
        // Each expected entry splits at its first blank: the part before it, such as "2:", must
        // start the seen text, and the rest must occur in it.
        const QString line = skipped[i].section(u' ', 0, 0);
        const QString reason = skipped[i].section(u' ', 1);
        QVERIFY2(seen.startsWith(line) && seen.contains(reason), qPrintable(seen));
    }
}

// A line of junk is skipped up to a limit, so that endless junk ends; one long line of good names
// is read as it comes; the first few skipped lines are kept, all counted.
void TestNamesReader::junkWithoutLineEnds() {
    const QByteArray chunk(64 * 1024, '\0');
    NamesReader junk(-1, NamesReader::BadLines::Skip);
    junk.beginSource(QStringLiteral("/dev/zero"), true);
    Result<NamesReader::Step> step = NamesReader::Step::More;
    for (int i = 0; i < 100 && step; ++i)
        step = junk.takeUtf8(chunk);
    QVERIFY(!step);
    QVERIFY2(step.error().message.contains("/dev/zero is not a list of names: line 1"),
             qPrintable(step.error().message));

    NamesReader longLine(-1, NamesReader::BadLines::Skip);
    longLine.beginSource(QStringLiteral("list"), true);
    // 250,000 names on one line that never gets a line end.
    for (int i = 0; i < 250'000; ++i)
        QVERIFY(longLine.take(u"name "));
    QCOMPARE(longLine.takeText().count(u' '), 250'000 - 1); // handed out before the line ends
    QVERIFY(longLine.finishUtf8());
    QCOMPARE(longLine.nameCount(), 250'000);

    NamesReader many(-1, NamesReader::BadLines::Skip);
    many.beginSource(QStringLiteral("list"), true);
    // 30 comment lines, then "ok". Only kSkippedLinesKept entries are kept, all 30 are counted,
    // and "ok" is still read.
    QVERIFY(many.take(QStringLiteral("#\n").repeated(30) + QStringLiteral("ok\n")));
    QCOMPARE(static_cast<qint64>(many.takeSkipped().size()), NamesReader::kSkippedLinesKept);
    QCOMPARE(many.skippedCount(), 30);
    QCOMPARE(many.takeText(), QStringLiteral("ok"));
}

QTEST_GUILESS_MAIN(TestNamesReader)
#include "tst_names_reader.moc"
