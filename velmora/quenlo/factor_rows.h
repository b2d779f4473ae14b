// Row-building helpers shared by the level-of-fill analysis and the drop-tolerance factorisation:
// the column list of the row being built lives in jaf from its first position on and is linked
// in increasing order through rowlst.
#pragma once

#include <string>

#include "rt/array.h"
#include "rt/units.h"
#include "velmora/quenlo/quenlo1.h"

namespace tnw::quenlo_rows {

// Sorts the columns jaf(start .. pos-1) and links them into rowlst in that order, the last one
// pointing to nblack + 1. Returns the first column.
inline int link_sorted(int start, int pos, rt::Array<int>& jaf, rt::Array<int>& rowlst, int nblack,
                       int iunit) {
    w0shel(pos - start, &jaf(start), iunit);
    for (int t = start; t < pos - 1; ++t) rowlst(jaf(t)) = jaf(t + 1);
    rowlst(jaf(pos - 1)) = nblack + 1;
    return jaf(start);
}

// Factor storage of nja entries exhausted: code 2 with the routine's line.
inline void out_of_space(const char* routine, int& ierr, int iunit) {
    ierr = 2;
    rt::write_line(iunit, std::string(routine) + ": Need more integer work space (IWORK)");
    w0errp(ierr, iunit);
}

}  // namespace tnw::quenlo_rows
