// Gives every item of a numbered set (nodes or elements 1..nitems) an active flag that changes in
// time. The mask is built from active sets, each a list of item numbers switched by a time on-off
// table. Where several sets cover one item, the set whose latest switching time at or before t is
// the latest decides; among equal switching times the set inserted last (or the later occurrence
// in one set) decides.
//
// setattime runs once per step on one thread; isactive is read-only and allocation-free and is
// called from the threaded assembly afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "rt/array.h"
#include "tnwcommon/tables/timeonofftable.h"

namespace tnw::timevaryingmaskmod {

struct ActiveSet {
    // Position of the set's first item number in the mask's indices.
    int first = 0;
    // Position of its last item number (first > last: empty).
    int last = -1;
    // When the set is on.
    timeonofftablemod::TimeOnOffTable table;
};

class TimeVaryingMask {
  public:
    // Number of active sets in use.
    int nsets = 0;
    // Number of entries of indices in use.
    int nvalues = 0;
    // Size of the mask: item numbers run from 1 to nitems.
    int nitems = 0;
    // Item numbers of all sets, set after set; set k owns positions first..last.
    rt::Array<int> indices;
    // Flags of the last setattime (1 active, 0 not); allocated by the first setattime.
    rt::Array<std::uint8_t> active;
    // Per item, the switching time that decided its flag in the last setattime.
    rt::Array<double> lastswitch;
    // The active sets; its size is the capacity, entries 1..nsets in use.
    rt::Array<ActiveSet> sets;

    // Empties the mask and sizes it for items 1..size (size >= 1), with room for the given number
    // of sets (1 when absent).
    void init(int size, std::optional<int> capacity = std::nullopt);
    // Counts 0 and every array released.
    void destroy();
    bool empty() const { return nsets == 0 || nitems == 0; }
    // The flag of item i from the last setattime; false before the first one.
    bool isactive(int i) const { return active.allocated() && active(i) != 0; }
    // Appends one active set: the item numbers (each in 1..nitems) switched by a copy of table.
    void insert(std::span<const int> items, const timeonofftablemod::TimeOnOffTable& table);
    void insert(const rt::Array<int>& items, const timeonofftablemod::TimeOnOffTable& table) {
        insert(std::span<const int>(items.data(), static_cast<std::size_t>(items.size())), table);
    }
    // Recomputes every flag for time t.
    void setattime(double t);

    // The serialised records on an open sequential unit of either form. deserialize restores the
    // sets and indices; the flags come with the next setattime.
    void serialize(int unit) const;
    void deserialize(int unit);

    // Enlarges sets by half (at least to one).
    void growactivesets();
};

}  // namespace tnw::timevaryingmaskmod
