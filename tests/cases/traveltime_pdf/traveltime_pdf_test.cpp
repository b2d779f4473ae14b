// Location densities of a travel-time density released in a column.
//
// The column of the cumulative case (length 20, v = 0.5, D = 0.1, 200 blocks of 0.1 x 1 x 1) starts
// with a unit age mass at each node of the sheet at z = 2 and none elsewhere; the age species is a
// travel-time density. The location density of each block is the age mass it holds over the
// input mass, so at every output time its sum over the blocks times their volume is 1 while the
// plume is inside the column (at t = 16 its centre is 5 standard deviations from either end), and
// its spatial variance grows by 2 D per unit time (the second moment of advection and dispersion).
// A well at z = 8 (L = 6 from the release) sees the advective flux density of a unit mass,
// v / sqrt(4 pi D t) exp(-(L - v t)^2 / (4 D t)), whose integral over time is 1: the first-passage
// density of the inverse Gaussian, L / sqrt(4 pi D t^3) exp(...), times v t / L. The inlet is a
// third-type zone of age 0: the inflowing water brings no age mass. At t = 16 the location density
// is the Gaussian of mean 2 + v t and variance 2 D t. The same column fed a plain solute at 1
// through that inlet keeps its transport balance.
//
// Tolerances, fixed from the discretisation (grid Peclet v dx / D = 0.5, Courant v dt / dx = 0.5,
// time weighting 1/2: second order in dx and dt): the well density and the profile at t = 16
// within 1 % of their peaks, the density's area within 1e-3, the location mass within 1e-6, the
// variance growth within 1 %. On the fine version the errors of the well density and of the profile
// fall at least 3 times when spacing and step halve (4 at second order), and the age balance closes
// in every run.
//
// Model units: m and d.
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

const char* const kCase = "Travel-time column (PDF)";

struct Column {
    std::vector<double> variance;
    double worst_mass = 0.0;
    std::vector<double> t, well, well_ref;                     // the well's density and the flux density
    std::vector<double> z, profile, profile_ref;               // the location density at t = 16
    double well_error = 0.0, profile_error = 0.0, area = 0.0;  // of the peaks; the density's area
};

// With an inlet value other than 0 the species is a plain solute entering through the third-type
// inlet at that value (no travel-time analysis): the run and its balance only.
Column run_column(int cells, double dt, double inlet = 0.0) {
    TempDir dir;
    const int steps = static_cast<int>(std::lround(kEnd / dt));
    write_case([=] {
        column_model({{kLength, cells, 1.0, 1.0e-6, 0.25f}}, 0.0);
        vd::nts = steps;
        vd::target_time.allocate(steps);
        for (int i = 1; i <= steps; ++i) vd::target_time(i) = dt * i;
        vd::nts_out = kOutputs;
        vd::output_time.allocate(kOutputs);
        for (int k = 1; k <= kOutputs; ++k) vd::output_time(k) = k;
        vd::travel_time = inlet == 0.0;
        vd::age_isp = 1;
        vd::travel_time_pdf = inlet == 0.0;
        vd::gauss_quad_prec = 1;
        one_point_well("W8", sheet_nodes(static_cast<int>(std::lround(kWell / kLength * cells)) + 1).front());
        // One third-type zone, the bottom face of the first block, laid out with the transport arrays.
        vd::nbc3_zones = 1, vd::max_sum_nbc3 = 1, vd::max_nbc3_conc = 1;
        Solute age;
        age.name = "age";
        age.al = kD / kV;
        add_transport({age}, 0.0, {}, 0.5);
        vd::nbc3tot = 1;
        vd::nbc3(1) = 1, vd::nbc3_conc(1) = 1, vd::nbc3_case(1) = 1;
        vd::giveflux(1) = 0, vd::flushing(1) = 0;
        vd::iel_bc3(1) = 1, vd::iface_bc3(1) = 1;
        vd::ton_bc3(1, 1, 1) = 0.0, vd::toff_bc3(1, 1, 1) = 1.0e30, vd::conc_bc3(1, 1, 1) = inlet;
        for (int n : sheet_nodes(1)) vd::type3(n) = 1;
        for (int n : sheet_nodes(static_cast<int>(std::lround(kRelease / kLength * cells)) + 1))
            vd::cold(n) = vd::cnew(n) = 1.0;
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(cells + 1)}};
        m.conditions = {held_condition("inlet", 1, "bottom", 2.5), held_condition("outlet", 1, "top", 0.0)};
        return m;
    });
    const ChildResult r = run_program(TNW_BINARY);
    Column c;
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    if (!r.exited || r.status != 0) return c;
    expect_transport_balance("age", steps, dt);
    if (inlet != 0.0) return c;
    const double volume = kLength / cells;
    for (int k = 1; k <= kOutputs; ++k) {
        std::vector<double> loc(static_cast<std::size_t>(cells));
        const std::string name =
            (dir.path() / ("ao.lp_pm." + std::string(4 - std::to_string(k).size(), '0') + std::to_string(k)))
                .string();
        tnwbinaryfilemod::read_r8_1d(name, cells, {loc.data(), static_cast<std::int64_t>(cells)});
        double m0 = 0.0, m1 = 0.0, m2 = 0.0;
        for (int e = 0; e < cells; ++e) {
            const double z = (e + 0.5) * volume, w = loc[static_cast<std::size_t>(e)] * volume;
            m0 += w, m1 += w * z, m2 += w * z * z;
        }
        c.worst_mass = std::max(c.worst_mass, std::fabs(m0 - 1.0));
        EXPECT_NEAR(m0, 1.0, 1e-6) << "t = " << k;
        EXPECT_NEAR(m1 / m0, kRelease + kV * k, 0.01) << "t = " << k;
        c.variance.push_back(m2 / m0 - std::pow(m1 / m0, 2));
        if (k != kOutputs) continue;
        const double s2 = 2.0 * kD * k, peak = 1.0 / std::sqrt(2.0 * M_PI * s2);
        for (int e = 0; e < cells; ++e) {
            const double z = (e + 0.5) * volume;
            c.z.push_back(z);
            c.profile.push_back(loc[static_cast<std::size_t>(e)]);
            c.profile_ref.push_back(peak * std::exp(-std::pow(z - kRelease - kV * k, 2) / (2.0 * s2)));
            c.profile_error =
                std::max(c.profile_error, std::fabs(c.profile.back() - c.profile_ref.back()) / peak);
        }
    }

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
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(steps) + 1);
    const double L = kWell - kRelease, peak = kV / std::sqrt(4.0 * M_PI * kD * L / kV);
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        const double t = rows[i].first;
        const double exact =
            kV / std::sqrt(4.0 * M_PI * kD * t) * std::exp(-std::pow(L - kV * t, 2) / (4.0 * kD * t));
        c.t.push_back(t), c.well.push_back(rows[i].second), c.well_ref.push_back(exact);
        c.well_error = std::max(c.well_error, std::fabs(rows[i].second - exact) / peak);
        c.area += dt * rows[i].second;
    }
    return c;
}

