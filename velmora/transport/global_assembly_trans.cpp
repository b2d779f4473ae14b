// The threaded 3-D and 2-D transport assembly: one parallel region per pass, the threads running the
// ordered chunks of the flow pass's tables (assembly_positions::chunk_split, so that every row adds
// in one order), positions from the same tables, shared totals as per-thread partials added in
// thread order (thread_sums), per-thread maxima merged in named critical sections.
#include "velmora/transport/global_assembly_trans.h"

#include <omp.h>

#include <limits>

#include "rt/atomic.h"
#include "rt/clock.h"
#include "velmora/balance/saturations.h"
#include "velmora/flow/assembly_positions.h"
#include "velmora/flow/global_assembly.h"
#include "velmora/flow/thread_sums.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/transport.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/solver/precondmod.h"
#include "velmora/transport/assembly_element_trans.h"
#include "velmora/transport/control_volume_head_shift.h"
#include "velmora/transport/nodalmassstoragemod.h"
#include "velmora/transport/species_matrix_reuse.h"

namespace tnw {

namespace {

using rt::atomic_add;

using assembly_positions::PositionTable;

inline void add_at(int p, double v) {
    if (p > 0) atomic_add(vr_data::r(p), v);
}
inline void add_pair(int i, int j, double v) {
    add_at(precondmod::getmatrixindex(i, j), v);
}
inline void add_diag(int i, double v) {
    atomic_add(vr_data::r(vr_data::iadpiv(i)), v);
}

constexpr double lowest = -std::numeric_limits<double>::max();

// The shared totals of the passes (kept between calls so that a pass allocates nothing).
thread_sums::Partials pass_sums;

// Binds the pass's own totals, the species totals, the slice sums and (balance passes) the nodal
// mass-storage sets that the elements add into, and sizes the partials for the split.
void bind_species_sums(double* totals, int ntotals, int threads) {
    using namespace vr_data;
    thread_sums::Partials& sums = pass_sums;
    sums.clear();
    sums.bind(totals, static_cast<std::size_t>(ntotals));
    for (rt::Array<double>* a :
         {&massipm, &massidual, &misorbed, &midp, &massio, &massif, &misorbedo, &misorbedf, &massi_solidpm,
          &mass_solidpm, &massi_soliddual, &mass_soliddual})
        if (a->allocated()) sums.bind(a->data(), a->size());
    if (do_flux_volume_calc) {
        for (rt::Array2<double>* a :
             {&fluid_slice_mat_a, &fluid_slice_mat_a_neg, &fluid_slice_mat_d, &fluid_slice_mat_d_neg,
              &fluid_slice_layer_pm_a, &fluid_slice_layer_pm_a_neg, &fluid_slice_layer_pm_d,
              &fluid_slice_layer_pm_d_neg})
            if (a->allocated()) sums.bind(a->data(), a->size());
    }
    if (do_mass_balance) nodalmassstoragemod::bindnodalmassstorage(sums);
    sums.start(threads);
}

// The largest numbers of one thread per direction with their elements.
struct Largest {
    double v[3] = {lowest, lowest, lowest};
    int e[3] = {0, 0, 0};
    void take(const double* x, int j, double tol, rt::Array2<int>& count, int s) {
        for (int d = 0; d < 3; ++d) {
            if (x[d] > tol) atomic_add(count(d + 1, s), 1);
            if (x[d] > v[d]) {
                v[d] = x[d];
                e[d] = j;
            }
        }
    }
    // Into the module maxima: the larger number wins, equal numbers go to the lower element, so
    // that the result does not depend on the order in which the threads come.
    void merge(rt::Array2<double>& mx, rt::Array2<int>& el, int s) const {
        for (int d = 0; d < 3; ++d) {
            if (e[d] == 0) continue;
            const bool larger = v[d] > mx(d + 1, s);
            const bool tie = v[d] == mx(d + 1, s) && el(d + 1, s) != 0 && e[d] < el(d + 1, s);
            if (larger || tie) {
                mx(d + 1, s) = v[d];
                el(d + 1, s) = e[d];
            }
        }
    }
};

// The scatter of one element row i of unknown u over its coupled local nodes; x(m) the position of
// the coupling with local node m, c the local concentrations. Plain additions when only this
// thread's elements add into the row.
template <class Pos>
void scatter_row(int u, int i, int ncoupled, const int* coupled, Pos pos, const Mat8& em, const Vec8& b,
                 const Vec8& q, const Vec8& c, double f, bool plain) {
    using namespace vr_data;
    const bool limiter = flux_limiter;
    const bool rebuild_matrix = !(limiter && assemble_advection_only);
    double d = 0.0;
    for (int k = 0; k < ncoupled; ++k) {
        const int m = coupled[k];
        const int x = pos(m);
        if (x <= 0) continue;
        if (rebuild_matrix) {
            if (plain) {
                r(x) += em(i, m);
            } else {
                atomic_add(r(x), em(i, m));
            }
        }
        if (limiter) d -= em(i, m) * c(m);
    }
    const double g = limiter ? b(i) - f * q(i) + d : b(i);
    if (plain) {
        gb(u) += g;
    } else {
        atomic_add(gb(u), g);
    }
}

}  // namespace

void global_assembly_trans(int s) {
    using namespace vr_data;
    const double t0 = rt::wall_time();
    const int pass = processing_3d;
    // The elements read the nodal relative permeabilities of the saturation pass only while the
    // heads are those it saw.
    if (cvolume && !saturated) krw_elem_nod_heads_current();
    const bool balance = do_mass_balance;
    // The statistics come from the porous-medium pass; the dual pass leaves them standing.
    if (pass == 1) {
        if (balance) {
            for (int k = masssorbedpm.lbound(1); k <= masssorbedpm.ubound(1); ++k) masssorbedpm(k, s) = 0.0;
        }
        for (int d = 1; d <= 3; ++d) {
            peccnt(d, s) = 0;
            pecelem(d, s) = 0;
            pecmax(d, s) = 0.0;
            courcnt(d, s) = 0;
            courelem(d, s) = 0;
            courmax(d, s) = 0.0;
        }
    }
    const std::int64_t offset = static_cast<std::int64_t>(s - 1) * nunk;
    const int n = assembly_positions::nodes_3d();
    const PositionTable& table = assembly_positions::positions_3d();
    const int nthreads = numthread > 0 ? numthread : 1;
    const bool dual = dual_continuum;
    const bool stats = pass == 1 && n != 4;
    const bool immobile = dual_porosity || isotope_fractionation;

    // The local nodes coupled with each local node, as the positions table holds them.
    int coupled[8][8] = {};
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= nlnj; ++k) coupled[i - 1][k - 1] = jloop(i, k);

