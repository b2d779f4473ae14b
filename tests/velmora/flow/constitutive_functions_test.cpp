/*
 * Checks the relations between pressure head, saturation and relative permeability, and their
 * inverse, against closed forms worked out in the test. Zone parameters live in global arrays that
 * set_zones fills, so a test that passes a zone number must call it first; functions that take
 * their parameters directly need no such setup. Forward values come first, then saturation to head
 * and back, then the ends of the inverse, and last the pair averages and rounding.
 */
#include "velmora/flow/constitutive_functions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;

// Zones: 1 van Genuchten, 2 Brooks-Corey, 3 pseudo-soil (trans_press -1), 4 tables.
constexpr double kSwr = 0.1, kAlpha = 2.0, kN = 1.8, kM = 1.0 - 1.0 / 1.8, kL = 0.5, kKrmin = 1e-9;
constexpr double kAe = -0.3, kBcBeta = 0.8, kExpn = 1.0;

// The lists run in zone order and are stored from index 1. Type 3 marks the closed-form zones,
// where unsat_functype selects van Genuchten (0) or Brooks-Corey (1); type 1 is the pseudo-soil
// and type 2 the tables.
void set_zones() {
    const int nz = 4;
    auto ints = [nz](tnw::rt::Array<int>& a, std::initializer_list<int> v) {
        a.allocate(nz);
        int k = 1;
        for (int x : v) a(k++) = x;
    };
    auto reals = [nz](tnw::rt::Array<double>& a, std::initializer_list<double> v) {
        a.allocate(nz);
        int k = 1;
        for (double x : v) a(k++) = x;
    };
    ints(vd::mprops_unsat_type, {3, 3, 1, 2});
    ints(vd::unsat_functype, {0, 1, 0, 0});
    reals(vd::trans_press, {0, 0, -1.0, 0});
    reals(vd::swr, {kSwr, kSwr, 0, 0});
    // Despite its name, swrmin holds the range 1 - swr, here 0.9, the divisor that turns s - swr
    // into effective saturation.
    reals(vd::swrmin, {1 - kSwr, 1 - kSwr, 1, 1});
    reals(vd::alpha, {kAlpha, 0, 0, 0});
    reals(vd::beta, {kN, kBcBeta, 0, 0});
    reals(vd::gamma, {kM, kM, 0, 0});
    reals(vd::expn, {0, kExpn, 0, 0});
    reals(vd::aentry, {0, kAe, 0, 0});
    reals(vd::pore_connect, {kL, kL, 0, 0});
    reals(vd::krwmin, {kKrmin, kKrmin, 0, 0});
    // Zone 4: pressure-saturation and saturation-kr tables of three points.
    ints(vd::npstab_size, {0, 0, 0, 3});
    ints(vd::nsktab_size, {0, 0, 0, 3});
    vd::pstab_pw.allocate(3, nz);
    vd::pstab_sw.allocate(3, nz);
    vd::sktab_sw.allocate(3, nz);
    vd::sktab_krw.allocate(3, nz);
    // The two tables have different middle saturations, 0.6 and 0.5, so mixing them up shows: at
    // saturation 0.4 the right table gives 0.0667, the wrong one 0.05.
    const double pw[] = {-10.0, -1.0, 0.0}, sw[] = {0.2, 0.6, 1.0}, ks[] = {0.2, 0.5, 1.0},
                 kr[] = {0.0, 0.1, 1.0};
    for (int i = 1; i <= 3; ++i) {
        vd::pstab_pw(i, 4) = pw[i - 1];
        vd::pstab_sw(i, 4) = sw[i - 1];
        vd::sktab_sw(i, 4) = ks[i - 1];
        vd::sktab_krw(i, 4) = kr[i - 1];
    }
}

