// Checks of the flow conditions made once after the conditions are read: settings that would stop
// the application mid-run, divide by zero or give meaningless values are input errors naming the
// condition.
#include "velmora/bc/flowbc_checks.h"

#include <cmath>
#include <string>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

// Scans the incidence table of an overland, channel, well or tile domain and returns the first
// element that has the node in position 1 or 2. An unknown domain, an unallocated table and a node
// without a match all give 0, which checknodesend1delements turns into an input error. The
// remaining helpers support checkflowbcinputs, which goes through the flow conditions by type and
// then through the constrained flux faces.
int firstelementofnode(int domain, int node) {
    using namespace vr_data;
    const rt::Array2<int>* inc = nullptr;
    int ne1 = 0;
    switch (domain) {
        case 4:
            inc = &inolf;
            ne1 = nolfe;
            break;
        case 5:
            inc = &chanin;
            ne1 = channe;
            break;
        case 6:
            inc = &wellin;
            ne1 = wellne;
            break;
        case 7:
            inc = &tilein;
            ne1 = tilene;
            break;
        default:
            return 0;
    }
    if (!inc->allocated()) return 0;
    for (int e = 1; e <= ne1; ++e)
        if ((*inc)(1, e) == node || (*inc)(2, e) == node) return e;
    return 0;
}

namespace {

using namespace bc_data;

std::string name(int ibc) {
    return rt::rtrim(bc_name(ibc));
}

// Does not return, so the checks need no else branch and the first bad setting ends the run.
[[noreturn]] void bad(int ibc, const std::string& what) {
    input_error(bctypetostring(bc_type(ibc)) + " BC " + name(ibc) + ": " + what);
}

// A parameter read as a whole number (a switch, a count): one beyond the integers, or not a
// number, is refused with its condition.
int iparam(int ibc, int k) {
    // The fraction is cut off before the range test: 2.9 becomes 2 and -0.5 becomes 0.
    const double v = std::trunc(bc_parameters(k, ibc));
    // Written as a negated range test because comparisons with NaN are false, so NaN is refused
    // too. The cast below would be undefined for a value outside these bounds.
    if (!(v >= -2147483648.0 && v <= 2147483647.0))
        bad(ibc, "parameter " + std::to_string(k) + " is " +
                     stringhelpersmod::tostring_r8(bc_parameters(k, ibc)) +
                     ", not a whole number of the integer range.");
    return static_cast<int>(v);
}

bool facecondition(int ibc) {
    // Each list array is tested for allocation before it is indexed, since a model may have no
    // face or segment lists.
    return (bc_facelist.allocated() && bc_facelist(ibc).size > 0) ||
           (bc_seglist.allocated() && bc_seglist(ibc).size > 0);
}

// Rows 1..n of the stage column strictly increasing (or decreasing).
bool monotone(int ibc, bool increasing) {
    const int n = bc_npanel_pq(ibc);
    // A table with no row or one row has no pair to compare and passes.
    for (int j = 1; j < n; ++j) {
        const double a = bc_tab_p(j, ibc), b = bc_tab_p(j + 1, ibc);
        // The negated comparison also refuses equal neighbours and NaN: stages 1, 2, 2 fail as
        // increasing because 2 is not above 2.
        if (increasing ? !(b > a) : !(b < a)) return false;
    }
    return true;
}

void checknodesend1delements(int ibc, int domain) {
    const auto& list = bc_nodelist(ibc);
    for (int i = 1; i <= list.size; ++i)
        if (firstelementofnode(domain, list.node(i)) == 0)
            bad(ibc, "node " + std::to_string(list.node(i)) + " ends no element of its domain.");
}

}  // namespace

