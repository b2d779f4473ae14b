// The threaded 3-D and 2-D assembly passes. Each pass is one parallel region, the threads taking
// the ordered chunks of assembly_positions::board_split from a ChunkBoard: no two threads add into
// one row at a time and every row and nodal sum adds in one order, whichever thread runs a chunk,
// so a run repeats bit for bit at a fixed thread count. Totals shared by all elements (balance
// sums, zone and slice sums) are partials per column of chunks added in column order
// (thread_sums).
//
// The matrix position of every element entry is looked up once per pattern and kept in a table per
// domain, so that the element loop does no row scans and allocates nothing.
#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rt/atomic.h"
#include "rt/clock.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "velmora/flow/assembly_element_2d.h"
#include "velmora/flow/assembly_element_3d.h"
#include "velmora/flow/assembly_positions.h"
#include "velmora/flow/balance_accumulations.h"
#include "velmora/flow/fracture_matrix_exchange.h"
#include "velmora/flow/global_assembly.h"
#include "velmora/flow/kept_geometry.h"
#include "velmora/flow/nodal_nonlinear_terms.h"
#include "velmora/flow/overland_functions.h"
#include "velmora/flow/thread_sums.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/solver/precondmod.h"

namespace tnw {

namespace {

using rt::atomic_add;

// Adds v at matrix position p (0: absent from the pattern, dropped).
inline void add_at(int p, double v) {
    if (p != 0) atomic_add(vr_data::r(p), v);
}
inline void add_pair(int i, int j, double v) {
    add_at(precondmod::getmatrixindex(i, j), v);
}
inline void add_diag_atomic(int i, double v) {
    atomic_add(vr_data::r(vr_data::iadpiv(i)), v);
}

// Symmetric conductance c between unknowns p and q.
void couple_linear_atomic(int p, int q, double c) {
    add_diag_atomic(p, c);
    add_diag_atomic(q, c);
    add_pair(p, q, -c);
    add_pair(q, p, -c);
}

// Exchange e into p (out of q) with derivatives a by p's head and b by q's head.
void couple_newton_atomic(int p, int q, double a, double b, double e) {
    add_diag_atomic(p, a);
    add_pair(p, q, b);
    add_pair(q, p, -a);
    add_diag_atomic(q, -b);
    atomic_add(vr_data::gb(p), e);
    atomic_add(vr_data::gb(q), -e);
}

// The shared totals of the passes (kept between calls so that a pass allocates nothing).
thread_sums::Partials pass_sums;

// A thread's running totals while it runs a chunk: they start from the partials of the chunk's
// column and are left there when the chunk ends. The chunks of a column run one after the other in
// phase order, so each column sums its elements in one order whichever thread runs them.
template <int N>
class ColumnTotals {
  public:
    ColumnTotals(thread_sums::Partials& sums, int column, double* totals, double* const (&locals)[N])
        : locals_(locals) {
        for (int i = 0; i < N; ++i) {
            slots_[i] = sums.slot(column, &totals[i]);
            *locals_[i] = *slots_[i];
        }
    }
    ~ColumnTotals() {
        for (int i = 0; i < N; ++i) *slots_[i] = *locals_[i];
    }
    ColumnTotals(const ColumnTotals&) = delete;
    ColumnTotals& operator=(const ColumnTotals&) = delete;

  private:
    double* const (&locals_)[N];
    double* slots_[N];
};

// Binds the flux-volume slice sums of the flow passes.
void bind_slice_sums(thread_sums::Partials& sums) {
    using namespace vr_data;
    if (!do_flux_volume_calc) return;
    for (rt::Array2<double>* a :
         {&fluid_slice_mat, &fluid_slice_mat_neg, &fluid_slice_layer_pm, &fluid_slice_layer_pm_neg})
        if (a->allocated()) sums.bind(a->data(), a->size());
}

bool in_fluid_slice(const rt::Array2<std::int32_t>& bits, int s, int node) {
    const bitarraymod::ConstBitWords w(bits.column(s), bits.size(1));
    return bitarraymod::bitarraytest(w, node);
}

// The nodal flow check's inflow of an element's nodes: each node's flux from its higher
// neighbours.
void add_inflows(int n, const Vec8& h, const Mat8& a, const IVec8& unk) {
    for (int k = 1; k <= n; ++k) {
        double q = 0.0;
        for (int l = 1; l <= n; ++l)
            if (l != k && h(l) > h(k)) q += a(k, l) * (h(l) - h(k));
        atomic_add(vr_data::n_flow_pos(unk(k)), q);
    }
}

}  // namespace

using assembly_positions::PositionTable;
using assembly_positions::RowSpan;

namespace {

PositionTable table_pm, table_dual, table_frac, table_olf;

// Identifies the pattern (and the switches that decide the element unknowns) so that a table is
// rebuilt whenever either changes. It runs before every pass, serially: the row starts are mixed
// in eight interleaved lanes, so that the multiplications of one lane wait for each other only.
std::uint64_t pattern_key() {
    using namespace vr_data;
    constexpr std::uint64_t prime = 1099511628211ull;
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint64_t v) { h = (h ^ v) * prime; };
    mix(static_cast<std::uint64_t>(nunk));
    mix(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(ja.data())));
    mix(static_cast<std::uint64_t>(ja.size()));
    if (ia.allocated()) {
        const std::int64_t rows = std::min<std::int64_t>(std::int64_t{nunk} + 1, ia.size());
        const int* start = ia.data();
        std::uint64_t lane[8];
        for (int k = 0; k < 8; ++k) lane[k] = h + static_cast<std::uint64_t>(k);
        std::int64_t i = 0;
        for (; i + 8 <= rows; i += 8)
            for (int k = 0; k < 8; ++k)
                lane[k] = (lane[k] ^ static_cast<std::uint64_t>(start[i + k])) * prime;
        for (; i < rows; ++i) mix(static_cast<std::uint64_t>(start[i]));
        for (const std::uint64_t v : lane) mix(v);
    }
    mix(static_cast<std::uint64_t>(dual_continuum) | static_cast<std::uint64_t>(tetra) << 1 |
        static_cast<std::uint64_t>(olf_wall) << 2 | static_cast<std::uint64_t>(cutoffwallpm) << 3);
    // Any scheme value other than 1 is read as it stands (common nodes): mixed without overflow.
    mix(static_cast<std::uint64_t>(static_cast<std::uint32_t>(frac_scheme)) * 16 +
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(olf_scheme)));
    mix(static_cast<std::uint64_t>(nlnj));
    return h;
}

}  // namespace

