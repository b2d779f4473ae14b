// The time-varying mask: its active sets and the flag each item takes at a time.

#include "tnwcommon/tables/timevaryingmask.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tnwcommon/arrayhelpers/arrayhelpersmod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/serial/serialrecords.h"
#include "tnwcommon/strings/stringhelpersmod.h"

namespace tnw::timevaryingmaskmod {

namespace {

// Each active set pairs a run of positions in the shared indices array with its own on-off table.
// insert appends a set, and setattime then works out a 0 or 1 flag per item in active, using
// lastswitch to decide between sets that share an item. init must come before insert, because it
// fixes the item range 1..nitems. active and lastswitch are work arrays rebuilt at each setattime
// and are not serialised.
constexpr const char* kIndexLabel = "TimeVaryingMask index array";

}  // namespace

void TimeVaryingMask::destroy() {
    nsets = 0;
    nvalues = 0;
    nitems = 0;
    indices.deallocate();
    active.deallocate();
    lastswitch.deallocate();
    sets.deallocate();
}

void TimeVaryingMask::init(int size, std::optional<int> capacity) {
    destroy();
    if (size < 1) input_error("TimeVaryingMask size must be > 0.");
    nitems = size;
    // At least one set fits, even when the requested capacity is zero or negative.
    check_alloc(sets.allocate(std::max(1, capacity.value_or(1))), "TimeVaryingMask active set array");
    check_alloc(indices.allocate(0), kIndexLabel);
}

void TimeVaryingMask::growactivesets() {
    // The capacity runs 1, 2, 3, 5, 8 as sets are added.
    const int cap = std::max(1, static_cast<int>(std::ceil(1.5f * static_cast<float>(nsets))));
    rt::Array<ActiveSet> grown;
    check_alloc(grown.allocate(cap), "TimeVaryingMask active sets array");
    for (int k = 1; k <= std::min<std::int64_t>(nsets, sets.size()); ++k) grown(k) = sets(k);
    // The array is replaced, so references to sets taken before growth no longer hold.
    sets = std::move(grown);
}

void TimeVaryingMask::insert(std::span<const int> items, const timeonofftablemod::TimeOnOffTable& table) {
    const int m = static_cast<int>(items.size());
    if (m < 1) input_error("TimeVaryingMask active set is empty.");
    if (table.empty()) input_error("TimeVaryingMask time on off table is empty.");
    // Items are checked before anything is stored, because setattime uses them directly as
    // positions in active. An item may belong to several sets.
    for (int v : items) {
        if (v < 1 || v > nitems)
            input_error("TimeVaryingMask active set values outside the expected range: 1," +
                        stringhelpersmod::tostring_i4(nitems) + ".");
    }
    if (nsets >= sets.size()) growactivesets();
    ++nsets;
    arrayhelpersmod::grow_i4(nvalues + m, indices, 0, kIndexLabel);
    // Taken after growactivesets, which may have replaced the array.
    ActiveSet& s = sets(nsets);
    // With 3 indices stored and 2 new items the set gets positions 4 to 5. nvalues is raised last,
    // as these lines need its old value.
    s.first = nvalues + 1;
    s.last = nvalues + m;
    s.table = table;
    for (int p = 0; p < m; ++p) indices(s.first + p) = items[static_cast<std::size_t>(p)];
    nvalues += m;
}

// For each item the set that switched most recently at or before t decides, whether it switched on
// or off. Suppose set 1 is on from 0 to 10 and set 2 from 2 to 4, and both hold an item. At t = 5
// their last switches are 0 and 4, so set 2 wins and the item is off although set 1 is on.
void TimeVaryingMask::setattime(double t) {
    // The work arrays are made on the first call and reused; destroy releases them, so a new init
    // gets arrays of the new size.
    if (!active.allocated()) {
        const int st = active.allocate(nitems);
        check_alloc(st != 0 ? st : lastswitch.allocate(nitems), "TimeVaryingMask work arrays");
    }
    // Items that no started set holds keep this 0.
    active.fill(0);
    // The lowest finite value lets the first started set that holds an item win the comparison.
    lastswitch.fill(-std::numeric_limits<double>::max());
    for (int k = 1; k <= nsets; ++k) {
        ActiveSet& s = sets(k);
        // A set with no switching times never starts; one that starts later is not yet in force.
        if (s.table.empty() || s.table.tfirst() > t) continue;
        // Storing the panel first lets the two queries below find it without bisecting. From the
        // last switching time on there is no panel and the stored one stays.
        s.table.cachetimepanel(t);
        double left = 0.0;
        double right = 0.0;
        s.table.querytimepanel(t, left, right);
        const std::uint8_t on = s.table.queryon(t) ? 1 : 0;
        for (int p = s.first; p <= s.last; ++p) {
            const int i = indices(p);
            // On equal switch times the later inserted set wins, so the order of insert calls
            // matters.
            if (left >= lastswitch(i)) {
                lastswitch(i) = left;
                active(i) = on;
            }
        }
    }
}

void TimeVaryingMask::serialize(int unit) const {
    using namespace serialrecords;
    const FileForm form =
        checkedform(unit, "TimeVaryingMask serialize: file unit must be associated with a file.");
    write_record(unit, form, static_cast<std::int32_t>(nsets));
    write_record(unit, form, static_cast<std::int32_t>(nvalues));
    write_record(unit, form, static_cast<std::int32_t>(nitems));
    if (nvalues >= 1) {
        // Takes the first nvalues entries, the ones the sets refer to.
        std::vector<std::int32_t> v(indices.data(), indices.data() + nvalues);
        write_record(unit, form, v);
    }
    for (int k = 1; k <= nsets; ++k) {
        const ActiveSet& s = sets(k);
        write_record(unit, form, static_cast<std::int32_t>(s.first));
        write_record(unit, form, static_cast<std::int32_t>(s.last));
        s.table.serialize(unit);
    }
}

void TimeVaryingMask::deserialize(int unit) {
    using namespace serialrecords;
    const FileForm form =
        checkedform(unit, "TimeVaryingMask deserialize: file unit must be associated with a file.");
    destroy();
    std::int32_t s = 0;
    std::int32_t v = 0;
    std::int32_t size = 0;
    read_record(unit, form, s);
    read_record(unit, form, v);
    read_record(unit, form, size);
    // Set before the sets are read, since their items are checked against it.
    nitems = size;
    // The indices share one record; each set takes two positions and a table.
    if (v > 0) check_count(unit, form, v, 4, 2, "TimeVaryingMask index count");
    if (s > 0) check_count(unit, form, s, 24, 4, "TimeVaryingMask active set count");
    // Negative counts are empty arrays.
    s = std::max(s, 0);
    v = std::max(v, 0);
    check_alloc(indices.allocate(v), kIndexLabel);
    if (v >= 1) read_record(unit, form, indices);
    // The position check in the loop below compares with nvalues, so it is stored first.
    nvalues = v;
    check_alloc(sets.allocate(std::max(1, static_cast<int>(s))), "TimeVaryingMask active set array");
    for (int k = 1; k <= s; ++k) {
        ActiveSet& set = sets(k);
        read_record(unit, form, set.first);
        read_record(unit, form, set.last);
        set.table.deserialize(unit);
        // setattime walks these positions and items unchecked, so a damaged file must stop here
        // rather than reach outside the arrays.
        if (set.first > set.last) continue;
        // Positions are checked before the items, because the item loop reads indices at these
        // positions.
        if (set.first < 1 || set.last > nvalues)
            input_error("TimeVaryingMask deserialize: active set " + stringhelpersmod::tostring_i4(k) +
                        " positions outside the index array: 1," + stringhelpersmod::tostring_i4(nvalues) +
                        ".");
        for (int p = set.first; p <= set.last; ++p) {
            if (indices(p) < 1 || indices(p) > nitems)
                input_error("TimeVaryingMask active set values outside the expected range: 1," +
                            stringhelpersmod::tostring_i4(nitems) + ".");
        }
    }
    // Counted only when all sets have been read and checked.
    nsets = s;
}

}  // namespace tnw::timevaryingmaskmod