// Holds for h <= 0 only. The absolute value would make a positive head look dry, so the rows with
// positive head expect a literal 1.
double vg_sat(double h) {
    return kSwr + (1 - kSwr) * std::pow(1 + std::pow(std::fabs(kAlpha * h), kN), -kM);
}
// Expects s between kSwr and 1. At s = kSwr the product is 0 and the bound kKrmin takes over.
double vg_kr(double s) {
    const double se = (s - kSwr) / (1 - kSwr);
    return std::max(kKrmin, std::pow(se, kL) * std::pow(1 - std::pow(1 - std::pow(se, 1 / kM), kM), 2));
}
// Holds at or below the entry head. For h = -1.2 the ratio is 4, 4^-0.8 is about 0.330, and the
// saturation about 0.397; above entry the formula would exceed 1.
double bc_sat(double h) {
    return kSwr + (1 - kSwr) * std::pow(h / kAe, -kBcBeta);
}
double bc_kr(double s) {
    return std::max(kKrmin, std::pow((s - kSwr) / (1 - kSwr), 3 * kExpn + 2));
}

TEST(ConstitutiveFunctions, ZoneRelationsAgainstClosedForms) {
    set_zones();
    struct Row {
        const char* what;
        int zone;
        double h, sw, kr;  // kr < 0: not checked
    };
    // The pseudo-soil is linear, 1 + h here, and the value 0.001 applies only from the transition
    // head downwards, so -0.9995 may still give 0.0005. In the table row, -5.5 lies halfway
    // between -10 and -1, which gives 0.2 + 0.5 * 0.4 = 0.4.
    const Row rows[] = {
        {"vG unsaturated", 1, -0.7, vg_sat(-0.7), vg_kr(vg_sat(-0.7))},
        {"vG dry", 1, -50.0, vg_sat(-50.0), vg_kr(vg_sat(-50.0))},
        {"vG zero head is exactly 1", 1, 0.0, 1.0, 1.0},
        {"vG positive head", 1, 2.0, 1.0, 1.0},
        {"BC below entry", 2, -1.2, bc_sat(-1.2), bc_kr(bc_sat(-1.2))},
        {"BC at entry is exactly 1", 2, kAe, 1.0, 1.0},
        {"BC above entry", 2, -0.1, 1.0, 1.0},
        {"pseudo-soil midway", 3, -0.5, 0.5, 0.5},
        {"pseudo-soil unbounded just above transition", 3, -0.9995, 0.0005, 0.0005},
        {"pseudo-soil at transition", 3, -1.0, 0.001, 0.001},
        {"pseudo-soil below transition", 3, -4.0, 0.001, 0.001},
        {"pseudo-soil saturated", 3, 0.0, 1.0, 1.0},
        {"table inside", 4, -5.5, 0.4, 0.0 + (0.4 - 0.2) / 0.3 * 0.1},
        {"table clamped below", 4, -100.0, 0.2, 0.0},
        {"table clamped above", 4, 3.0, 1.0, 1.0},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(tnw::sw_from_pw(r.zone, r.h), r.sw, 1e-14 * std::max(1.0, r.sw)) << r.what;
        EXPECT_NEAR(tnw::kr_from_pw(r.zone, r.h), r.kr, 1e-14) << r.what;
        // The same permeability must result from the saturation as from the head, so the two
        // routes cannot drift apart.
        EXPECT_NEAR(tnw::kr_from_sw(r.zone, r.sw), r.kr, 1e-14) << r.what;
    }
    // Exactly 1 at the entry heads, not swr + range.
    EXPECT_EQ(tnw::sw_from_pw(1, 0.0), 1.0);
    EXPECT_EQ(tnw::sw_from_pw(2, kAe), 1.0);
    // The relation gives 0 at the residual saturation; the bound lifts it to krwmin.
    EXPECT_EQ(tnw::kr_from_sw(1, kSwr), kKrmin);
    EXPECT_EQ(tnw::kr_from_sw(2, kSwr), kKrmin);
    // A type-3 zone above full saturation is exactly 1.
    EXPECT_EQ(tnw::kr_from_sw(1, 1.2), 1.0);
    // Unknown function kind: saturation 0, relative permeability the bound.
    EXPECT_EQ(tnw::saturation(-1.0, 0.0, 0.1, 0.9, 1.0, 2.0, 0.5, 7), 0.0);
    EXPECT_EQ(tnw::relative_perm(0.5, 0.1, 0.9, 0.5, 1.0, 0.5, 7, 0.02), 0.02);
    // unsat_function and its saturation-as-unknown counterpart agree with the zone functions.
    double s = 0, kr = 0, kr2 = 0;
    // The arguments repeat zone 1 of set_zones, which is why exact equality can be asked for. The
    // saturation written here is the input of the next call.
    tnw::unsat_function(-0.7, s, kr, 0.0, kSwr, 1 - kSwr, kAlpha, kN, kM, 0.0, kL, 0, kKrmin);
    tnw::unsat_function_pvar(s, kr2, kSwr, 1 - kSwr, kM, 0.0, kL, 0, kKrmin);
    EXPECT_EQ(s, tnw::sw_from_pw(1, -0.7));
    EXPECT_EQ(kr, tnw::kr_from_pw(1, -0.7));
    EXPECT_EQ(kr2, kr);
}