namespace assembly_positions {

void PositionTable::reset(int elements, int entries, bool wide_form) {
    width = entries;
    wide = wide_form;
    const std::size_t nrows = static_cast<std::size_t>(elements) * 8;
    const std::size_t n = nrows * static_cast<std::size_t>(width);
    std::vector<std::uint16_t>().swap(kind);
    if (wide) {
        pos.assign(n, 0);
        std::vector<int>().swap(base);
        std::vector<std::uint8_t>().swap(offset);
    } else {
        base.assign(nrows, 0);
        offset.assign(n, 0);
        std::vector<int>().swap(pos);
    }
}

bool share_rows(const std::uint8_t* rows, std::size_t nrows, std::size_t w, std::size_t period,
                std::vector<std::uint8_t>& shared, std::vector<std::uint16_t>& names) {
    shared.clear();
    names.assign(nrows, 0);
    // The distinct rows met so far, found by their bytes; the last row named for row g - period
    // is tried first (neighbouring elements mostly share their rows).
    std::unordered_map<std::string_view, std::uint16_t> seen;
    // The map's keys view these strings: room for every key is made before the first.
    constexpr std::size_t limit = 65536;
    std::vector<std::string> keys;
    keys.reserve(std::min<std::size_t>(nrows, limit));
    std::vector<int> last(period, -1);
    for (std::size_t g = 0; g < nrows; ++g) {
        const std::uint8_t* o = rows + g * w;
        int& hint = last[g % period];
        if (hint >= 0 && std::memcmp(shared.data() + static_cast<std::size_t>(hint) * w, o, w) == 0) {
            names[g] = static_cast<std::uint16_t>(hint);
            continue;
        }
        const std::string_view bytes(reinterpret_cast<const char*>(o), w);
        auto it = seen.find(bytes);
        if (it == seen.end()) {
            if (keys.size() == limit) {  // too many distinct rows: each keeps its own
                shared.clear();
                names.clear();
                return false;
            }
            keys.emplace_back(bytes);
            it = seen.emplace(keys.back(), static_cast<std::uint16_t>(keys.size() - 1)).first;
            shared.insert(shared.end(), o, o + w);
        }
        names[g] = it->second;
        hint = it->second;
    }
    shared.shrink_to_fit();
    return true;
}

void PositionTable::share_offsets() {
    if (wide || width <= 0) return;
    std::vector<std::uint8_t> shared;
    std::vector<std::uint16_t> names;
    if (!share_rows(offset.data(), base.size(), static_cast<std::size_t>(width), 8, shared, names)) return;
    offset.swap(shared);
    kind.swap(names);
}

bool PositionTable::store(int j, int k, const int* p) {
    const std::size_t g = row_index(j, k), e0 = g * static_cast<std::size_t>(width);
    if (wide) {
        for (int m = 0; m < width; ++m) pos[e0 + m] = p[m];
        return true;
    }
    int lo = 0, hi = 0;
    for (int m = 0; m < width; ++m)
        if (p[m] != 0) {
            lo = lo == 0 ? p[m] : std::min(lo, p[m]);
            hi = std::max(hi, p[m]);
        }
    if (hi == 0) return true;
    if (hi - lo + 1 > 255) return false;
    base[g] = lo - 1;
    for (int m = 0; m < width; ++m) offset[e0 + m] = static_cast<std::uint8_t>(p[m] == 0 ? 0 : p[m] - lo + 1);
    return true;
}

namespace {
// Builds table t of e elements, width entries an element row: fill(j, p) puts the positions of
// element j's rows k = 1..n at p[(k - 1) * width ..] and returns n (0 for a skipped element, whose
// entries stay absent). The compact form first, the wide one if a row does not fit it.
template <class Fill>
void build_positions(PositionTable& t, int e, int width, Fill fill) {
    for (const bool wide : {false, true}) {
        t.reset(e, width, wide);
        std::atomic<bool> fits{true};
#pragma omp parallel for num_threads(vr_data::numthread) schedule(static)
        for (int j = 1; j <= e; ++j) {
            int p[64] = {};
            const int rows = fill(j, p);
            for (int k = 1; k <= rows; ++k)
                if (!t.store(j, k, p + (k - 1) * width)) fits.store(false, std::memory_order_relaxed);
        }
        if (fits.load()) {
            t.share_offsets();
            return;
        }
    }
}
}  // namespace

// ---- 3-D elements ----

int count_3d() {
    return vr_data::tetra ? vr_data::netet : vr_data::ne;
}
int nodes_3d() {
    return vr_data::tetra ? 4 : vr_data::nln;
}

// Element number of pass index j.
int element_3d(int j) {
    using namespace vr_data;
    if (!tetra || tetramesh) return j;
    return nln == 8 ? (j - 1) / 6 + 1 : (j - 1) / 3 + 1;
}

namespace {
// Nodes, unknowns and partners of pass index j with element number iel.
void unknowns_3d(int j, int iel, int n, IVec8& node, IVec8& unk, IVec8& partner) {
    using namespace vr_data;
    const bool split = tetra && !tetramesh;
    for (int k = 1; k <= n; ++k) node(k) = split ? intet(k, j) : in(k, iel);
    for (int k = 1; k <= n; ++k) {
        if (processing_3d == 3) {
            unk(k) = link_pm2d(node(k));
            partner(k) = node(k);
        } else {
            unk(k) = getpmunknown(node(k), iel);
            partner(k) = dual_continuum ? link_pm2d(node(k)) : 0;
        }
    }
}

}  // namespace

// Element number, nodes, unknowns and partners of pass index j; false when the element is skipped.
bool gather_3d(int j, int n, int& iel, IVec8& node, IVec8& unk, IVec8& partner) {
    using namespace vr_data;
    iel = element_3d(j);
    if (inactive(iel) != 0) return false;
    if (processing_3d == 3 && iprop_dual(iel) == 0) return false;
    unknowns_3d(j, iel, n, node, unk, partner);
    return true;
}

void row_spans_3d(int e, int n, std::vector<RowSpan>& rows) {
    using namespace vr_data;
    rows.assign(static_cast<std::size_t>(nunk) + 1, RowSpan{});
    IVec8 node, unk, partner;
    for (int j = 1; j <= e; ++j) {
        unknowns_3d(j, element_3d(j), n, node, unk, partner);
        auto touch = [&](int u) {
            if (u < 1 || u > nunk) return;
            RowSpan& s = rows[static_cast<std::size_t>(u)];
            if (s.first == 0) s.first = j;
            s.last = j;
        };
        for (int k = 1; k <= n; ++k) {
            touch(node(k));
            touch(unk(k));
            touch(partner(k));
            if (ispmwallunknown(unk(k))) touch(linkwallnodepm(unk(k) - wallnodestartpm + 1));
        }
    }
}

const PositionTable& positions_3d() {
    using namespace vr_data;
    PositionTable& t = processing_3d == 3 ? table_dual : table_pm;
    const std::uint64_t key = pattern_key();
    const int e = count_3d();
    if (t.key == key && t.count == e) return t;
    const int n = nodes_3d();
    const int width = nlnj > 0 ? nlnj : 1;
    // A balance pass without a matrix pattern (nothing is scattered) keeps positions 0 and only
    // the spans.
    const bool pattern = ia.size() > nunk;
    build_positions(t, e, width, [n, width, pattern](int j, int* p) {
        int iel = 0;
        IVec8 node, unk, partner;
        if (!gather_3d(j, n, iel, node, unk, partner)) return 0;
        for (int k = 1; k <= n; ++k)
            for (int m = 1; m <= nlnj; ++m)
                p[(k - 1) * width + m - 1] =
                    pattern ? precondmod::getmatrixindex(unk(k), unk(jloop(k, m))) : 0;
        return n;
    });
    row_spans_3d(e, n, t.rows);
    t.split_threads = {};
    t.split_phases = {};
    t.key = key;
    t.count = e;
    return t;
}

// ---- 2-D elements ----

namespace {
bool olf_pass() {
    return vr_data::processing_2d == 4;
}
}  // namespace
int count_2d() {
    return olf_pass() ? vr_data::nolfe : vr_data::nfe;
}

bool gather_2d(int m, int& n, IVec8& node, IVec8& unk, IVec8& partner) {
    if (olf_pass() && vr_data::inactive_olfe(m) != 0) return false;
    unknowns_2d(m, n, node, unk, partner);
    return true;
}

void unknowns_2d(int m, int& n, IVec8& node, IVec8& unk, IVec8& partner) {
    using namespace vr_data;
    if (olf_pass()) {
        n = inolf(4, m) == 0 ? 3 : 4;
        for (int k = 1; k <= n; ++k) {
            node(k) = inolf(k, m);
            partner(k) = getpmunknown(node(k), iolf_3d_elem_map(m));
            if (olf_scheme != 0) {
                int u = link_pm2olf(node(k));
                if (olf_wall && is_wallnode(u) != 0) u = link_olf2wall(u, wallelemid(m));
                unk(k) = u;
            } else {
                unk(k) = partner(k);
            }
        }
    } else {
        n = inf(4, m) == 0 || tetramesh ? 3 : 4;
        for (int k = 1; k <= n; ++k) {
            node(k) = inf(k, m);
            partner(k) = node(k);
            unk(k) = frac_scheme != 0 ? link_pm2frac(node(k)) : node(k);
        }
    }
}

const PositionTable& positions_2d() {
    using namespace vr_data;
    PositionTable& t = olf_pass() ? table_olf : table_frac;
    const std::uint64_t key = pattern_key();
    const int e = count_2d();
    if (t.key == key && t.count == e) return t;
    const bool pattern = ia.size() > nunk;  // as in the 3-D table
    build_positions(t, e, 4, [pattern](int m, int* p) {
        int n = 0;
        IVec8 node, unk, partner;
        unknowns_2d(m, n, node, unk, partner);
        for (int k = 1; k <= n; ++k)
            for (int l = 1; l <= n; ++l)
                p[(k - 1) * 4 + l - 1] = pattern ? precondmod::getmatrixindex(unk(k), unk(l)) : 0;
        return n;
    });
    // The span of the elements adding into each row (and into the nodal sums of its nodes).
    t.rows.assign(static_cast<std::size_t>(nunk) + 1, RowSpan{});
    for (int m = 1; m <= e; ++m) {
        int n = 0;
        IVec8 node, unk, partner;
        unknowns_2d(m, n, node, unk, partner);
        for (int k = 1; k <= n; ++k) {
            for (const int u : {node(k), unk(k), partner(k)}) {
                if (u < 1 || u > nunk) continue;
                RowSpan& s = t.rows[static_cast<std::size_t>(u)];
                if (s.first == 0) s.first = m;
                s.last = m;
            }
        }
    }
    t.split_threads = {};
    t.split_phases = {};
    t.key = key;
    t.count = e;
    return t;
}

}  // namespace assembly_positions

