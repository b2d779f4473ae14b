// Steady saturated flow through a column between two held heads, run by the program on a model of
// the test writer: the heads are linear in z and the flow through the column is K A dh / L; in a
// layered column (three conductivities, layer boundaries on element faces) the heads are linear in
// each layer and the flow is the series-conductance value dh / sum(L_i / (K_i A)). Each column is
// run on hexahedra, on prisms (two per sheet of cells) and on the hexahedra split into tetrahedra,
// once on one thread and once on two.
//
// Source: Darcy's law in one dimension. Every element type reproduces a head linear in each layer
// exactly, so the only error is the solver's. The case asks the linear solver for a residual of
// 1e-14 of the largest right-hand side (no absolute floor), which bounds the relative error of the
// flow by about 1e-12 on these well-conditioned columns: the tolerance is 1e-10 of the flow on the
// fluxes (the held heads' flows of the run's balance) and 1e-10 of dh on the heads, and the run's
// own balance error stays below 1e-6 of the flow through the column. Two threads give the heads
// of one to 1e-10 of dh (both runs stop within the same solver tolerance).
//
// Run alone: ctest -R FlowSteady (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/tempdir.h"
#include "support/verify.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr double kTol = 1.0e-10;

struct Column {
    const char* name;
    std::vector<ColumnLayer> layers;
    double low, high;
};

struct Cells {
    const char* name;
    ColumnCells kind;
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

// Runs the column in the working folder and checks the run against the series solution; returns
// the heads it wrote.
std::vector<double> check_run(const Column& c, const Cells& cells, int threads) {
    SCOPED_TRACE(std::string(c.name) + " on " + cells.name + ", threads " + std::to_string(threads));
    use_threads(threads);
    const std::vector<double> h = run_for_heads(TNW_BINARY);

    std::vector<double> exact;
    double q = 0.0;
    series_solution(c, exact, q);
    const double dh = std::fabs(c.high - c.low);

    // The held heads' flows: into the column at the top, out of it at the bottom.
    const Series wb = read_series("ao.water_balance.dat");
    EXPECT_EQ(wb.rows.size(), 1u);
    if (wb.rows.empty()) return h;
    const double in = wb.column("high")[0], out = wb.column("low")[0],
                 net = wb.column("NET1 Sources/Sinks")[0];
    EXPECT_NEAR(in / -q, 1.0, kTol) << in << " against " << -q;
    EXPECT_NEAR(out / q, 1.0, kTol) << out << " against " << q;
    EXPECT_LT(std::fabs(net), 1e-6 * std::fabs(q));

    EXPECT_EQ(h.size(), 4 * exact.size());
    double worst = 0.0;
    for (std::size_t s = 0; s < exact.size() && 4 * s + 3 < h.size(); ++s)
        for (std::size_t j = 0; j < 4; ++j) {
            EXPECT_NEAR(h[4 * s + j], exact[s], kTol * dh) << "sheet " << s + 1;
            worst = std::max(worst, std::fabs(h[4 * s + j] - exact[s]) / dh);
        }
    if (threads == 1) {
        const std::string what = std::string(c.name) + ", " + cells.name;
        verify_row("steady column", what + ": flow (relative)", std::fabs(in / -q - 1.0), kTol);
        verify_row("steady column", what + ": heads (of dh)", worst, kTol);
        verify_row("steady column", what + ": balance error (of flow)", std::fabs(net / q), 1e-6);
    }
    return h;
}

void run_column(const Column& c, const Cells& cells) {
    TempDir dir;
    write_case([&c, &cells] {
        column_model(c.layers, 0.0, 0, cells.kind);
        vd::restol = 0.0, vd::resreltol = 1.0e-14;
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(sheet_count())}};
        m.conditions = {held_condition("low", 1, "bottom", c.low), held_condition("high", 1, "top", c.high)};
        return m;
    });
    const std::vector<double> one = check_run(c, cells, 1);
    const std::vector<double> two = check_run(c, cells, 2);
    ASSERT_EQ(two.size(), one.size());
    for (std::size_t n = 0; n < one.size(); ++n)
        EXPECT_NEAR(two[n], one[n], kTol * std::fabs(c.high - c.low))
            << c.name << " on " << cells.name << " node " << n + 1;
}

const Cells kCells[] = {{"hexahedra", ColumnCells::blocks},
                        {"prisms", ColumnCells::prisms},
                        {"tetrahedra", ColumnCells::tetrahedra}};

TEST(FlowSteady, HeadsLinearBetweenTwoHeldHeads) {
    for (const Cells& cells : kCells) run_column({"uniform column", {{10.0, 10, 1.0e-4}}, 5.0, 15.0}, cells);
}

TEST(FlowSteady, LayeredColumnGivesTheSeriesConductanceFlow) {
    for (const Cells& cells : kCells)
        run_column({"layered column", {{3.0, 3, 1.0e-4}, {2.0, 4, 1.0e-5}, {5.0, 5, 5.0e-4}}, 20.0, 10.0},
                   cells);
}

}  // namespace
}  // namespace tnw
