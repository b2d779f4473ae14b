/*
 * Checks the routines that change element conductivities with time: permafrost and soil frost
 * intervals, time-dependent zones, impedance reduction by zone or by temperature raster, and wall
 * panels. The tests fill the global vr_data arrays for a small mesh, set the time, call a routine
 * and compare the conductivities with values worked by hand. Where a routine leaves or scales the
 * K it finds, the test puts K back before the call. The impedance routines also keep saturation
 * snapshots between calls, so their cases depend on running in the listed order. One test instead
 * takes the separate routines, run in sequence, as the reference for the blockwise
 * update_element_k.
 */
#include "velmora/update/conductivity_modifiers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/raster/rasterfixture.h"
#include "tnwcommon/tables/timevaluetable.h"
#include "updatefixture.h"
#include "velmora/update/preprocess_all.h"

namespace tnw {
namespace {

namespace vd = vr_data;

// One permafrost element (element 1) with two intervals: [0, 10] frozen, [10, 20] thawed.
void permafrost_setup() {
    // Element 2 is in no permafrost list, so its conductivity must keep whatever the test put
    // there.
    testing::update_mesh(1, 1, 2, 1.0);
    vd::num_perm_elems = 1;
    vd::jperm = {1};
    vd::nintperm = {2};
    vd::tonperm.allocate(1, 2);
    vd::toffperm.allocate(1, 2);
    vd::perm_flag.allocate(1, 2);
    vd::tonperm(1, 1) = 0.0;
    vd::toffperm(1, 1) = 10.0;
    vd::tonperm(1, 2) = 10.0;
    vd::toffperm(1, 2) = 20.0;
    vd::perm_flag(1, 1) = 1;
    vd::perm_flag(1, 2) = 0;
    // The three entries are the frozen kxx, kyy and kzz; perm_k_init holds the thawed ones by
    // component and list position.
    vd::perm_k = {1e-9, 2e-9, 3e-9};
    vd::perm_k_init.allocate(3, 1);
    vd::perm_k_init(1, 1) = 1e-5;
    vd::perm_k_init(2, 1) = 2e-5;
    vd::perm_k_init(3, 1) = 3e-5;
    vd::permafrost_3d_element.allocate(vd::ne);
    vd::goperm_por = true;
    vd::perm_por = 0.05;
    vd::perm_por_init = {0.3};
    vd::por_variable = true;
    vd::por.allocate(vd::ne);
    vd::por.fill(0.3f);
    vd::transport = false;
}

// Both interval ends count as inside. At t = 5 the first interval is half over, so kxx is halfway
// from 1e-9 to 1e-5. At t = 10 the ramp has reached the thawed value, yet the element is still
// flagged frozen because the flag follows the interval that won, not the ramped value.
TEST(PermafrostK, RampsOverTheIntervalTowardTheNextIntervalsState) {
    permafrost_setup();
    struct Case {
        double t;
        double kxx;  // expected
        bool frozen;
    };
    // The first interval starts frozen and ramps to the thawed state of the second; the second
    // (the last) keeps its own state; at the shared boundary the first interval wins.
    const Case cases[] = {{-1.0, 1.0, false}, {0.0, 1e-9, true},   {5.0, 1e-9 + 0.5 * (1e-5 - 1e-9), true},
                          {10.0, 1e-5, true}, {15.0, 1e-5, false}, {25.0, 1.0, false}};
    for (const auto& c : cases) {
        // Outside the intervals permafrost_k writes no conductivity, so the 1.0 filled in here is
        // what the cases at -1 and 25 expect back.
        vd::kxx.fill(1.0);
        vd::sim_time = c.t;
        permafrost_k();
        EXPECT_DOUBLE_EQ(vd::kxx(1), c.kxx) << "t = " << c.t;
        EXPECT_EQ(vd::permafrost_3d_element(1) != 0, c.frozen) << "t = " << c.t;
        EXPECT_DOUBLE_EQ(vd::kxx(2), 1.0);
    }
    // Porosity follows the same ramp as K: halfway from 0.05 to 0.3 is 0.175, compared as float
    // because por stores floats. kzz shows that the third component is ramped from its own pair of
    // values.
    vd::sim_time = 5.0;
    permafrost_k();
    EXPECT_FLOAT_EQ(vd::por(1), static_cast<float>(0.05 + 0.5 * (0.3 - 0.05)));
    EXPECT_DOUBLE_EQ(vd::kzz(1), 3e-9 + 0.5 * (3e-5 - 3e-9));
}

TEST(PermafrostK, ZeroLengthIntervalTakesItsStartValueAndTinyDiffusionStops) {
    permafrost_setup();
    // With equal ends the elapsed fraction would be 0/0, so the start value has to be taken
    // without dividing by the length.
    vd::toffperm(1, 1) = 0.0;  // [0, 0]
    vd::sim_time = 0.0;
    permafrost_k();
    EXPECT_DOUBLE_EQ(vd::kxx(1), 1e-9);

    vd::transport = true;
    vd::goperm_dstar = true;
    vd::perm_dstar = 1e-10;
    vd::perm_dstar_init = {1e-9};
    vd::diffrac = {0.0};
    vd::tort.allocate(vd::ne);
    // The call is expected to end the process with status 1, so it runs in a child; run here it
    // would take the whole test program down.
    auto r = testing::run_in_child([] { permafrost_k(); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Permafrost diffusion coefficient for species 1 is < 1e-30."), std::string::npos)
        << r.err;
}

// Outside (5, 10] the stored unfrozen values are written back, unlike permafrost_k, which leaves K
// alone there. Inside, 0.1 is either the conductivity itself in each direction or, as a ratio, a
// factor on the unfrozen values: 0.1 * 2 = 0.2 for kxx and 0.1 * 6 = 0.6 for kzz.
TEST(SoilFrostK, StartIsExclusiveEndInclusiveAndRatiosScaleTheUnfrozenValues) {
    testing::update_mesh(1, 1, 1, 7.0);
    vd::num_soilfrost_elems = 1;
    vd::jsoilfrost = {1};
    vd::nintsoilfrost = {1};
    vd::ton_soilfrost.allocate(1, 1);
    vd::toff_soilfrost.allocate(1, 1);
    vd::k_soilfrost.allocate(1, 1);
    vd::ton_soilfrost(1, 1) = 5.0;
    vd::toff_soilfrost(1, 1) = 10.0;
    vd::k_soilfrost(1, 1) = 0.1;
    vd::soilfrost_kxx_init = {2.0};
    vd::soilfrost_kyy_init = {4.0};
    vd::soilfrost_kzz_init = {6.0};
    for (bool ratio : {false, true}) {
        vd::soil_frost_k_ratio = ratio;
        const struct {
            double t, kxx, kzz;
        } cases[] = {{5.0, 2.0, 6.0},
                     {7.0, ratio ? 0.2 : 0.1, ratio ? 0.6 : 0.1},
                     {10.0, ratio ? 0.2 : 0.1, ratio ? 0.6 : 0.1},
                     {10.5, 2.0, 6.0}};
        for (const auto& c : cases) {
            vd::sim_time = c.t;
            soilfrost_k();
            EXPECT_DOUBLE_EQ(vd::kxx(1), c.kxx) << c.t << " ratio " << ratio;
            EXPECT_DOUBLE_EQ(vd::kzz(1), c.kzz) << c.t << " ratio " << ratio;
        }
    }
}

// Panels have no end: one applies until a later start overrides it. At t = 10 zone 1's second
// panel has not begun, since the start is exclusive, so zone 2's 9 stands; just after, the start
// at 10 beats the one at 7 and gives 6.
TEST(TimeDependK, PanelTakesEffectAfterItsStartAndTheLatestStartedZoneWins) {
    testing::update_mesh(1, 1, 2, 1.0);
    vd::tvk_nzone = 2;
    vd::tvk_npanel = {2, 1};
    vd::tvk_nelem = {1, 1};
    vd::tvk_ton.allocate(2, 2);
    vd::tvk_ton(1, 1) = 0.0;
    vd::tvk_ton(1, 2) = 10.0;
    vd::tvk_ton(2, 1) = 7.0;
    vd::tvk_elist.allocate(2, 1);
    vd::tvk_elist(1, 1) = 1;
    vd::tvk_elist(2, 1) = 1;
    for (auto* a : {&vd::tvk_kx, &vd::tvk_ky, &vd::tvk_kz}) {
        // Indices are zone, panel and position in the zone's element list. Entry (2, 2, 1) stays
        // unset because zone 2 has a single panel.
        a->allocate(2, 2, 1);
        (*a)(1, 1, 1) = 5.0;
        (*a)(1, 2, 1) = 6.0;
        (*a)(2, 1, 1) = 9.0;
    }
    vd::tvk_ton_max.allocate(vd::ne);
    // Zone 2's single panel starts at 7 and applies after it; zone 1's panel 1 started at 0.
    const struct { double t, k; } cases[] = {{0.0, 1.0}, {5.0, 5.0}, {8.0, 9.0}, {10.0, 9.0}, {10.001, 6.0}};
    for (const auto& c : cases) {
        vd::kxx.fill(1.0);
        vd::sim_time = c.t;
        time_depend_k();
        EXPECT_DOUBLE_EQ(vd::kxx(1), c.k) << "t = " << c.t;
    }
}

// The factor is 10^(-impedance * saturation), taken from satpm_old. Kmin limits only the
// reduction: element 3 starts at 0.05, under the Kmin of 0.2, and must stay there rather than be
// lifted to it.
TEST(KRedByImpedance, FactorsOncePerPanelClampedAtKminAndNeverRaising) {
    testing::update_mesh(1, 1, 3, 1.0);
    vd::kxx(3) = 0.05;
    vd::kred_nzone = 1;
    vd::kred_npanel = {2};
    vd::kred_nelem = {3};
    vd::kred_ton.allocate(1, 2);
    vd::kred_toff.allocate(1, 2);
    vd::kred_ton(1, 1) = 0.0;
    vd::kred_toff(1, 1) = 10.0;
    vd::kred_ton(1, 2) = 20.0;
    vd::kred_toff(1, 2) = 30.0;
    vd::kred_imped = {1.0};
    vd::kred_kmin = {0.2};
    vd::kred_elist.allocate(1, 3);
    for (int k = 1; k <= 3; ++k) vd::kred_elist(1, k) = k;
    vd::kred_factor.allocate(1, 3);
    vd::kred_tupdate = {0.0};
    vd::satpm_old = {1.0, 0.5, 1.0};
    vd::domineplan = false;

    vd::kxx = {1.0, 1.0, 0.05};
    k_red_by_impedance(5.0);
    EXPECT_DOUBLE_EQ(vd::kxx(1), 0.2);                   // 0.1 below Kmin
    EXPECT_DOUBLE_EQ(vd::kxx(2), std::pow(10.0, -0.5));  // 0.316
    EXPECT_DOUBLE_EQ(vd::kxx(3), 0.05);                  // already below Kmin
    // After taking factors the routine stores the start of the next panel, 20, as the time from
    // which new ones are due.
    EXPECT_DOUBLE_EQ(vd::kred_tupdate(1), 20.0);

    // Later in the same panel the factors taken at the panel's first step stand.
    vd::satpm_old = {0.0, 0.0, 0.0};
    // K is multiplied in place, so it is refilled before each call; otherwise the reductions would
    // compound. Factors taken again from the zero saturations would be 1, so 0.316 proves that the
    // old ones were kept.
    vd::kxx = {1.0, 1.0, 1.0};
    k_red_by_impedance(8.0);
    EXPECT_DOUBLE_EQ(vd::kxx(2), std::pow(10.0, -0.5));
    // In the gap between panels nothing is reduced; the next panel takes new factors.
    vd::kxx = {1.0, 1.0, 1.0};
    k_red_by_impedance(15.0);
    EXPECT_DOUBLE_EQ(vd::kxx(2), 1.0);
    // The second panel takes its factors from zero saturation, and 10^0 = 1 leaves K unchanged.
    k_red_by_impedance(25.0);
    EXPECT_DOUBLE_EQ(vd::kxx(2), 1.0);
    // No panel follows the second, so the next update time becomes the largest double, which no
    // simulation time passes.
    EXPECT_EQ(vd::kred_tupdate(1), 1.7976931348623157e308);
}

// Permafrost, soil frost, two time-dependent and two impedance zones on a 60-element mesh, each
// list drawn with repeats and overlapping the others, in element order except the list `unsorted`
// (0 none, 1 permafrost, 2 soil frost, 3 a time-dependent zone, 4 an impedance zone) reversed.
void overlapping_modifiers(int unsorted) {
    // The base values differ by element and direction, so a value written to the wrong element or
    // component shows up.
    testing::update_mesh(5, 4, 3, 1.0);
    for (int e = 1; e <= vd::ne; ++e) {
        vd::kxx0(e) = 1.0 + e;
        vd::kyy0(e) = 2.0 + e;
        vd::kzz0(e) = 3.0 + e;
    }
    // The seed restarts at each call and runs on through the lists, so the lists hold the same
    // elements whatever `unsorted` is, provided the calls to list keep their order and lengths.
    unsigned seed = 12345;
    auto list = [&seed](int n, bool reversed) {
        std::vector<int> v(n);
        for (int& e : v) {
            seed = seed * 1103515245u + 12345u;
            // The low bits of such a generator repeat after short periods, so the upper ones are
            // used; the remainder plus 1 gives an element number from 1 to ne.
            e = 1 + static_cast<int>((seed >> 16) % static_cast<unsigned>(vd::ne));
        }
        std::sort(v.begin(), v.end());
        if (reversed) std::reverse(v.begin(), v.end());
        return v;
    };

    const int np = 25;
    const auto pe = list(np, unsorted == 1);
    testing::permafrost_list(np, 2);
    vd::perm_k = {1e-9, 2e-9, 3e-9};
    vd::perm_por_init.allocate(np);
    for (int i = 1; i <= np; ++i) {
        vd::jperm(i) = pe[i - 1];
        // Starts run from 0 to 3, so at t = 0 only the records with i divisible by 4 are inside an
        // interval, while at t = 3 all of them are.
        vd::tonperm(i, 1) = i % 4;
        vd::toffperm(i, 1) = vd::tonperm(i, 2) = 10.0;
        vd::toffperm(i, 2) = 20.0;
        // The two flags give all four pairs of states: i = 1 frozen then thawed, 2 thawed twice, 3
        // frozen twice, 6 thawed then frozen.
        vd::perm_flag(i, 1) = i % 2;
        vd::perm_flag(i, 2) = i % 3 == 0;
        for (int c = 1; c <= 3; ++c) vd::perm_k_init(c, i) = 1e-5 * (c + i);
        vd::perm_por_init(i) = 0.01 * i;
    }
    vd::goperm_por = true;
    vd::perm_por = 0.05;
    vd::por_variable = true;
    vd::por.allocate(vd::ne);
    vd::transport = false;

    const int ns = 20;
    const auto se = list(ns, unsorted == 2);
    testing::soilfrost_list(ns, 1);
    for (int i = 1; i <= ns; ++i) {
        vd::jsoilfrost(i) = se[i - 1];
        vd::ton_soilfrost(i, 1) = 5.0;
        vd::toff_soilfrost(i, 1) = 15.0;
        // Records following one another differ in value, so where an element is listed twice the
        // result shows which record was applied last.
        vd::k_soilfrost(i, 1) = 0.1 * (i % 5 + 1);
        vd::soilfrost_kxx_init(i) = 10.0 + i;
        vd::soilfrost_kyy_init(i) = 20.0 + i;
        vd::soilfrost_kzz_init(i) = 30.0 + i;
    }

    // Zone 1: panels from 0 and 10; zone 2: from 7 and 10, winning the tie after 10.
    const std::vector<int> tz[2] = {list(15, false), list(12, unsorted == 3)};
    vd::time_dependent_k = true;
    vd::tvk_nzone = 2;
    vd::tvk_npanel = {2, 2};
    vd::tvk_nelem = {15, 12};
    vd::tvk_ton.allocate(2, 2);
    vd::tvk_ton(1, 1) = 0.0;
    vd::tvk_ton(1, 2) = vd::tvk_ton(2, 2) = 10.0;
    vd::tvk_ton(2, 1) = 7.0;
    // Sized for the longer list; zone 2 uses only its first 12 places.
    vd::tvk_elist.allocate(2, 15);
    for (auto* a : {&vd::tvk_kx, &vd::tvk_ky, &vd::tvk_kz}) a->allocate(2, 2, 15);
    for (int z = 1; z <= 2; ++z)
        for (int k = 1; k <= vd::tvk_nelem(z); ++k) {
            vd::tvk_elist(z, k) = tz[z - 1][k - 1];
            for (int p = 1; p <= 2; ++p) {
                // Zone 1 gives kx from 111 to 135 and zone 2 from 211 to 232, so the value tells
                // which zone won an element.
                vd::tvk_kx(z, p, k) = 100.0 * z + 10.0 * p + k;
                vd::tvk_ky(z, p, k) = 200.0 * z + 10.0 * p + k;
                vd::tvk_kz(z, p, k) = 300.0 * z + 10.0 * p + k;
            }
        }
    vd::tvk_ton_max.allocate(vd::ne);

    // Zone 1: one panel (0, 30]; zone 2: (0, 8] and (12, 30].
    const std::vector<int> kz[2] = {list(18, unsorted == 4), list(14, false)};
    vd::k_reduction_by_impedance = true;
    vd::kred_nzone = 2;
    vd::kred_npanel = {1, 2};
    vd::kred_nelem = {18, 14};
    vd::kred_ton.allocate(2, 2);
    vd::kred_toff.allocate(2, 2);
    vd::kred_ton(1, 1) = vd::kred_ton(2, 1) = 0.0;
    vd::kred_toff(1, 1) = 30.0;
    vd::kred_toff(2, 1) = 8.0;
    vd::kred_ton(2, 2) = 12.0;
    vd::kred_toff(2, 2) = 30.0;
    vd::kred_imped = {1.0, 0.5};
    // Zone 2 has no lower limit, so its factors act unclamped, while zone 1 stops at 0.2.
    vd::kred_kmin = {0.2, 0.0};
    vd::kred_elist.allocate(2, 18);
    for (int z = 1; z <= 2; ++z)
        for (int k = 1; k <= vd::kred_nelem(z); ++k) vd::kred_elist(z, k) = kz[z - 1][k - 1];
    vd::kred_factor.allocate(2, 18);
    vd::kred_tupdate = {0.0, 0.0};
    vd::satpm_old.allocate(vd::ne);
    // Saturations run from 0 to 1 in sixths: e = 7 gives 0 and no reduction, e = 6 gives 1 and the
    // full one.
    for (int e = 1; e <= vd::ne; ++e) vd::satpm_old(e) = (e % 7) / 6.0;
    vd::domineplan = false;
}

// The comparison is exact, without tolerance. Elements repeat within and between lists, so each
// block must apply the records to an element in the same order as the separate routines do.
TEST(UpdateElementK, BlocksGiveWhatTheResetAndTheModifiersOneAfterTheOtherGive) {
    struct Result {
        std::vector<double> kxx, kyy, kzz, factor;
        std::vector<float> por;
        std::vector<int> frozen;
    };
    auto take = [] {
        Result r{vd::kxx.vec(),
                 vd::kyy.vec(),
                 vd::kzz.vec(),
                 std::vector<double>(vd::kred_factor.data(), vd::kred_factor.data() + vd::kred_factor.size()),
                 vd::por.vec(),
                 {}};
        for (auto f : vd::permafrost_3d_element) r.frozen.push_back(f);
        return r;
    };
    // Both runs start from the same state: the impedance factors are taken anew at each time.
    auto start = [](double t) {
        vd::sim_time = t;
        vd::kred_tupdate = {0.0, 0.0};
        // These fills lie below every kxx0, kyy0 and kzz0, so an element that the reset skipped
        // would stand out when those are the source.
        vd::kxx.fill(0.5);
        vd::kyy.fill(0.6);
        vd::kzz.fill(0.7);
        vd::tvk_ton_max.fill(-5.0);
        vd::por.fill(0.25f);
    };
    // One list at a time is descending, so splitting the work into blocks must not count on
    // ascending element numbers in any of them.
    for (int unsorted = 0; unsorted <= 4; ++unsorted) {
        overlapping_modifiers(unsorted);
        for (bool kvar : {true, false}) {
            vd::k_variable = kvar;
            // Most times sit exactly on a start or end, where inclusive and exclusive limits
            // differ; -1 precedes everything, 12.5 falls in the second panel of impedance zone 2,
            // and 25 is past permafrost and soil frost.
            for (double t : {-1.0, 0.0, 3.0, 5.0, 7.0, 8.0, 10.0, 12.5, 15.0, 25.0}) {
                start(t);
                // The order matters: later routines overwrite what earlier ones set, and the
                // impedance reduction scales the result, so it comes last.
                setkinitial();
                permafrost_k();
                soilfrost_k();
                time_depend_k();
                k_red_by_impedance(t);
                const Result want = take();
                // On 60 elements, 7 and 13 leave a shorter last block (4 and 8 elements), while 64
                // and 2048 exceed the mesh and give one block.
                for (int block : {1, 7, 13, 64, 2048}) {
                    start(t);
                    update_element_k(t, block);
                    const Result got = take();
                    const auto where = ::testing::Message() << "unsorted list " << unsorted << ", k_variable "
                                                            << kvar << ", t = " << t << ", block " << block;
                    EXPECT_EQ(got.kxx, want.kxx) << where;
                    EXPECT_EQ(got.kyy, want.kyy) << where;
                    EXPECT_EQ(got.kzz, want.kzz) << where;
                    EXPECT_EQ(got.por, want.por) << where;
                    EXPECT_EQ(got.frozen, want.frozen) << where;
                    EXPECT_EQ(got.factor, want.factor) << where;
                }
            }
        }
    }
}

// Two elements side by side (centroids at x 49.5 and 50.5) under two temperature raster series.
// Record 1 (both elements, impedance 1, Kmin 0.2): frozen west of x = 50 from time 0, everywhere
// from time 10. Record 2 (element 2, impedance 2, Kmin 0.9): frozen everywhere.
TEST(KReductionByTempRaster, FrozenCellsTakeTheSnapshotFactorOncePerPanelWithTheFirstRecordsKmin) {
    testing::TempDir dir;
    testing::update_mesh(2, 1, 1, 1.0);
    // Shifts the mesh so that the elements lie on either side of x = 50, well inside the raster.
    for (int n = 1; n <= vd::nn; ++n) {
        vd::x(n) += 49.0;
        vd::y(n) += 40.0;
    }
    testing::RasterSpec west;
    west.nx = west.ny = 10;
    // Ten cells of 10 by 10 each way from the upper left corner (0, 100). A cell edge falls on x =
    // 50, so element 1 reads the cell centred at 45 and element 2 the one at 55.
    west.gt = {0.0, 10.0, 0.0, 100.0, 0.0, -10.0};
    testing::fill_centres(west, [](double x, double) { return x < 50.0 ? -1.0 : 1.0; });
    testing::write_geotiff((dir.path() / "west.tif").string(), west);
    testing::write_constant((dir.path() / "cold.tif").string(), -1.0);
    const double times[] = {0.0, 10.0};
    const std::string series1[] = {(dir.path() / "west.tif").string(), (dir.path() / "cold.tif").string()};
    const std::string series2[] = {(dir.path() / "cold.tif").string(), (dir.path() / "cold.tif").string()};

    vd::domineplan = false;
    vd::time_varying_k_temp_raster = true;
    vd::ntvktempraster = 2;
    vd::tvktempraster.allocate(2);
    const struct {
        double impedance, kmin;
        std::vector<int> elems;
        const std::string* files;
    } recs[] = {{1.0, 0.2, {1, 2}, series1}, {2.0, 0.9, {2}, series2}};
    for (int r = 1; r <= 2; ++r) {
        auto& kt = vd::tvktempraster(r);
        kt.impedance = recs[r - 1].impedance;
        kt.minimumk = recs[r - 1].kmin;
        kt.freezingtemp = 0.0;
        kt.sattime = 0.0;
        const int m = static_cast<int>(recs[r - 1].elems.size());
        kt.chosenelems.allocate(m);
        for (int k = 1; k <= m; ++k) kt.chosenelems(k) = recs[r - 1].elems[k - 1];
        kt.satstart.allocate(m);
        kt.table.destroy();
        kt.table.init(2, times, std::span<const std::string>(recs[r - 1].files, 2));
    }
    vd::tvktemprasterfactor.allocate(vd::ne);
    vd::tvktemprasterfactor.fill(1.0);
    vd::satpm_old = {0.5, 1.0};

    const double f1 = std::pow(10.0, -0.5);
    struct Case {
        double t;
        double sat1, sat2;  // saturations of the previous step, before the call
        double k1, k2;
    };
    // Had record 2's own Kmin counted, element 2 would give 0.9 instead of 0.2 in the second case.
    const Case cases[] = {
        {-1.0, 0.5, 1.0, 1.0, 1.0},  // before the first raster time: nothing
        // Element 1 frozen by record 1; element 2 frozen only by record 2, whose factor 0.01 is
        // written last and applied once, clamped at record 1's Kmin.
        {5.0, 0.5, 1.0, f1, 0.2},
        // Same panel: the saturations of the panel's first step still hold.
        {8.0, 0.0, 0.0, f1, 0.2},
        // A new panel takes new saturations: zero saturation reduces nothing.
        {12.0, 0.0, 0.0, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        vd::sim_time = c.t;
        vd::satpm_old(1) = c.sat1;
        vd::satpm_old(2) = c.sat2;
        // Only K is reset here; the saturation snapshots carry over, which is what the case at t =
        // 8 relies on after the one at t = 5.
        setkinitial();
        kreductionbytempraster(c.t);
        for (auto* k : {&vd::kxx, &vd::kyy, &vd::kzz}) {
            EXPECT_DOUBLE_EQ((*k)(1), c.k1) << "t = " << c.t;
            EXPECT_DOUBLE_EQ((*k)(2), c.k2) << "t = " << c.t;
        }
        // The factors are shared by the records, so they must be back at 1 after each call or the
        // next call would start from an old reduction.
        for (int e = 1; e <= vd::ne; ++e) EXPECT_EQ(vd::tvktemprasterfactor(e), 1.0) << "t = " << c.t;
    }
}

// A table's last time only closes its final panel, so the 0.0 stored with it is never expected. At
// t = 9 the start at 8 beats the one at 5; at 13 the second table has ended and the first, running
// to 100, applies again.
TEST(SetTvWallK, LatestStartedPanelWinsAndNothingAfterTheLastTime) {
    testing::update_mesh(1, 1, 1, 1.0);
    vd::tvwallkcount = 2;
    vd::tvwallk.allocate(2);
    const double t1[] = {5.0, 100.0}, v1[] = {1.5, 0.0};
    const double t2[] = {8.0, 12.0}, v2[] = {2.5, 0.0};
    vd::tvwallk(1).init2(2, t1, v1);
    vd::tvwallk(2).init2(2, t2, v2);
    // Table i owns the entries of tvwallkelem from tvwallkelemptr(i) up to but not including
    // tvwallkelemptr(i + 1). Here that is entry 1 for the first table and entry 2 for the second,
    // both naming wall element 1.
    vd::tvwallkelemptr = {1, 2, 3};
    vd::tvwallkelem = {1, 1};
    vd::tvwallkbesttime.allocate(1);
    // Set once, not per case: the value carries over, so the return from 2.5 to 1.5 at t = 13 has
    // to be written by the call.
    vd::wallk = {-1.0};
    const struct { double t, k; } cases[] = {{4.0, -1.0}, {6.0, 1.5}, {9.0, 2.5}, {13.0, 1.5}, {100.0, 1.5}};
    for (const auto& c : cases) {
        vd::sim_time = c.t;
        settvwallk();
        EXPECT_DOUBLE_EQ(vd::wallk(1), c.k) << "t = " << c.t;
    }
}

}  // namespace
}  // namespace tnw
