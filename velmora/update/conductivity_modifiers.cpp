// Modifiers of the element conductivities applied before each flow solve, each from its own input.
#include "velmora/update/conductivity_modifiers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "tnwcommon/elementsearch/elementsearchmod.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/update/preprocess_all.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Fraction of the interval [ton, toff] reached at t; an interval of zero length takes its start.
double fraction(double t, double ton, double toff) {
    return toff > ton ? (t - ton) / (toff - ton) : 0.0;
}

// Reduces the three conductivities of element e by factor f, never below kmin and never up.
void reduce(int e, double f, double kmin) {
    auto r = [f, kmin](double& k) { k = std::min(k, std::max(f * k, kmin)); };
    r(vd::kxx(e));
    r(vd::kyy(e));
    r(vd::kzz(e));
}

bool excavated(int e) {
    return vd::domineplan && vd::mineplan.isexcavated(e);
}

// Only listed elements are ever marked frozen: after one full clear, clearing them is enough.
void clear_permafrost_once() {
    static bool cleared = false;
    if (!cleared) {
        vd::permafrost_3d_element.fill(0);
        cleared = true;
    }
}

// Permafrost entries first..last at t: their elements' frozen flags are cleared, then each entry
// inside one of its intervals sets its element. The arrays are taken through plain pointers: the
// byte-sized flags would otherwise make every store look as if it could move the arrays.
void permafrost_entries(int first, int last, double t) {
    using namespace vr_data;
    if (last < first) return;
    const int* elem = &jperm(first);
    const int* nint = &nintperm(first);
    const std::int64_t ld = tonperm.size(1), ldf = perm_flag.size(1);
    // Entry first of column 1 (interval 1; for the initial conductivities, entry first's column).
    const double* ton = tonperm.data() + (first - tonperm.lbound(1));
    const double* toff = toffperm.data() + (first - toffperm.lbound(1));
    const std::uint8_t* flag = perm_flag.data() + (first - perm_flag.lbound(1));
    const double* kinit = perm_k_init.data() + (first - perm_k_init.lbound(2)) * perm_k_init.size(1);
    const std::int64_t ldk = perm_k_init.size(1);
    std::uint8_t* frozen = permafrost_3d_element.data();
    const std::int64_t flb = permafrost_3d_element.lbound();
    double* kx = kxx.data();
    double* ky = kyy.data();
    double* kz = kzz.data();
    const std::int64_t klb = kxx.lbound();
    const double pk1 = perm_k(1), pk2 = perm_k(2), pk3 = perm_k(3);
    const int count = last - first + 1;
    for (int i = 0; i < count; ++i) {
        TNW_RT_CHECK_INDEX(elem[i], flb, permafrost_3d_element.ubound());
        frozen[elem[i] - flb] = 0;
    }
    for (int i = 0; i < count; ++i) {
        const int n = nint[i];
        int j = 0;
        for (int jj = 1; jj <= n; ++jj)
            if (ton[i + (jj - 1) * ld] <= t && t <= toff[i + (jj - 1) * ld]) {
                j = jj;
                break;
            }
        if (j == 0) continue;
        const bool last_interval = j >= n;
        const bool l = flag[i + (j - 1) * ldf] != 0;
        const bool nx = last_interval ? l : flag[i + j * ldf] != 0;
        const double s = fraction(t, ton[i + (j - 1) * ld], toff[i + (j - 1) * ld]);
        auto ramp = [&](double frozen_value, double unfrozen) {
            const double start = l ? frozen_value : unfrozen;
            const double end = last_interval ? start : (nx ? frozen_value : unfrozen);
            return start + s * (end - start);
        };
        const int e = elem[i];
        TNW_RT_CHECK_INDEX(e, klb, kxx.ubound());
        const double* ki = kinit + i * ldk;
        kx[e - klb] = ramp(pk1, ki[0]);
        ky[e - klb] = ramp(pk2, ki[1]);
        kz[e - klb] = ramp(pk3, ki[2]);
        if (goperm_por) por(e) = static_cast<float>(ramp(perm_por, perm_por_init(first + i)));
        if (transport && goperm_dstar) {
            const double d = ramp(perm_dstar, perm_dstar_init(first + i));
            if (!(diffrac(1) > static_cast<double>(1.0e-30f)))
                fatalerror("Permafrost diffusion coefficient for species 1 is < 1e-30.");
            tort(e) = d / diffrac(1);
        }
        frozen[e - flb] = last_interval ? l : (l || nx);
    }
}

