// Unsaturated relations of the discrete fractures: saturation and relative permeability of a
// fracture zone at a pressure head, for one value and for the nodes of one element.
#include "velmora/flow/fracture_relations.h"

#include <cmath>
#include <span>

#include "tnwcommon/utils/utils_numeric.h"
#include "velmora/flow/constitutive_functions.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/model/vr_data/zonekinds.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Relation type of zone z: every zone is evaluated by the Wang-Narasimhan functions (unsat::functions)
// under wang_naram; the set-up stores that type, this keeps the evaluation right without it.
inline int relation_type(int z) {
    return vd::wang_naram ? unsat::functions : vd::fprops_unsat_type(z);
}

// Capillary entry head of element e's aperture.
inline double entry_head(int e) {
    return -2.0 * vd::tensn * vd::cey_cos_theta / (vd::ap(e) * vd::rho * vd::grav);
}

// Saturation and, when kr is given, relative permeability of one head.
void relation(int e, int z, double h, double& sw, double* kr) {
    switch (relation_type(z)) {
        case unsat::pseudo_soil:
            sw = pseudo_soil(h, vd::trans_pressf(z));
            if (kr) *kr = sw;
            break;
        case unsat::tables:
            sw = zone_table(vd::npstab_sizef(z), vd::pstab_pwf, vd::pstab_swf, z, h);
            if (kr) *kr = zone_table(vd::nsktab_sizef(z), vd::sktab_swf, vd::sktab_krwf, z, sw);
            break;
        case unsat::functions:
            if (vd::wang_naram) {
                sw = sw_frac_wang(z, h);
                if (kr) *kr = krw_frac_wang(z, h);
            } else if (vd::cey_aperture_function) {
                const double he = entry_head(e);
                if (h >= he) {
                    sw = 1.0;
                    if (kr) *kr = 1.0;
                } else {
                    const double x = he / h, lambda = vd::cey_bclambda;
                    sw = vd::swrf(z) + std::pow(x, lambda) * (1.0 - vd::swrf(z));
                    if (kr) *kr = std::pow(x, 2.5 * lambda + 2.0);
                }
            } else if (kr) {
                unsat_function(h, sw, *kr, vd::aentryf(z), vd::swrf(z), vd::swrminf(z), vd::alphaf(z),
                               vd::betaf(z), vd::gammaf(z), vd::expnf(z), vd::pore_connectf(z),
                               vd::unsat_functypef(z), vd::krwminf(z));
            } else {
                sw = saturation(h, vd::aentryf(z), vd::swrf(z), vd::swrminf(z), vd::alphaf(z), vd::betaf(z),
                                vd::gammaf(z), vd::unsat_functypef(z));
            }
            break;
        default:
            break;
    }
}

// The exponent argument x of the Wang-Narasimhan functions and the factor c beta.
inline void wang_terms(int z, double h, double& x, double& cb) {
    const double c = z == 1 ? vd::bch : vd::bcv;
    const double beta = z == 1 ? vd::beta_h : vd::beta_v;
    x = beta * (-2.0 * vd::tensn / (vd::rho * vd::grav)) / h;
    cb = c * beta;
}

}  // namespace

void compfunc_frac(int e, int z, double h, double& sw, double& kr) {
    relation(e, z, h, sw, &kr);
}

void compute_nlterms_frac(int e, int z, const Vec8& h, int n, Vec8& So, Vec8& S, Vec8& K, const Vec8& ho,
                          const Vec8& hp, Vec8& Sp, Vec8& Kp) {
    for (int j = 1; j <= n; ++j) {
        relation(e, z, ho(j), So(j), nullptr);
        relation(e, z, h(j), S(j), &K(j));
        if (!vd::do_mass_balance) relation(e, z, hp(j), Sp(j), &Kp(j));
    }
}

double sw_frac_wang(int z, double h) {
    if (h >= -0.001) return 1.0;
    double x = 0.0, cb = 0.0;
    wang_terms(z, h, x, cb);
    const double e = std::exp(-x);
    return (2.0 - (2.0 + 2.0 * x + x * x) * e + cb * (1.0 - (1.0 + x) * e)) / (cb + 2.0);
}

double krw_frac_wang(int z, double h) {
    if (h >= -0.001) return 1.0;
    double x = 0.0, cb = 0.0;
    wang_terms(z, h, x, cb);
    const double e = std::exp(-x);
    const double x2 = x * x, x3 = x2 * x, x4 = x3 * x;
    return (24.0 - (x4 + 4.0 * x3 + 12.0 * x2 + 24.0 * x + 24.0) * e +
            cb * (6.0 - (x3 + 3.0 * x2 + 6.0 * x + 6.0) * e)) /
           (6.0 * (cb + 4.0));
}

}  // namespace tnw
