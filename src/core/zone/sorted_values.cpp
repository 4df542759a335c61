/*
 * Collects values in memory up to m_held and, when that fills, sorts them and folds equal ones
 * together in place. Each such sort moves the generation on, so every Slot handed out before it is
 * refused by mark. When more than half the values are left after the sort, they are written to a
 * temporary file as a sorted run and memory is cleared. drain sorts what is still held. With no
 * runs it hands that out directly; otherwise it writes it as one last run and merges all runs
 * through RunReader objects kept in a min-heap.
 */
#include "zone/sorted_values.h"

#include <QDir>
#include <algorithm>

namespace nomispot {

namespace {

// 65,536 values, 512 KiB: the buffer of each RunReader and the largest block passed to the
// consumer.
constexpr std::size_t kBlockValues = 64 * 1024; // read and handed out at a time

// Equality that ignores bit 0: 6 (110) and 7 (111) are one value, while 5 (101) and 6 (110) are
// not.
bool sameValue(std::uint64_t a, std::uint64_t b) {
    return (a >> 1) == (b >> 1);
}

// One sorted source of the merge: a run read a block at a time.
class RunReader {
public:
    explicit RunReader(QTemporaryFile& file) : m_file(file) {}

    // Starts from offset 0, since the write in spill leaves the file positioned at its end.
    Status open() {
        if (!m_file.seek(0))
            return failed();
        return refill();
    }
    bool atEnd() const { return m_next == m_block.size(); }
    std::uint64_t front() const { return m_block[m_next]; }
    Status pop() {
        ++m_next;
        // Refills only once the block is used up; at the end of the file refill leaves an empty
        // block, so atEnd stays true and the run is finished.
        return atEnd() ? refill() : Status(Done{});
    }

private:
    // A short read at the end of the file shrinks the block; a byte count that is not a multiple
    // of 8 would mean half a value, so it is a failure.
    Status refill() {
        m_block.resize(kBlockValues);
        const qint64 got = m_file.read(reinterpret_cast<char*>(m_block.data()),
                                       qint64(kBlockValues * sizeof(std::uint64_t)));
        if (got < 0 || got % qint64(sizeof(std::uint64_t)) != 0)
            return failed();
        m_block.resize(std::size_t(got) / sizeof(std::uint64_t));
        m_next = 0;
        return Done{};
    }
    Failure failed() const {
        return Failure{QStringLiteral("Cannot read the temporary file %1: %2")
                           .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString())};
    }

    QTemporaryFile& m_file;
    std::vector<std::uint64_t> m_block;
    std::size_t m_next = 0;
};

// Sorts values and keeps each once, the lowest bits of equal ones ORed.
void sortUnique(std::vector<std::uint64_t>& values) {
    std::sort(values.begin(), values.end());
    // out is the length kept so far: each value either ORs into the last kept one or moves to
    // position out. Sorted 4, 5, 8 gives 5 (4|5, both 2 after the shift), then 8.
    std::size_t out = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (out > 0 && sameValue(values[out - 1], values[i]))
            values[out - 1] |= values[i];
        else
            values[out++] = values[i];
    }
    values.resize(out);
}

} // namespace

// held is raised to at least 2.
SortedValues::SortedValues(QString spillDir, std::size_t held)
    : m_spillDir(std::move(spillDir)), m_held(std::max<std::size_t>(held, 2)) {
    // Whole at once: growing by copies would hold the old values and the new side by side. Pages
    // never written take no memory.
    m_values.reserve(m_held);
}

SortedValues::~SortedValues() = default;

Status SortedValues::push(std::uint64_t value) {
    // With held 8M, 5M distinct values left after folding are spilled; 1M are kept, leaving room
    // for 7M more pushes before the next sort.
    if (m_values.size() >= m_held) {
        sortUnique(m_values);
        ++m_generation;
        // Mostly repeats (a file that says the same names again and again): kept in memory.
        if (m_values.size() > m_held / 2)
            if (Status spilled = spill(); !spilled)
                return spilled;
    }
    m_values.push_back(value);
    return Done{};
}