// Soil-frost entries first..last at t.
void soilfrost_entries(int first, int last, double t) {
    using namespace vr_data;
    for (int i = first; i <= last; ++i) {
        const int e = jsoilfrost(i);
        int j = 0;
        for (int jj = 1; jj <= nintsoilfrost(i); ++jj)
            if (ton_soilfrost(i, jj) < t && t <= toff_soilfrost(i, jj)) {
                j = jj;
                break;
            }
        if (j == 0) {
            kxx(e) = soilfrost_kxx_init(i);
            kyy(e) = soilfrost_kyy_init(i);
            kzz(e) = soilfrost_kzz_init(i);
        } else if (soil_frost_k_ratio) {
            const double v = k_soilfrost(i, j);
            kxx(e) = soilfrost_kxx_init(i) * v;
            kyy(e) = soilfrost_kyy_init(i) * v;
            kzz(e) = soilfrost_kzz_init(i) * v;
        } else {
            kxx(e) = kyy(e) = kzz(e) = k_soilfrost(i, j);
        }
    }
}

// The panels a time-dependent zone applies at t: the first panel p < n with ton(p) < t <=
// ton(p + 1) (0 for none), then the last panel n when t lies after its start.
struct TvkPanels {
    int p = 0;
    bool last = false;
};

TvkPanels tvk_panels(int z, double t) {
    using namespace vr_data;
    TvkPanels a;
    const int n = tvk_npanel(z);
    for (int p = 1; p <= n - 1; ++p)
        if (tvk_ton(z, p) < t && t <= tvk_ton(z, p + 1)) {
            a.p = p;
            break;
        }
    a.last = n >= 1 && t > tvk_ton(z, n);
    return a;
}

// Clears the work times of the elements of entries first..last of time-dependent zone z.
void tvk_reset(int z, int first, int last) {
    for (int k = first; k <= last; ++k) vd::tvk_ton_max(vd::tvk_elist(z, k)) = -DBL_MAX;
}

// Panel p of time-dependent zone z on its entries first..last: an element takes the panel's
// values unless a panel that started later has set it in this call. ton_max(e) is the work time of
// element e.
template <class WorkTime>
void tvk_apply(int z, int p, int first, int last, WorkTime&& ton_max) {
    using namespace vr_data;
    const double ton = tvk_ton(z, p);
    for (int k = first; k <= last; ++k) {
        const int e = tvk_elist(z, k);
        double& w = ton_max(e);
        if (w <= ton) {
            w = ton;
            kxx(e) = tvk_kx(z, p, k);
            kyy(e) = tvk_ky(z, p, k);
            kzz(e) = tvk_kz(z, p, k);
        }
    }
}

void tvk_zone(int z, TvkPanels a, int first, int last) {
    auto ton_max = [](int e) -> double& { return vd::tvk_ton_max(e); };
    if (a.p > 0) tvk_apply(z, a.p, first, last, ton_max);
    if (a.last) tvk_apply(z, vd::tvk_npanel(z), first, last, ton_max);
}

// The active panel of impedance zone z at t (kred_ton < t <= kred_toff), 0 when the zone is
// skipped at t; on the first step after the stored update time the zone takes new factors from
// the saturations of the previous step.
int kred_panel(int z, double t) {
    using namespace vr_data;
    const int np = kred_npanel(z);
    if (np <= 0 || !(t > kred_ton(z, 1))) return 0;
    int p = 1;
    while (kred_toff(z, p) < t)
        if (++p > np) return 0;
    if (t <= kred_ton(z, p)) return 0;
    if (t > kred_tupdate(z)) {
        kred_tupdate(z) = p < np ? kred_ton(z, p + 1) : DBL_MAX;
        for (int k = 1; k <= kred_nelem(z); ++k)
            kred_factor(z, k) = std::pow(10.0, -kred_imped(z) * satpm_old(kred_elist(z, k)));
    }
    return p;
}

// Reduces the elements of entries first..last of impedance zone z by their stored factors.
void kred_entries(int z, int first, int last) {
    using namespace vr_data;
    for (int k = first; k <= last; ++k) {
        const int e = kred_elist(z, k);
        if (excavated(e)) continue;
        reduce(e, kred_factor(z, k), kred_kmin(z));
    }
}

// The last entry from `next` on whose element lies below `bound` (next - 1 when there is none), for
// a walk of a list block by block [b0, bound). False when an entry taken has its element below b0:
// the list runs out of element order and cannot be applied block by block.
template <class Elem>
bool take_block(int& next, int n, int b0, int bound, int& last, Elem elem) {
    int k = next;
    for (; k <= n; ++k) {
        const int e = elem(k);
        if (e >= bound) break;
        if (e < b0) return false;
    }
    last = k - 1;
    return true;
}