// The pore connectivity is the exponent of Se in front of Mualem's term, whatever its value (the
// zone tables above all use 0.5, the common default).
TEST(ConstitutiveFunctions, PoreConnectivityIsTheExponentOfEffectiveSaturation) {
    for (double l : {-1.0, 0.0, 1.5, 3.0}) {
        for (double se : {0.2, 0.5, 0.9}) {
            const double s = kSwr + (1 - kSwr) * se;
            const double expected = std::pow(se, l) * std::pow(1 - std::pow(1 - std::pow(se, 1 / kM), kM), 2);
            // The lower bound is 1e-30 so that it cannot hide a wrong exponent, and the tolerance
            // is relative because the expected values differ widely in size.
            EXPECT_NEAR(tnw::relative_perm(s, kSwr, 1 - kSwr, kM, 0.0, l, 0, 1e-30), expected,
                        1e-13 * expected)
                << "l = " << l << ", Se = " << se;
        }
    }
}

TEST(ConstitutiveFunctions, InverseRoundTrips) {
    set_zones();
    // Effective saturations across the range of the direct inverse.
    for (int zone : {1, 2}) {
        // Geometric steps give the dry end as many samples per decade as the wet end. The range
        // stays just inside 1e-4 and 0.9999, where the continuations tested below take over.
        for (double se = 1.1e-4; se < 0.9999; se *= 1.37) {
            const double s = kSwr + (1 - kSwr) * se;
            const double back = tnw::sw_from_pw(zone, tnw::pw_from_sw(zone, s));
            EXPECT_NEAR(back, s, 1e-10 * s) << "zone " << zone << " Se " << se;
        }
    }
    for (double s : {0.01, 0.3, 0.77, 0.999}) {
        EXPECT_NEAR(tnw::sw_from_pw(3, tnw::pw_from_sw(3, s)), s, 1e-10 * s) << s;
    }
    // Covers the table points and values between them. For 0.35 the head is -10 + 0.15 / 0.4 * 9 =
    // -6.625.
    for (double s : {0.2, 0.35, 0.6, 0.8, 1.0}) {
        EXPECT_NEAR(tnw::sw_from_pw(4, tnw::pw_from_sw(4, s)), s, 1e-10 * s) << s;
    }
    // Pseudo-soil end points.
    EXPECT_EQ(tnw::pw_from_sw(3, 1.0), 0.0);
    // This end is checked by its head because it does not round-trip: the forward relation returns
    // 0.001 at -1, not 0.
    EXPECT_EQ(tnw::pw_from_sw(3, 0.0), -1.0);
    // Brooks-Corey: the entry head at and above full saturation.
    EXPECT_EQ(tnw::pw_from_sw(2, 1.0), kAe);
    EXPECT_EQ(tnw::pw_from_sw(2, 1.3), kAe);
}