using namespace assembly_positions;

namespace {

// Water density of unknown u for the local heads of a fluid-pressure run.
double fluid_density(int u) {
    using namespace vr_data;
    if (density && irelconc != 0) return rho * (1.0 + gamdens * cnew(u) / cmax);
    if (density) return rhof(u);
    return rho;
}

// Stores the dual-continuum ice saturation of every dual node after the dual pass: the value that
// the lowest-numbered element holding the node computed for itself. The elements only return their
// values, so the stored one does not depend on the order in which the threads ran.
void store_dual_ice(int e_count, int n) {
    using namespace vr_data;
    std::vector<char> done(static_cast<std::size_t>(nndual) + 1, 0);
    IVec8 node, unk, partner, nd;
    Vec8 h, so, s, kr, ho, hp, sp, krp, ice, iceo;
    for (int j = 1; j <= e_count; ++j) {
        int iel = 0;
        if (!gather_3d(j, n, iel, node, unk, partner)) continue;
        for (int k = 1; k <= n; ++k) {
            const int d = unk(k) - nn;
            if (d < 1 || d > nndual || done[static_cast<std::size_t>(d)] != 0) continue;
            done[static_cast<std::size_t>(d)] = 1;
            h(1) = hnew(unk(k));
            ho(1) = hold(unk(k));
            hp(1) = h(1) + epsilon;
            nd(1) = node(k);
            compute_nlterms(h, so, s, kr, iprop_dual(iel), 1, nd, ho, hp, sp, krp, ice, iceo);
            nodal_ice_sat_dual(d) = ice(1);
        }
    }
}

// The per-unknown nonlinear terms of the 3-D pass: the zone each unknown is evaluated for and its
// terms, sized to the unknowns and kept between calls so that a pass allocates nothing.
std::vector<int> terms_zone;
std::vector<UnknownTerms> terms_values;

// Raises the zone of unknown u to z: of the zones of the elements holding an unknown the table keeps
// the largest, whichever thread comes first.
void raise_zone(int u, int z) {
    std::atomic_ref<int> a(terms_zone[static_cast<std::size_t>(u)]);
    int cur = a.load(std::memory_order_relaxed);
    while (cur < z && !a.compare_exchange_weak(cur, z, std::memory_order_relaxed)) {
    }
}

// The table of the 3-D pass under way, set by begin_unknown_terms.
UnknownTermsTable pass_table;

}  // namespace

