// Pieces of the general model file shared by several sections: counted table rows (one record
// per row) and the unsaturated relation block of a zone.
#include "velmora/model/reader/gmf_tables.h"

#include <climits>

#include "rt/units.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::generalmodelfile {

// Moves zone data between the archive and the model arrays. The same ar.rec calls serve reading
// and writing, so their order is the record order of the file. unsat_block branches on the
// relation type and leaves tabulated relations to table_rows, while pm_unsat supplies the arrays
// it works on.
void table_rows(modelarchive::Archive& ar, rt::Array<int>& count, rt::Array2<double>& a,
                rt::Array2<double>& b, int i, const std::string& what) {
    ar.rec(count(i));
    // Must stand between the count and the rows: the loop below uses the count just read as its
    // bound on the first index.
    if (ar.reading())
        modelarchive::check_capacity(count(i), a.ubound(1), "Rows of the " + what, rt::file_name(ar.unit()));
    for (int j = 1; j <= count(i); ++j) ar.rec(a(j, i), b(j, i));
}

UnsatArrays pm_unsat() {
    namespace vd = vr_data;
    // The members are references, so reading through the result fills vr_data directly.
    // unsat_block takes the eight parameters by position.
    return {vd::mprops_unsat_type,
            vd::trans_press,
            vd::npstab_size,
            vd::pstab_pw,
            vd::pstab_sw,
            vd::nsktab_size,
            vd::sktab_sw,
            vd::sktab_krw,
            vd::unsat_functype,
            {&vd::swr, &vd::alpha, &vd::beta, &vd::gamma, &vd::expn, &vd::aentry, &vd::pore_connect,
             &vd::krwmin}};
}

void unsat_block(modelarchive::Archive& ar, const UnsatArrays& u, int i, const std::string& zone,
                 const std::function<void()>& after_tables) {
    ar.rec(u.type(i));
    switch (u.type(i)) {
        case 1:
            ar.rec(u.trans(i));
            break;
        case 2:
            table_rows(ar, u.npstab, u.pstab_pw, u.pstab_sw, i, "pressure-saturation table of " + zone);
            table_rows(ar, u.nsktab, u.sktab_sw, u.sktab_krw, i, "saturation-permeability table of " + zone);
            // An empty std::function throws when called, and the default argument is empty.
            if (after_tables) after_tables();
            break;
        case 3:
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
        // The bounds test guards the access: with a running 1..5, i = 7 writes 0.0 and the record
        // is still there.
        double v = i >= a.lbound() && i <= a.ubound() ? a(i) : 0.0;
        ar.rec(v);
    }
}

}  // namespace tnw::generalmodelfile
