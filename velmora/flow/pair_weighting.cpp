// Pair relative permeabilities of 3-D elements, thresholded pair conductances and the nodal heat
// capacity weights of heat-flow mode. Pure functions of their arguments and read-only model data.
#include "velmora/flow/pair_weighting.h"

#include <span>

#include "tnwcommon/utils/utils_numeric.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/model/vr_data/zonekinds.h"

namespace tnw {

namespace vd = vr_data;

// Turns nodal values of one 3-D element into coefficients for its node pairs and nodes. Coupled
// pairs get a relative permeability chosen by the heads, a pair coefficient is cut part by part
// against thresholds, and nodal heat capacities are read from a zone table. The three functions do
// not call each other; they read shared model data and write only to their arguments or return
// value.
void weighting_krw(const Vec8& h, const Vec8& zt, IMat8& up, Mat8& krw, const Vec8& kr, int n) {
    up.fill(0);
    krw.fill(0.0);
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= vd::nlnj; ++k) {
            const int j = vd::jloop(i, k);
            if (vd::upstream) {
                const int u = h(j) + zt(j) > h(i) + zt(i) ? j : i;
                const int o = u == i ? j : i;
                up(i, j) = u;
                krw(i, j) = weighted_harmonic_mean(kr(u), kr(o), vd::upwfactor);
            } else {
                krw(i, j) = central_weighting(kr(i), kr(j));
            }
        }
}

double influencecoeffwiththreshold(double p, int element, bool zflag, double f, double cxx, double cyy,
                                   double czz, double cxy, double cyz, double czx) {
    const int col = vd::inflcoeffindptr(element);
    auto t = [col](int r) { return vd::inflcoeffthreshold(r, col); };
    // The total is tested first, so the directional thresholds matter only once p exceeds row 1. A
    // part above its own threshold is dropped whole, not capped; with all of them dropped the
    // result is 0.
    if (p <= t(1)) return p;
    double sum = 0.0;
    if (cxx <= t(2)) sum += f * cxx;
    if (cyy <= t(3)) sum += f * cyy;
    if (czz <= t(4)) sum += zflag ? czz : f * czz;
    if (vd::kxterms) {
        if (cxy <= t(5)) sum += f * cxy;
        if (cyz <= t(6)) sum += f * cyz;
        if (czx <= t(7)) sum += f * czx;
    }
    return sum;
}

void compute_heat_capacity(const Vec8& h, const IVec8& u, Vec8& wo, Vec8& w, int element, int n) {
    const int zone = vd::processing_3d == 3 ? vd::iprop_dual(element) : vd::iprop(element);
    if (vd::mprops_unsat_type(zone) != unsat::tables) return;
    const int m = vd::ntctab_size(zone);
    const std::span<const double> te(vd::tctab_te.column(zone), static_cast<std::size_t>(m));
    const std::span<const double> hc(vd::tctab_hc.column(zone), static_cast<std::size_t>(m));
    for (int i = 1; i <= n; ++i) {
        // The old state is read through the global unknown u(i), while h is already local to the
        // element, so the two lookups are indexed differently.
        utilsmod::interptabler8(m, te, hc, vd::hold(u(i)), wo(i));
        utilsmod::interptabler8(m, te, hc, h(i), w(i));
    }
}

}  // namespace tnw
