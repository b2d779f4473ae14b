// Seepage boundaries in a vertical slice of one van Genuchten soil (alpha 1 / m, n 2, residual
// saturation 0.1, conductivity 0.1 m/d) of 5 x 1 cells across and 5 up, unit cells, a seepage
// face or seepage nodes on its right side (x = 5):
// - a face across the water table of a slice at rest starts: its saturated nodes are held at zero
//   pressure from the first iteration and the slice drains through them; a face above the water
//   table leaves the slice at rest;
// - a face whose water table rises, fed from a head held at the left side, grows: no face node
//   has a positive pressure head at the end of any step (the held ones are at zero);
// - rain on a slice whose seepage-node list holds its dry top nodes as well as its right side
//   is booked once: the balance closes.
// Source: the seepage rule itself (a node of the boundary is at zero pressure while water leaves
// through it, and no water enters through it), and the conservation of the scheme (the balance
// error is what the solver leaves). Tolerance: the Newton iteration stops on a head change of 1e-6
// m and a residual of 1e-8 m^3/d (the plain run settings); a held node's pressure is exactly 0, a
// free one's may lie above 0 by round-off (1e-12 m); the balance error of a step stays within
// what the Newton residuals of the slice's 72 rows can leave, 72 x 1e-8 m^3/d (the flows are
// about 0.1 m^3/d), and at rest the face's rate within 1e-8 m^3/d and every head within 1e-6 m.
//
// Run alone: ctest -R SeepageFaces (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace t = testing;

constexpr int kNx = 6, kNy = 2, kNz = 6;
constexpr double kK = 0.1;

int node(int i, int j, int k) {
    return i + (j - 1) * kNx + (k - 1) * kNx * kNy;
}

// The nodes of column i from node sheet lo to hi (sheet k at z = k - 1).
std::vector<int> column_nodes(int i, int lo, int hi) {
    std::vector<int> v;
    for (int k = lo; k <= hi; ++k)
        for (int j = 1; j <= kNy; ++j) v.push_back(node(i, j, k));
    return v;
}

// The slice at rest with its water table at height w, n steps of dt with the heads written after
// each.
void slice(double w, int n, double dt) {
    t::richards_box(kNx, kNy, kNz, kK, w);
    t::even_steps(n, dt);
    vd::nts_out = n;
    vd::output_time.allocate(n);
    for (int s = 1; s <= n; ++s) vd::output_time(s) = dt * s;
}

// The pressure heads of every output of the run in the working folder (heads less elevation).
std::vector<std::vector<double>> pressure_heads() {
    std::vector<std::vector<double>> out;
    for (const std::string& f : t::files_with_stem("ao.head_pm.")) {
        std::vector<double> h = t::read_values(f);
        for (int k = 1; k <= kNz; ++k)
            for (int j = 1; j <= kNy; ++j)
                for (int i = 1; i <= kNx; ++i) h[static_cast<std::size_t>(node(i, j, k) - 1)] -= k - 1.0;
        out.push_back(h);
    }
    return out;
}

void run_normally() {
    const t::ChildResult r = t::run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_NE(r.out.find("---- NORMAL EXIT ----"), std::string::npos) << r.out;
}

// Every step's balance error within what the Newton residuals of the slice's rows leave.
void expect_balance_closes(const t::Series& wb) {
    const double tol = kNx * kNy * kNz * 1.0e-8;
    const std::vector<double> err = wb.column("ERROR (NET1-NET2)");
    for (std::size_t s = 0; s < err.size(); ++s) EXPECT_LT(std::fabs(err[s]), tol) << "step " << s + 1;
}

