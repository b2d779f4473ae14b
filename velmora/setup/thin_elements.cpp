// Detection of flat and tall finite-element bricks and elongated finite-element overland rectangles at
// set-up, and the warnings that name the remedy.
#include "velmora/setup/thin_elements.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tnwcommon/error/error.h"
#include "velmora/flow/element_geometry.h"
#include "velmora/flow/element_geometry_2d.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// True when a coupling c(i, j) between local nodes first <= i < j <= last is positive beyond
// round-off of the diagonal term c(1, 1); with columns given, between rows first..last and
// columns cfirst..clast.
template <class Coupling>
bool any_positive(int first, int last, const Coupling& c, int cfirst = 0, int clast = 0) {
    const double scale = std::fabs(c(1, 1));
    for (int i = first; i <= last; ++i)
        for (int j = cfirst > 0 ? cfirst : i + 1; j <= (clast > 0 ? clast : last); ++j)
            if (c(i, j) > 1.0e-12 * scale) return true;
    return false;
}

void take(ThinElements& t, double longest, double shortest) {
    ++t.count;
    t.aspect = std::max(t.aspect, longest / shortest);
}

// Friction of overland zone z in x and y as its constants give it; a zone whose friction comes
// from a time table, or has none, counts as equal in both directions.
void zone_friction(int z, double& fx, double& fy) {
    fx = fy = 1.0;
    if (!vd::xfrictn.allocated() || !vd::yfrictn.allocated() || z < 1 || z > vd::xfrictn.size() ||
        z > vd::yfrictn.size())
        return;
    if (vd::is_manning_t.allocated() && z <= vd::is_manning_t.size() && vd::is_manning_t(z) != 0) return;
    if (vd::xfrictn(z) > 0.0 && vd::yfrictn(z) > 0.0) fx = vd::xfrictn(z), fy = vd::yfrictn(z);
}

void warn(const ThinElements& t, const std::string& what, const std::string& weighted) {
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.4g", t.aspect);
    warningmsg(std::to_string(t.count) + " finite-element " + what +
               " through positive off-diagonal entries (largest aspect ratio " + ratio +
               "). With upstream weighting of the " + weighted +
               " the Newton iteration can stop "
               "with a fatally small diagonal in the preconditioner. The control-volume (finite-difference) "
               "form of the elements avoids this.");
}

}  // namespace

namespace {

// The bricks whose couplings are positive between the nodes of one sheet (across false) or
// between the nodes of the lower and the upper sheet (across true). Bricks without conductivity
// in one direction are not counted: the element routine weights their positive pairs by the
// element's least relative permeability, which keeps their form positive semi-definite. An
// impermeable porous medium has none: its unknowns are held out of the system, never assembled.
ThinElements positive_brick_couplings(bool across) {
    ThinElements t;
    if (vd::nln != 8 || vd::tetra || vd::finite_diff || vd::impmat) return t;
    for (int e = 1; e <= vd::ne; ++e) {
        const int kidx = vd::k_variable ? e : vd::iprop(e);
        if (kidx < 1 || kidx > vd::kxx.size()) continue;
        if (vd::kxx(kidx) == 0.0 || vd::kyy(kidx) == 0.0 || vd::kzz(kidx) == 0.0) continue;
        double dx = 0.0, dy = 0.0, dz = 0.0;
        elemdim(e, dx, dy, dz);
        if (!(dx > 0.0 && dy > 0.0 && dz > 0.0)) continue;
        // The element's conductance between local nodes i and j, as the element routine forms it.
        const double cx = 0.5 * vd::kxx(kidx) * dy * dz / dx, cy = 0.5 * vd::kyy(kidx) * dx * dz / dy,
                     cz = 0.5 * vd::kzz(kidx) * dx * dy / dz;
        const auto c = [&](int i, int j) {
            return cx * vd::edxx(i, j) + cy * vd::edyy(i, j) + cz * vd::edzz(i, j);
        };
        // Nodes 1..4 form the lower sheet; the upper sheet's couplings are the same.
        const bool positive = across ? any_positive(1, 4, c, 5, 8) : any_positive(1, 4, c);
        if (positive) take(t, std::max({dx, dy, dz}), std::min({dx, dy, dz}));
    }
    return t;
}

}  // namespace

ThinElements positive_sheet_couplings() {
    return positive_brick_couplings(false);
}

ThinElements positive_cross_sheet_couplings() {
    return positive_brick_couplings(true);
}

ThinElements positive_overland_couplings() {
    ThinElements t;
    if (!vd::overland_flow || vd::finite_diff || vd::nolfe <= 0 || !vd::inolf.allocated() ||
        vd::inolf.size(1) < 4 || !vd::edll.allocated())
        return t;
    for (int e = 1; e <= vd::nolfe; ++e) {
        if (vd::inolf(4, e) == 0) continue;
        IVec8 nodes{};
        for (int k = 1; k <= 4; ++k) nodes(k) = vd::inolf(k, e);
        double xl = 0.0, yl = 0.0, area = 0.0, angle = 0.0, d1 = 0.0, d2 = 0.0, d3 = 0.0, f = 0.0, g = 0.0;
        Vec8 bx{}, by{};
        freldim(4, nodes, xl, yl, area, bx, by, angle, d1, d2, d3, e, f, g, true);
        if (!(xl > 0.0 && yl > 0.0)) continue;
        double fx = 1.0, fy = 1.0;
        zone_friction(vd::iolf_id_elem.allocated() ? vd::iolf_id_elem(e) : 0, fx, fy);
        // The directional conductances of the element routine, up to the common slope factor.
        const double tx = yl / (fx * xl), ty = xl / (fy * yl);
        if (any_positive(1, 4, [&](int i, int j) { return tx * vd::edll(i, j) + ty * vd::edtt(i, j); }))
            take(t, std::max(xl, yl), std::min(xl, yl));
    }
    return t;
}

void warn_thin_elements() {
    if (!vd::upstream) return;
    const ThinElements bricks = positive_sheet_couplings();
    if (bricks.count > 0) warn(bricks, "bricks couple the nodes of a node sheet", "relative permeability");
    const ThinElements tall = positive_cross_sheet_couplings();
    if (tall.count > 0)
        warn(tall, "bricks couple the nodes of neighbouring node sheets", "relative permeability");
    const ThinElements overland = positive_overland_couplings();
    if (overland.count > 0) warn(overland, "overland elements couple their nodes", "surface conductance");
}

}  // namespace tnw