bool SortedValues::mark(Slot slot, std::uint64_t bits) {
    // The generation test catches any sort or spill since the slot was taken; the index test
    // guards a slot taken while m_values was empty.
    if (slot.generation != m_generation || slot.index >= m_values.size())
        return false;
    m_values[slot.index] |= bits;
    return true;
}

Status SortedValues::spill() {
    // Writes the values raw, in host byte order, as RunReader reads them back; the file stays on
    // disk as long as m_runs owns it.
    auto run = std::make_unique<QTemporaryFile>(m_spillDir + QStringLiteral("/values-XXXXXX"));
    const qint64 bytes = qint64(m_values.size() * sizeof(std::uint64_t));
    if (!QDir().mkpath(m_spillDir) || !run->open() ||
        run->write(reinterpret_cast<const char*>(m_values.data()), bytes) != bytes || !run->flush())
        return Failure{QStringLiteral("Cannot write the temporary file %1: %2")
                           .arg(QDir::toNativeSeparators(run->fileName()), run->errorString())};
    m_runs.push_back(std::move(run));
    m_values.clear();
    return Done{};
}

Status SortedValues::drain(const std::function<Status(std::span<const std::uint64_t>)>& consume) {
    sortUnique(m_values);
    ++m_generation;
    if (m_runs.empty()) {
        // With no runs, blocks are views into m_values: 150,000 values go out as 65,536, 65,536
        // and 18,928.
        for (std::size_t i = 0; i < m_values.size(); i += kBlockValues)
            if (Status taken = consume(
                    std::span(m_values).subspan(i, std::min(kBlockValues, m_values.size() - i)));
                !taken)
                return taken;
        return Done{};
    }
    // The values still held become one more run, so the merge reads only files; the emptied buffer
    // is then asked to give back its memory before the readers allocate theirs.
    if (!m_values.empty())
        if (Status spilled = spill(); !spilled)
            return spilled;
    m_values.shrink_to_fit();

    std::vector<RunReader> readers;
    // Reserved so that emplace_back never reallocates and moves readers that already hold blocks.
    readers.reserve(m_runs.size());
    for (const auto& run : m_runs) {
        readers.emplace_back(*run);
        if (Status opened = readers.back().open(); !opened)
            return opened;
    }
    // A heap of the runs by their next value: the smallest first.
    std::vector<RunReader*> heap;
    for (RunReader& reader : readers)
        if (!reader.atEnd())
            heap.push_back(&reader);
    // A greater-than comparison turns the std heap functions, which keep the largest first, into a
    // min-heap: the run with the smallest front is popped.
    const auto later = [](const RunReader* a, const RunReader* b) {
        return a->front() > b->front();
    };
    std::make_heap(heap.begin(), heap.end(), later);

    std::vector<std::uint64_t> out;
    out.reserve(kBlockValues);
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        RunReader* smallest = heap.back();
        const std::uint64_t value = smallest->front();
        // Each run is unique by itself, but one value can sit in several runs; such copies meet
        // here one after another and are ORed into one.
        if (!out.empty() && sameValue(out.back(), value)) {
            out.back() |= value;
        } else {
            // A full block is passed on only when a new distinct value arrives, so its last value
            // can still absorb copies from later runs.
            if (out.size() == kBlockValues) {
                if (Status taken = consume(out); !taken)
                    return taken;
                out.clear();
            }
            out.push_back(value);
        }
        // pop may refill from the file; the run then leaves the heap if it is exhausted, or goes
        // back in keyed by its new front.
        if (Status popped = smallest->pop(); !popped)
            return popped;
        if (smallest->atEnd())
            heap.pop_back();
        else
            std::push_heap(heap.begin(), heap.end(), later);
    }
    // The last block, which can be partly full.
    return out.empty() ? Status(Done{}) : consume(out);
}

} // namespace nomispot