// The zone of each unknown from the elements, then its terms, once per unknown instead of once
// per element holding it. Both loops hand out their pieces as the threads come free (a thread may
// share its core), and the zones are the largest of each unknown's elements whichever thread
// raises them.
static void fill_unknown_zones(int e_count, int n) {
    using namespace vr_data;
    const int pass = processing_3d;
#pragma omp for schedule(static)
    for (int u = 0; u <= nunk; ++u) terms_zone[static_cast<std::size_t>(u)] = 0;
    IVec8 node, unk, partner;
#pragma omp for schedule(dynamic, 4096)
    for (int j = 1; j <= e_count; ++j) {
        int iel = 0;
        if (!gather_3d(j, n, iel, node, unk, partner)) continue;
        const int zone = pass == 3 ? iprop_dual(iel) : iprop(iel);
        if (zone < 1 || !has_nlterms(zone)) continue;
        for (int k = 1; k <= n; ++k)
            if (unk(k) >= 1) raise_zone(unk(k), zone);
    }
}

static void fill_unknown_term(int u) {
    const int z = terms_zone[static_cast<std::size_t>(u)];
    if (z != 0) unknown_nlterms(z, u, terms_values[static_cast<std::size_t>(u)]);
}

void fill_unknown_terms(int e_count, int n) {
    using namespace vr_data;
    fill_unknown_zones(e_count, n);
    // Saturated and unsaturated unknowns cost differently, and a thread may share its core: the
    // threads take chunks of unknowns as they come free (each unknown's terms are its own, so the
    // values do not depend on which thread computes them).
#pragma omp for schedule(dynamic, 1024)
    for (int u = 1; u <= nunk; ++u) fill_unknown_term(u);
}

bool begin_unknown_terms(int e_count) {
    using namespace vr_data;
    const bool by_unknown = !saturated && !quasi_steady_gw && !do_primary_variable_switching &&
                            !freezing_thawing && e_count > 0 && nunk > 0;
    if (!by_unknown) return false;
    const std::size_t size = static_cast<std::size_t>(nunk) + 1;
    if (terms_zone.size() < size) terms_zone.resize(size);
    if (terms_values.size() < size) terms_values.resize(size);
    pass_table.zone = terms_zone.data();
    pass_table.terms = terms_values.data();
    unknown_terms_table = &pass_table;
    return true;
}

void end_unknown_terms() {
    unknown_terms_table = nullptr;
}

namespace assembly_positions {

void heads_3d(int n, const IVec8& node, const IVec8& unk, Vec8& h) {
    using namespace vr_data;
    for (int k = 1; k <= n; ++k) {
        const int u = unk(k);
        if (saturated && fluid_pressure) {
            h(k) = hnew(u) / (fluid_density(u) * grav) + elev(node(k));
        } else if (saturated) {
            h(k) = hnew(u);
        } else {
            h(k) = hnew(u) + elev(node(k));
        }
    }
}

void domain_share_3d(int iel, int n, Mat8& a, Vec8& b, Vec8& stor, Vec8& vol, Vec8& diag, double& vdt) {
    using namespace vr_data;
    if (!dual_continuum || iprop_dual(iel) <= 0) return;
    const double w = processing_3d == 3 ? getvolumefractiondual(iel) : getvolumefractionpm(iel);
    for (int k = 1; k <= n; ++k) {
        for (int m = 1; m <= nlnj; ++m) a(k, jloop(k, m)) *= w;
        b(k) *= w;
        stor(k) *= w;
        vol(k) *= w;
        diag(k) *= w;
    }
    vdt *= w;
}

void heads_2d(int n, const IVec8& node, const IVec8& unk, Vec8& h) {
    using namespace vr_data;
    double f = 1.0;
    if (density) {
        double mean = 0.0;
        for (int k = 1; k <= n; ++k) mean += irelconc != 0 ? cnew(unk(k)) : rhof(unk(k));
        mean /= n;
        f = irelconc != 0 ? 1.0 + gamdens * mean / cmax : mean / rho;
    }
    for (int k = 1; k <= n; ++k) h(k) = saturated ? hnew(unk(k)) : hnew(unk(k)) + f * elev(node(k));
}

}  // namespace assembly_positions

void thread_block(int e, int nthreads, int t, int& first, int& count) {
    const int rem = e % nthreads;
    const int c = (e - rem) / nthreads;
    if (t < rem) {
        count = c + 1;
        first = t * (c + 1) + 1;
    } else {
        count = c;
        first = t * c + rem + 1;
    }
}

