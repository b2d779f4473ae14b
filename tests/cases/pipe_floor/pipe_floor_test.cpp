// A well that reaches higher above the water table than its lowest head: the box with every flow
// domain (tests/support/domainsbox.h) 17 node sheets tall, its porous-medium heads scattered about
// the water table at 2.5 m, run over 40 s with the step control on. The well's top nodes start at
// pressure heads of -10.5 to -13.5 m, below the well's lowest head of -10 m, where the pipe's
// equations no longer change with the head. The run must take its steps without a cut (a Newton
// iteration that measured an update its floor undid made the same change in every iteration
// and cut the step until the change fell under the tolerance: 5,183 cuts), and the heads it
// writes for the well are not below the well's lowest head.
//
// Run alone: ctest -R PipeFloor (from the build folder).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/domainsbox.h"
#include "support/flowcase.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace t = testing;

constexpr double kWaterTable = 2.5;
constexpr int kSheets = 17;            // node sheets (at unit spacing)
constexpr double kLowestHead = -10.0;  // the box's well and tile lowest head
constexpr int kTargets = 4;
constexpr double kDt = 10.0;

t::CaseModel tall_box() {
    t::stirred_every_domain_box(kWaterTable, kSheets, kTargets, kDt, {kTargets * kDt});
    return {};
}

TEST(PipeFloor, AWellAboveItsLowestHeadRunsWithoutCuts) {
    t::TempDir dir;
    t::write_case(tall_box);
    t::use_threads(1);
    const t::ChildResult r = t::run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.out.find("---- NORMAL EXIT ----"), std::string::npos);

    EXPECT_EQ(r.out.find("DIVERGENCE"), std::string::npos)
        << "a Newton iteration failed and the step was cut";
    // From the first step of 1 s, growing up to twofold a step to the 10 s between targets, the
    // 40 s take about a dozen steps.
    const t::Series balance = t::read_series("ao.water_balance.dat");
    EXPECT_GE(balance.rows.size(), 7u);
    EXPECT_LE(balance.rows.size(), 16u);

    // The well is the first node column, one node a sheet from the bottom, at z = sheet - 1; its
    // heads are written as hydraulic heads.
    const std::vector<double> well = t::read_values("ao.head_well.0001");
    ASSERT_EQ(well.size(), static_cast<std::size_t>(kSheets));
    for (int s = 1; s <= kSheets; ++s)
        EXPECT_GE(well[static_cast<std::size_t>(s - 1)] - (s - 1.0), kLowestHead) << "well node " << s;
}

// The well full at the start (its heads 20 m, above the box's top), draining into the soil above
// the water table and below it: the water level in the well falls towards the water table, and
// its upper nodes empty to the well's lowest head. The run takes its steps without a cut.
TEST(PipeFloor, AFullWellDrainsToItsFloorWithoutCuts) {
    t::TempDir dir;
    t::write_case([] {
        t::stirred_every_domain_box(kWaterTable, kSheets, 20, 50.0, {1000.0});
        for (int u = vd::wellstartnunk; u <= vd::wellendnunk; ++u) vd::hold(u) = 20.0;
        return t::CaseModel{};
    });
    t::use_threads(1);
    const t::ChildResult r = t::run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.out.find("---- NORMAL EXIT ----"), std::string::npos);
    EXPECT_EQ(r.out.find("DIVERGENCE"), std::string::npos)
        << "a Newton iteration failed and the step was cut";
}

}  // namespace
}  // namespace tnw