TEST(SeepageFaces, AFaceAcrossTheWaterTableStartsFromRestAndOneAboveItStaysAtRest) {
    struct Row {
        const char* what;
        int lowest;  // lowest node sheet of the face
        bool drains;
    };
    constexpr double kTable = 2.5;
    constexpr int kSteps = 5;
    for (const Row& c :
         {Row{"face across the water table", 1, true}, Row{"face above the water table", 4, false}}) {
        SCOPED_TRACE(c.what);
        t::TempDir dir;
        t::write_case([&c] {
            slice(kTable, kSteps, 0.1);
            t::CaseModel m;
            m.nodesets = {{"face", column_nodes(kNx, c.lowest, kNz)}};
            m.conditions = {t::held_condition("face", 4, "face", 0.0)};
            return m;
        });
        run_normally();
        const std::vector<std::vector<double>> p = pressure_heads();
        ASSERT_EQ(p.size(), static_cast<std::size_t>(kSteps));
        const t::Series wb = t::read_series("ao.water_balance.dat");
        ASSERT_EQ(wb.rows.size(), static_cast<std::size_t>(kSteps));
        const std::vector<double> q = wb.column("face");
        for (int s = 0; s < kSteps; ++s) {
            SCOPED_TRACE("step " + std::to_string(s + 1));
            const std::vector<double>& ps = p[static_cast<std::size_t>(s)];
            if (c.drains) {
                // The face's bottom sheet is held at zero pressure from the first step on, every
                // face node is held or unsaturated, and water leaves through the face.
                for (int u : column_nodes(kNx, 1, 1))
                    EXPECT_EQ(ps[static_cast<std::size_t>(u - 1)], 0.0) << u;
                for (int u : column_nodes(kNx, 1, kNz))
                    EXPECT_LE(ps[static_cast<std::size_t>(u - 1)], 1.0e-12) << u;
                EXPECT_LT(q[static_cast<std::size_t>(s)], -1.0e-3);
            } else {
                for (std::size_t u = 0; u < ps.size(); ++u) {
                    const int k = static_cast<int>(u) / (kNx * kNy) + 1;
                    EXPECT_NEAR(ps[u], kTable - (k - 1.0), 1.0e-6) << u + 1;
                }
                EXPECT_LT(std::fabs(q[static_cast<std::size_t>(s)]), 1.0e-8);
            }
        }
        if (c.drains) expect_balance_closes(wb);
    }
}

TEST(SeepageFaces, AFaceGrowsWithARisingWaterTable) {
    constexpr int kSteps = 8;
    t::TempDir dir;
    t::write_case([] {
        slice(0.5, kSteps, 1.5);
        t::CaseModel m;
        m.nodesets = {{"feed", column_nodes(1, 1, kNz)}, {"face", column_nodes(kNx, 2, kNz)}};
        m.conditions = {t::held_condition("feed", 1, "feed", 4.5), t::held_condition("face", 4, "face", 0.0)};
        return m;
    });
    run_normally();
    const std::vector<std::vector<double>> p = pressure_heads();
    ASSERT_EQ(p.size(), static_cast<std::size_t>(kSteps));
    int heldsheets = 0;
    for (int s = 0; s < kSteps; ++s) {
        SCOPED_TRACE("step " + std::to_string(s + 1));
        const std::vector<double>& ps = p[static_cast<std::size_t>(s)];
        heldsheets = 0;
        for (int k = 2; k <= kNz; ++k) {
            bool held = true;
            for (int u : column_nodes(kNx, k, k)) {
                EXPECT_LE(ps[static_cast<std::size_t>(u - 1)], 1.0e-12) << u;
                held = held && ps[static_cast<std::size_t>(u - 1)] == 0.0;
            }
            heldsheets += held;
        }
    }
    // The face started unsaturated (the water table below it) and ends held over two sheets.
    EXPECT_GE(heldsheets, 2);
    const t::Series wb = t::read_series("ao.water_balance.dat");
    EXPECT_LT(wb.column("face").back(), -1.0e-3);
    expect_balance_closes(wb);
}

TEST(SeepageFaces, RainOnDrySeepageNodesIsBookedOnce) {
    constexpr int kSteps = 4;
    constexpr double kRain = 0.02;
    t::TempDir dir;
    t::write_case([] {
        slice(1.5, kSteps, 0.25);
        std::vector<std::pair<int, int>> roof;
        for (int e = vd::ne - vd::ne2d + 1; e <= vd::ne; ++e) roof.push_back({e, 2});
        t::writefaceset("a", "roof", roof);
        std::vector<int> seep = column_nodes(kNx, 1, kNz);
        for (int i = 1; i < kNx; ++i)
            for (int j = 1; j <= kNy; ++j) seep.push_back(node(i, j, kNz));
        t::CaseModel m;
        m.nodesets = {{"seep", seep}};
        m.conditions = {t::held_condition("rain", 12, "roof", kRain),
                        t::held_condition("seep", 16, "seep", 0.0)};
        return m;
    });
    run_normally();
    const t::Series wb = t::read_series("ao.water_balance.dat");
    ASSERT_EQ(wb.rows.size(), static_cast<std::size_t>(kSteps));
    // The rain falls on 5 m^2; the side below the water table drains.
    for (double r : wb.column("rain")) EXPECT_NEAR(r, 5.0 * kRain, 1.0e-12);
    for (double q : wb.column("seep")) EXPECT_LT(q, -1.0e-3);
    expect_balance_closes(wb);
}

}  // namespace
}  // namespace tnw
