// Water-age mixing update on hand-filled interpreted models: levels, ratios, the order of advance,
// inflow ages, the sweep and its lines, the threshold and the age recurrences.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/interfacemodel.h"
#include "support/wateragestate.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/water_age/trackwateragemod.h"

namespace {

namespace vd = tnw::vr_data;
namespace wa = tnw::trackwateragemod;
using tnw::testing::InterfaceModel;
using tnw::testing::run_in_child;

// Water age on for nunk unknowns as the model file leaves it, in a run without a listing.
void waterage(int nunk, int maxsub, double coeff = 1.0, double thresh = 1e30) {
    tnw::testing::wateragestate(nunk, maxsub, coeff, thresh);
    vd::ilst = 0;
    vd::solution_failed = false;
    vd::dodefinedtransientflow = false;
    vd::cur_time = 0.0;
}

// The lines of a run of body on the screen, one entry per line.
std::vector<std::string> screenlines(const std::function<void()>& body) {
    auto r = run_in_child(body);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    std::size_t p = 0;
    while (p < r.out.size()) {
        std::size_t e = r.out.find('\n', p);
        if (e == std::string::npos) e = r.out.size();
        lines.push_back(r.out.substr(p, e - p));
        p = e + 1;
    }
    return lines;
}

TEST(WaterAgeMixing, LevelOfAScaledRatio) {
    waterage(1, 16);  // levels 1, 2, 4, 8, 16
    const struct {
        double x;
        int count;
    } cases[] = {{0.0, 1}, {1.0, 1}, {1.5, 2}, {3.0, 4}, {4.0, 4}, {4.0001, 8}, {16.0, 16}, {1e9, 16}};
    for (const auto& c : cases) EXPECT_EQ(wa::nsubtlevels(wa::getsubtimelevel(c.x)), c.count) << c.x;
}

TEST(WaterAgeMixing, MixingRatioBranches) {
    const struct {
        double vin, vout, sold, snew, ratio;
    } cases[] = {
        {2.0, 3.0, 6.0, 4.0, 0.5},   // both storages: the larger of vout/S_old and vin/S_new
        {2.0, 3.0, 6.0, 1.0, 2.0},   //
        {2.0, 3.0, 0.0, 4.0, 0.5},   // only the new storage
        {2.0, 3.0, 6.0, -1.0, 0.5},  // only the old storage
        {2.0, 3.0, 0.0, 0.0, 1.0},   // neither
    };
    for (const auto& c : cases)
        EXPECT_EQ(wa::mixingratio(c.vin, c.vout, c.sold, c.snew), c.ratio) << c.sold << c.snew;
}

TEST(WaterAgeMixing, FluxVolumesSkipZeroFluxesAndPartnerZero) {
    waterage(4, 1);
    InterfaceModel m(4, 3, 2.0);
    m.domain(1, {1, 2, 3, 4});
    m.bc(1, 1, 0.5).bc(1, 2, -0.25).bc(1, 3, 0.0);
    m.neighbor(1, 2, 1.0).neighbor(1, 3, -2.0).neighbor(1, 4, 0.0);
    m.exchange(1, 0, 7.0);
    m.storageall(1e6);
    int n = 0, na = 0;
    wa::setsubtimeandratio(n, na);  // lists the acting conditions for the sub-steps
    wa::agenew(2) = 10.0;
    wa::agenew(4) = 99.0;
    wa::isubt.fill(1);
    double vin = 0, vout = 0, agevol = -1;
    wa::fluxvolume(1, 1, 2.0, vin, vout, &agevol);
    EXPECT_EQ(vin, 3.0);   // (0.5 + 1) * 2; the partner-0 exchange adds nothing
    EXPECT_EQ(vout, 4.5);  // (0.25 + 2) * 2; zero fluxes add nothing
    // Boundary inflow at age 0, the neighbour at its age at the start of the sub-step.
    wa::ageold = wa::agenew;
    wa::fluxvolume(1, 1, 2.0, vin, vout, &agevol);
    EXPECT_EQ(agevol, 20.0);
}

TEST(WaterAgeMixing, InflowAgeFromPartnersOfOtherSubstepCounts) {
    waterage(2, 4);
    const struct {
        const char* what;
        int nsubtn, isubtn, nsubtu, isubtu;
        bool linear;
        double age;
    } cases[] = {
        {"twice the sub-steps, already advanced", 4, 3, 2, 2, true, 10.0},
        {"twice the sub-steps, already advanced", 4, 3, 2, 2, false, 10.0},
        {"twice the sub-steps, not yet advanced", 4, 2, 2, 2, true, 12.0},
        {"twice the sub-steps, not yet advanced", 4, 2, 2, 2, false, 12.0},
        {"half the sub-steps, mid-way", 1, 1, 2, 2, true, 11.0},
        {"half the sub-steps, mid-way", 1, 1, 2, 2, false, 10.0},
        {"half the sub-steps, at its start", 1, 1, 2, 1, false, 10.0},
    };
    for (const auto& c : cases) {
        wa::linearinterp = c.linear;
        wa::ageold(2) = 10.0;
        wa::agenew(2) = 12.0;
        wa::nsubt(2) = c.nsubtn;
        wa::isubt(2) = c.isubtn;
        wa::nsubt(1) = c.nsubtu;
        wa::isubt(1) = c.isubtu;
        EXPECT_EQ(wa::interpage(1, 2), c.age) << c.what << " linear " << c.linear;
    }
}

// Unknown 1 fed by fixed-age unknown 2 and by unknown 3 outside the control volume; storage 1,
// each inflow 0.25 of it, outflow 0.5 through a condition.
TEST(WaterAgeMixing, FixedAgePartnerGivesItsAgeAndOneOutsideTheVolumeZero) {
    for (bool linear : {true, false}) {
        waterage(3, 1);
        wa::linearinterp = linear;
        wa::active(2) = wa::active(3) = 0;
        wa::agenew(2) = 8.0;
        wa::agenew(1) = 4.0;
        InterfaceModel m(3, 1, 1.0);
        m.domain(1, {1, 2, 3});
        m.storageall(1.0);
        m.neighbor(1, 2, 0.25).neighbor(1, 3, 0.25).bc(1, 1, -0.5);
        wa::trackwateragedriver();
        // (1 - 0.5) * 4 + 0.25 * 8 + 0.25 * 0, plus the step.
        EXPECT_EQ(wa::agenew(1), 5.0) << linear;
        EXPECT_EQ(wa::agenew(2), 8.0);
        EXPECT_EQ(wa::agenew(3), 0.0);
        EXPECT_EQ(wa::mratio(2), 0.0);
    }
}

TEST(WaterAgeMixing, OrderAndSubstepLines) {
    // Active at level 1: 1, 4, 9; at level 3 (ratio 3, four sub-steps): 2, 7; inactive: the rest.
    auto lines = screenlines([] {
        waterage(10, 8);
        for (int u : {3, 5, 6, 8, 10}) wa::active(u) = 0;
        InterfaceModel m(10, 1, 1.0);
        m.domain(1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        m.storageall(1.0);
        m.bc(2, 1, -3.0).bc(7, 1, -2.5);
        int n = 0, na = 0;
        wa::setsubtimeandratio(n, na);
        std::string order;
        for (int p = 1; p <= 10; ++p) order += std::to_string(wa::unkidx(p)) + " ";
        tnw::rt::write_line(tnw::rt::stdout_unit, order + std::to_string(n) + " " + std::to_string(na));
        std::string counts;
        for (int u = 1; u <= 10; ++u) counts += std::to_string(wa::nsubt(u)) + " ";
        tnw::rt::write_line(tnw::rt::stdout_unit, counts);
    });
    const std::vector<std::string> expected = {
        " Active nodes: 5/10",
        " Max ratio: 3.00000000000000, unknown: 2, domain: pm",
        " Max number of subtime steps: 4",
        " Subtime steps:       1, nodes: 5",
        " Subtime steps:       2, nodes: 0",
        " Subtime steps:       4, nodes: 2",
        "2 7 1 4 9 10 8 6 5 3 4 5",
        "1 4 1 1 1 1 4 1 1 1 ",
    };
    EXPECT_EQ(lines, expected);
}

TEST(WaterAgeMixing, ProgressLines) {
    const struct {
        int n;
        std::vector<std::string> shown;
    } cases[] = {
        {1, {"0.00"}},
        {8, {"0.00", "12.50", "25.00", "37.50", "50.00", "62.50", "75.00", "87.50"}},
        {16, {"0.00", "12.50", "25.00", "31.25", "43.75", "50.00", "62.50", "75.00", "81.25", "93.75"}},
    };
    for (const auto& c : cases) {
        auto lines = screenlines([&] {
            waterage(1, c.n);
            wa::updatealldomains(c.n, 0);
        });
        std::vector<std::string> expected = {" Computing water age..."};
        for (const auto& v : c.shown)
            expected.push_back("   Progress: " + std::string(6 - v.size(), ' ') + v + "%");
        expected.push_back("   Progress: 100.00%");
        EXPECT_EQ(lines, expected) << c.n;
    }
}

// Two unknowns of storage 1 at age 5; unknown 1 loses 2 per step through a condition (ratio 2).
void thresholdmodel(double thresh) {
    waterage(2, 4, 1.0, thresh);
    wa::agenew.fill(5.0);
    InterfaceModel m(2, 1, 1.0);
    m.domain(1, {1, 2});
    m.storageall(1.0);
    m.bc(1, 1, -2.0);
}

TEST(WaterAgeMixing, RatioEqualToTheThresholdPasses) {
    thresholdmodel(2.0);
    wa::trackwateragedriver();
    EXPECT_FALSE(vd::solution_failed);
    EXPECT_EQ(wa::agenew(2), 6.0);
}

TEST(WaterAgeMixing, ExceedanceFailsTheStepAndChangesNoAge) {
    for (bool defined : {false, true}) {
        auto r = run_in_child([defined] {
            thresholdmodel(1.5);
            vd::dodefinedtransientflow = defined;
            wa::trackwateragedriver();
            if (!vd::solution_failed) tnw::rt::write_line(tnw::rt::stdout_unit, "not failed");
            if (wa::agenew(1) != 5.0 || wa::agenew(2) != 5.0)
                tnw::rt::write_line(tnw::rt::stdout_unit, "aged");
            if (wa::mratio(1) != 2.0) tnw::rt::write_line(tnw::rt::stdout_unit, "ratio not kept");
        });
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out,
                  std::string("\n Water age tracking update...\n"
                              " Active nodes: 2/2\n"
                              " Max ratio: 2.00000000000000, unknown: 1, domain: pm\n"
                              " Max ratio threshold exceeded node count: 1\n"
                              " 2.00000000000000 > 1.50000000000000\n") +
                      (defined ? " Consider increasing the mixing ratio threshold to avoid this error.\n"
                               : " ---- Current time step cut in half ----\n"));
    }
}

TEST(WaterAgeMixing, StorageFloorAndStillWater) {
    // Unknown 1 empties over the step, unknown 2 holds still water, unknown 3 ends at the relative
    // floor, unknown 4 is empty at both ends.
    waterage(4, 1);
    wa::minstorereltol = 0.5;
    wa::agenew = {3.0, 3.0, 3.0, 3.0};
    InterfaceModel m(4, 0, 2.5);
    m.domain(1, {1, 2, 3, 4});
    m.storage(1, 1.0, 0.0).storage(2, 1.0, 1.0).storage(3, 2.0, 1.0).storage(4, 0.0, 0.0);
    wa::trackwateragedriver();
    EXPECT_EQ(wa::agenew.vec(), (std::vector<double>{0.0, 5.5, 0.0, 0.0}));
    for (int u = 1; u <= 4; ++u) EXPECT_TRUE(std::isfinite(wa::agenew(u)));
}

TEST(WaterAgeMixing, CirculationAtConstantStorageAddsTheStepInItsSubsteps) {
    // 1 and 2 trade 3 per step each way, storage 1: ratio 3, four sub-steps of a quarter step.
    waterage(2, 8);
    wa::agenew.fill(10.0);
    InterfaceModel m(2, 0, 1.0);
    m.domain(1, {1, 2});
    m.storageall(1.0);
    m.neighbor(1, 2, 3.0).exchange(2, 1, 3.0);
    wa::trackwateragedriver();
    EXPECT_EQ(wa::agenew.vec(), (std::vector<double>{11.0, 11.0}));
    EXPECT_EQ(wa::isubt.vec(), (std::vector<int>{4, 4}));
}

TEST(WaterAgeMixing, WellMixedCellFollowsItsRecurrence) {
    // Storage V = 10 fed by Q = 2 at age 0 and drained by Q: a(k+1) = (1 - c) a(k) + h, c = Q h / V,
    // with h a quarter step (coefficient 20 on the ratio 0.2); steady at V / Q.
    waterage(1, 8, 20.0);
    InterfaceModel m(1, 2, 1.0);
    m.domain(1, {1});
    m.storageall(10.0);
    m.bc(1, 1, 2.0).bc(1, 2, -2.0);
    const double h = 0.25, c = 2.0 * h / 10.0;
    double a = 0.0;
    for (int step = 1; step <= 400; ++step) {
        vd::cur_time = step;
        wa::trackwateragedriver();
        for (int k = 0; k < 4; ++k) a = (1.0 - c) * a + h;
        ASSERT_NEAR(wa::agenew(1), a, 1e-12 * a) << step;
    }
    EXPECT_NEAR(wa::agenew(1), 5.0, 1e-9);
}

TEST(WaterAgeMixing, DeepLevelsOnAChain) {
    // Unknown 2, of small storage, takes 2^16 sub-steps; N n = 2^32 overflows 32-bit products.
    waterage(2, 1 << 16, 1.0);
    InterfaceModel m(2, 1, 1.0);
    m.domain(1, {1, 2});
    m.storage(1, 1e6, 1e6).storage(2, 1e-5, 1e-5);
    m.neighbor(2, 1, 1.0).bc(2, 1, -1.0);
    wa::agenew.fill(7.0);
    wa::trackwateragedriver();
    EXPECT_EQ(wa::nsubt(2), 1 << 16);
    EXPECT_EQ(wa::isubt(2), 1 << 16);
    EXPECT_EQ(wa::isubt(1), wa::nsubt(1));
    // Unknown 1 ages by the step and passes 10^-6 of its water on; unknown 2, flushed 10^5
    // times, holds unknown 1's water.
    EXPECT_NEAR(wa::agenew(1), (1.0 - 1e-6) * 7.0 + 1.0, 1e-12);
    EXPECT_NEAR(wa::agenew(2), 8.0, 1e-4);
}

TEST(WaterAgeMixing, AStepAttemptedAgainStartsFromItsOwnStartAges) {
    waterage(1, 1);
    InterfaceModel m(1, 0, 2.0);
    m.domain(1, {1});
    m.storageall(1.0);
    vd::cur_time = 3.0;
    wa::trackwateragedriver();
    wa::trackwateragedriver();
    EXPECT_EQ(wa::agenew(1), 2.0);
    vd::cur_time = 5.0;
    wa::trackwateragedriver();
    EXPECT_EQ(wa::agenew(1), 4.0);
}

TEST(WaterAgeMixing, EveryUnknownMustBeANodeOfOneDomain) {
    const struct {
        std::vector<int> pm, olf;
        const char* message;
    } cases[] = {
        {{1, 2}, {2, 3}, "unknown 2 is a node of the porous medium and of the overland flow domain"},
        {{1, 2}, {4}, "unknown 3 is a node of no interface domain"},
    };
    for (const auto& c : cases) {
        auto r = run_in_child([&c] {
            waterage(4, 1);
            InterfaceModel m(4, 0, 1.0);
            m.domain(1, c.pm, 2);
            m.domain(4, c.olf);
            m.storageall(1.0);
            wa::trackwateragedriver();
        });
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
