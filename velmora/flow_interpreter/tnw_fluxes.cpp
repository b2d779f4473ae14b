// Inter-node, exchange and wall-leakage fluxes, storages and downward fluxes of the converged
// solution, from the element assembly rerun in its balance form, domain by domain.
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "velmora/flow/assembly_positions.h"
#include "velmora/flow/channel_sections.h"
#include "velmora/flow/fracture_matrix_exchange.h"
#include "velmora/flow/global_assembly.h"
#include "velmora/flow/nodal_nonlinear_terms.h"
#include "velmora/flow_interpreter/tnw_routines.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/solver/precondmod.h"

namespace tnw::tnw_routines {

namespace vd = vr_data;
using namespace interface_flow_model_mod;

namespace {

// Records the flux of a pair with h(i) > h(j), q from the higher node's row, at both ends, with
// plain additions (the element passes run chunks that never meet in a row).
inline void pairflux(tnwdomaintype& d, int ui, int uj, double dh, double aij) {
    const double q = dh * aij;
    d.addneighborflux(ui, uj, q);
    d.addneighborflux(uj, ui, -q);
}

// What a table kept for a 3-D pass was built for: the domain, its neighbour entries, the pass's
// elements and the unknowns.
struct PassKey {
    const tnwdomaintype* domain = nullptr;
    std::int64_t entries = -1;
    int elements = -1, unknowns = -1;
    bool operator==(const PassKey&) const = default;
};
PassKey key_of(const tnwdomaintype& dom, int elements) {
    return {&dom, dom.getnumneighborentries(), elements, vr_data::nunk};
}

// Builds a kept table anew with build() unless it was built for key; fresh tells that it was.
// False when its memory cannot be had.
template <class Build>
bool refresh(PassKey& kept, const PassKey& key, Build&& build, bool& fresh) {
    fresh = false;
    if (kept == key) return true;
    try {
        build();
    } catch (const std::bad_alloc&) {
        kept = PassKey{};
        return false;
    }
    kept = key;
    fresh = true;
    return true;
}

// The places of the local pairs (i, k) of every element of a 3-D pass in the packed neighbour rows
// of its domain, 8 x 8 per element (0: look the pair up), found in the first packed pass. Most
// elements of a mesh share their places with many others: once found, the distinct tables are
// kept once and each element names its own (2 bytes an element instead of 64), unless there are
// more distinct tables than a name holds.
struct PairSlots {
    PassKey key;
    std::vector<std::uint8_t> slot;   // 64 per element, or the distinct tables when shared
    std::vector<std::uint16_t> kind;  // per element, its table in slot (empty: its own)
    std::uint8_t* of(int j) {
        const std::size_t g =
            kind.empty() ? static_cast<std::size_t>(j - 1) : kind[static_cast<std::size_t>(j - 1)];
        return slot.data() + g * 64;
    }
    // After the pass that found them: the distinct tables kept once.
    void share(int elements) {
        std::vector<std::uint8_t> shared;
        if (!assembly_positions::share_rows(slot.data(), static_cast<std::size_t>(elements), 64, 1, shared,
                                            kind))
            return;
        slot.swap(shared);
    }
};
PairSlots pair_slots[2];  // porous medium, dual continuum

// The slots of the pass over dom, or null while its rows are unpacked; fresh is set when they are
// to be found in this pass (then each element's table is its own).
PairSlots* pass_slots(int pass, const tnwdomaintype& dom, int elements, bool& fresh) {
    fresh = false;
    if (!dom.neighbors.packed()) return nullptr;
    PairSlots& p = pair_slots[pass == 3 ? 1 : 0];
    const auto build = [&p, elements] {
        p.kind.clear();
        p.slot.assign(static_cast<std::size_t>(elements) * 64, 0);
    };
    return refresh(p.key, key_of(dom, elements), build, fresh) ? &p : nullptr;
}

// The pair fluxes of pairflux over the n nodes of an element at the kept places s(i, k) of its
// pairs in the rows of its unknowns, with plain additions (no other thread adds into the rows
// meanwhile).
inline void pairfluxes_at(tnwdomaintype& d, const std::uint8_t* s, int n, const IVec8& unk, const Vec8& h,
                          const Mat8& a) {
    double* row[8];
    for (int k = 1; k <= n; ++k) row[k - 1] = d.neighborfluxes(unk(k));
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= n; ++k) {
            if (k == i || !(h(i) > h(k))) continue;
            const double q = (h(i) - h(k)) * a(i, k);
            const int pi = s[(i - 1) * 8 + k - 1], pk = s[(k - 1) * 8 + i - 1];
            if (pi == 0)
                d.addneighborflux(unk(i), unk(k), q);
            else
                row[i - 1][pi - 1] += q;
            if (pk == 0)
                d.addneighborflux(unk(k), unk(i), -q);
            else
                row[k - 1][pk - 1] += -q;
        }
}

// A hint that the nonlinear terms of unknown u are worked out soon (no effect on them): its terms,
// zone and mark in the pass's table, and its heads.
inline void prefetchterms(int u) {
    __builtin_prefetch(unknown_terms_table->balance + u, 1);
    __builtin_prefetch(vr_data::hnew.data() + (u - 1), 0);
    __builtin_prefetch(vr_data::hold.data() + (u - 1), 0);
}

// Net downward flow along the vertical edges of a 3-D element (pairs of nodes on one vertical
// line that the global matrix couples), downwards positive.
double downwardflux(int n, const IVec8& node, const IVec8& unk, const Vec8& h, const Mat8& a) {
    using namespace vr_data;
    // With y vertical the vertical lines have equal x and z.
    const rt::Array<double>& c2 = yvert ? z : y;
    const rt::Array<double>& up = yvert ? y : z;
    double s = 0.0;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
            if (j == i || !(h(i) > h(j))) continue;
            const int p = node(i), q = node(j);
            if (x(p) != x(q) || c2(p) != c2(q)) continue;
            if (precondmod::getmatrixindex(unk(i), unk(j)) == 0) continue;
            const double d = (h(j) - h(i)) * a(i, j);
            s += up(p) > up(q) ? d : -d;
        }
    }
    return s;
}

