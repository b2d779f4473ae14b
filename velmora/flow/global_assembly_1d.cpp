// Global assembly of the line elements of wells, tile drains and channels: each element's matrix
// scattered into the global system with its exchange couplings.
#include <algorithm>

#include "rt/clock.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "velmora/flow/assembly_element_1d.h"
#include "velmora/flow/channel_sections.h"
#include "velmora/flow/global_assembly.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/solver/precondmod.h"

namespace tnw {

namespace {

// Adds v at (i, j) of the matrix when the pattern holds that entry.
void add_entry(int i, int j, double v) {
    const int p = precondmod::getmatrixindex(i, j);
    // A contribution without a place in the pattern is dropped silently, so the pattern must
    // already hold every coupling that matters.
    if (p != 0) vr_data::r(p) += v;
}
void add_diag(int i, double v) {
    vr_data::r(vr_data::iadpiv(i)) += v;
}

// Symmetric conductance c between unknowns p and q.
void couple_linear(int p, int q, double c) {
    // Each row gains c and -c, so equal heads exchange nothing. For c = 2 both diagonals gain 2
    // and both off-diagonals -2; gb stays untouched because the flux depends on the unknown heads
    // alone.
    add_diag(p, c);
    add_diag(q, c);
    add_entry(p, q, -c);
    add_entry(q, p, -c);
}

// Exchange rate e into p (out of q) with its derivatives a (by p's head) and b (by q's head).
void couple_newton(int p, int q, double a, double b, double e) {
    // Row q receives the exact negative of row p, so what one side gains the other loses. With a =
    // 3, b = -2 and e = 5, row p gains 3 and -2 with 5 in gb, row q gains 2 on its diagonal and -3
    // beside it with -5 in gb.
    vr_data::gb(p) += e;
    add_diag(p, a);
    add_entry(p, q, b);
    vr_data::gb(q) -= e;
    add_diag(q, -b);
    add_entry(q, p, -a);
}

// Sets a balance array to zero, allocating it over every unknown when nobody has.
void clear_balance(rt::Array<double>& a) {
    if (!a.allocated()) a.allocate(vr_data::nunk);
    a.fill(0.0);
}

bool in_slice(const rt::Array2<std::int32_t>& bits, int s, int node) {
    // Each slice has its own column of packed node flags.
    const bitarraymod::ConstBitWords w(bits.column(s), bits.size(1));
    return bitarraymod::bitarraytest(w, node);
}

}  // namespace

// Runs every element through assembly_element_1d, then either scatters the result into r and gb or
// sums balance terms. Being serial, it adds to shared unknowns without locks. The running totals
// are not cleared here, unlike the per-node balance arrays.
void global_assembly_1d() {
    using namespace vr_data;
    const double t0 = rt::wall_time();
    const int domain = processing_1d;
    const bool channel = domain == 5;
    const bool well = domain == 6;
    // Any domain other than 5 and 6 is treated as tiles, here and in the choices below.
    const int count = channel ? channe : (well ? wellne : tilene);
    // Elements meeting at a node add to the same entry, so the arrays must start from zero in each
    // balance pass.
    if (do_mass_balance) {
        if (channel) {
            for (auto* a :
                 {&channodelength, &channodeleakage, &chanfluidmass, &pm2chanexchflux, &olf2chanexchflux})
                clear_balance(*a);
        } else if (well) {
            for (auto* a : {&wellnodelength, &wellnodeleakage, &wellfluidmass}) clear_balance(*a);
        } else {
            for (auto* a : {&tilenodelength, &tilenodeleakage, &tilefluidmass}) clear_balance(*a);
        }
    } else if (channel && existbc_reservoirspillway) {
        a_chan_flux.fill(0.0);
    }
    const int scheme = channel ? chancplscheme : (well ? wellcplscheme : tilecplscheme);
    // Exchange terms are added only under scheme 1, and none with the porous medium when the
    // matrix is impermeable.
    const bool couple_pm = scheme == 1 && !impmat;
    const bool couple_olf = channel && chancplscheme == 1 && overland_flow;

    int nodes[8], unk[8], pmu[2], olfu[2];
    double h[8], ho[8], a[8][8], b[8], d[8], pmh[2], gpm[8], qpm[8], jpm[8][2], olfh[2], golf[8], qolf[8],
        jolf[8][2];
    double g[8], hh[8], len = 0.0;
    for (int e = 1; e <= count; ++e) {
        std::fill(golf, golf + 8, 0.0);  // no channel/overland conductance in a saturated run
        assembly_element_1d(e, nodes, unk, h, ho, a, b, d, couple_pm, pmu, pmh, gpm, qpm, jpm, couple_olf,
                            olfu, olfh, golf, qolf, jolf, len, g, hh);
        // Half the element length per time step, the share of each end node: len = 10 and delta =
        // 5 give 1. It needs a nonzero delta, also in steady runs.
        const double f = len / (2.0 * delta);

        if (!do_mass_balance) {
            for (int i = 0; i < 2; ++i) {
                const int p = unk[i];
                for (int j = 0; j < 2; ++j) add_entry(p, unk[j], a[i][j]);
                gb(p) += b[i];
                // The storage diagonal of the linear form; the Newton Jacobian holds the storage
                // derivative on its diagonal already.
                if (saturated) add_diag(p, channel ? chanflowareaderiv(e, h[i]) * f : d[i]);
            }
            // A saturated run puts the exchange into the matrix as a plain conductance; otherwise
            // the computed rate goes to gb and its derivatives to the matrix.
            for (int i = 0; i < 2; ++i) {
                const int p = unk[i];
                if (saturated) {
                    if (couple_pm) couple_linear(p, pmu[i], gpm[i]);
                    if (couple_olf) couple_linear(p, olfu[i], golf[i]);
                } else {
                    if (couple_pm) couple_newton(p, pmu[i], jpm[i][0], jpm[i][1], qpm[i]);
                    if (couple_olf) couple_newton(p, olfu[i], jolf[i][0], jolf[i][1], qolf[i]);
                }
            }
        } else {
            for (int i = 0; i < 2; ++i) {
                const int p = unk[i];
                // The exchanges flow into the line node from its partners: a held line node
                // supplies the rest of its row, a held partner what the line takes from it.
                const double xpm = couple_pm ? qpm[i] : 0.0, xolf = couple_olf ? qolf[i] : 0.0;
                // The supply at a held node is row flow less b, plus storage, less the inflow from
                // partners: 4 - 1 + 0.5 - 2 = 1.5. Leaving out the exchanges would credit the
                // boundary with water the partners delivered.
                if (ic(p) != 0) {
                    const double s = a[i][0] * hh[0] + a[i][1] * hh[1];
                    qbc_head(p) +=
                        s - b[i] + (channel ? chanflowarea(e, hnew(p)) * f : d[i] * hnew(p)) - xpm - xolf;
                }
                if (couple_pm && ic(pmu[i]) != 0) qbc_head(pmu[i]) += qpm[i];
                if (couple_olf && ic(olfu[i]) != 0) qbc_head(olfu[i]) += qolf[i];
                // With both couplings off these nodal sums stay at zero, fluid mass and length
                // included.
                if (couple_pm || couple_olf) {
                    if (channel) {
                        chanfluidmass(p) += g[i];
                        pm2chanexchflux(p) += couple_pm ? qpm[i] : 0.0;
                        olf2chanexchflux(p) += couple_olf ? qolf[i] : 0.0;
                        channodeleakage(p) += (couple_pm ? qpm[i] : 0.0) + (couple_olf ? qolf[i] : 0.0);
                        // Each end takes half the element, so a node between elements of length 10
                        // and 6 ends up with 8.
                        channodelength(p) += 0.5 * len;
                    } else if (well) {
                        wellfluidmass(p) += g[i];
                        wellnodeleakage(p) += couple_pm ? qpm[i] : 0.0;
                        wellnodelength(p) += 0.5 * len;
                    } else {
                        tilefluidmass(p) += g[i];
                        tilenodeleakage(p) += couple_pm ? qpm[i] : 0.0;
                        tilenodelength(p) += 0.5 * len;
                    }
                }
            }
            if (!steady_state) {
                const double gsum = g[0] + g[1];
                if (channel) {
                    totmacc_chan += gsum;
                    // delta cancels the division in f, leaving area times half the length: an area
                    // of 2 at both ends of a 10 long element adds 20.
                    for (int i = 0; i < 2; ++i) stor_chan += delta * f * chanflowarea(e, h[i]);
                } else if (well) {
                    totmacc_well += gsum;
                } else {
                    totmacc_tile += gsum;
                }
                if (first_timestep) {
                    if (channel) {
                        // The starting mass uses the old heads and is added in the first time step
                        // only. Unlike stor_chan, it keeps the division by delta.
                        for (int i = 0; i < 2; ++i) fmass_init += chanflowarea(e, ho[i]) * f;
                    } else {
                        fmass_init += d[0] * hold(unk[0]) + d[1] * hold(unk[1]);
                    }
                }
            }
        }

        // Runs in matrix and balance passes alike.
        if (do_flux_volume_calc) {
            for (int s = 1; s <= n_fvol; ++s) {
                double flux = 0.0;
                for (int i = 0; i < 2; ++i) {
                    const int j = 1 - i;
                    // Only an element crossing the slice counts: one end active, the other
                    // inactive but contributing. An element with both ends active adds nothing.
                    if (!in_slice(fluid_slice_active, s, nodes[i])) continue;
                    if (!in_slice(fluid_slice_active, s, nodes[j]) &&
                        in_slice(fluid_slice_contributing, s, nodes[j]))
                        flux += (hh[j] - hh[i]) * a[i][j];
                }
                // The sign picks the table: a flux of 3 adds -3 to fluid_slice_mat_neg, a flux of
                // -3 adds 3 to fluid_slice_mat.
                if (flux > 0.0) {
                    fluid_slice_mat_neg(s, domain) -= flux;
                } else {
                    fluid_slice_mat(s, domain) -= flux;
                }
            }
        }

        if (do_mass_balance && channel && hydrograph) {
            const int n1 = hydgrf_node_is(olfu[0]);
            const int n2 = hydgrf_node_is(olfu[1]);
            // Only elements joining different hydrographs count, and an end numbered 0 belongs to
            // none. The flow is booked at the end with the lower hh, if its head is positive: hh
            // of 1 and 3 with a[0][1] = -2 adds 4 at the first node.
            if (n1 != 0 && n1 != n2)
                a_chan_flux(unk[0]) += hh[0] < hh[1] && hnew(unk[0]) > 0.0 ? (hh[0] - hh[1]) * a[0][1] : 0.0;
            if (n2 != 0 && n2 != n1)
                a_chan_flux(unk[1]) += hh[0] > hh[1] && hnew(unk[1]) > 0.0 ? -(hh[0] - hh[1]) * a[1][0] : 0.0;
        }
    }
    wctime_assembly += rt::wall_time() - t0;
}

}  // namespace tnw
