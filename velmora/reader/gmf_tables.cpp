// Pieces of the general model file shared by several sections: counted table rows (one record
// per row) and the unsaturated relation block of a zone.
#include "velmora/reader/gmf_tables.h"

#include <algorithm>
#include <climits>

#include "rt/records.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/model/vr_data/zonekinds.h"

namespace tnw::generalmodelfile {

// Reading starts with one row at most: a capacity of 500 gives 1 row and a capacity of 0 or less
// gives none; table_row adds the others as they are needed.
void ensure_table(const modelarchive::Archive& ar, rt::Array2<double>& a, int capacity, int zones,
                  std::string_view label) {
    const int rows = std::max(capacity, 0);
    if (ar.reading()) {
        modelarchive::ensure(ar, a, std::min(rows, 1), zones, label);
        return;
    }
    // A table that reading grew to 12 rows under a capacity of 500 passes this test and keeps its
    // values; a wrong zone count or too many rows falls through to ensure.
    if (a.allocated() && a.lbound(1) == 1 && a.ubound(1) <= rows && a.lbound(2) == 1 && a.ubound(2) == zones)
        return;
    modelarchive::ensure(ar, a, rows, zones, label);
}

void table_row(const modelarchive::Archive& ar, rt::Array2<double>& a, std::int64_t j, std::int64_t n,
               std::string_view label) {
    if (ar.reading()) check_alloc(a.reserve_row(j, n), label);
}

void table_column(modelarchive::Archive& ar, rt::Array2<double>& a, int i, int n, const std::string& what) {
    // An empty column still goes through rec, so its record keeps its place in the file's
    // sequence.
    if (!ar.reading() || n <= 0) {
        ar.rec(modelarchive::column(a, i, 1, n));
        return;
    }
    rt::RecordReader r(ar.unit());
    // The order matters: the count is checked against the record before it sizes anything, and all
    // n rows are reserved before the address of a(1, i) is taken for the transfer.
    modelarchive::check_count(ar, n, 0, sizeof(double), what, &r);
    table_row(ar, a, n, n, what);
    r.get_n(&a(1, i), n);
}

void table_rows(modelarchive::Archive& ar, rt::Array<int>& count, rt::Array2<double>& a,
                rt::Array2<double>& b, int i, int capacity, const std::string& what) {
    ar.rec(count(i));
    const std::string label = "Rows of the " + what;
    // The count just read bounds the loop below, so it is checked first. A count of 3 then takes
    // three more records, and a count of 0 none.
    if (ar.reading()) modelarchive::check_capacity(count(i), capacity, label, rt::file_name(ar.unit()));
    for (int j = 1; j <= count(i); ++j) {
        // Both arrays need row j before rec is handed references to their elements.
        table_row(ar, a, j, count(i), label);
        table_row(ar, b, j, count(i), label);
        ar.rec(a(j, i), b(j, i));
    }
}

// The arrays are bound by reference, so unsat_block works directly on the model state, but
// max_table is copied: call this once its value is set.
UnsatArrays pm_unsat() {
    namespace vd = vr_data;
    return {
        vd::mprops_unsat_type,
        vd::trans_press,
        vd::npstab_size,
        vd::pstab_pw,
        vd::pstab_sw,
        vd::nsktab_size,
        vd::sktab_sw,
        vd::sktab_krw,
        vd::unsat_functype,
        {&vd::swr, &vd::alpha, &vd::beta, &vd::gamma, &vd::expn, &vd::aentry, &vd::pore_connect, &vd::krwmin},
        vd::max_table};
}

void unsat_block(modelarchive::Archive& ar, const UnsatArrays& u, int i, const std::string& zone,
                 const std::function<void()>& after_tables) {
    ar.rec(u.type(i));
    // When reading, this is the type that the record above has just delivered, so it decides which
    // records follow.
    switch (u.type(i)) {
        case unsat::pseudo_soil:
            ar.rec(u.trans(i));
            break;
        case unsat::tables:
            table_rows(ar, u.npstab, u.pstab_pw, u.pstab_sw, i, u.capacity,
                       "pressure-saturation table of " + zone);
            table_rows(ar, u.nsktab, u.sktab_sw, u.sktab_krw, i, u.capacity,
                       "saturation-permeability table of " + zone);
            if (after_tables) after_tables();
            break;
        case unsat::functions:
            ar.rec(u.functype(i));
            ar.rec((*u.params[0])(i), (*u.params[1])(i), (*u.params[2])(i), (*u.params[3])(i),
                   (*u.params[4])(i), (*u.params[5])(i), (*u.params[6])(i), (*u.params[7])(i));
            break;
        default:
            break;
    }
}

void zone_item(modelarchive::Archive& ar, rt::Array<double>& a, int i) {
    if (ar.reading()) {
        ar.rec(a(i));
    } else {
        // The record is written even for a zone beyond the array, because reading expects one for
        // each call.
        double v = i >= a.lbound() && i <= a.ubound() ? a(i) : 0.0;
        ar.rec(v);
    }
}

void planar_incidences(modelarchive::Archive& ar, rt::Array2<int>& in, int nodes, int count,
                       std::string_view label) {
    const int n = std::max(count, 0);
    // With four or more nodes the table already has the record's shape and is transferred
    // directly.
    if (nodes >= 4 || nodes < 1) {
        modelarchive::ensure(ar, in, std::max(nodes, 0), n, label);
        ar.rec(in);
        return;
    }
    // The record has exactly `nodes` rows: two triangles take 6 numbers in the file, while the
    // table holds 8.
    rt::Array2<int> record;
    check_alloc(record.allocate(nodes, n), label);
    if (ar.writing())
        for (int e = 1; e <= n; ++e)
            for (int k = 1; k <= nodes; ++k) record(k, e) = in(k, e);
    ar.rec(record);
    if (!ar.reading()) return;
    modelarchive::ensure(ar, in, 4, n, label);
    for (int e = 1; e <= n; ++e)
        for (int k = 1; k <= nodes; ++k) in(k, e) = record(k, e);
}

}  // namespace tnw::generalmodelfile
