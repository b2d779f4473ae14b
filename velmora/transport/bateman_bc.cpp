// Decay-chain boundary values: the chain's Laplace transform per zone and species, inverted by
// the quotient-difference continued fraction in single precision.
#include "velmora/transport/bateman_bc.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "rt/listio.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

using cf = std::complex<float>;
using cd = std::complex<double>;

// Serves both as the limit below which a part counts as zero and as the value put in place of a
// vanishing divisor.
constexpr float kEps = 1.0e-15f;
// Gives 2 * kM + 1 = 11 transform values. 2 * kM must not exceed bateman_mxterm, the last index of
// the inversion's tables.
constexpr int kM = 5;
constexpr double kPi = 3.14159265358979323846;

bool tiny(cf v) {
    return std::abs(v.real()) < kEps && std::abs(v.imag()) < kEps;
}

// Complex division in double precision, rounded back.
cf cdiv(cf a, cf b) {
    return cf(cd(a) / cd(b));
}

// Laplace work values W(zone, k, species), k = 0..mxterm.
struct Work {
    int nz = 0;
    std::vector<cd> w;
    void allocate(int zones) {
        nz = zones;
        // The zeros matter: a parent without an active panel is not computed, and its zeros then
        // add nothing to its daughters.
        w.assign(static_cast<std::size_t>(std::max(zones, 0)) * (bateman_mxterm + 1) *
                     static_cast<std::size_t>(std::max(vd::nspeciesmob, 0)),
                 cd{});
    }
    cd& operator()(int z, int k, int sp) {
        // The zone runs fastest, then k, then the species; zone and species count from 1, k from
        // 0. With nz = 2, the entry (1, 0, 2) is at (13 + 0) * 2 + 0 = 26.
        return w[static_cast<std::size_t>((sp - 1) * (bateman_mxterm + 1) + k) * nz + (z - 1)];
    }
};

double lambda(int sp) {
    return vd::clambda(sp, 1);
}

// The Laplace values of species sp in zone z of one kind; single precision throughout in the
// first-type branch, double precision for the terms of the third-type branch.
void laplace_values(Work& W, int z, int sp, double c0, float gamma, float T, bool firsttype) {
    const double lam = lambda(sp);
    // At s = gamma + i * freq the transform is (c0 + parent terms) / (s + lam), that is, decay
    // from c0 fed by the parents' decay. Without parents it belongs to c0 * exp(-lam * t). Parents
    // are read from W at the same k, so they must be computed before their daughters.
    for (int k = 0; k <= 2 * kM; ++k) {
        const float freq = static_cast<float>(static_cast<double>(k) * kPi / static_cast<double>(T));
        if (firsttype) {
            const cf fac = cdiv(cf(1.0f, 0.0f), cf(gamma + static_cast<float>(lam), freq));
            cf sum(0.0f, 0.0f);
            for (int j = 1; j <= vd::npa(sp); ++j) {
                const int p = vd::kparen(sp, j);
                const float coef = static_cast<float>(vd::aparen(sp, j)) * static_cast<float>(lambda(p));
                sum = sum + coef * cf(W(z, k, p));
            }
            W(z, k, sp) = cd((static_cast<float>(c0) + sum) * fac);
        } else {
            const cf fac = cf(1.0 / cd(static_cast<double>(gamma) + lam, static_cast<double>(freq)));
            cf sum(0.0f, 0.0f);
            for (int j = 1; j <= vd::npa(sp); ++j) {
                const int p = vd::kparen(sp, j);
                sum = cf(cd(sum) + vd::aparen(sp, j) * lambda(p) * W(z, k, p));
            }
            W(z, k, sp) = (c0 + cd(sum)) * cd(fac);
        }
    }
}

double invert(Work& W, int z, int sp, float t, float gamma, float T) {
    std::array<cf, 2 * kM + 1> a{};
    // A copy is needed because hoog2s overwrites tiny values, while W must stay intact for the
    // daughters still to come.
    for (int k = 0; k <= 2 * kM; ++k) a[k] = cf(W(z, k, sp));
    return hoog2s(a, t, gamma, T, kM, bateman_mxterm);
}

// The first panel p of (zone, species) with start <= t < end; 0 when none.
int panel_exclusive(int n, const rt::Array3<double>& on, const rt::Array3<double>& off, int z, int sp,
                    double t) {
    // The end is excluded, so at a time shared by two adjoining panels the later one applies: with
    // panels 0 to 10 and 10 to 20, t = 10 gives panel 2.
    for (int k = 1; k <= n; ++k)
        if (on(z, k, sp) <= t && t < off(z, k, sp)) return k;
    return 0;
}

}  // namespace

