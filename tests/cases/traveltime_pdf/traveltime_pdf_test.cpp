// Location densities of a travel-time density released in a column.
//
// The column of the cumulative case (length 20, v = 0.5, D = 0.1, 200 blocks of 0.1 x 1 x 1) starts
// with a unit age mass at each node of the sheet at z = 2 and none elsewhere; the age species is a
// travel-time density. The location density of each block is the age mass it holds over the
// input mass, so at every output time its sum over the blocks times their volume is 1 while the
// plume is inside the column (at t = 16 its centre is 5 standard deviations from either end), and
// its spatial variance grows by 2 D per unit time (the second moment of advection and dispersion).
// A well at z = 8 (L = 6 from the release) sees the advective flux density of a unit mass,
// v / sqrt(4 pi D t) exp(-(L - v t)^2 / (4 D t)), whose integral over time is 1.
//
// Run alone: ctest -R TravelTimePdf (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/flowcase.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "support/verify.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr double kLength = 20.0, kV = 0.5, kD = 0.1, kRelease = 2.0, kWell = 8.0, kEnd = 40.0;
constexpr int kCells = 200, kOutputs = 16;

TEST(TravelTimePdf, LocationDensityKeepsUnitMassAndSpreadsAtTwiceD) {
    const double dt = 0.1;
    TempDir dir;
    write_case([=] {
        column_model({{kLength, kCells, 1.0, 1.0e-6, 0.25f}}, 0.0);
        const int steps = static_cast<int>(std::lround(kEnd / dt));
        vd::nts = steps;
        vd::target_time.allocate(steps);
        for (int i = 1; i <= steps; ++i) vd::target_time(i) = dt * i;
        vd::nts_out = kOutputs;
        vd::output_time.allocate(kOutputs);
        for (int k = 1; k <= kOutputs; ++k) vd::output_time(k) = k;
        vd::travel_time = true;
        vd::age_isp = 1;
        vd::travel_time_pdf = true;
        vd::gauss_quad_prec = 1;
        vd::obs_wells = true;
        vd::nobsw = 1;
        vd::max_nn_obsw = 1;
        vd::nntot_obsw = 1;
        vd::obs_well_name = {"W8"};
        vd::nn_obsw = {1};
        vd::jobs.allocate(1, 1);
        vd::jobs(1, 1) = sheet_nodes(static_cast<int>(std::lround(kWell / kLength * kCells)) + 1).front();
        Solute age;
        age.name = "age";
        age.al = kD / kV;
        add_transport({age}, 0.0, {}, 0.5);
        for (int n : sheet_nodes(static_cast<int>(std::lround(kRelease / kLength * kCells)) + 1))
            vd::cold(n) = vd::cnew(n) = 1.0;
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(kCells + 1)}};
        m.conditions = {held_condition("inlet", 1, "bottom", 2.5), held_condition("outlet", 1, "top", 0.0)};
        return m;
    });
    const ChildResult r = run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    std::vector<double> variance;
    double worst_mass = 0.0;
    for (int k = 1; k <= kOutputs; ++k) {
        std::vector<double> loc(kCells);
        const std::string name = (dir.path() / ("ao.lp_pm." + std::string(4 - std::to_string(k).size(), '0') + std::to_string(k))).string();
        tnwbinaryfilemod::read_r8_1d(name, kCells, {loc.data(), kCells});
        const double volume = kLength / kCells;
        double m0 = 0.0, m1 = 0.0, m2 = 0.0;
        for (int e = 0; e < kCells; ++e) {
            const double z = (e + 0.5) * volume, w = loc[e] * volume;
            m0 += w, m1 += w * z, m2 += w * z * z;
        }
        worst_mass = std::max(worst_mass, std::fabs(m0 - 1.0));
        EXPECT_NEAR(m0, 1.0, 1e-6) << "t = " << k;
        EXPECT_NEAR(m1 / m0, kRelease + kV * k, 0.01) << "t = " << k;
        variance.push_back(m2 / m0 - std::pow(m1 / m0, 2));
    }
    const double growth = (variance.back() - variance.front()) / (kOutputs - 1);

    // The well's rows: time and density, after the header; the last row repeats the end of the run.
    std::vector<std::pair<double, double>> rows;
    std::istringstream in(dir.read("ao.observation_well_pdf_pm.W8.dat"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        double t = 0.0, f = 0.0;
        if (line.find("E+") == std::string::npos && line.find("E-") == std::string::npos) continue;
        if (l >> t >> f) rows.emplace_back(t, f);
    }
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(std::lround(kEnd / dt)) + 1);
    const double L = kWell - kRelease, peak = kV / std::sqrt(4.0 * M_PI * kD * L / kV);
    double worst = 0.0, area = 0.0;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        const double t = rows[i].first;
        const double exact = kV / std::sqrt(4.0 * M_PI * kD * t) * std::exp(-std::pow(L - kV * t, 2) / (4.0 * kD * t));
        worst = std::max(worst, std::fabs(rows[i].second - exact));
        area += dt * rows[i].second;
    }
    EXPECT_LT(worst, 0.01 * peak);
    EXPECT_NEAR(area, 1.0, 1e-3);
    verify_row("Travel-time column (PDF)", "well at L = 6 against the flux density, over its peak", worst / peak, 0.01);
    verify_row("Travel-time column (PDF)", "well density's area", std::fabs(area - 1.0), 1e-3);
    EXPECT_NEAR(growth, 2.0 * kD, 0.01 * 2.0 * kD);
    verify_row("Travel-time column (PDF)", "location mass over t = 1..16, |sum - 1|", worst_mass, 1e-6);
    verify_row("Travel-time column (PDF)", "variance growth over 2 D (relative)", std::fabs(growth / (2.0 * kD) - 1.0), 0.01);
}

}  // namespace
}  // namespace tnw
