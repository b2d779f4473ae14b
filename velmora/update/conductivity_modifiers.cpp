#include "velmora/update/conductivity_modifiers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "tnwcommon/elementsearch/elementsearchmod.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Fraction of the interval [ton, toff] reached at t; an interval of zero length takes its start.
double fraction(double t, double ton, double toff) { return toff > ton ? (t - ton) / (toff - ton) : 0.0; }

// Reduces the three conductivities of element e by factor f, never below kmin and never up.
void reduce(int e, double f, double kmin) {
    auto r = [f, kmin](double& k) { k = std::min(k, std::max(f * k, kmin)); };
    r(vd::kxx(e));
    r(vd::kyy(e));
    r(vd::kzz(e));
}

bool excavated(int e) { return vd::domineplan && vd::mineplan.isexcavated(e); }

}  // namespace

void permafrost_k() {
    using namespace vr_data;
    if (num_perm_elems <= 0) return;
    const double t = sim_time;
    permafrost_3d_element.fill(0);
    for (int i = 1; i <= num_perm_elems; ++i) {
        const int n = nintperm(i);
        int j = 0;
        for (int jj = 1; jj <= n; ++jj)
            if (tonperm(i, jj) <= t && t <= toffperm(i, jj)) {
                j = jj;
                break;
            }
        if (j == 0) continue;
        const bool last = j >= n;
        const bool l = perm_flag(i, j) != 0;
        const bool nx = last ? l : perm_flag(i, j + 1) != 0;
        const double s = fraction(t, tonperm(i, j), toffperm(i, j));
        auto ramp = [&](double frozen, double unfrozen) {
            const double start = l ? frozen : unfrozen;
            const double end = last ? start : (nx ? frozen : unfrozen);
            return start + s * (end - start);
        };
        const int e = jperm(i);
        kxx(e) = ramp(perm_k(1), perm_k_init(1, i));
        kyy(e) = ramp(perm_k(2), perm_k_init(2, i));
        kzz(e) = ramp(perm_k(3), perm_k_init(3, i));
        if (goperm_por) por(e) = static_cast<float>(ramp(perm_por, perm_por_init(i)));
        if (transport && goperm_dstar) {
            const double d = ramp(perm_dstar, perm_dstar_init(i));
            if (!(diffrac(1) > static_cast<double>(1.0e-30f)))
                fatalerror("Permafrost diffusion coefficient for species 1 is < 1e-30.");
            tort(e) = d / diffrac(1);
        }
        permafrost_3d_element(e) = last ? l : (l || nx);
    }
}

void soilfrost_k() {
    using namespace vr_data;
    if (num_soilfrost_elems <= 0) return;
    const double t = sim_time;
    for (int i = 1; i <= num_soilfrost_elems; ++i) {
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

void time_depend_k() {
    using namespace vr_data;
    const double t = sim_time;
    tvk_ton_max.fill(-DBL_MAX);
    auto apply = [](int z, int p) {
        for (int k = 1; k <= tvk_nelem(z); ++k) {
            const int e = tvk_elist(z, k);
            if (tvk_ton_max(e) <= tvk_ton(z, p)) {
                tvk_ton_max(e) = tvk_ton(z, p);
                kxx(e) = tvk_kx(z, p, k);
                kyy(e) = tvk_ky(z, p, k);
                kzz(e) = tvk_kz(z, p, k);
            }
        }
    };
    for (int z = 1; z <= tvk_nzone; ++z) {
        const int n = tvk_npanel(z);
        for (int p = 1; p <= n - 1; ++p)
            if (tvk_ton(z, p) < t && t <= tvk_ton(z, p + 1)) {
                apply(z, p);
                break;
            }
        if (n >= 1 && t > tvk_ton(z, n)) apply(z, n);
    }
}

void k_red_by_impedance(double t) {
    using namespace vr_data;
    for (int z = 1; z <= kred_nzone; ++z) {
        const int np = kred_npanel(z);
        if (np <= 0 || !(t > kred_ton(z, 1))) continue;
        int p = 1;
        bool skip = false;
        while (kred_toff(z, p) < t) {
            ++p;
            if (p > np) {
                skip = true;
                break;
            }
        }
        if (skip || t <= kred_ton(z, p)) continue;
        if (t > kred_tupdate(z)) {
            kred_tupdate(z) = p < np ? kred_ton(z, p + 1) : DBL_MAX;
            for (int k = 1; k <= kred_nelem(z); ++k)
                kred_factor(z, k) = std::pow(10.0, -kred_imped(z) * satpm_old(kred_elist(z, k)));
        }
        for (int k = 1; k <= kred_nelem(z); ++k) {
            const int e = kred_elist(z, k);
            if (excavated(e)) continue;
            reduce(e, kred_factor(z, k), kred_kmin(z));
        }
    }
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
            tvktemprasterfactor(e) = v >= rec.freezingtemp ? 1.0 : std::pow(10.0, -rec.impedance * rec.satstart(k));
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
