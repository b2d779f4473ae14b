// Pieces of the general model file shared by several sections: counted table rows (one record
// per row) and the unsaturated relation block of a zone.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "rt/array.h"
#include "velmora/model/modelarchive.h"

namespace tnw::generalmodelfile {

// The zone tables a(row, zone) of `zones` zones, whose table lengths are read zone by zone after
// them. Reading: at most one row to begin with; the rows grow as the tables' rows arrive (up to
// the longest table read), never to the capacity, so that a damaged capacity sizes nothing.
// Writing: an array that already has the zone columns and no more than capacity rows is kept,
// any other is supplied cleared with capacity rows.
void ensure_table(const modelarchive::Archive& ar, rt::Array2<double>& a, int capacity, int zones,
                  std::string_view label);

// Reading: makes row j of a table of n rows available in a (see ensure_table); a failed
// allocation stops the run naming the label.
void table_row(const modelarchive::Archive& ar, rt::Array2<double>& a, std::int64_t j, std::int64_t n,
               std::string_view label);

// Rows 1..n of column i of a zone table (see ensure_table), all in one record. Reading, the record
// must hold them before they are given room: a shorter one is an input error naming what.
void table_column(modelarchive::Archive& ar, rt::Array2<double>& a, int i, int n, const std::string& what);

// The count record of a table of zone i, then one record per row j holding a(j, i) and b(j, i).
// A count above the table's capacity stops the run with an input error naming the table.
void table_rows(modelarchive::Archive& ar, rt::Array<int>& count, rt::Array2<double>& a,
                rt::Array2<double>& b, int i, int capacity, const std::string& what);

// The incidence record of count planar elements of `nodes` nodes each (3 or 4), held with four
// rows whatever the file gives: reading a table of triangles leaves the fourth row 0, as triangles
// in a table of quadrilaterals have it, so that every user of the table may look at it; writing
// takes the first `nodes` rows of the table.
void planar_incidences(modelarchive::Archive& ar, rt::Array2<int>& in, int nodes, int count,
                       std::string_view label);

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
    // Rows the two tables of a zone may hold.
    int capacity;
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