// The elastic water of each node's share of a 3-D element just worked out in its balance form:
// the water held by the compression of water and matrix above atmospheric pressure (pressure head
// 0), whose change over the step is the specific-storage part of the element's storage rate. With
// it the storage a node reports is the whole of its water, so that a step starts from the storage
// the last one ended with. The elastic branch of no-delay compaction counts the same way; its
// inelastic branch (pore space lost for good) is left to the rate alone.
void add_elastic_water(const Element3dState& e, const IVec8& node, Vec8& vol) {
    using namespace vr_data;
    const double share = e.vdt * delta;  // the node's part of the element volume
    if (share == 0.0) return;
    const bool totals = freezing_thawing && !saturated;
    for (int k = 1; k <= e.n; ++k) {
        // hnew holds the total head in a saturated run and the pressure (head) otherwise.
        const double zero = saturated && !fluid_pressure ? elev(node(k)) : 0.0;
        const double w = e.w(k) + (totals ? e.ice(k) : 0.0);
        double c = e.ss;
        if (e.compaction && e.elastic(k)) c += e.sf(k);
        vol(k) += w * share * c * (e.h(k) - zero);
    }
}

// The element passes take the chunks of the flow passes' board (assembly_positions::ChunkBoard).
using assembly_positions::ChunkBoard;
using assembly_positions::ChunkSplit;
using assembly_positions::PositionTable;

// Which rows of a 3-D pass's domain the pass has begun: their neighbour fluxes and storages are
// zeroed and their unknowns' nonlinear terms worked out as the pass first reaches them (before the
// first element holding them runs), and rows the pass never reaches are zeroed after it. A row is
// begun by the first chunk, in phase order, that adds into it, which no other thread touches
// meanwhile; the chunks after it that share the row wait for it. A pass that keeps its unknowns'
// terms (BegunTerms) marks its rows beside them instead, in the line it writes when it begins one.
struct RowMarks {
    std::vector<std::uint32_t> mark;  // per local node, from 1
    std::uint32_t pass = 0;
};
RowMarks row_marks[2];  // porous medium, dual continuum

