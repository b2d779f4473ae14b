// The mine plan's features and advance raster series: set-up and the serialised record.

#include "tnwcommon/mineplan/mineplanbase.h"

#include <cstdint>
#include <string>

#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/serial/serialrecords.h"
#include "tnwcommon/strings/stringhelpersmod.h"

namespace tnw::mineplanbasemod {

namespace sr = serialrecords;

namespace {

// An integer array record of any length. An empty array is an empty record: a zero-length
// unformatted record, or an empty line in a text file.
void write_ints(int unit, sr::FileForm form, const rt::Array<int>& a) {
    // read_ints tests the same two conditions, so the writer and reader agree on the number of
    // lines.
    if (form == sr::FileForm::formatted && a.size() == 0) {
        rt::write_line(unit, "");
    } else {
        sr::write_record(unit, form, a);
    }
}

void read_ints(int unit, sr::FileForm form, rt::Array<int>& a) {
    // The array must already have its final size, because that size decides how the record is
    // read. The blank line still has to be consumed, or the next read would start one line too
    // early.
    if (form == sr::FileForm::formatted && a.size() == 0) {
        std::string line;
        const int st = rt::read_line(unit, line);
        if (st != 0) rt::io_error(st, "Error reading an empty record from file " + rt::file_name(unit));
    } else {
        sr::read_record(unit, form, a);
    }
}

// A count record followed by the array it sizes; a negative count reads as an empty array.
void read_counted(int unit, sr::FileForm form, rt::Array<int>& a, const char* label) {
    std::int32_t count = 0;
    sr::read_record(unit, form, count);
    // The count is checked before it sizes the allocation. A count of -3 is treated as 0
    // throughout, and the empty array record after it is still read.
    sr::check_count(unit, form, count > 0 ? count : 0, 4, 2, label);
    check_alloc(a.allocate(count > 0 ? count : 0), label);
    read_ints(unit, form, a);
}

void write_counted(int unit, sr::FileForm form, const rt::Array<int>& a) {
    // The count comes first because the reader needs it to size the array, and it is written for
    // empty arrays too.
    sr::write_record(unit, form, static_cast<std::int32_t>(a.size()));
    write_ints(unit, form, a);
}

rt::Array<double> triple(const std::array<double, 3>& v) {
    return rt::Array<double>{v[0], v[1], v[2]};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Feature

void MiningFeatureType::minefeaturedestroy() {
    // These values match the member initialisers, so a reset feature equals a new one.
    // minefeaturedeserialize depends on this for the fields a record may leave out.
    backfillk = {unset, unset, unset};
    overlandchange = false;
    dumpk = {unset, unset, unset};
    dumpfriction = unset;
    dumptolerance = 0.0;
    chosenelems.deallocate();
    chosenolfelems.deallocate();
    boundarynodes.deallocate();
}

void MiningFeatureType::minefeatureserialize(int unit) const {
    const sr::FileForm form =
        sr::checkedform(unit, "MiningFeatureType::serialize: file unit must be associated a file");
    // The order of records here is the file format, and minefeaturedeserialize must read them in
    // the same order.
    sr::write_record(unit, form, triple(backfillk));
    sr::write_record(unit, form, sr::L4c{overlandchange});
    // Dump values are present only when the flag is true. The flag is therefore written before
    // them, so the reader knows whether they follow.
    if (overlandchange) {
        sr::write_record(unit, form, triple(dumpk));
        sr::write_record(unit, form, dumpfriction);
        sr::write_record(unit, form, dumptolerance);
    }
    write_counted(unit, form, chosenelems);
    write_counted(unit, form, chosenolfelems);
    write_counted(unit, form, boundarynodes);
}

void MiningFeatureType::minefeaturedeserialize(int unit) {
    const sr::FileForm form =
        sr::checkedform(unit, "MiningFeatureType::deserialize: file unit must be associated a file");
    // The reset comes before any value is read, so a feature without overland change ends with
    // unset dump values and zero tolerance, whatever it held before.
    minefeaturedestroy();
    rt::Array<double> k(3);
    sr::read_record(unit, form, k);
    // The record array counts from 1 and the member array from 0, so k(1) becomes the x value at
    // index 0. The same buffer serves the dump triple below.
    backfillk = {k(1), k(2), k(3)};
    sr::read_record(unit, form, sr::L4{overlandchange});
    if (overlandchange) {
        sr::read_record(unit, form, k);
        dumpk = {k(1), k(2), k(3)};
        sr::read_record(unit, form, dumpfriction);
        sr::read_record(unit, form, dumptolerance);
    }
    read_counted(unit, form, chosenelems, "readMiningPlan: chosen elements");
    read_counted(unit, form, chosenolfelems, "readMiningPlan: chosen olf elements");
    read_counted(unit, form, boundarynodes, "readMiningPlan: mine feature boundary nodes");
}

// ---------------------------------------------------------------------------------------------
// Plan

void MinePlanBaseType::mineplandestroy() {
    // Restores the defaults of a new plan. nfeatures and features are reset together because loops
    // over the features run up to nfeatures.
    excavatehk = DBL_MAX;
    interpolate = false;
    nfeatures = 0;
    ztolerance = 0.0;
    advancetable.destroy();
    advancestate.deallocate();
    sigtimes.deallocate();
    excludedzones.deallocate();
    features.deallocate();
}

void MinePlanBaseType::mineplanserialize(int unit) const {
    const sr::FileForm form =
        sr::checkedform(unit, "MinePlanBaseType::serialize: file unit must be associated a file");
    sr::write_record(unit, form, static_cast<std::int32_t>(nfeatures));
    // A plan without features is a single count record. Its conductivity, tolerance, zones and
    // raster table are not written, so reading it back gives the defaults for them.
    if (nfeatures <= 0) return;
    advancetable.serialize(unit);
    sr::write_record(unit, form, excavatehk);
    sr::write_record(unit, form, sr::L4c{interpolate});
    sr::write_record(unit, form, ztolerance);
    write_counted(unit, form, excludedzones);
    // The features array must hold at least nfeatures entries. Event times and advance states are
    // not part of the record, so a plan just read has neither.
    for (int i = 1; i <= nfeatures; ++i) features(i).minefeatureserialize(unit);
}

void MinePlanBaseType::mineplandeserialize(int unit) {
    const sr::FileForm form =
        sr::checkedform(unit, "MinePlanBaseType::deserialize: file unit must be associated a file");
    // The call is virtual, so an extension's own state is reset as well. It precedes the count
    // because the early return for a plan without features relies on the defaults being in place.
    mineplandestroy();
    std::int32_t count = 0;
    sr::read_record(unit, form, count);
    // A negative count is a plan without features.
    nfeatures = count > 0 ? count : 0;
    if (nfeatures == 0) return;
    // The table reads its own records from the same unit, so it must stay in this position,
    // between the feature count and the conductivity.
    advancetable.deserialize(unit);
    sr::read_record(unit, form, excavatehk);
    sr::read_record(unit, form, sr::L4{interpolate});
    sr::read_record(unit, form, ztolerance);
    read_counted(unit, form, excludedzones, "readMiningPlan: mine plan excluded zones");
    // The count is checked before the array is allocated from it, as read_counted does for integer
    // arrays.
    sr::check_count(unit, form, nfeatures, 12, 2, "readMiningPlan: mine feature count");
    check_alloc(features.allocate(nfeatures), "readMiningPlan: mine feature array");
    for (int i = 1; i <= nfeatures; ++i) features(i).minefeaturedeserialize(unit);
}

bool MinePlanBaseType::istimeknown(int signature, int feature) const {
    // The signature is tested first, so a code such as 8 stops the run even when no times are
    // held. A feature outside the columns is only unknown: with 3 columns, feature 5 gives false.
    if (signature < 1 || signature > nsignatures)
        fatalerror("Unrecognized mine signature: " + stringhelpersmod::tostring_i4(signature));
    // Nothing in the simulator fills the event times; without them no time is known.
    if (!sigtimes.allocated() || feature < 1 || feature > sigtimes.size(2)) return false;
    // The comparison is exact because unset is a stored marker, not a computed value.
    return sigtimes(signature, feature) != unset;
}

rt::Array<double> MinePlanBaseType::sigrow(int signature) const {
    const int nf = nfeatures > 0 ? nfeatures : 0;
    rt::Array<double> r(nf);
    r.fill(unset);
    if (sigtimes.allocated()) {
        // The result has one entry per feature even when the time array has fewer columns. With 4
        // features and 2 columns, entries 3 and 4 keep -9999. The signature is not checked here;
        // the callers pass the fixed codes from mine_sigs.
        const std::int64_t nc = std::min<std::int64_t>(nf, sigtimes.size(2));
        for (std::int64_t f = 1; f <= nc; ++f) r(f) = sigtimes(signature, f);
    }
    return r;
}

}  // namespace tnw::mineplanbasemod
