// Values collected in bounded memory come out sorted and unique, marks kept, whether they stayed
// in memory or went to runs on the disk.
#include "zone/sorted_values.h"

#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <random>

using namespace nomispot;

class TestSortedValues : public QObject {
    Q_OBJECT
private slots:
    void sortedAndUnique_data();
    void sortedAndUnique();
};

void TestSortedValues::sortedAndUnique_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("distinct"); // values drawn from this many
    QTest::addColumn<int>("held");
    QTest::addColumn<int>("runs"); // at least this many on the disk while collecting
    QTest::newRow("in memory") << 1000 << 1000000 << 4096 << 0;
    QTest::newRow("mostly repeats: made unique in memory") << 100000 << 100 << 1024 << 0;
    QTest::newRow("runs on the disk, merged") << 100000 << 1000000 << 1024 << 1;
    QTest::newRow("repeats across runs") << 100000 << 3000 << 1024 << 1;
}

void TestSortedValues::sortedAndUnique() {
    QFETCH(int, count);
    QFETCH(int, distinct);
    QFETCH(int, held);
    QFETCH(int, runs);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SortedValues values(dir.path(), std::size_t(held));
    std::map<std::uint64_t, std::uint64_t> expected; // by value without its mark
    std::mt19937_64 random(7);
    for (int i = 0; i < count; ++i) {
        const std::uint64_t value = (random() % std::uint64_t(distinct)) * 0x9e3779b97f4a7c16ULL;
        const std::uint64_t mark = random() % 5 == 0 ? 1 : 0;
        QVERIFY(values.push((value & ~1ULL) | mark));
        expected[value >> 1] |= (value & ~1ULL) | mark;
        // A mark set later, as a delegation found on the owner's next line.
        if (random() % 7 == 0 && values.mark(values.lastSlot(), 1))
            expected[value >> 1] |= 1;
    }
    QCOMPARE(values.runs() > 0, runs > 0);

    std::vector<std::uint64_t> out;
    QVERIFY(values.drain([&](std::span<const std::uint64_t> block) {
        out.insert(out.end(), block.begin(), block.end());
        return Status(Done{});
    }));
    std::vector<std::uint64_t> want;
    for (const auto& [key, value] : expected)
        want.push_back(value);
    QCOMPARE(out.size(), want.size());
    QVERIFY(out == want);
}

QTEST_GUILESS_MAIN(TestSortedValues)
#include "tst_sorted_values.moc"