// The nonlinear terms of the unknowns of a 3-D pass, each taken for the zone of the element that
// begins its row (zone 0: none taken). The element routine takes an unknown's terms from here only
// where the zone matches its own and works them out itself otherwise, to the same values, so the
// zones need not be those of every element holding the unknown, and the pass needs no sweep over
// its elements for them before it begins. The pass reads no perturbed terms: only those it reads
// are kept, with the zone, 32 bytes an unknown.
struct BegunTerms {
    std::vector<BalanceTerms> terms;
    UnknownTermsTable table;
    std::uint32_t pass = 0;  // the mark of the last pass
    // The mark of a new pass (the marks restart from 1 when they wrap).
    std::uint32_t next() {
        if (++pass == 0) {
            for (BalanceTerms& t : terms) t.mark = 0;
            pass = 1;
        }
        return pass;
    }
    // Sized to the unknowns (allocates only when they grew); false when the memory cannot be had.
    bool fit(int unknowns) {
        const std::size_t size = static_cast<std::size_t>(std::max(unknowns, 0)) + 1;
        try {
            if (terms.size() < size) terms.resize(size);
        } catch (const std::bad_alloc&) {
            return false;
        }
        table.balance = terms.data();
        return true;
    }
};
BegunTerms begun_terms;

}  // namespace