namespace {

// The rows of the matrix that the porous-medium Newton pass clears itself, each just before the
// first element that adds into it in the order the split runs the chunks (the rows are then in
// the cache when the elements add into them, and the matrix is not swept once more beforehand):
// a row within one chunk at its first element, a row across two at the start of the chunk that
// runs first. Kept for the two splits used last.
struct RowClearing {
    std::uint64_t key = 0;
    int count = -1, threads = 0, phases = 0;
    std::vector<int> start;  // rows[start[j - 1] .. start[j]) are cleared before pass index j
    std::vector<int> rows;
    std::vector<int> rest;  // first and last + 1 of each run of rows no element adds into
};
RowClearing clearings[2];
int clearing_last = 0;
// The clearing the next pass applies (set by clear_matrix_around_3d_pass).
const RowClearing* pass_clearing = nullptr;

const RowClearing& row_clearing(const PositionTable& t, const ChunkSplit& split) {
    for (const int i : {clearing_last, 1 - clearing_last}) {
        const RowClearing& c = clearings[i];
        if (c.key == t.key && c.count == t.count && c.threads == split.threads && c.phases == split.phases) {
            clearing_last = i;
            return c;
        }
    }
    clearing_last = 1 - clearing_last;
    RowClearing& c = clearings[clearing_last];
    const int e = t.count, chunks = split.phases * split.threads;
    std::vector<int> first(static_cast<std::size_t>(chunks) + 1, e + 1);
    for (int k = 0; k < chunks; ++k) {
        int last = 0;
        split.chunk(k, first[static_cast<std::size_t>(k)], last);
    }
    auto chunk_of = [&first](int j) {
        return static_cast<int>(std::upper_bound(first.begin(), first.end() - 1, j) - first.begin()) - 1;
    };
    // The pass index before which row u is cleared (0: no element adds into it). Of the (at most
    // `phases` neighbouring) chunks adding into the row, the one of the earliest phase runs first.
    auto clear_at = [&](int u) {
        const RowSpan s = t.rows[static_cast<std::size_t>(u)];
        if (s.first == 0) return 0;
        const int cf = chunk_of(s.first), cl = chunk_of(s.last);
        int lead = cf;
        for (int k = cf + 1; k <= cl; ++k)
            if (k % split.phases < lead % split.phases) lead = k;
        return lead == cf ? s.first : first[static_cast<std::size_t>(lead)];
    };
    const int nunk = static_cast<int>(t.rows.size()) - 1;
    c.start.assign(static_cast<std::size_t>(e) + 1, 0);
    c.rest.clear();
    for (int u = 1; u <= nunk; ++u) {
        const int j = clear_at(u);
        if (j != 0) {
            ++c.start[static_cast<std::size_t>(j)];
        } else if (!c.rest.empty() && c.rest.back() == u) {
            c.rest.back() = u + 1;
        } else {
            c.rest.insert(c.rest.end(), {u, u + 1});
        }
    }
    for (int j = 1; j <= e; ++j)
        c.start[static_cast<std::size_t>(j)] += c.start[static_cast<std::size_t>(j) - 1];
    c.rows.assign(static_cast<std::size_t>(c.start[static_cast<std::size_t>(e)]), 0);
    std::vector<int> fill(c.start.begin(), c.start.end() - 1);
    for (int u = 1; u <= nunk; ++u)
        if (const int j = clear_at(u); j != 0)
            c.rows[static_cast<std::size_t>(fill[static_cast<std::size_t>(j) - 1]++)] = u;
    c.key = t.key;
    c.count = e;
    c.threads = split.threads;
    c.phases = split.phases;
    return c;
}

// Matrix values p0 .. p1 - 1 to zero.
void clear_values(std::int64_t p0, std::int64_t p1) {
    using vr_data::r;
    if (p1 > p0) std::fill(r.data() + (p0 - r.lbound()), r.data() + (p1 - r.lbound()), 0.0);
}

void clear_rows_before(const RowClearing& c, int j) {
    using vr_data::ia;
    for (int q = c.start[static_cast<std::size_t>(j) - 1]; q < c.start[static_cast<std::size_t>(j)]; ++q) {
        const int u = c.rows[static_cast<std::size_t>(q)];
        clear_values(ia(u), ia(u + 1));
    }
}

}  // namespace

bool clear_matrix_around_3d_pass() {
    using namespace vr_data;
    pass_clearing = nullptr;
    // Only where the porous-medium pass is the first to add into the matrix and the only 3-D one.
    if (impmat || dual_continuum || usewallleakage || count_3d() <= 0 || ia.size() <= nunk || !r.allocated())
        return false;
    processing_3d = 1;  // the porous-medium pass's table
    const PositionTable& t = positions_3d();
    if (t.count <= 0 || static_cast<int>(t.rows.size()) != nunk + 1) return false;
    const RowClearing& c = row_clearing(t, board_split(t, numthread > 0 ? numthread : 1));
    for (std::size_t i = 0; i < c.rest.size(); i += 2) clear_values(ia(c.rest[i]), ia(c.rest[i + 1]));
    clear_values(ia(nunk + 1), r.lbound() + r.size());
    pass_clearing = &c;
    return true;
}

