// Pieces of the general model file shared by several sections: counted table rows (one record
// per row) and the unsaturated relation block of a zone.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "rt/array.h"
#include "velmora/model/reader/modelarchive.h"

namespace tnw::generalmodelfile {

// The count record of a table of zone i, then one record per row j holding a(j, i) and b(j, i).
// A count above the table's capacity stops the run with an input error naming the table.
void table_rows(modelarchive::Archive& ar, rt::Array<int>& count, rt::Array2<double>& a,
                rt::Array2<double>& b, int i, const std::string& what);

// The arrays of one kind of unsaturated relation, indexed by zone.
struct UnsatArrays {
    rt::Array<int>& type;
    rt::Array<double>& trans;
    rt::Array<int>& npstab;
    rt::Array2<double>& pstab_pw;
    rt::Array2<double>& pstab_sw;
    rt::Array<int>& nsktab;
    rt::Array2<double>& sktab_sw;
    rt::Array2<double>& sktab_krw;
    rt::Array<int>& functype;
    // swr, alpha, beta, gamma, expn, aentry, pore_connect, krwmin, in file order.
    std::array<rt::Array<double>*, 8> params;
};

// The unsaturated relation arrays of the porous-medium and dual-continuum zones.
UnsatArrays pm_unsat();

// The relation type of zone i and the records it calls for: 1 the transition pressure; 2 the
// pressure-saturation and saturation-permeability tables, then after_tables; 3 the function
// family and its eight parameters. Any other type reads nothing more.
void unsat_block(modelarchive::Archive& ar, const UnsatArrays& u, int i, const std::string& zone,
                 const std::function<void()>& after_tables = {});

// One element of a zone array whose storage may have been resized to elements since: read into
// a(i); written from a(i), or 0 where the array no longer reaches i.
void zone_item(modelarchive::Archive& ar, rt::Array<double>& a, int i);

}  // namespace tnw::generalmodelfile