    // The recorded terms serve the porous-medium pass of bricks in a solve pass.
    const species_matrix_reuse::ElementCoefficients* replay =
        pass == 1 && !balance && n == 8 && table.count == ne ? species_matrix_reuse::replay : nullptr;
    const assembly_positions::ChunkSplit split = assembly_positions::chunk_split(table, nthreads);
    double totals[8] = {};
    bind_species_sums(totals, 8, split.threads);
    // The control-volume pairs' head shifts of the pass's elements, kept while their flow stands.
    const head_shift::Scope shifts(table.count, n);
#pragma omp parallel num_threads(split.threads)
    {
        double s_paren = 0, s_exch = 0, s_dp = 0, s_zero = 0, s_store = 0, s_decay = 0, s_sorbed = 0,
               s_decays = 0;
        IVec8 node, unk, partner;
        Mat8 em;
        Vec8 b, q, c, D;
        Mat8x2 T, A;
        double pec[3] = {}, cour[3] = {};
        vr_data::transportelemparams w;
        Largest lp, lc;
        // The chunks are those of the split whatever the region was granted: a thread takes the
        // chunks of every logical thread whose number it holds modulo the threads present.
        for (assembly_positions::ChunkCursor chunk(split, &pass_sums); chunk.next();) {
            for (int j = chunk.first; j <= chunk.last; ++j) {
                int e = 0;
                if (!assembly_positions::gather_3d(j, n, e, node, unk, partner)) continue;
                if (replay) {
                    // The kept matrix stands: the right-hand side alone, from the recorded terms.
                    assembly_element_trans_rhs(s, j, unk, e, node, replay[j - 1], b);
                    for (int i = 1; i <= n; ++i) gb(unk(i)) += b(i);
                    continue;
                }
                double f = 1.0;
                if (dual && iprop_dual(e) > 0)
                    f = pass == 1 ? getvolumefractionpm(e) : getvolumefractiondual(e);
                for (int i = 1; i <= n; ++i) c(i) = cnew(offset + unk(i));
                double unused = 0.0;
                element_trans_3d(s, j, n, unk, em, b, unused, pec, cour, q, e, node, partner, T, A, D, f, w);
                if (dual) {
                    for (int i = 1; i <= n; ++i) {
                        for (int k = 0; k < nlnj; ++k) em(i, coupled[i - 1][k]) *= f;
                        b(i) *= f;
                    }
                }
                const bool exchange = pass == 1 && dual && iprop_dual(e) != 0;
                if (!balance) {
                    for (int i = 1; i <= n; ++i) {
                        const int u = unk(i);
                        // The table's k-th coupling of row i is jloop(i, k): map local node m back.
                        int xm[9] = {0};
                        for (int k = 1; k <= nlnj; ++k) xm[coupled[i - 1][k - 1]] = table.at(j, i, k);
                        scatter_row(
                            u, i, nlnj, coupled[i - 1], [&](int m) { return xm[m]; }, em, b, q, c, f, true);
                    }
                    if (exchange) {
                        for (int i = 1; i <= n; ++i) {
                            const int u = unk(i), p = partner(i);
                            const double cu = c(i), cp = cnew(offset + p);
                            if (assemble_advection_only) {
                                const double x = T(i, 1) * cu + T(i, 2) * cp;
                                atomic_add(gb(u), -x);
                                atomic_add(gb(p), x);
                                continue;
                            }
                            add_diag(u, D(i));
                            add_diag(p, D(i));
                            add_pair(u, p, -D(i));
                            add_pair(p, u, -D(i));
                            if (cvolume) {
                                add_diag(u, A(i, 1));
                                add_diag(p, -A(i, 2));
                                add_pair(u, p, A(i, 2));
                                add_pair(p, u, -A(i, 1));
                            } else if (flexch_flux(p - nn) > 0.0) {
                                add_diag(u, -A(i, 2));
                                add_pair(u, p, A(i, 2));
                            } else {
                                add_diag(p, A(i, 1));
                                add_pair(p, u, -A(i, 1));
                            }
                        }
                    }
                    if (first_timestep) {
                        thread_sums::add(pass == 1 ? massipm(s) : massidual(s), w(17));
                        thread_sums::add(misorbed(s), w(18));
                        if (immobile) thread_sums::add(midp(s), w(19));
                    }
                    continue;
                }
                // Balance pass: the reaction flux at first-type unknowns.
                for (int i = 1; i <= n; ++i) {
                    const int u = unk(i);
                    if (nodtyp_t(u) != 1) continue;
                    double sum = 0.0;
                    for (int k = 1; k <= nlnj; ++k) {
                        const int m = coupled[i - 1][k - 1];
                        if (table.at(j, i, k) > 0) sum += em(i, m) * c(m);
                    }
                    atomic_add(gb(u), sum - b(i));
                    if (exchange) {
                        const double x = T(i, 1) * c(i) + T(i, 2) * cnew(offset + partner(i));
                        atomic_add(gb(u), x);
                        atomic_add(gb(partner(i)), -x);
                    }
                }
                if (pass == 1) {
                    for (int i = 1; i <= n; ++i)
                        atomic_add(masssorbedpm(pmunknownlinkloc(unk(i)), s), w(27 + i));
                    if (stats) {
                        lp.take(pec, j, pectol, peccnt, s);
                        lc.take(cour, j, courtol, courcnt, s);
                    }
                    if (exchange) {
                        for (int i = 1; i <= n; ++i) {
                            const int k = partner(i) - nn;
                            const double cu = c(i), cp = cnew(offset + partner(i));
                            atomic_add(solexch_flux(k), -(T(i, 1) * cu + T(i, 2) * cp));
                            atomic_add(solexch_adv(k), -(A(i, 1) * cu + A(i, 2) * cp));
                            atomic_add(solexch_disp(k), -D(i) * (cu - cp));
                        }
                    }
                }
                s_paren += w(25);
                s_exch += w(26);
                s_dp += w(24);
                s_zero += w(27);
                s_store += w(20);
                s_decay += w(21);
                s_sorbed += w(22);
                s_decays += w(23);
            }
        }
        const double part[8] = {s_paren, s_exch, s_dp, s_zero, s_store, s_decay, s_sorbed, s_decays};
        for (int i = 0; i < 8; ++i) *pass_sums.slot(omp_get_thread_num(), &totals[i]) += part[i];
        if (stats && balance) {
#pragma omp critical(pec_update)
            lp.merge(pecmax, pecelem, s);
#pragma omp critical(cour_update)
            lc.merge(courmax, courelem, s);
        }
    }
    pass_sums.finish();
    const double s_paren = totals[0], s_exch = totals[1], s_dp = totals[2], s_zero = totals[3],
                 s_store = totals[4], s_decay = totals[5], s_sorbed = totals[6], s_decays = totals[7];
    mparen += s_paren;
    mexchange += s_exch;
    massdp += s_dp;
    mzero_source += s_zero;
    if (pass == 1) {
        mstorepm += s_store;
        mdecay += s_decay;
        msorbed += s_sorbed;
        mdecays += s_decays;
    } else {
        mstoredual += s_store;
        mdecaydual += s_decay;
        msorbeddual += s_sorbed;
        mdecaysdual += s_decays;
    }
    // The surface energy terms are booked once per balance, with the porous-medium pass.
    if (balance && pass == 1 && overland_flow && is_temperature(s) != 0 && atmospheric_bc)
        assembly_atmosphere(s);
    wctime_assembly += rt::wall_time() - t0;
}