void global_assembly_3d() {
    using namespace vr_data;
    const double t0 = rt::wall_time();
    const int pass = processing_3d;
    if (pass == 1) {
        if (gowatervolumezone) vwpmzone.fill(0.0);
        if (gowatervolumeselectarea) vwpmarea.fill(0.0);
        if (usewallleakage && do_mass_balance) {
            wallleakagein.fill(0.0);
            wallleakageout.fill(0.0);
        }
    }
    const int e_count = count_3d();
    const int n = nodes_3d();
    keep_geometry_3d();
    const PositionTable* table = &positions_3d();
    const int nthreads = numthread > 0 ? numthread : 1;
    const bool dual_present = dual_continuum;
    // Chunks in a fixed order, shared totals as partials per column of chunks added in column order.
    const ChunkSplit split = board_split(*table, nthreads);
    // The rows left to this pass to clear (see clear_matrix_around_3d_pass), for this split; any
    // other pass, or another split, clears the whole matrix first.
    const RowClearing* clearing = pass_clearing;
    pass_clearing = nullptr;
    if (clearing != nullptr && (pass != 1 || do_mass_balance || clearing->threads != split.threads ||
                                clearing->phases != split.phases || clearing->key != table->key ||
                                clearing->count != table->count)) {
        clear_values(r.lbound(), r.lbound() + r.size());
        clearing = nullptr;
    }
    double totals[6] = {};
    thread_sums::Partials& sums = pass_sums;
    sums.clear();
    sums.bind(totals, 6);
    if (pass == 1 && gowatervolumezone) sums.bind(vwpmzone.data(), vwpmzone.size());
    if (pass == 1 && gowatervolumeselectarea) sums.bind(vwpmarea.data(), vwpmarea.size());
    if (soil_water_balance) sums.bind(stor_depth.data(), stor_depth.size());
    bind_slice_sums(sums);
    sums.start(split.threads);

    // The elements take their nonlinear terms from a table filled once per unknown wherever they use
    // the unknowns' heads as they stand.
    const bool by_unknown = begin_unknown_terms(e_count);

    const int team = std::min(nthreads, split.threads);
    ChunkBoard board(split, team, &sums);
#pragma omp parallel num_threads(team)
    {
        double s_pm = 0.0, s_dual = 0.0, s_init = 0.0, s_soil = 0.0, s_gw = 0.0, s_stor = 0.0;
        double* const locals[6] = {&s_pm, &s_dual, &s_init, &s_soil, &s_gw, &s_stor};
        if (by_unknown) fill_unknown_terms(e_count, n);
        IVec8 node, unk, partner;
        Mat8 a;
        Vec8 b, stor, vol, diag, dualc, dualq, wallc, wallq, h;
        const int* jl =
            jloop.size() >= 64 ? jloop.data() : nullptr;  // 8 x 8, column m - 1: the m-th coupled nodes
        bool dense = jl != nullptr && nlnj == n;          // entry m of row k couples with node m
        for (int k = 1; k <= n && dense; ++k)
            for (int m = 1; m <= nlnj; ++m) dense = dense && jl[(k - 1) + 8 * (m - 1)] == m;
        Mat8x2 dualdq, walldq;
        Element3dState state;
        board.run([&](int first, int last, int col) {
            ColumnTotals<6> column(sums, col, totals, locals);
            for (int j = first; j <= last; ++j) {
                if (clearing != nullptr) clear_rows_before(*clearing, j);
                int iel = 0;
                if (!gather_3d(j, n, iel, node, unk, partner)) continue;
                double vdt = 0.0;
                assembly_element_3d_kept(state, j, unk, a, b, stor, vol, vdt, diag, dualc, dualq, partner,
                                         dualdq, node, wallc, wallq, walldq);

                // Share of the element's volume in the domain of the pass.
                domain_share_3d(iel, n, a, b, stor, vol, diag, vdt);

                // Local hydraulic heads for the balance sums, the flux slices and the flow check.
                if (do_mass_balance || do_flux_volume_calc || do_n_flow_check) heads_3d(n, node, unk, h);

                if (!do_mass_balance) {
                    for (int k = 1; k <= n; ++k) {
                        // No other thread adds into the row while this chunk runs: plain additions. The
                        // storage diagonal belongs to the linear form: the Newton Jacobian holds the
                        // storage derivative on its diagonal already.
                        const int p = unk(k);
                        if (dense && table->width == 8)
                            table->add_row8(j, k, r, &a(k, 1));
                        else if (dense)
                            table->each(j, k, [&](int m, int q) { r(q) += a(k, m); });
                        else
                            table->each(j, k, [&](int m, int q) { r(q) += a(k, jl[(k - 1) + 8 * (m - 1)]); });
                        gb(p) += b(k);
                        if (saturated) r(iadpiv(p)) += diag(k);
                    }
                    if (pass == 1 && (usewallleakage || (dual_present && iprop_dual(iel) != 0))) {
                        for (int k = 1; k <= n; ++k) {
                            const int p = unk(k);
                            if (usewallleakage && ispmwallunknown(p)) {
                                const int q = linkwallnodepm(p - wallnodestartpm + 1);
                                if (saturated) {
                                    couple_linear_atomic(p, q, wallc(k));
                                } else {
                                    couple_newton_atomic(p, q, walldq(k, 1), walldq(k, 2), wallq(k));
                                }
                            }
                            if (dual_present && iprop_dual(iel) != 0) {
                                if (saturated) {
                                    couple_linear_atomic(p, partner(k), dualc(k));
                                } else {
                                    couple_newton_atomic(p, partner(k), dualdq(k, 1), dualdq(k, 2), dualq(k));
                                }
                            }
                        }
                    }
                } else {
                    for (int k = 1; k <= n; ++k) {
                        const int u = unk(k);
                        if (ic(u) == 0) continue;
                        double s = 0.0;
                        for (int m = 1; m <= nlnj; ++m) s += a(k, jloop(k, m)) * h(jloop(k, m));
                        if (fluid_pressure) {
                            atomic_add(
                                qbc_head(u),
                                s * grav + (hnew(u) / (fluid_density(u) * grav) + elev(node(k))) * diag(k));
                        } else {
                            atomic_add(qbc_head(u), s - b(k) + diag(k) * hnew(u));
                        }
                    }
                    if (pass == 1 && usewallleakage) {
                        for (int k = 1; k <= n; ++k) {
                            const int w = unk(k);
                            if (!ispmwallunknown(w)) continue;
                            const int p = linkwallnodepm(w - wallnodestartpm + 1);
                            atomicupdate(-wallc(k) * (hnew(p) - hnew(w)), wallleakagein(p),
                                         wallleakageout(p));
                            // What leaks through the wall into w is what a hold at either side
                            // does not have to supply, or must take away.
                            const double into = wallc(k) * (hnew(p) - hnew(w));
                            if (ic(w) != 0) atomic_add(qbc_head(w), -into);
                            if (ic(p) != 0) atomic_add(qbc_head(p), into);
                        }
                    }
                    if (pass == 1 && dual_present && iprop_dual(iel) != 0) {
                        for (int k = 1; k <= n; ++k) {
                            const double x = (hnew(partner(k)) - hnew(unk(k))) * dualc(k);
                            atomic_add(flexch_flux(partner(k) - nn), x);
                            // The balance books a dual node's exchange as a flux at its own
                            // porous-medium node; the part with a wall's other side goes to the
                            // unknown of that side.
                            const int own = link_d2pm(partner(k) - nn);
                            if (own != unk(k)) {
                                atomic_add(qbc_head(own), x);
                                atomic_add(qbc_head(unk(k)), -x);
                            }
                        }
                    }
                }

                if (!steady_state) {
                    if (pass == 1) {
                        for (int k = 1; k <= n; ++k) s_pm += stor(k);
                        if (do_mass_balance) {
                            for (int k = 1; k <= n; ++k) {
                                if (gowatervolumezone) thread_sums::add(vwpmzone(iprop(iel)), vol(k));
                                if (gowatervolumeselectarea && iselectarea_pm(iel) > 0)
                                    thread_sums::add(vwpmarea(iselectarea_pm(iel)), vol(k));
                            }
                        }
                        if (soil_water_balance) {
                            for (int k = 1; k <= n; ++k) {
                                if (hnew(unk(k)) < 0.0) {
                                    s_soil += vol(k);
                                } else {
                                    s_gw += vol(k);
                                }
                                s_stor += vol(k);
                            }
                            for (int i = 1; i <= swb_ndepths; ++i)
                                watervolaccumatdepth(n, node.v, vol.v, swb_depths(i), stor_depth(i));
                        }
                    } else if (pass == 3) {
                        for (int k = 1; k <= n; ++k) s_dual += stor(k);
                    }
                    if (first_timestep)
                        for (int k = 1; k <= n; ++k) s_init += hold(unk(k)) * vdt;
                }

                if (do_mass_balance) {
                    if (pass == 1) {
                        double sum = 0.0;
                        for (int k = 1; k <= n; ++k) {
                            sum += vol(k);
                            atomic_add(volwatercontentpm(node(k)), vol(k));
                            if (dofvolconcthresh) atomic_add(vwaternodal(node(k)), vol(k));
                        }
                        atomic_add(vwaterpmelem(iel), sum);
                    } else if (pass == 3) {
                        for (int k = 1; k <= n; ++k)
                            atomic_add(volwatercontentdual(pmduallinkloc(node(k))), vol(k));
                    }
                }

                if (do_flux_volume_calc && fvolelems(j) != 0) {
                    const int layer = ne2d > 0 ? (j - 1) / ne2d : 0;
                    const int half = n / 2;
                    for (int s = 1; s <= n_fvol; ++s) {
                        // Flux into the slice's active nodes of local nodes k0..k1 from contributing nodes
                        // outside it; v maps a local node to the porous-medium node tested.
                        auto slice_flux = [&](int k0, int k1, auto v) {
                            double f = 0.0;
                            for (int k = k0; k <= k1; ++k) {
                                if (!in_fluid_slice(fluid_slice_active, s, v(k))) continue;
                                for (int l = 1; l <= n; ++l) {
                                    if (l == k) continue;
                                    if (!in_fluid_slice(fluid_slice_active, s, v(l)) &&
                                        in_fluid_slice(fluid_slice_contributing, s, v(l)))
                                        f += (h(l) - h(k)) * a(k, l);
                                }
                            }
                            return f;
                        };
                        if (pass == 1) {
                            auto pm = [&](int k) { return node(k); };
                            const double fb = slice_flux(1, half, pm);
                            atomicupdate(-fb, fluid_slice_mat(s, 1), fluid_slice_mat_neg(s, 1));
                            if (fvolbylayer(s) != 0 || fvolbysheet(s) != 0)
                                atomicupdate(-fb, fluid_slice_layer_pm(s, layer + 1),
                                             fluid_slice_layer_pm_neg(s, layer + 1));
                            const double ft = slice_flux(half + 1, n, pm);
                            atomicupdate(-ft, fluid_slice_mat(s, 1), fluid_slice_mat_neg(s, 1));
                            if (fvolbylayer(s) != 0) {
                                atomicupdate(-ft, fluid_slice_layer_pm(s, layer + 1),
                                             fluid_slice_layer_pm_neg(s, layer + 1));
                            } else if (fvolbysheet(s) != 0) {
                                atomicupdate(-ft, fluid_slice_layer_pm(s, layer + 2),
                                             fluid_slice_layer_pm_neg(s, layer + 2));
                            }
                        } else if (pass == 3) {
                            auto dl = [&](int k) { return link_d2pm(unk(k) - nn); };
                            const double f = slice_flux(1, n, dl);
                            atomicupdate(-f, fluid_slice_mat(s, 3), fluid_slice_mat_neg(s, 3));
                        }
                    }
                }

                if (do_n_flow_check) add_inflows(n, h, a, unk);
            }
        });
    }
    sums.finish();
    const double s_pm = totals[0], s_dual = totals[1], s_init = totals[2], s_soil = totals[3],
                 s_gw = totals[4], s_stor = totals[5];

    end_unknown_terms();

    if (pass == 3 && freezing_thawing && dual_freezing_by_pm_temperature && !saturated && !quasi_steady_gw)
        store_dual_ice(e_count, n);

    if (!steady_state) {
        if (pass == 1) {
            totmacc_pm += s_pm;
            stor_soil += s_soil;
            stor_gw += s_gw;
            stor_pm += s_stor;
        } else if (pass == 3) {
            totmacc_dual += s_dual;
        }
        fmass_init += s_init;
    }
    if (do_mass_balance) {
        if (pass == 1) {
            const int m = static_cast<int>(volwatercontentpm.size());
#pragma omp parallel for num_threads(nthreads) schedule(static)
            for (int i = 1; i <= m; ++i) volwatercontentpm(i) /= nodal_3d_volume(i);
        } else if (pass == 3) {
#pragma omp parallel for num_threads(nthreads) schedule(static)
            for (int i = 1; i <= nndual; ++i) volwatercontentdual(i) /= nodal_3d_volume(link_d2pm(i));
        }
    }
    wctime_assembly += rt::wall_time() - t0;
}