void check(const Column& c, bool report) {
    ASSERT_EQ(c.variance.size(), static_cast<std::size_t>(kOutputs));
    const double growth = (c.variance.back() - c.variance.front()) / (kOutputs - 1);
    EXPECT_LT(c.well_error, 0.01);
    EXPECT_NEAR(c.area, 1.0, 1e-3);
    EXPECT_NEAR(growth, 2.0 * kD, 0.01 * 2.0 * kD);
    EXPECT_LT(c.profile_error, 0.01);
    if (!report) return;
    verify_row(kCase, "well at L = 6 against the flux density, of its peak", c.well_error, 0.01);
    verify_row(kCase, "well density's area", std::fabs(c.area - 1.0), 1e-3);
    verify_row(kCase, "location mass over t = 1..16, |sum - 1|", c.worst_mass, 1e-6);
    verify_row(kCase, "variance growth over 2 D (relative)", std::fabs(growth / (2.0 * kD) - 1.0), 0.01);
    verify_row(kCase, "location density at t = 16 against the Gaussian, of its peak", c.profile_error, 0.01);
    verify_curve(kCase, "well density at L = 6", "time t (d)", "travel-time density (1/d)", c.t, c.well,
                 c.well_ref);
    verify_curve(kCase, "location density at t = 16", "elevation z (m)", "location density (1/m)", c.z,
                 c.profile, c.profile_ref);
}

TEST(TravelTimePdf, WellDensityLocationMassAndSpread) {
    const Column c = run_column(kCells, 0.1);
    check(c, !verify_fine());
    if (!verify_fine()) return;
    // Halved spacing and step: the well density's error falls at second order.
    const Column f = run_column(2 * kCells, 0.05);
    check(f, true);
    EXPECT_GE(c.well_error / f.well_error, 3.0);
    EXPECT_GE(c.profile_error / f.profile_error, 3.0);
    verify_ratio(kCase, "well density error, factor on halving dx and dt", c.well_error / f.well_error, 3.0);
    verify_ratio(kCase, "location density error, factor on halving dx and dt",
                 c.profile_error / f.profile_error, 3.0);
}

// The same column fed a solute at 1 through its third-type inlet under Crank-Nicolson weighting:
// the inlet passes exactly q c_in, so the balance closes at every step, the first ones included
// (while the inlet's concentration rises).
TEST(TravelTimePdf, ThirdTypeInletOfOneKeepsTheBalance) {
    run_column(kCells, 0.1, 1.0);
}

}  // namespace
}  // namespace tnw