// Turns the Fourier series of the inversion into a continued fraction with coefficients d, then
// evaluates it at t. The array a must hold 2M + 1 values, and 2M may not exceed bateman_mxterm.
double hoog2s(std::span<cf> a, float t, float gamma, float T, int M, int mxterm) {
    using stringhelpersmod::tostring_i4;
    if (mxterm != bateman_mxterm)
        input_error("Main-hoog dimension mismatch in mxterm.\nmxterm: " + tostring_i4(bateman_mxterm) +
                    ", mxterm-main: " + tostring_i4(mxterm));
    const int n2 = 2 * M;
    // Ratios of neighbouring values follow, so a zero here would end up as a divisor.
    for (int k = 0; k <= n2; ++k)
        if (tiny(a[k])) a[k] = cf(kEps, kEps);

    std::array<cf, bateman_mxterm + 1> d{}, c{}, cp{};
    // The first term of the series counts half.
    d[0] = a[0] / 2.0f;
    c[1] = cdiv(a[1], d[0]);
    d[1] = -c[1];
    for (int n = 2; n <= n2; ++n) {
        // cp keeps the previous diagonal of the quotient-difference table while c is overwritten.
        // Even columns are differences, odd ones quotients. Element 0 stays zero, as column 2
        // needs. With a = 2, 1, 0.5: c[1] = 1, then c[1] = 0.5 and c[2] = 0.5 - 1 + 0 = -0.5, so
        // d[2] = 0.5.
        cp = c;
        c[1] = cdiv(a[n], a[n - 1]);
        for (int j = 2; j <= n; ++j) {
            if (j % 2 == 0) {
                c[j] = c[j - 1] - cp[j - 1] + cp[j - 2];
            } else {
                // A difference vanishes when the values form a geometric series; the next quotient
                // would then divide by zero.
                if (tiny(cp[j - 1])) cp[j - 1] = cf(kEps, kEps);
                c[j] = cdiv(c[j - 1], cp[j - 1]) * cp[j - 2];
            }
        }
        d[n] = -c[n];
    }

    const float theta = static_cast<float>(kPi) * t / T;
    const cf zz(std::cos(theta), std::sin(theta));
    // Start values of the three-term recurrence. The first pass gives A0 / B0 = d[0] / (1 + d[1] *
    // zz).
    cf Am1(0.0f, 0.0f), A0 = d[0], Bm1(1.0f, 0.0f), B0(1.0f, 0.0f);
    for (int n = 1; n <= n2; ++n) {
        const cf An = A0 + d[n] * zz * Am1;
        const cf Bn = B0 + d[n] * zz * Bm1;
        Am1 = A0;
        A0 = An;
        Bm1 = B0;
        B0 = Bn;
    }
    if (tiny(A0)) A0 = cf(0.0f, 0.0f);
    // A vanishing denominator yields 0 instead of an infinite concentration.
    const float ratio = tiny(B0) ? 0.0f : cdiv(A0, B0).real();
    const float f = std::exp(gamma * t) * ratio / T;
    return static_cast<double>(f);
}

void bateman_bc() {
    Work W1, W3;
    W1.allocate(vd::nbc1_zones);
    W3.allocate(vd::nbc3_zones);

    // The value is for the middle of the step, but panels are chosen at its end: with sim_time =
    // 10 and delta = 2, t is 9 and the panel is that of 10.
    const float t = static_cast<float>(vd::sim_time - 0.5 * vd::delta);
    // With T proportional to t, gamma * t (about 5.76) and the angle pi * t / T are the same at
    // every time. The period 2T = 1.598 t stays longer than t, as the series requires.
    const float T = 0.799f * t;
    const float gamma = 9.2103405f / (2.0f * T);
    // At or before the start the source still holds its specified concentrations; the inversion
    // has no meaning there.
    const bool start = !(t > 0.0f);

    // Ascending order matters: a parent's transform is available only if its number is lower than
    // its daughter's.
    for (int sp = 1; sp <= vd::nspeciesmob; ++sp) {
        rt::write_list(vd::idbg, " Computing Bateman, zone,conbc,time:", vd::sim_time);
        rt::write_list(vd::idbg, " Species No. ", sp);
        if (vd::nbc1tot >= 1) {
            int offset = 0;
            for (int z = 1; z <= vd::nbc1_zones; ++z) {
                const int p =
                    panel_exclusive(vd::nbc1_conc(z), vd::ton_bc1, vd::toff_bc1, z, sp, vd::sim_time);
                const bool active = p > 0;
                vd::zone_bc1_active(z) = active;
                for (int k = 1; k <= vd::nbc1(z); ++k) {
                    const int n = vd::node_bc1(offset + k);
                    if (n > 0) vd::nodtyp_t(n) = active ? 1 : 0;
                }
                // Advanced before the inactive zone is skipped, since the node list holds all
                // zones end to end. With 3 and 2 nodes, zone 2 starts at entry 4.
                offset += vd::nbc1(z);
                if (!active) continue;
                const double c0 = vd::conc_bc1(z, p, sp);
                double value = c0;
                if (!start) {
                    laplace_values(W1, z, sp, c0, gamma, T, true);
                    value = invert(W1, z, sp, t, gamma, T);
                }
                vd::current_bc1_conc(z, sp) = value;
                char line[32];
                std::snprintf(line, sizeof line, "%5d%16.6f", z, value);
                rt::write_line(vd::idbg, line);
            }
        }
        if (vd::nbc3tot >= 1 && vd::nbc3_zones >= 1) {
            for (int z = 1; z <= vd::nbc3_zones; ++z) {
                const int p =
                    panel_exclusive(vd::nbc3_conc(z), vd::ton_bc3, vd::toff_bc3, z, sp, vd::sim_time);
                vd::zone_bc3_active(z) = p > 0;
                if (p == 0) continue;
                const double c0 = vd::conc_bc3(z, p, sp);
                double value = c0;
                if (!start) {
                    // Third-type zones have their own table, because their numbers start at 1
                    // again and would overwrite first-type values.
                    laplace_values(W3, z, sp, c0, gamma, T, false);
                    value = invert(W3, z, sp, t, gamma, T);
                }
                vd::current_bc3_conc(z, sp) = value;
            }
        }
    }
}

}  // namespace tnw
