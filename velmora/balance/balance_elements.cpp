// One porous-medium or overland element assembled in balance mode for the area and volume
// balances, which visit chosen elements one at a time after the threaded passes.
#include "velmora/balance/balance_elements.h"

#include "velmora/flow/assembly_element_2d.h"
#include "velmora/flow/assembly_element_3d.h"
#include "velmora/flow/overland_functions.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::balanceelements {

namespace vd = vr_data;

// Assembles one element into an ElementBalance: it maps each local node to its unknown, runs the
// flow assembly with that mapping, and then sets the heads that flow() subtracts from each other.
// Inactive elements return false before the record is touched, so its contents count only after
// true. Right-hand sides, derivatives and coupling terms land in locals and are dropped.
bool pm_element(int e, ElementBalance& b) {
    if (vd::inactive(e) != 0) return false;
    const int n = vd::nln;
    b.n = n;
    IVec8 dual;
    for (int j = 1; j <= n; ++j) {
        b.node(j) = vd::in(j, e);
        b.unk(j) = vd::getpmunknown(b.node(j), e);
        dual(j) = vd::dual_continuum ? vd::link_pm2d(b.node(j)) : 0;
    }
    Vec8 rhs, diag, dualc, dualq, wallc, wallq;
    Mat8x2 dualdq, walldq;
    double vdt = 0.0;
    assembly_element_3d(e, b.unk, b.a, rhs, b.storage, b.volume, vdt, diag, dualc, dualq, dual, dualdq,
                        b.node, wallc, wallq, walldq);
    if (vd::dual_continuum && vd::iprop_dual(e) > 0) {
        const double f = vd::getvolumefractionpm(e);
        for (int r = 1; r <= n; ++r) {
            for (int k = 1; k <= vd::nlnj; ++k) b.a(r, vd::jloop(r, k)) *= f;
            b.storage(r) *= f;
            b.volume(r) *= f;
        }
    }
    for (int j = 1; j <= n; ++j) {
        b.h(j) = vd::hnew(b.unk(j));
        if (!vd::saturated) b.h(j) += vd::elev(b.node(j));
        b.exchange(j) = 0.0;
    }
    return true;
}

bool olf_element(int g, bool mindepth, ElementBalance& b) {
    if (vd::inactive_olfe.allocated() && vd::inactive_olfe(g) != 0) return false;
    // A zero in the fourth place marks a triangle.
    const int n = vd::inolf(4, g) == 0 ? 3 : 4;
    b.n = n;
    for (int k = 1; k <= n; ++k) {
        const int node = vd::inolf(k, g);
        b.node(k) = node;
        int u = node;
        if (vd::olf_scheme != 0) {
            u = vd::link_pm2olf(node);
            // The wall test and the wall link take the overland unknown, so the step from
            // porous-medium node to overland unknown has to come first. With scheme 0 the node is
            // its own unknown and neither applies.
            if (vd::olf_wall && vd::is_wallnode(u) != 0) u = vd::link_olf2wall(u, vd::wallelemid(g));
        }
        b.unk(k) = u;
    }
    Vec8 rhs, ds, cx, cf, qf, cd, qd;
    Mat8x2 jx, jf, jd;
    IVec8 dual;
    double vdt = 0.0;
    assembly_element_2d(g, b.node, b.unk, n, b.a, rhs, b.storage, b.volume, vdt, ds, jx, cx, b.exchange, jf,
                        cf, qf, dual, jd, cd, qd);
    for (int k = 1; k <= n; ++k) {
        const double d = vd::hnew(b.unk(k));
        // The floor acts on the water depth, so it must be applied before the elevation turns the
        // depth into a head.
        b.h(k) = mindepth ? comp_min_depth(d) : d;
        if (!vd::saturated) b.h(k) += vd::elev(b.node(k));
    }
    return true;
}

}  // namespace tnw::balanceelements
