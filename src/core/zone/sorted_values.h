#pragma once

#include "result.h"

#include <QString>
#include <QTemporaryFile>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace nomispot {

// Collects 64-bit values and hands them out sorted, each once, in bounded memory: past a number
// of values held, the values are sorted and made unique in place, and when that frees too little
// they go to a temporary file as a sorted run, all runs merged at the end. Values that differ
// only in their lowest bit are one value, that bit set when it was set in any of them (a mark
// such as "delegated").
class SortedValues {
public:
    static constexpr std::size_t kDefaultHeld = std::size_t(8) << 20; // 64 MB of values

    // spillDir: where runs are kept while they are needed (a folder on a disk, not in memory).
    explicit SortedValues(QString spillDir, std::size_t held = kDefaultHeld);
    ~SortedValues();
    SortedValues(const SortedValues&) = delete;
    SortedValues& operator=(const SortedValues&) = delete;

    // Where a value pushed lies, to mark it later while it is still held as pushed.
    struct Slot {
        std::size_t index = 0;
        std::uint64_t generation = 0;
    };

    Status push(std::uint64_t value);
    // The slot of the value pushed last.
    Slot lastSlot() const { return {m_values.size() - 1, m_generation}; }
    // Sets bits in the value at slot; false when it moved since (sorted or spilled): push again.
    bool mark(Slot slot, std::uint64_t bits);

    // Sorted runs on the disk so far.
    std::size_t runs() const { return m_runs.size(); }

    // Hands every value out in ascending order, in blocks; stops at the first failure, the
    // consumer's or a run's that cannot be read. Once only.
    Status drain(const std::function<Status(std::span<const std::uint64_t>)>& consume);

private:
    Status spill();

    QString m_spillDir;
    std::size_t m_held;
    std::vector<std::uint64_t> m_values;
    std::uint64_t m_generation = 0;
    std::vector<std::unique_ptr<QTemporaryFile>> m_runs;
};

} // namespace nomispot
