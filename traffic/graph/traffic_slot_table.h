#pragma once
// A slot table of the traffic registry: records of one kind, owned by the
// table and reached by their slot number, which stays theirs for their whole
// life and is handed out again after they go (the slot freed last is reused
// first). Records never move, so pointers to them stay valid while other
// slots come and go.
//
// The table holds capacity + 1 entries (a fresh table: capacity 0 and one
// empty entry). When every entry is used it grows to 1 + floor(1.5 x
// capacity) (0, 1, 2, 4, 7, 11, 17 ...), the new entries free in increasing
// order, so a fresh table hands out slots 0, 1, 2 ... Iteration visits the
// used slots in increasing order.
//
// Slot numbers are not tested against the table's range by At: callers use
// only slots the table gave them. Remove tests that the slot is in use
// before it deletes anything.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace bm {

template <typename Record>
class TrafficSlotTable {
public:
    struct Entry {
        bool inUse = false;
        std::unique_ptr<Record> record;  // while used
        uint32_t nextFree = 0;           // while free
    };

    TrafficSlotTable() { entries_.resize(1); }
    TrafficSlotTable(const TrafficSlotTable&) = delete;
    TrafficSlotTable& operator=(const TrafficSlotTable&) = delete;

    // Takes a free slot (growing the table when none is left) and marks it
    // used; its record is still empty.
    uint32_t Allocate() {
        if (freeHead_ == capacity_) Grow();
        const uint32_t slot = freeHead_;
        Entry& e = entries_[slot];
        e.inUse = true;
        freeHead_ = e.nextFree;
        return slot;
    }

    // Adds a record: a slot from Allocate holds it; the slot is returned.
    uint32_t Add(std::unique_ptr<Record> record) {
        const uint32_t slot = Allocate();
        entries_[slot].record = std::move(record);
        ++count_;
        if (slot < firstUsed_ || count_ == 1) firstUsed_ = slot;
        return slot;
    }

    // Deletes the record of a used slot and frees the slot; a slot that is
    // not in use (or outside the table) is left alone.
    void Remove(uint32_t slot) {
        if (slot >= capacity_ || !entries_[slot].inUse) return;
        Entry& e = entries_[slot];
        e.record.reset();
        e.inUse = false;
        e.nextFree = freeHead_;
        freeHead_ = slot;
        --count_;
        if (slot == firstUsed_) firstUsed_ = NextUsed(slot + 1);
    }

    // Deletes every record and gives the table back its fresh state.
    void Clear() {
        entries_.clear();
        entries_.resize(1);
        count_ = capacity_ = freeHead_ = firstUsed_ = 0;
    }

    [[nodiscard]] Record* At(uint32_t slot) const { return entries_[slot].record.get(); }
    // The record of a slot, null for a free slot or one outside the table.
    [[nodiscard]] Record* Find(uint32_t slot) const {
        return slot < capacity_ && entries_[slot].inUse ? entries_[slot].record.get() : nullptr;
    }
    [[nodiscard]] uint32_t count() const { return count_; }
    [[nodiscard]] uint32_t capacity() const { return capacity_; }
    [[nodiscard]] uint32_t freeHead() const { return freeHead_; }
    [[nodiscard]] uint32_t firstUsed() const { return firstUsed_; }

    // The used slots' records in slot order (a record without a pointer is
    // skipped).
    class Iterator {
    public:
        Iterator(const TrafficSlotTable* table, uint32_t slot) : table_(table), slot_(slot) {}
        Record* operator*() const { return table_->entries_[slot_].record.get(); }
        Iterator& operator++() {
            slot_ = table_->NextUsed(slot_ + 1);
            return *this;
        }
        bool operator!=(const Iterator& other) const { return slot_ != other.slot_; }
        [[nodiscard]] uint32_t slot() const { return slot_; }

    private:
        const TrafficSlotTable* table_;
        uint32_t slot_;
    };
    [[nodiscard]] Iterator begin() const { return Iterator(this, count_ == 0 ? capacity_ : firstUsed_); }
    [[nodiscard]] Iterator end() const { return Iterator(this, capacity_); }

private:
    void Grow() {
        const uint32_t old = capacity_;
        const uint32_t grown = 1 + old + old / 2;  // 1 + floor(1.5 x old)
        entries_.resize(static_cast<size_t>(grown) + 1);
        for (uint32_t i = old; i < grown; ++i) {
            entries_[i].inUse = false;
            entries_[i].nextFree = i + 1;
        }
        capacity_ = grown;
        if (count_ == 0) firstUsed_ = grown;
    }
    [[nodiscard]] uint32_t NextUsed(uint32_t from) const {
        uint32_t i = from;
        while (i < capacity_ && !(entries_[i].inUse && entries_[i].record != nullptr))
            ++i;
        return i;
    }

    std::vector<Entry> entries_;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
    uint32_t freeHead_ = 0;
    uint32_t firstUsed_ = 0;
};

}  // namespace bm