void checkflowbcinputs() {
    using namespace vr_data;
    for (int ibc = 1; ibc <= nbc; ++ibc) {
        if (bc_equation(ibc) != 1) continue;
        const int type = bc_type(ibc);
        if (bc_uniform_cv_weight(ibc) && facecondition(ibc))
            warningmsg("Boundary condition " + name(ibc) +
                       ": control-volume weights apply to node lists only and are not used for its faces or "
                       "segments.");
        switch (type) {
            case bct::freedrainage:
                if (bc_domain(ibc) != 1 && bc_domain(ibc) != 3)
                    bad(ibc, "free drainage must be applied to the porous medium or the dual continuum.");
                break;
            case bct::fluidtransfer:
                // Exact comparison: only zero itself is refused, and a small or negative value
                // passes.
                if (param(ibc, 2) == 0.0) bad(ibc, "parameter 2 of a fluid transfer must not be 0.");
                break;
            case bct::zerodepthgradient:
                if (param(ibc, 1) < 0.0)
                    bad(ibc, "the water-surface slope (parameter 1) must not be negative.");
                break;
            case bct::tunnel:
                // The options are compared after truncation, so 2.9 passes as 2 and 3.0 is
                // refused.
                if (iparam(ibc, 1) < 0 || iparam(ibc, 1) > 2 || iparam(ibc, 5) < 0 || iparam(ibc, 5) > 2)
                    bad(ibc, "damaged-zone and grout options (parameters 1 and 5) must be 0, 1 or 2.");
                break;
            case bct::irrigation:
                if (param(ibc, 4) == 0.0) bad(ibc, "the irrigation duration (parameter 4) must not be 0.");
                // The parameter is a one-based number of an unknown, so it must not exceed nunk.
                if (iparam(ibc, 1) < 1 || iparam(ibc, 1) > nunk)
                    bad(ibc,
                        "the control unknown (parameter 1) must lie in 1.." + std::to_string(nunk) + ".");
                if (!monotone(ibc, false)) bad(ibc, "the control values of the depth table must decrease.");
                break;
            case bct::fluxnodalpressure:
                // Only relations of type 2 and above read the table; type 1 is a power formula.
                // Two equal stages would make fluxnodalpressurevalue divide by zero when it forms
                // the slope between them.
                if (bcstagedischargetype(ibc) >= 2 && !monotone(ibc, true))
                    bad(ibc, "the stages of the stage-discharge table must increase.");
                break;
            case bct::criticaldepthchan:
                // Other domains are left out because firstelementofnode has no table for them and
                // would report every node as an error.
                if (bc_domain(ibc) >= 4 && bc_domain(ibc) <= 7) checknodesend1delements(ibc, bc_domain(ibc));
                break;
            case bct::fluxnodaloutlet: {
                const int o = iparam(ibc, 1);
                // Parameter 1 may name another condition. Its range is tested first, since
                // bc_type(o) is read only for a valid number, and an error found then names
                // condition o rather than the outlet.
                if (o >= 1 && o <= nbc && bc_type(o) == bct::criticaldepthchan && bc_domain(o) >= 4 &&
                    bc_domain(o) <= 7)
                    checknodesend1delements(o, bc_domain(o));
                break;
            }
            case bct::rainsnowmelt: {
                const auto& faces = bc_facelist(ibc);
                // Without the element map there is nothing to compare the faces with, so the check
                // is skipped.
                if (!ipm_olf_elem_map.allocated()) break;
                for (int f = 1; f <= faces.size; ++f)
                    if (ipm_olf_elem_map(faces.element(f)) == 0)
                        bad(ibc, "face " + std::to_string(f) + " has no overland element on top.");
                break;
            }
            default:
                break;
        }
    }
    // Covers every panel of every constrained flux face. With no such faces the loop does not run
    // and the panel arrays are not touched.
    for (int f = 1; f <= num_ffch_faces; ++f)
        for (int k = 1; k <= npanel_ffch(f); ++k)
            if (toff_ffch(f, k) == ton_ffch(f, k))
                input_error("Constrained specified flux face " + std::to_string(f) + ": panel " +
                            std::to_string(k) + " ends when it starts.");
}

}  // namespace tnw