TEST(ConstitutiveFunctions, InverseContinuations) {
    set_zones();
    auto s_of = [](double se) { return kSwr + (1 - kSwr) * se; };
    for (int zone : {1, 2}) {
        // Continuous at both continuation points (the secant is one-sided, so allow its slope
        // times the step).
        for (double se : {1e-4, 0.9999}) {
            // Small enough that the slope adds little to the difference, yet far above the
            // rounding of a saturation near 1.
            const double d = 1e-12;
            const double below = tnw::pw_from_sw(zone, s_of(se - d)),
                         above = tnw::pw_from_sw(zone, s_of(se + d));
            EXPECT_NEAR(below, above, 1e-6 * std::fabs(below)) << "zone " << zone << " Se " << se;
        }
        // Heads never rise as the saturation falls (the inverse does not run backwards).
        double prev = tnw::pw_from_sw(zone, s_of(1.0));
        // Steps are 1e-5 down to about 0.999, to put some ten samples between 0.9999 and 1, and
        // 1e-2 below that.
        for (double se = 1.0; se > 1e-6; se -= 1e-5 * (se > 0.999 ? 1 : 1000)) {
            const double h = tnw::pw_from_sw(zone, s_of(se));
            EXPECT_LE(h, prev + 1e-12) << "zone " << zone << " Se " << se;
            prev = h;
        }
    }
    // van Genuchten: zero suction at and above full saturation, half of h(0.9999) halfway there.
    EXPECT_EQ(tnw::pw_from_sw(1, s_of(1.0)), 0.0);
    EXPECT_EQ(tnw::pw_from_sw(1, 1.05), 0.0);
    const double h9 = tnw::pw_from_sw(1, s_of(0.9999));
    // Without this, a head of 0 at 0.9999 would let the next check pass with zero on both sides.
    EXPECT_LT(h9, 0.0);
    EXPECT_NEAR(tnw::pw_from_sw(1, s_of(0.99995)), 0.5 * h9, 1e-9 * std::fabs(h9));
}

// Needs no zones, but sets the global uwharmonic, which selects the kind of mean and is left false
// at the end.
TEST(ConstitutiveFunctions, PairAveragesAndRounding) {
    vd::uwharmonic = true;
    EXPECT_DOUBLE_EQ(tnw::weighted_harmonic_mean(0.3, 0.3, 0.5), 0.3);
    EXPECT_EQ(tnw::weighted_harmonic_mean(0.3, 0.0, 0.5), 0.0);
    EXPECT_DOUBLE_EQ(tnw::weighted_harmonic_mean(0.2, 0.8, 0.25), 0.2 * 0.8 / (0.75 * 0.2 + 0.25 * 0.8));
    vd::uwharmonic = false;
    // With the switch off the pair gives 0.3, where an equally weighted arithmetic mean would give
    // 0.15.
    EXPECT_EQ(tnw::weighted_harmonic_mean(0.3, 0.0, 0.5), 0.3);
    EXPECT_EQ(tnw::central_weighting(0.4, 0.4), 0.4);
    // A value this small is returned as it is; the logarithmic mean (a - b) / ln(a / b) would be
    // about 0.016. Equal values, as above, would make that formula 0 / 0.
    EXPECT_EQ(tnw::central_weighting(0.4, 1e-11), 1e-11);
    EXPECT_DOUBLE_EQ(tnw::central_weighting(std::exp(1.0), 1.0), (std::exp(1.0) - 1.0) / 1.0);
    // Halves round away from zero on both sides, not to the even neighbour 2. A negative digit
    // count, tested last, leaves the value unchanged.
    EXPECT_EQ(tnw::round(2.5, 0), 3.0);
    EXPECT_EQ(tnw::round(-2.5, 0), -3.0);
    EXPECT_DOUBLE_EQ(tnw::round(1.23456, 2), 1.23);
    EXPECT_DOUBLE_EQ(tnw::round(1.5, 9), 1.5);
    EXPECT_EQ(tnw::round(1.23456, -1), 1.23456);
}

}  // namespace