// The element passes run the ordered chunks the flow passes run, handed out by their ChunkBoard
// (assembly_positions::board_split): no two threads add into one row at a time and every row sums
// in one order, whatever the size of the team and its timing, so a run repeats bit for bit; on one
// thread the elements run in order. The 3-D pass sets its domain's neighbour fluxes and storages
// (it zeroes them itself).
void get_flux_3d(int iloc, model_components& model) {
    using namespace vr_data;
    using namespace assembly_positions;
    const int pass = processing_3d;
    tnwdomaintype& dom = model.domains(iloc);
    tnwdomaintype* dualdom = domainofkind(model, kind_dual);
    const bool downward = pass == 1 && downward_flux_el;
    if (downward) down_flux_el.fill(0.0);
    // An impermeable porous medium takes no part in the flow, as in the balance passes: its rows,
    // pinned in the solve, carry nothing (their heads are no water levels).
    if (impmat) {
        dom.clearstorage(numthread);
        dom.clearneighborflux(numthread);
        return;
    }
    const int e_count = count_3d();
    const int n = nodes_3d();
    const int nthreads = numthread > 0 ? numthread : 1;
    const double dt = delta;
    const auto element = element_routines.element_3d;
    const bool kept = element == &assembly_element_3d;
    bool fresh = false;
    PairSlots* const slots = pass_slots(pass, dom, e_count, fresh);
    const ChunkSplit split = board_split(positions_3d(), nthreads);
    ChunkBoard queue(split, std::min(nthreads, split.threads), nullptr);
    std::atomic<int> begun{0};
    do_mass_balance = true;
    // The nonlinear terms once per unknown where the flow passes take them so, each worked out as
    // the pass begins its row, before the first element holding it runs: the same terms, but taken
    // while they are in the cache and without the team meeting before the elements.
    bool by_unknown = begin_unknown_terms(e_count);
    if (by_unknown && begun_terms.fit(nunk)) {
        unknown_terms_table = &begun_terms.table;
    } else if (by_unknown) {
        end_unknown_terms();  // each element works its terms out itself
        by_unknown = false;
    }
    BalanceTerms* const terms = begun_terms.terms.data();
    std::uint32_t* mark = nullptr;
    std::uint32_t current = 0;
    if (by_unknown) {
        current = begun_terms.next();
    } else {
        RowMarks& marks = row_marks[pass == 3 ? 1 : 0];
        const std::size_t rows = static_cast<std::size_t>(std::max(dom.getnumnodes(), 0)) + 1;
        if (marks.mark.size() != rows) {
            marks.mark.assign(rows, 0);
            marks.pass = 0;
        }
        if (++marks.pass == 0) {
            std::fill(marks.mark.begin(), marks.mark.end(), 0);
            marks.pass = 1;
        }
        mark = marks.mark.data();
        current = marks.pass;
    }
#pragma omp parallel num_threads(std::min(nthreads, split.threads))
    {
        IVec8 node, unk, partner, nextnode, nextunk, nextpartner;
        Mat8 a;
        Vec8 b, stor, vol, diag, dualc, dualq, wallc, wallq, h;
        Mat8x2 dualdq, walldq;
        // The flow's element routine keeps its working state across the thread's elements, as the
        // flow passes keep it.
        Element3dState state;
        int mine = 0;
        // zone: that of the element beginning the row, 0 when its law has no terms.
        const auto begin_row = [&](int u, int zone) {
            std::uint32_t& m = by_unknown ? terms[u].mark : mark[dom.getnode(u)];
            if (m == current) return;
            m = current;
            dom.clearnode(u);
            if (by_unknown) {
                BalanceTerms& t = terms[u];
                t.zone = zone;
                if (zone != 0) {
                    UnknownTerms w;
                    unknown_nlterms(zone, u, w);
                    t.so = w.so, t.s = w.s, t.kr = w.kr;
                }
            }
            ++mine;
        };
        queue.run([&](int first, int last, int) {
            // The next element, gathered ahead of its turn (`ahead`), is taken from there.
            bool ahead = false;
            int inext = 0;
            for (int j = first; j <= last; ++j) {
                int iel = 0;
                if (ahead) {
                    iel = inext, node = nextnode, unk = nextunk, partner = nextpartner;
                } else if (!gather_3d(j, n, iel, node, unk, partner)) {
                    continue;
                }
                // The next element's rows and terms come from memory while this element is worked
                // out.
                ahead = j < last && gather_3d(j + 1, n, inext, nextnode, nextunk, nextpartner);
                if (ahead)
                    for (int k = 1; k <= n; ++k) dom.prefetchnode(nextunk(k));
                if (ahead && by_unknown)
                    for (int k = 1; k <= n; ++k) prefetchterms(nextunk(k));
                int zone = 0;
                if (by_unknown) {
                    zone = pass == 3 ? iprop_dual(iel) : iprop(iel);
                    if (zone < 1 || !has_nlterms(zone)) zone = 0;
                }
                for (int k = 1; k <= n; ++k) begin_row(unk(k), zone);
                double vdt = 0.0;
                if (kept) {
                    assembly_element_3d_kept(state, j, unk, a, b, stor, vol, vdt, diag, dualc, dualq, partner,
                                             dualdq, node, wallc, wallq, walldq);
                    add_elastic_water(state, node, vol);
                } else
                    element(j, unk, a, b, stor, vol, vdt, diag, dualc, dualq, partner, dualdq, node, wallc,
                            wallq, walldq);
                const bool withdual = dual_continuum && iprop_dual(iel) != 0;
                domain_share_3d(iel, n, a, b, stor, vol, diag, vdt);
                heads_3d(n, node, unk, h);
                for (int k = 1; k <= n; ++k) dom.addstorage(unk(k), vol(k) - dt * stor(k), stor(k), dt);
                if (pass == 1 && withdual && dualdom) {
                    for (int k = 1; k <= n; ++k) {
                        const double xq = (hnew(partner(k)) - hnew(unk(k))) * dualc(k);
                        dualdom->addexchflux(partner(k), unk(k), -xq);
                        dom.addexchflux(unk(k), partner(k), xq);
                    }
                }
                if (slots) {
                    std::uint8_t* s = slots->of(j);
                    if (fresh)
                        for (int i = 1; i <= n; ++i)
                            for (int k = 1; k <= n; ++k) {
                                const int p = k == i ? 0 : dom.getneighborslot(unk(i), unk(k));
                                s[(i - 1) * 8 + k - 1] = static_cast<std::uint8_t>(p <= 255 ? p : 0);
                            }
                    pairfluxes_at(dom, s, n, unk, h, a);
                } else {
                    for (int i = 1; i <= n; ++i)
                        for (int k = 1; k <= n; ++k)
                            if (k != i && h(i) > h(k)) pairflux(dom, unk(i), unk(k), h(i) - h(k), a(i, k));
                }
                if (pass == 1 && usewallleakage) {
                    for (int k = 1; k <= n; ++k) {
                        const int u = unk(k);
                        if (!ispmwallunknown(u)) continue;
                        const int w = linkwallnodepm(u - wallnodestartpm + 1);
                        begin_row(w, zone);
                        const double q = (hnew(u) - hnew(w)) * wallc(k);
                        dom.addneighborflux(w, u, q);
                        dom.addneighborflux(u, w, -q);
                    }
                }
                // The pass indices of one split element lie in neighbouring chunks, which run apart.
                if (downward && downward_flux_els(iel) == 0)
                    down_flux_el(iel) += downwardflux(n, node, unk, h, a);
            }
        });
        begun.fetch_add(mine, std::memory_order_relaxed);
    }
    end_unknown_terms();
    if (slots && fresh) {
        try {
            slots->share(e_count);
        } catch (const std::bad_alloc&) {
            slots->kind.clear();  // each element keeps its own table
        }
    }
    // Rows no element of the pass reached.
    if (begun.load() < dom.getnumnodes())
        for (int i = 1; i <= dom.getnumnodes(); ++i) {
            const int u = dom.getunknown(i);
            if ((by_unknown ? terms[u].mark : mark[i]) != current) dom.clearnode(u);
        }
    do_mass_balance = false;
}

