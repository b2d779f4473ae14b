// Runs of the program with symmetric scaling of the linear system: a confined layered column between
// two held heads solved by CG on the scaled system gives the heads of an unscaled CGSTAB run, on one
// thread (the serial package) and on two (the threaded solve), and its fluid balance closes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr double kLow = 20.0, kHigh = 10.0;
constexpr double kTol = 1.0e-9;

struct RunResult {
    std::vector<double> heads;
    double inflow = 0.0, net = 0.0;
};

// The layered column (conductivities two orders apart, so the scaling factors differ from row to
// row and from 1) with the given accelerator and scaling, run on the given number of threads.
RunResult run(int accel, int symm, int threads) {
    SCOPED_TRACE("accelerator " + std::to_string(accel) + ", symm " + std::to_string(symm) + ", threads " +
                 std::to_string(threads));
    TempDir dir;
    write_case([accel, symm] {
        column_model({{3.0, 3, 1.0e-4}, {2.0, 4, 1.0e-6}, {5.0, 5, 5.0e-4}}, 0.0);
        vd::restol = 0.0, vd::resreltol = 1.0e-14;
        vd::iaccel = accel, vd::symm = symm;
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(sheet_count())}};
        m.conditions = {held_condition("low", 1, "bottom", kLow), held_condition("high", 1, "top", kHigh)};
        return m;
    });
    use_threads(threads);
    RunResult out;
    out.heads = run_for_heads(TNW_BINARY);
    const Series wb = read_series("ao.water_balance.dat");
    EXPECT_EQ(wb.rows.size(), 1u);
    if (!wb.rows.empty()) out.inflow = wb.column("low")[0], out.net = wb.column("NET1 Sources/Sinks")[0];
    return out;
}

TEST(SymmetricScalingRun, CgOnTheScaledSystemGivesTheUnscaledHeadsAndABalancedRun) {
    const RunResult ref = run(3, 0, 1);
    ASSERT_FALSE(ref.heads.empty());
    ASSERT_GT(std::fabs(ref.inflow), 0.0);
    for (int threads : {1, 2}) {
        const RunResult got = run(0, 1, threads);
        ASSERT_EQ(got.heads.size(), ref.heads.size()) << threads;
        for (std::size_t n = 0; n < ref.heads.size(); ++n)
            EXPECT_NEAR(got.heads[n], ref.heads[n], kTol * std::fabs(kHigh - kLow))
                << threads << " node " << n + 1;
        EXPECT_NEAR(got.inflow / ref.inflow, 1.0, 1e-8) << threads;
        EXPECT_LT(std::fabs(got.net), 1e-6 * std::fabs(ref.inflow)) << threads;
    }
}

}  // namespace
}  // namespace tnw
