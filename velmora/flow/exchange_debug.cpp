// Debug records of the surface-subsurface and fracture-matrix exchanges for the watched nodes,
// written list-directed to the debug listing.
#include "velmora/flow/exchange_debug.h"

#include <string>

#include "rt/listio.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace exchange_debug {

namespace {

// Threads write their records one line at a time.
template <class... A>
void line(const A&... items) {
#pragma omp critical(exchange_debug)
    // The lock is held for one line, so a line stays whole, but records of several threads can
    // interleave between lines.
    rt::write_list(vd::idbg, items...);
}

}  // namespace

bool olf_on() {
    return vd::debug_olf;
}

bool frac_on() {
    return vd::debug_frac;
}

// Scans the whole list rather than stopping at the first hit. The fracture exchange repeats its
// record by this count, so a node listed twice is printed twice and an unlisted one not at all.
int watched(int p) {
    int count = 0;
    for (int k = 1; k <= vd::nwatch; ++k)
        if (vd::watch(k) == p) ++count;
    return count;
}

void write_olf_flux(int e, int pm_node, int olf_node, double kr, double c, double q, double h_olf,
                    double h_pm, bool pm_upstream) {
    line("  ");
    line("@@@@@@@@@@@@@@@@@@ debug_print: Overland flow ");
    line("Simulation time: ", vd::sim_time);
    line("rhsexch for element: ", e);
    line("Porous media node: ", pm_node);
    line("Overland node: ", olf_node);
    line("krws: ", kr);
    line("amatexch: ", c);
    line("rhsexch: ", q);
    line("head olf: ", h_olf);
    line("head pm: ", h_pm);
    line(pm_upstream ? "pm is upstream" : "pm is downstream");
}

// Carries neither time nor node numbers, so a reader can tie it to a flux record only by element
// and order.
void write_olf_jacobian(int e, double kr_eps_olf, double kr_eps_pm, double j1, double j2) {
    line("  ");
    line("jacob_exch for element: ", e);
    line("krws_eps_olf: ", kr_eps_olf);
    line("krws_eps_pm: ", kr_eps_pm);
    line("jacob_exch(i,1): ", j1);
    line("jacob_exch(i,2): ", j2);
}

// Has no permeability line; with the flux of the fracture exchange it follows as q / (c * (h_pm -
// h_frac)). For c = 2, h_pm = 5, h_frac = 3 and q = 1 it is 0.25.
void write_frac_flux(int e, int pm_node, int frac_node, double c, double q, double h_frac, double h_pm,
                     bool pm_upstream) {
    line("  ");
    line("@@@@@@@@@@@@@@@@@@ debug_print: Fracture (dual node) flow ");
    line("Simulation time: ", vd::sim_time);
    line("rhsexchf for element: ", e);
    line("Porous media node: ", pm_node);
    line("Fracture node: ", frac_node);
    line("amatexchf: ", c);
    line("rhsexchf: ", q);
    line("head frac: ", h_frac);
    line("head pm: ", h_pm);
    line(pm_upstream ? "pm is upstream" : "pm is downstream");
}

// With the porous medium upstream, the fracture exchange passes the unperturbed permeability first
// and the one at the raised head second; otherwise both are 1.
void write_frac_jacobian(int e, double kr_eps_frac, double kr_eps_pm, double j1, double j2) {
    line("  ");
    line("jacob_exchf for element: ", e);
    line("krws_eps_frac: ", kr_eps_frac);
    line("krws_eps_pm: ", kr_eps_pm);
    line("jacob_exchf(i,1): ", j1);
    line("jacob_exchf(i,2): ", j2);
}

}  // namespace exchange_debug

}  // namespace tnw