// Zone counts up to which the time-dependent and impedance zones keep their walk positions on the
// stack; models with more zones apply those modifiers in whole-list passes.
constexpr int max_block_zones = 64;

// Elements per block of the block-wise update; the work times of the time-dependent zones are
// kept per block in a scratch of this size.
constexpr int max_block = 2048;

}  // namespace

void permafrost_k() {
    using namespace vr_data;
    if (num_perm_elems <= 0) return;
    clear_permafrost_once();
    permafrost_entries(1, num_perm_elems, sim_time);
}

void soilfrost_k() {
    using namespace vr_data;
    if (num_soilfrost_elems <= 0) return;
    soilfrost_entries(1, num_soilfrost_elems, sim_time);
}

void time_depend_k() {
    using namespace vr_data;
    const double t = sim_time;
    // Only the listed elements' entries are read in this call.
    for (int z = 1; z <= tvk_nzone; ++z) tvk_reset(z, 1, tvk_nelem(z));
    for (int z = 1; z <= tvk_nzone; ++z) tvk_zone(z, tvk_panels(z, t), 1, tvk_nelem(z));
}

void k_red_by_impedance(double t) {
    using namespace vr_data;
    for (int z = 1; z <= kred_nzone; ++z)
        if (kred_panel(z, t) > 0) kred_entries(z, 1, kred_nelem(z));
}

namespace {

// The modifiers fused into the block walk; a modifier is fused only when every earlier one is.
struct Fused {
    bool perm = false, soil = false, tvk = false, kred = false;
};

// The block walk of update_element_k: each block's reset followed by the fused modifiers' entries
// of that block. False, with the walk stopped, as soon as a fused list turns out not to run in
// element order.
bool walk_blocks(double t, int block, const Fused& f) {
    using namespace vr_data;
    // What the block-wise modifiers decide once per call: zone panels and impedance factors.
    if (f.perm) clear_permafrost_once();
    TvkPanels tvk_on[max_block_zones];
    int tvk_next[max_block_zones], tvk_last[max_block_zones];
    if (f.tvk)
        for (int z = 1; z <= tvk_nzone; ++z) {
            tvk_on[z - 1] = tvk_panels(z, t);
            tvk_next[z - 1] = 1;
        }
    bool kred_on[max_block_zones];
    int kred_next[max_block_zones];
    if (f.kred)
        for (int z = 1; z <= kred_nzone; ++z) {
            kred_on[z - 1] = kred_panel(z, t) > 0;
            kred_next[z - 1] = 1;
        }
    // Start time of the panel that last set each element of the block (the zones' work times).
    double ton_max[max_block];
    int base = 1;
    auto block_ton_max = [&](int e) -> double& { return ton_max[e - base]; };

    int perm_next = 1, soil_next = 1;
    for (int b0 = 1; b0 <= std::max(ne, 1); b0 += block) {
        // Elements b0..b1 - 1.
        const int b1 = ne - b0 < block ? ne + 1 : b0 + block;
        setkinitial(b0, b1 - 1);
        base = b0;
        int last = 0;
        if (f.perm) {
            if (!take_block(perm_next, num_perm_elems, b0, b1, last, [](int i) { return jperm(i); }))
                return false;
            permafrost_entries(perm_next, last, t);
            perm_next = last + 1;
        }
        if (f.soil) {
            if (!take_block(soil_next, num_soilfrost_elems, b0, b1, last,
                            [](int i) { return jsoilfrost(i); }))
                return false;
            soilfrost_entries(soil_next, last, t);
            soil_next = last + 1;
        }
        if (f.tvk) {
            for (int z = 1; z <= tvk_nzone; ++z) {
                auto elem = [z](int k) { return tvk_elist(z, k); };
                if (!take_block(tvk_next[z - 1], tvk_nelem(z), b0, b1, tvk_last[z - 1], elem)) return false;
                for (int k = tvk_next[z - 1]; k <= tvk_last[z - 1]; ++k) block_ton_max(elem(k)) = -DBL_MAX;
            }
            for (int z = 1; z <= tvk_nzone; ++z) {
                const TvkPanels a = tvk_on[z - 1];
                if (a.p > 0) tvk_apply(z, a.p, tvk_next[z - 1], tvk_last[z - 1], block_ton_max);
                if (a.last) tvk_apply(z, tvk_npanel(z), tvk_next[z - 1], tvk_last[z - 1], block_ton_max);
                tvk_next[z - 1] = tvk_last[z - 1] + 1;
            }
        }
        if (f.kred)
            for (int z = 1; z <= kred_nzone; ++z) {
                if (!take_block(kred_next[z - 1], kred_nelem(z), b0, b1, last,
                                [z](int k) { return kred_elist(z, k); }))
                    return false;
                if (kred_on[z - 1]) kred_entries(z, kred_next[z - 1], last);
                kred_next[z - 1] = last + 1;
            }
    }
    // Every entry must have been taken (an element number above the mesh stops the walk).
    bool all = (!f.perm || perm_next > num_perm_elems) && (!f.soil || soil_next > num_soilfrost_elems);
    for (int z = 1; f.tvk && z <= tvk_nzone; ++z) all = all && tvk_next[z - 1] > tvk_nelem(z);
    for (int z = 1; f.kred && z <= kred_nzone; ++z) all = all && kred_next[z - 1] > kred_nelem(z);
    return all;
}

}  // namespace