void global_assembly_2d() {
    using namespace vr_data;
    const double t0 = rt::wall_time();
    const bool olf = olf_pass();
    const int pass = processing_2d;
    // Each domain clears its own arrays: the overland pass must not wipe the fracture leakage
    // areas that the fracture pass has just filled.
    if (olf) {
        if (gowatervolumezone) vwolfzone.fill(0.0);
        if (gowatervolumeselectarea) vwolfarea.fill(0.0);
        if (exchange_for_olf_zones) exchange_fluid_olfz.fill(0.0);
        if (!do_mass_balance) {
            bottom_leakage_area.fill(0.0);
            bottom_leakage_flux.fill(0.0);
            if (dual_continuum) bottom_leakage_flux_dual.fill(0.0);
            if (existbc_reservoirspillway) a_olf_flux.fill(0.0);
        }
    } else if (frac_scheme == 1) {
        // The leakage is summed by the balance pass: a second one must not add to the first.
        if (!do_mass_balance) frac_leakage_area.fill(0.0);
        frac_leakage_flux.fill(0.0);
    }
    keep_geometry_2d(olf);
    const PositionTable* table = &positions_2d();
    const int nthreads = numthread > 0 ? numthread : 1;
    // Chunks in a fixed order, shared totals as partials per column of chunks added in column order.
    const ChunkSplit split = board_split(*table, nthreads);
    double totals[4] = {};
    thread_sums::Partials& sums = pass_sums;
    sums.clear();
    sums.bind(totals, 4);
    if (olf && gowatervolumezone) sums.bind(vwolfzone.data(), vwolfzone.size());
    if (olf && gowatervolumeselectarea) sums.bind(vwolfarea.data(), vwolfarea.size());
    if (olf && exchange_for_olf_zones) sums.bind(exchange_fluid_olfz.data(), exchange_fluid_olfz.size());
    bind_slice_sums(sums);
    sums.start(split.threads);

    const int team = std::min(nthreads, split.threads);
    ChunkBoard board(split, team, &sums);
#pragma omp parallel num_threads(team)
    {
        double s_frac = 0.0, s_olf = 0.0, s_stor = 0.0, s_init = 0.0;
        double* const locals[4] = {&s_frac, &s_olf, &s_stor, &s_init};
        IVec8 node, unk, partner, dual;
        Mat8 a;
        Vec8 b, stor, vol, diag, cx, qx, cf, qf, cd, qd, h, d;
        Mat8x2 jx, jf, jd;
        board.run([&](int first, int last, int col) {
            ColumnTotals<4> column(sums, col, totals, locals);
            for (int m = first; m <= last; ++m) {
                int n = 0;
                if (!gather_2d(m, n, node, unk, partner)) continue;
                double vdt = 0.0;
                assembly_element_2d(m, node, unk, n, a, b, stor, vol, vdt, diag, jx, cx, qx, jf, cf, qf, dual,
                                    jd, cd, qd);

                // Local heads: density-scaled elevation heads, and the overland depths.
                heads_2d(n, node, unk, h);
                if (olf)
                    for (int k = 1; k <= n; ++k) d(k) = comp_min_depth(hnew(unk(k)));

                if (!do_mass_balance) {
                    for (int k = 1; k <= n; ++k) {
                        const int p = unk(k);
                        for (int l = 1; l <= n; ++l) add_at(table->at(m, k, l), a(k, l));
                        atomic_add(gb(p), b(k));
                        if (saturated) add_diag_atomic(p, diag(k));
                    }
                    if (!olf && frac_scheme == 1) {
                        for (int k = 1; k <= n; ++k) {
                            if (saturated)
                                couple_linear_atomic(unk(k), node(k), cf(k));
                            else
                                couple_newton_atomic(unk(k), node(k), jf(k, 1), jf(k, 2), qf(k));
                        }
                    }
                    if (olf && olf_scheme == 1) {
                        const bool with_dual = dual_continuum && iprop_dual(iolf_3d_elem_map(m)) != 0;
                        for (int k = 1; k <= n; ++k) {
                            const int p = unk(k);
                            couple_newton_atomic(p, partner(k), jx(k, 1), jx(k, 2), qx(k));
                            atomic_add(bottom_leakage_flux(p), qx(k));
                            // A saturated run forms no surface exchange, so no dual unknown is named.
                            if (with_dual && dual(k) != 0) {
                                couple_newton_atomic(p, dual(k), jd(k, 1), jd(k, 2), qd(k));
                                atomic_add(bottom_leakage_flux_dual(p), qd(k));
                            }
                        }
                    }
                } else {
                    // The exchange into each node from its porous-medium partner (and from the
                    // dual continuum under the surface): a held node or partner supplies the rest;
                    // a fracture's is its leakage, counted out of the fracture.
                    const bool fracnodes = !olf && frac_scheme == 1;
                    const bool with_dual =
                        olf && olf_scheme == 1 && dual_continuum && iprop_dual(iolf_3d_elem_map(m)) != 0;
                    for (int k = 1; k <= n; ++k) {
                        const int u = unk(k);
                        const double x = fracnodes ? fracture_inflow(u, node(k), cf(k), qf(k)) : qx(k);
                        if (fracnodes) atomic_add(frac_leakage_flux(u), -x);
                        const double xd = with_dual && dual(k) != 0 ? qd(k) : 0.0;
                        if (ic(u) != 0) {
                            double s = 0.0;
                            for (int l = 1; l <= n; ++l) s += a(k, l) * h(l);
                            atomic_add(qbc_head(u), s - b(k) + diag(k) * hnew(u) - x - xd);
                        }
                        if (ic(partner(k)) != 0) atomic_add(qbc_head(partner(k)), x);
                        if (xd != 0.0 && ic(dual(k)) != 0) atomic_add(qbc_head(dual(k)), xd);
                    }
                    if (olf && exchange_for_olf_zones && olf_scheme == 1) {
                        double sum = 0.0;
                        for (int k = 1; k <= n; ++k) sum += qx(k);
                        thread_sums::add(exchange_fluid_olfz(iolf_id_elem(m)), sum);
                    }
                    if (!steady_state) {
                        for (int k = 1; k <= n; ++k) {
                            if (!olf) {
                                s_frac += stor(k);
                            } else {
                                s_olf += stor(k);
                                s_stor += vol(k);
                                if (gowatervolumezone) thread_sums::add(vwolfzone(iolf_id_elem(m)), vol(k));
                                if (gowatervolumeselectarea && iselectarea_olf(m) > 0)
                                    thread_sums::add(vwolfarea(iselectarea_olf(m)), vol(k));
                            }
                        }
                    }
                    if (olf) {
                        double sum = 0.0;
                        for (int k = 1; k <= n; ++k) {
                            double q = 0.0;
                            for (int l = 1; l <= n; ++l)
                                if (h(l) > h(k) && d(l) > 0.0) q += (h(k) - h(l)) * a(k, l);
                            atomic_add(flowrateolf(pmolflinkloc(node(k))), q);
                            if (hydrograph) {
                                const int g = hydgrf_node_is(unk(k));
                                if (g != 0) {
                                    double qh = 0.0;
                                    for (int l = 1; l <= n; ++l)
                                        if (hydgrf_node_is(unk(l)) != g && h(l) > h(k) && d(l) > 0.0)
                                            qh += (h(k) - h(l)) * a(k, l);
                                    atomic_add(a_olf_flux(unk(k)), qh);
                                }
                            }
                            sum += vol(k);
                            if (dofvolconcthresh) atomic_add(vwaternodal(link_pm2olf(node(k))), vol(k));
                        }
                        vwaterolfelem(m) = sum;
                        if (go_spatial_hgrf_info) {
                            for (int k = 1; k <= n; ++k)
                                for (int l = 1; l <= n; ++l)
                                    if (h(l) > h(k) && d(l) > 0.0)
                                        amatholf(m, (k - 1) * olfnln + l) = (h(k) - h(l)) * a(k, l);
                        }
                    }
                }

                if (!steady_state && first_timestep)
                    for (int k = 1; k <= n; ++k) s_init += hold(unk(k)) * vdt;

                if (do_flux_volume_calc) {
                    for (int s = 1; s <= n_fvol; ++s) {
                        double fl = 0.0;
                        for (int k = 1; k <= n; ++k) {
                            if (!in_fluid_slice(fluid_slice_active, s, node(k))) continue;
                            for (int l = 1; l <= n; ++l)
                                if (l != k && !in_fluid_slice(fluid_slice_active, s, node(l)) &&
                                    in_fluid_slice(fluid_slice_contributing, s, node(l)))
                                    fl += (h(l) - h(k)) * a(k, l);
                        }
                        atomicupdate(-fl, fluid_slice_mat(s, pass), fluid_slice_mat_neg(s, pass));
                    }
                }

                if (do_n_flow_check) add_inflows(n, h, a, unk);
            }
        });
    }
    sums.finish();
    const double s_frac = totals[0], s_olf = totals[1], s_stor = totals[2], s_init = totals[3];
    totmacc_frac += s_frac;
    totmacc_olf += s_olf;
    stor_olf += s_stor;
    fmass_init += s_init;
    wctime_assembly += rt::wall_time() - t0;
}

}  // namespace tnw
