// Steady saturated flow through a column between two held heads, run by the program on a model of
// the test writer: the heads are linear in z and the flow through the column is K A dh / L; in a
// layered column (three conductivities, layer boundaries on element faces) the heads are linear in
// each layer and the flow is the series-conductance value dh / sum(L_i / (K_i A)).
//
// Source: Darcy's law in one dimension. The elements reproduce a head linear in each layer
// exactly, so the only error is the solver's: the tolerance is 1e-7 of dh on heads and 1e-7 of
// the flow on fluxes (the writer's settings ask for a relative residual of 1e-8), and the run's
// own balance error stays below 1e-6 of the flow through the column.
//
// Run alone: ctest -R FlowSteady (from the build folder).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/tempdir.h"

namespace tnw {
namespace {

using namespace testing;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Column {
    std::vector<ColumnLayer> layers;
    double low, high;
};

// Exact heads at the node sheets and the exact flow (upward positive) of a layered column.
void series_solution(const Column& c, std::vector<double>& heads, double& q) {
    double resistance = 0.0;
    for (const ColumnLayer& l : c.layers) resistance += l.thickness / l.k;
    q = -(c.high - c.low) / resistance;
    heads.assign(1, c.low);
    for (const ColumnLayer& l : c.layers)
        for (int i = 1; i <= l.cells; ++i) heads.push_back(heads.back() - q * (l.thickness / l.cells) / l.k);
}

void run_column(const Column& c) {
    TempDir dir;
    write_case([&c] {
        column_model(c.layers, 0.0);
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(sheet_count())}};
        m.conditions = {held_condition("low", 1, "bottom", c.low), held_condition("high", 1, "top", c.high)};
        return m;
    });
    ChildResult r = run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(dir.read("ao.lst"), "---- NORMAL EXIT ----"));

    std::vector<double> exact;
    double q = 0.0;
    series_solution(c, exact, q);
    const double dh = std::fabs(c.high - c.low);

    // The held heads' flows: into the column at the top, out of it at the bottom.
    const Series wb = read_series("ao.water_balance.dat");
    ASSERT_EQ(wb.rows.size(), 1u);
    EXPECT_NEAR(wb.column("high")[0], -q, 1e-7 * std::fabs(q));
    EXPECT_NEAR(wb.column("low")[0], q, 1e-7 * std::fabs(q));
    EXPECT_LT(std::fabs(wb.column("NET1 Sources/Sinks")[0]), 1e-6 * std::fabs(q));

    const std::vector<std::string> heads = files_with_stem("ao.head_pm.");
    ASSERT_EQ(heads.size(), 1u) << "one head result file";
    const std::vector<double> h = read_values(heads.back());
    ASSERT_EQ(h.size(), 4 * exact.size());
    for (std::size_t s = 0; s < exact.size(); ++s)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(h[4 * s + static_cast<std::size_t>(j)], exact[s], 1e-7 * dh) << "sheet " << s + 1;
}

TEST(FlowSteady, HeadsLinearBetweenTwoHeldHeads) {
    run_column({{{10.0, 10, 1.0e-4}}, 5.0, 15.0});
}

TEST(FlowSteady, LayeredColumnGivesTheSeriesConductanceFlow) {
    run_column({{{3.0, 3, 1.0e-4}, {2.0, 4, 1.0e-5}, {5.0, 5, 5.0e-4}}, 20.0, 10.0});
}

}  // namespace
}  // namespace tnw