void get_flux_2d(int iloc, model_components& model) {
    using namespace vr_data;
    using namespace assembly_positions;
    const int pass = processing_2d;
    tnwdomaintype& dom = model.domains(iloc);
    tnwdomaintype* pmdom = domainofkind(model, kind_pm);
    tnwdomaintype* dualdom = domainofkind(model, kind_dual);
    const int nthreads = numthread > 0 ? numthread : 1;
    const double dt = delta;
    const auto element = element_routines.element_2d;
    if (pass != 2 && pass != 4) {
        do_mass_balance = false;
        return;
    }
    // The rows of the split are those of the element's unknowns, partners and nodes; a dual row is
    // added into only by the elements holding its node.
    const ChunkSplit split = board_split(positions_2d(), nthreads);
    ChunkBoard queue(split, std::min(nthreads, split.threads), nullptr);
    do_mass_balance = true;
#pragma omp parallel num_threads(std::min(nthreads, split.threads))
    {
        IVec8 node, unk, partner, dual;
        Mat8 a;
        Vec8 b, stor, vol, diag, cx, qx, cf, qf, cd, qd, h;
        Mat8x2 jx, jf, jd;
        queue.run([&](int first, int last, int) {
            for (int m = first; m <= last; ++m) {
                int n = 0;
                if (!gather_2d(m, n, node, unk, partner)) continue;
                double vdt = 0.0;
                element(m, node, unk, n, a, b, stor, vol, vdt, diag, jx, cx, qx, jf, cf, qf, dual, jd, cd,
                        qd);
                // The heads of the flow solution, density-scaled in a variable-density run.
                heads_2d(n, node, unk, h);
                for (int k = 1; k <= n; ++k) dom.addstorage(unk(k), vol(k) - dt * stor(k), stor(k), dt);
                if (pass == 4 && olf_scheme == 1) {
                    for (int k = 1; k <= n; ++k) {
                        dom.addexchflux(unk(k), partner(k), qx(k));
                        pmdom->addexchflux(partner(k), unk(k), -qx(k));
                    }
                    if (dualdom && iprop_dual(iolf_3d_elem_map(m)) != 0) {
                        for (int k = 1; k <= n; ++k) {
                            const int v = link_pm2d(node(k));
                            dom.addexchflux(unk(k), v, qd(k));
                            dualdom->addexchflux(v, unk(k), -qd(k));
                        }
                    }
                }
                if (pass == 2 && frac_scheme == 1) {
                    for (int k = 1; k <= n; ++k) {
                        const double x = fracture_inflow(unk(k), node(k), cf(k), qf(k));
                        dom.addexchflux(unk(k), node(k), x);
                        pmdom->addexchflux(node(k), unk(k), -x);
                    }
                }
                for (int i = 1; i <= n; ++i) {
                    for (int k = 1; k < i; ++k)
                        if (h(i) > h(k)) pairflux(dom, unk(i), unk(k), h(i) - h(k), a(i, k));
                    for (int k = i + 1; k <= n; ++k)
                        if (h(i) > h(k)) pairflux(dom, unk(i), unk(k), h(i) - h(k), a(i, k));
                }
            }
        });
    }
    do_mass_balance = false;
}

