// Rest stays at rest: a closed box of one van Genuchten soil with a flat water table at 2.5 m
// (hydrostatic below it, the matching suctions above it: one hydraulic head everywhere) and every
// flow domain the model writer offers switched on (tests/support/domainsbox.h). The surface water
// starts dry (its heads at the ground), the buried domains at the water table. Nothing drives a
// flow, so over ten steps no head may move and no flux of the run's balance may appear. (The
// discrete equilibrium of any conservative scheme: a uniform hydraulic head, no source and no
// boundary flux make every conductance and exchange term vanish.)
//
// Run alone: ctest -R RestState (from the build folder).
//
// Tolerance: the Newton iteration stops on a head change of 1e-6 m and a residual of 1e-8 m^3/s
// (the plain run settings); a state that is already the solution must stay there to within those:
// every head within 1e-6 m of its start, every rate of the balance below 1e-8 m^3/s.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/domainsbox.h"
#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "support/verify.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace t = testing;

constexpr double kWaterTable = 2.5;
constexpr int kSteps = 10;
constexpr double kDt = 100.0;
constexpr double kMinDepth = 1.0e-3;  // the writer's smallest overland depth
constexpr double kHeadTol = 1.0e-6, kFluxTol = 1.0e-8;

t::CaseModel resting_box() {
    t::every_domain_box(kWaterTable);
    vd::nts = kSteps;
    vd::target_time.allocate(kSteps);
    for (int s = 1; s <= kSteps; ++s) vd::target_time(s) = s * kDt;
    vd::nts_out = 1;
    vd::output_time.allocate(1);
    vd::output_time(1) = kSteps * kDt;
    return {};
}

struct DomainHeads {
    const char* stem;
    bool surface;  // starts at the ground (overland) rather than at the water table
};

void rests_on(int threads) {
    t::TempDir dir;
    t::write_case(resting_box);
    t::use_threads(threads);
    const t::ChildResult r = t::run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_NE(r.out.find("---- NORMAL EXIT ----"), std::string::npos) << r.out;

    double head_move = 0.0, flux = 0.0;
    for (const DomainHeads& d :
         {DomainHeads{"ao.head_pm.0001", false}, DomainHeads{"ao.head_dual.0001", false},
          DomainHeads{"ao.head_frac.0001", false}, DomainHeads{"ao.head_well.0001", false},
          DomainHeads{"ao.head_tile.0001", false}, DomainHeads{"ao.head_olf.0001", true}}) {
        const std::vector<double> h = t::read_values(d.stem);
        ASSERT_FALSE(h.empty()) << d.stem;
        for (std::size_t n = 0; n < h.size(); ++n) {
            const double start = d.surface ? 4.0 + kMinDepth : kWaterTable;
            EXPECT_NEAR(h[n], start, kHeadTol) << d.stem << " node " << n + 1;
            head_move = std::max(head_move, std::fabs(h[n] - start));
        }
    }

    const t::Series balance = t::read_series("ao.water_balance.dat");
    ASSERT_EQ(balance.rows.size(), static_cast<std::size_t>(kSteps));
    // Every rate, the balance error among them; its relative forms have no flow to be relative to.
    for (std::size_t c = 1; c < balance.names.size(); ++c) {
        if (balance.names[c] == "Error rel" || balance.names[c] == "Error percent") continue;
        for (const auto& row : balance.rows) {
            EXPECT_LT(std::fabs(row.at(c)), kFluxTol) << balance.names[c] << " at " << row.at(0);
            flux = std::max(flux, std::fabs(row.at(c)));
        }
    }
    const std::string on = std::to_string(threads) + (threads == 1 ? " thread" : " threads");
    t::verify_row("rest state", "largest head change (m), " + on, head_move, kHeadTol);
    t::verify_row("rest state", "largest balance rate, " + on, flux, kFluxTol);
}

TEST(RestState, EveryDomainStaysAtRestForTenSteps) {
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        rests_on(threads);
    }
}

}  // namespace
}  // namespace tnw