void update_element_k(double t, int block) {
    using namespace vr_data;
    block = std::clamp(block, 1, max_block);
    const bool perm = num_perm_elems > 0;
    const bool soil = num_soilfrost_elems > 0;
    const bool tvk = time_dependent_k;
    const bool kred = k_reduction_by_impedance;

    // Each modifier changes every element on its own, so a modifier whose list runs in element
    // order can be applied block by block right after the reset of the block, while the block's
    // conductivities are in cache; every element still sees the same operations in the same order.
    // The modifiers after too many zones run afterwards in whole-list passes, as does everything
    // after the mine plan when there is one. After the reset each modifier gives every element the
    // same values whatever it held before, so a walk that meets a list out of element order is
    // simply done again in whole-list passes. Without element conductivities there is no reset to
    // stream with (nor, in a model that was read, any modifier).
    Fused f;
    if (k_variable) {
        f.perm = perm;
        f.soil = soil;
        f.tvk = tvk && tvk_nzone <= max_block_zones;
        f.kred = kred && f.tvk == tvk && !domineplan && kred_nzone <= max_block_zones;
        if (!walk_blocks(t, block, f)) {
            f = Fused{};
            setkinitial();
        }
    }
    if (perm && !f.perm) permafrost_k();
    if (soil && !f.soil) soilfrost_k();
    if (tvk && !f.tvk) time_depend_k();
    if (domineplan) mineplan.kchangebymining(t);
    if (kred && !f.kred) k_red_by_impedance(t);
}

void kreductionbytempraster(double t) {
    using namespace vr_data;
    for (int r = 1; r <= ntvktempraster; ++r) {
        auto& rec = tvktempraster(r);
        if (rec.table.empty() || rec.table.gettime(1) > t) continue;
        rec.table.updatetimepanel(t);
        if (t > rec.sattime) {
            rec.sattime = rec.table.getrighttime();
            for (int k = 1; k <= rec.chosenelems.size(); ++k) rec.satstart(k) = satpm_old(rec.chosenelems(k));
        }
        for (int k = 1; k <= rec.chosenelems.size(); ++k) {
            const int e = rec.chosenelems(k);
            double cx = 0.0, cy = 0.0;
            elementsearchmod::elementcentroid2d(e, cx, cy);
            const double v = rec.table.getvalue(cx, cy, t, rec.interpolate, false);
            tvktemprasterfactor(e) =
                v >= rec.freezingtemp ? 1.0 : std::pow(10.0, -rec.impedance * rec.satstart(k));
        }
    }
    for (int r = 1; r <= ntvktempraster; ++r) {
        auto& rec = tvktempraster(r);
        if (rec.table.empty() || rec.table.gettime(1) > t) continue;
        for (int e : rec.chosenelems) {
            if (excavated(e)) continue;
            const double f = tvktemprasterfactor(e);
            if (f == 1.0) continue;
            tvktemprasterfactor(e) = 1.0;
            reduce(e, f, rec.minimumk);
        }
    }
}

void settvwallk() {
    using namespace vr_data;
    const double t = sim_time;
    for (int m = 1; m < tvwallkelemptr(tvwallkcount + 1); ++m) tvwallkbesttime(tvwallkelem(m)) = -DBL_MAX;
    for (int i = 1; i <= tvwallkcount; ++i) {
        auto& table = tvwallk(i);
        if (table.empty() || table.gettime(1) > t) continue;
        table.cachetimepanel(t);
        const int p = table.queryindex(t);
        if (p == 0) continue;
        const double g = table.gettime(p);
        const double v = table.queryvalue(t, false);
        for (int m = tvwallkelemptr(i); m < tvwallkelemptr(i + 1); ++m) {
            const int e = tvwallkelem(m);
            if (g >= tvwallkbesttime(e)) {
                tvwallkbesttime(e) = g;
                wallk(e) = v;
            }
        }
    }
}

}  // namespace tnw