void get_flux_1d(int iloc, model_components& model) {
    using namespace vr_data;
    const int pass = processing_1d;
    int count = 0, scheme = 0;
    switch (pass) {
        case 5:
            count = channe, scheme = chancplscheme;
            break;
        case 6:
            count = wellne, scheme = wellcplscheme;
            break;
        case 7:
            count = tilene, scheme = tilecplscheme;
            break;
        default:
            break;
    }
    if (count < 1) {
        do_mass_balance = false;
        return;
    }
    const bool channel = pass == 5;
    const bool couple_pm = scheme == 1 && !impmat;
    const bool couple_olf = channel && scheme == 1 && overland_flow;
    tnwdomaintype& dom = model.domains(iloc);
    tnwdomaintype* pmdom = domainofkind(model, kind_pm);
    // Without an overland domain the overland partners are porous-medium unknowns.
    tnwdomaintype* olfdom = domainofkind(model, kind_olf);
    if (!olfdom) olfdom = pmdom;
    const double dt = delta;
    do_mass_balance = true;
    int nodes[8], unk[8], pmu[2], olfu[2];
    double h[8], ho[8], a[8][8], b[8], d[8], pmh[2], gpm[8], qpm[8], jpm[8][2], olfh[2], golf[8], qolf[8],
        jolf[8][2];
    double g[8], hh[8], len = 0.0;
    for (int e = 1; e <= count; ++e) {
        std::fill(golf, golf + 8, 0.0);
        element_routines.element_1d(e, nodes, unk, h, ho, a, b, d, couple_pm, pmu, pmh, gpm, qpm, jpm,
                                    couple_olf, olfu, olfh, golf, qolf, jolf, len, g, hh);
        for (int k = 0; k < 2; ++k) {
            const double s = channel ? 0.5 * len * chanflowarea(e, ho[k]) : dt * d[k] * ho[k];
            dom.updatestorage(unk[k], s, g[k], dt);
        }
        if (couple_olf) {
            for (int k = 0; k < 2; ++k) {
                dom.updateexchflux(unk[k], olfu[k], qolf[k]);
                olfdom->updateexchflux(olfu[k], unk[k], -qolf[k]);
            }
        }
        if (couple_pm) {
            for (int k = 0; k < 2; ++k) {
                dom.updateexchflux(unk[k], pmu[k], qpm[k]);
                pmdom->updateexchflux(pmu[k], unk[k], -qpm[k]);
            }
        }
        if (hh[0] > hh[1]) {
            pairflux(dom, unk[0], unk[1], hh[0] - hh[1], a[0][1]);
        } else if (hh[1] > hh[0]) {
            pairflux(dom, unk[1], unk[0], hh[1] - hh[0], a[1][0]);
        }
    }
    do_mass_balance = false;
}

}  // namespace tnw::tnw_routines