void global_assembly_2d_trans(int s) {
    using namespace vr_data;
    const double t0 = rt::wall_time();
    const int pass = processing_2d;
    if (pass != 2 && pass != 4) {
        wctime_assembly += rt::wall_time() - t0;
        return;
    }
    const bool olf = pass == 4;
    const bool balance = do_mass_balance;
    const std::int64_t offset = static_cast<std::int64_t>(s - 1) * nunk;
    const PositionTable& table = assembly_positions::positions_2d();
    const int nthreads = numthread > 0 ? numthread : 1;
    const assembly_positions::ChunkSplit split = assembly_positions::chunk_split(table, nthreads);
    double totals[5] = {};
    bind_species_sums(totals, 5, split.threads);
#pragma omp parallel num_threads(split.threads)
    {
        double s_store = 0, s_sorbed = 0, s_decay = 0, s_decays = 0, s_paren = 0;
        IVec8 node, unk, partner;
        Mat8 em;
        Vec8 b, q, c;
        vr_data::transportelemparams w;
        static constexpr int all[4] = {1, 2, 3, 4};
        for (assembly_positions::ChunkCursor chunk(split, &pass_sums); chunk.next();) {
            for (int m = chunk.first; m <= chunk.last; ++m) {
                int n = 0;
                assembly_positions::unknowns_2d(m, n, node, unk, partner);
                for (int i = 1; i <= n; ++i) c(i) = cnew(offset + unk(i));
                element_trans_2d(s, m, n, node, unk, em, b, q, w);
                if (!balance) {
                    for (int i = 1; i <= n; ++i)
                        scatter_row(
                            unk(i), i, n, all, [&](int l) { return table.at(m, i, l); }, em, b, q, c, 1.0,
                            true);
                    if (first_timestep) {
                        thread_sums::add(olf ? massio(s) : massif(s), w(17));
                        thread_sums::add(olf ? misorbedo(s) : misorbedf(s), w(18));
                    }
                    continue;
                }
                for (int i = 1; i <= n; ++i) {
                    const int u = unk(i);
                    if (nodtyp_t(u) != 1) continue;
                    double sum = 0.0;
                    for (int l = 1; l <= n; ++l)
                        if (table.at(m, i, l) > 0) sum += em(i, l) * c(l);
                    atomic_add(gb(u), sum - b(i));
                }
                s_store += w(20);
                s_sorbed += w(22);
                s_decay += w(21);
                s_decays += w(23);
                s_paren += w(25);
            }
        }
        const double part[5] = {s_store, s_sorbed, s_decay, s_decays, s_paren};
        for (int i = 0; i < 5; ++i) *pass_sums.slot(omp_get_thread_num(), &totals[i]) += part[i];
    }
    pass_sums.finish();
    const double s_store = totals[0], s_sorbed = totals[1], s_decay = totals[2], s_decays = totals[3],
                 s_paren = totals[4];
    if (olf) {
        mstoreo += s_store;
        msorbedo += s_sorbed;
        mdecayo += s_decay;
        mdecayso += s_decays;
    } else {
        mstoref += s_store;
        msorbedf += s_sorbed;
        mdecayf += s_decay;
        mdecaysf += s_decays;
    }
    mparen += s_paren;
    wctime_assembly += rt::wall_time() - t0;
}

}  // namespace tnw
