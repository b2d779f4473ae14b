// Transport, link and influence-coefficient arrays of the set-up: the concentration-noise numbers,
// the concentrations of the cut-off-wall duplicates, the links of the "Flux nodal from outlet"
// conditions, the influence-coefficient output arrays and the transport boundary balance.
#include "velmora/setup/transport_link_arrays.h"

#include <cstdint>
#include <initializer_list>
#include <string>

#include "rt/format.h"
#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/pm_node_to_nunk.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;
namespace bd = bc_data;

namespace {

// These arrays are created once: an array allocated already counts as a failed allocation.
constexpr int already_allocated = 1;

template <class A, class... B>
int allocate_new(A& a, B... bounds) {
    if (a.allocated()) return already_allocated;
    return a.allocate(bounds...);
}

// The outlet condition of a type-26 condition, its second parameter truncated to an integer.
int outlet_condition(int c) {
    const double p = bd::bc_parameters(2, c);
    if (!(p >= 1.0 && p < static_cast<double>(bd::nbc) + 1.0))
        input_error("Boundary condition " + std::to_string(c) + " (" + rt::rtrim(bd::bc_name(c)) +
                    "), Flux nodal from outlet: its outlet condition must be one of 1.." +
                    std::to_string(bd::nbc) + ", found " + rt::rtrim(rt::fmt("(g0)", p)) + ".");
    return static_cast<int>(p);
}

}  // namespace

void random_number_arrays() {
    if (vd::apply_cnoise)
        check_alloc(allocate_new(vd::my_random_noise_number, vd::nunk),
                    "Random number array for concentration noise.");
}

void wall_concentrations() {
    if (!vd::transport) return;
    const std::int64_t nunk = vd::nunk;
    for (int s = 1; s <= vd::nsptot; ++s) {
        const std::int64_t base = (s - 1) * nunk;
        for (int k = vd::wallnodestartpm; k <= vd::wallnodeendpm; ++k)
            vd::cold(base + k) = vd::cold(base + vd::linkwallnodepm(k - vd::wallnodestartpm + 1));
    }
    vd::cnew = vd::cold;
}

void boundary_condition_links() {
    if (!(vd::existbc_fluxnodaloutlet && vd::dobdlinktrans)) return;
    vd::nbdlink = 0;
    for (int c = 1; c <= bd::nbc; ++c)
        if (bd::bc_type(c) == bct::fluxnodaloutlet) ++vd::nbdlink;
    check_alloc(allocate_new(vd::bdlink, vd::nbdlink), "Boundary condition link index array");

    int k = 0;
    for (int c = 1; c <= bd::nbc; ++c) {
        if (bd::bc_type(c) != bct::fluxnodaloutlet) continue;
        ++k;
        const int o = outlet_condition(c);
        // With several nodes in a list every node is marked and the record keeps the last.
        const bd::bcnodelist& outlet = bd::bc_nodelist(o);
        for (int m = 1; m <= outlet.size; ++m) {
            int u = 0;
            pm_node_to_nunk(bd::bc_domain(o), outlet.node(m), u);
            vd::bdlink(k).outlet_nunk = u;
            vd::bdlinktype(u) = 1;
        }
        const bd::bcnodelist& own = bd::bc_nodelist(c);
        for (int m = 1; m <= own.size; ++m) {
            int u = 0;
            pm_node_to_nunk(bd::bc_domain(c), own.node(m), u);
            vd::bdlink(k).inflow_nunk = u;
            vd::bdlinktype(u) = 1;
        }
    }

    int status = allocate_new(vd::bc_m_cfbdlink_in, bd::nbc);
    if (status == 0) status = allocate_new(vd::bc_m_cfbdlink_out, bd::nbc);
    check_alloc(status, "Boundary condition link inflow/outflow arrays");
}

int element_node_pairs() {
    int p = 0;
    for (int i = 1; i <= vd::nln; ++i)
        for (int j = 1; j <= vd::nlnj; ++j)
            if (vd::jloop(i, j) > i) ++p;
    return p;
}

void influence_coefficient_arrays() {
    if (!vd::writeinflcoeff) return;
    const int p = element_node_pairs();
    int status = 0;
    for (rt::Array2<double>* a :
         {&vd::inflcoefftotvals, &vd::inflcoeffxxvals, &vd::inflcoeffyyvals, &vd::inflcoeffzzvals}) {
        status = allocate_new(*a, vd::ne, p);
        if (status != 0) break;
    }
    check_alloc(status, "Influence coefficient total and diagonal component arrays");
    if (!vd::kxterms) return;
    for (rt::Array2<double>* a : {&vd::inflcoeffxyvals, &vd::inflcoeffyzvals, &vd::inflcoeffzxvals}) {
        status = allocate_new(*a, vd::ne, p);
        if (status != 0) break;
    }
    check_alloc(status, "Influence coefficient off-diagonal component arrays");
}

void transport_bc_balance_array() {
    if (vd::transport)
        check_alloc(allocate_new(vd::transbcflux, vd::nunk, vd::nspeciesmob),
                    "Transport BC mass balance array");
}

}  // namespace tnw
