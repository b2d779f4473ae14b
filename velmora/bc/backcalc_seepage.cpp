// Nodal flux of seepage unknowns from the element equations around them, for switching them in
// the iteration: the residual of a node's row over the elements processed, storage change less
// what the element conduction and the dual continuum exchange bring in. (The balance takes the
// flux of the whole held row, exchanges with the other domains included.)
#include <cmath>
#include <vector>

#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcrows.h"
#include "velmora/bc/seepage.h"
#include "velmora/flow/assembly_element_3d.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

// faces: type 4 (elements touching an active face node, panels with a closed end); otherwise
// type 16 (elements touching a marked node, panels with the end excluded). Only the held (active)
// nodes of the type keep their flux: the residual of a free row is no flow through the boundary
// (what other conditions bring there, or a partial sum where not every element was processed).
// With scale, also the sum of the magnitudes of the terms each node's flux adds up.
void backcalc_seepage_scaled(bool faces, std::vector<double>* scale) {
    using namespace vr_data;
    std::vector<std::uint8_t> icsave;
    std::vector<double> flux;
    try {
        icsave.assign(ic.data(), ic.data() + nunk);
    } catch (...) {
        check_alloc(1, "t_ic work array");
    }
    try {
        flux.assign(static_cast<std::size_t>(nunk) + 1, 0.0);
    } catch (...) {
        check_alloc(1, "1D flux array");
    }
    if (scale) {
        try {
            scale->assign(static_cast<std::size_t>(nunk) + 1, 0.0);
        } catch (...) {
            check_alloc(1, "1D flux scale array");
        }
    }
    if (faces && pestfiles && !flux1d_pest.allocated()) {
        check_alloc(flux1d_pest.allocate(nn), "1D flux pest array");
        flux1d_pest.fill(0.0);
    }
    ic.fill(0);
    do_mass_balance = true;
    const int type = faces ? 4 : 16;
    for (int ibc = 1; ibc <= bc_data::nbc; ++ibc) {
        if (bc_data::bc_type(ibc) != type || bc_data::bc_equation(ibc) != 1) continue;
        const int np = bc_data::bc_npanel(ibc);
        bool covered = false;
        for (int k = 1; k <= np - 1 && !covered; ++k) {
            const double t0 = bc_data::bc_time(k, ibc), t1 = bc_data::bc_time(k + 1, ibc);
            covered = faces ? (t0 <= sim_time && sim_time <= t1) : (t0 <= sim_time && sim_time < t1);
        }
        if (!covered) continue;
        const auto& list = bc_data::bc_nodelist(ibc);
        for (int i = 1; i <= list.size; ++i) {
            const int u = bcrows::unknown(bc_data::bc_domain(ibc), list.node(i));
            if (u != 0) ic(u) = 1;
        }
    }
    const int nel = tetra ? netet : ne;
    const int n = tetra ? 4 : nln;
    for (int e = 1; e <= nel; ++e) {
        processing_3d = 1;
        IVec8 unk, nodes, dualunk;
        bool selected = false;
        for (int a = 1; a <= n; ++a) {
            nodes(a) = tetra ? intet(a, e) : in(a, e);
            unk(a) = nodes(a);
            selected = selected || (faces ? seepage_nodeactive(nodes(a)) != 0 : ic(nodes(a)) != 0);
        }
        if (!selected) continue;
        // The parent element carries the zones when the mesh is split into tetrahedra.
        const int pe = tetra ? (nln == 8 ? (e - 1) / 6 + 1 : (e - 1) / 3 + 1) : e;
        const bool dualzone = dual_continuum && iprop_dual(pe) != 0;
        Vec8 h;
        for (int a = 1; a <= n; ++a) {
            h(a) = saturated ? hnew(nodes(a)) : hnew(nodes(a)) + elev(nodes(a));
            dualunk(a) = dualzone ? link_pm2d(nodes(a)) : 0;
        }
        Mat8 A;
        Vec8 b, storage, volume, diag, dualc, dualq, wallc, wallq;
        Mat8x2 dualdq, walldq;
        double vdt = 0.0;
        assembly_element_3d(e, unk, A, b, storage, volume, vdt, diag, dualc, dualq, dualunk, dualdq, nodes,
                            wallc, wallq, walldq);
        double w = 1.0;
        if (dual_continuum && iprop_dual(pe) > 0) w = getvolumefractionpm(pe);
        for (int a = 1; a <= n; ++a) {
            const int k = nodes(a);
            if (!ic(k)) continue;
            // Storage change plus what the element conducts away from the node (the row of the
            // element matrix applied to the hydraulic heads), less what the dual continuum
            // brings in.
            double conducted = 0.0, terms = 0.0;
            for (int c = 1; c <= n; ++c) {
                conducted += A(a, c) * h(c);
                terms += std::fabs(A(a, c) * h(c));
            }
            double q = w * (diag(a) * hnew(k) - b(a) + conducted);
            terms = w * (terms + std::fabs(diag(a) * hnew(k)) + std::fabs(b(a)));
            if (dualzone) {
                q -= (hnew(dualunk(a)) - hnew(k)) * dualc(a);
                terms += (std::fabs(hnew(dualunk(a))) + std::fabs(hnew(k))) * std::fabs(dualc(a));
            }
            flux[static_cast<std::size_t>(k)] += q;
            if (scale) (*scale)[static_cast<std::size_t>(k)] += terms;
        }
    }
    if (faces ? existbc_seepage : existbc_seepagenode) {
        auto& target = faces ? qbc_seepage : qbc_seepagenode;
        const auto& active = faces ? seepage_nodeactive : seepagenode_nodeactive;
        for (int u = 1; u <= nunk; ++u) target(u) = active(u) ? flux[static_cast<std::size_t>(u)] : 0.0;
    }
    for (int u = 1; u <= nunk; ++u) ic(u) = icsave[static_cast<std::size_t>(u - 1)];
}

void backcalc_seepage() {
    backcalc_seepage_scaled(true, nullptr);
}

void backcalc_seepagenode() {
    backcalc_seepage_scaled(false, nullptr);
}

}  // namespace tnw
