// Flow whose density follows the relative concentration of a solute: a stably stratified slice at
// rest, a column of dense water sinking between equal freshwater heads, and the march of the
// density coupling to a steady state on that column.
//
// The density is rho (1 + gamma c) with gamma = 0.025 and c the relative concentration; the
// freshwater heads h carry the buoyancy, q = -K (grad h + gamma c e_z), with c the mean over each
// element's nodes.
//
// Run alone: ctest -R DensityFlow (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/chemistrycase.h"
#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "support/verify.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;
namespace bf = tnwbinaryfilemod;

constexpr double kGamma = 0.025, kK = 1.0;

// The Darcy fluxes (x, y, z per element) of the named flux file of the run in the working folder.
std::vector<std::vector<float>> read_fluxes(const std::string& file, int elements) {
    rt::Array2<float> q(elements, 3);
    bf::read_r4_2d(file, elements, bf::Span2<float>(q));
    std::vector<std::vector<float>> out(3, std::vector<float>(static_cast<std::size_t>(elements)));
    for (int c = 1; c <= 3; ++c)
        for (int e = 1; e <= elements; ++e)
            out[static_cast<std::size_t>(c - 1)][static_cast<std::size_t>(e - 1)] = q(e, c);
    return out;
}

std::string last_file(const std::string& stem) {
    const std::vector<std::string> files = files_with_stem(stem);
    EXPECT_FALSE(files.empty()) << "no file " << stem << "*";
    return files.empty() ? std::string() : files.back();
}

// The iteration number of the row before each "Convergence" line of the density loop's listing.
std::vector<int> converged_iterations(const std::string& lst) {
    std::vector<int> out;
    std::istringstream in(lst);
    std::string line, previous;
    while (std::getline(in, line)) {
        if (line == "          Convergence") out.push_back(std::atoi(previous.substr(0, 5).c_str()));
        if (line.find_first_not_of(' ') != std::string::npos) previous = line;
    }
    return out;
}

// A vertical slice of 10 x 1 x 10 unit cells (nodes 11 x 2 x 11, sheet s at z = s - 1), one
// layer of relative concentration 1 (node sheets 1-4), 0.5 (5-7) and 0 (8-11) from the bottom, at
// rest below a held head on top and no other flow, no dispersion or diffusion. The heads start
// level at the held head; the specific storage is small (K dt / (Ss L^2) = 1e3), so the first step
// reaches the hydrostatic heads. Source: hydrostatics of the freshwater head, element by element
// dh/dz = -gamma cbar_e, cbar_e the mean of the element's node sheets:
//   h(s) = h_top + gamma sum over the cells above sheet s of (c_s' + c_s'+1) / 2.
// Tolerances, fixed by the density loop's head tolerance 1e-9: the heads within 1e-9 of those,
// the largest flux below K 1e-9 / dz after 10 steps, and each step's loop converging at its second
// iteration (the first never does; the second finds the heads of the first). The flow solve's
// tolerances lie below 1e-9 (its settings of a plain run leave head errors of 1e-7, and the loop
// then never settled: found by this case's first run). Level heads at the start set the water
// moving in the first step, which carries salt by 3e-6 and shifts the hydrostatic heads by 1e-7
// (also found by a first run): the case starts at rest.
constexpr int kSheets = 11;
constexpr double kTop = 10.0, kTol = 1.0e-9;

double layer_c(int s) {
    return s <= 4 ? 1.0 : s <= 7 ? 0.5 : 0.0;
}

// The hydrostatic freshwater head of node sheet s.
double hydrostatic(int s) {
    double h = kTop;
    for (int above = s; above < kSheets; ++above) h += kGamma * 0.5 * (layer_c(above) + layer_c(above + 1));
    return h;
}

std::vector<int> slice_sheet(int s) {
    std::vector<int> n;
    for (int i = 1; i <= 22; ++i) n.push_back((s - 1) * 22 + i);
    return n;
}

TEST(DensityFlow, StratifiedSliceStaysAtRestOnHydrostaticHeads) {
    TempDir dir;
    write_case([] {
        vd::prefix = "a";
        block_model(11, 2, kSheets);
        elementwise_properties(false);
        finish_model();
        run_settings();
        vd::relk_xy.fill(0);
        vd::inactive.fill(0);
        for (int e = 1; e <= vd::ne; ++e)
            vd::kxx(e) = vd::kyy(e) = vd::kzz(e) = kK, vd::stor(e) = 1.0e-5, vd::por(e) = 0.3f;
        for (int sh = 1; sh <= kSheets; ++sh)
            for (int n : slice_sheet(sh)) vd::hold(n) = hydrostatic(sh);
        // The flow solve resolves heads well below the loop's tolerance.
        vd::restol = 1.0e-14, vd::resreltol = 1.0e-14;
        even_steps(10, 1.0);
        Solute s;
        s.name = "salt";
        DensityCoupling d;
        d.gamma = kGamma, d.toldens_head = d.toldens_conc = kTol;
        add_density_transport({s}, 0.0, {}, 1.0, d);
        for (int sh = 1; sh <= kSheets; ++sh)
            for (int n : slice_sheet(sh)) vd::cold(n) = vd::cnew(n) = layer_c(sh);
        CaseModel m;
        m.nodesets = {{"top", slice_sheet(kSheets)}};
        m.conditions = {held_condition("top", 1, "top", kTop)};
        return m;
    });
    const std::vector<double> h = run_for_heads(TNW_BINARY);
    ASSERT_EQ(h.size(), 242u);
    double head_error = 0.0;
    for (int sh = kSheets; sh >= 1; --sh)
        for (int n : slice_sheet(sh))
            head_error =
                std::max(head_error, std::fabs(h[static_cast<std::size_t>(n - 1)] - hydrostatic(sh)));
    EXPECT_LT(head_error, kTol);
    const std::vector<std::vector<float>> q = read_fluxes(last_file("ao.q_pm."), 100);
    double largest = 0.0;
    for (const auto& c : q)
        for (float v : c) largest = std::max(largest, std::fabs(static_cast<double>(v)));
    EXPECT_LT(largest, kK * kTol / 1.0);
    const std::string lst = dir.read("ao.lst");
    const std::vector<int> its = converged_iterations(lst);
    EXPECT_EQ(its.size(), 10u) << lst;
    for (int i : its) EXPECT_EQ(i, 2);
    verify_row("stratified slice", "heads against hydrostatics", head_error, kTol);
    verify_row("stratified slice", "largest Darcy flux (K)", largest / kK, kTol);
}

// A column of 10 unit cells of relative concentration 1 between equal held freshwater heads, water
// of concentration 1 held on the top sheet (where it flows in): the heads stay level and the dense
// water sinks at q = -K gamma. Source: Darcy's law with the buoyancy term. Tolerance: 1e-6 of
// K gamma (the flux files hold single precision, 6e-8 relative; the solver leaves far less).
constexpr int kCells = 10;

void sinking_column(bool march) {
    write_case([=] {
        column_model({{1.0 * kCells, kCells, kK, 1.0e-5, 0.3f}}, 0.0);
        even_steps(march ? 200 : 5, march ? 1.0e4 : 1.0);
        Solute s;
        s.name = "salt";
        DensityCoupling d;
        d.gamma = march ? 0.0 : kGamma;
        add_density_transport({s}, 1.0, {{sheet_nodes(kCells + 1), 1, 1.0}}, 1.0, d);
        if (march) {
            vd::ss_ddf = true;
            vd::tcontrol = true;
            vd::deltain = 0.1, vd::deltamax = 10.0, vd::deltamin = 1.0e-6;
            vd::paccel = 0.5;
            // The step control needs one row: heads that do not change never limit the step.
            vd::control_head = true, vd::dh_allowed = 1.0;
            one_point_well("middle", sheet_nodes(kCells / 2 + 1)[0]);
        }
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(kCells + 1)}};
        m.conditions = {held_condition("bottom", 1, "bottom", 0.0), held_condition("top", 1, "top", 0.0)};
        return m;
    });
}

double sinking_error(double gamma) {
    const std::vector<std::vector<float>> q = read_fluxes(last_file("ao.q_pm."), kCells);
    double worst = 0.0;
    for (int e = 0; e < kCells; ++e) {
        worst = std::max(worst, std::fabs(q[2][static_cast<std::size_t>(e)] + kK * gamma) / (kK * kGamma));
        worst = std::max({worst, std::fabs(q[0][static_cast<std::size_t>(e)]) / (kK * kGamma),
                          std::fabs(q[1][static_cast<std::size_t>(e)]) / (kK * kGamma)});
    }
    return worst;
}

TEST(DensityFlow, DenseColumnSinksAtKGamma) {
    TempDir dir;
    sinking_column(false);
    const std::vector<double> h = run_for_heads(TNW_BINARY);
    ASSERT_EQ(h.size(), 4u * (kCells + 1));
    double level = 0.0;
    for (double v : h) level = std::max(level, std::fabs(v));
    EXPECT_LT(level, 1.0e-9);
    const double worst = sinking_error(kGamma);
    EXPECT_LT(worst, 1.0e-6);
    verify_row("sinking column", "Darcy flux against -K gamma (K gamma)", worst, 1.0e-6);
}

// The march on that column from gamma 0: each converged step raises gamma by an increment that
// doubles up to 0.01, to gamma_max = 0.025, the step by 1.5 up to its maximum and the relaxation
// by 1.5 up to 1 (single-pair tables in "multiplication_factor.dat"). The heads stay level and the
// concentration does not change, so the rates of change are 0 and the run ends by its rule in the
// first step whose gamma and relaxation are at their maxima (the step, doubled by the step control
// as well, is past its maximum by then), well before its last target time;
// the last flux is -K gamma_max (the column's tolerance).
TEST(DensityFlow, MarchRaisesTheCouplingToItsMaximumAndEnds) {
    TempDir dir;
    sinking_column(true);
    {
        std::ofstream f("denmarch.in");
        f << "maxima: gamma, step, relaxation\n0.025\n5.0\n1.0\n"
          << "steady tolerances: dh/dt, dc/dt\n1e-8\n1e-8\n"
          << "factors after a converged step\n2.0\n1.5\n1.5\n"
          << "factors after a failed step\n0.5\n0.5\n"
          << "first increment of gamma and its maximum\n0.0025\n0.01\n";
        std::ofstream g("multiplication_factor.dat");
        g << "1\n1 2.0\n0.5\n1\n1 1.5\n0.5\n1\n1 1.5\n";
    }
    const ChildResult r = run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    const std::string lst = dir.read("ao.lst");
    // The march's report rows: gamma, step, relaxation, ... at the start of each step.
    std::vector<double> gamma, relax;
    std::istringstream in(lst);
    std::string line;
    bool next = false;
    while (std::getline(in, line)) {
        if (next && line.find_first_not_of(' ') != std::string::npos) {
            gamma.push_back(std::atof(line.substr(0, 12).c_str()));
            relax.push_back(std::atof(line.substr(24, 12).c_str()));
            next = false;
        }
        if (line.find("   Density       dtime  relaxation") == 0) next = true;
    }
    ASSERT_FALSE(gamma.empty()) << lst;
    EXPECT_NEAR(gamma.back(), 0.025, 1e-12);
    EXPECT_LT(gamma.size(), 200u) << "the march did not end by its rule";
    for (std::size_t k = 1; k < gamma.size(); ++k) EXPECT_GE(gamma[k], gamma[k - 1]);
    // It ends in the first step that runs with gamma and the relaxation at their maxima.
    EXPECT_GE(relax.back(), 1.0);
    for (std::size_t k = 0; k + 1 < gamma.size(); ++k)
        EXPECT_TRUE(gamma[k] < 0.025 || relax[k] < 1.0) << "step " << k + 1;
    // The steady state's result set adds no second row of its step to the well's series: one row
    // per accepted step, in increasing time.
    std::vector<double> times;
    std::istringstream well(dir.read("ao.observation_well_flow.middle.dat"));
    while (std::getline(well, line))
        if (line.size() > 1 && line[0] == ' ' && std::isdigit(static_cast<unsigned char>(line[1])))
            times.push_back(std::atof(line.c_str()));
    std::size_t accepted = 0;
    for (std::size_t at = lst.find("Accepted solution at time"); at != std::string::npos;
         at = lst.find("Accepted solution at time", at + 1))
        ++accepted;
    ASSERT_GE(accepted, 2u);
    EXPECT_EQ(times.size(), accepted);
    for (std::size_t k = 1; k < times.size(); ++k) EXPECT_LT(times[k - 1], times[k]) << "row " << k + 1;
    const double worst = sinking_error(0.025);
    EXPECT_LT(worst, 1.0e-6);
    verify_row("density march", "Darcy flux at the end against -K gamma_max (K gamma)", worst, 1.0e-6);
}

}  // namespace
}  // namespace tnw

namespace tnw {
namespace {

// Fresh water flowing out to the sea over a saltwater wedge in a confined aquifer: a vertical
// slice of thickness B = 4 and length 20 (cells of 0.5 by 0.5), conductivity 10, porosity 0.3,
// the sea face at x = 0 held at the freshwater heads of a sea standing at the aquifer's top
// (h = B + delta (B - z)) and at c = 1, the inland face held 0.1 higher in fresh water (c = 0),
// dispersivities 0.25 and 0.025, started fresh and run to t = 1200 in steps of 2 (shorter runs
// left the wedge still moving, longer steps left the density loop unsettled: first runs).
// Source: the sharp-interface solution for the outflow face of a confined aquifer,
//   d^2 = 2 q x / (K delta) + (q / (K delta))^2,
// d the depth of the interface below the top at distance x from the sea face, q the fresh water
// discharge per unit width (from the run's own fluxes at the inland face), delta = gamma.
// Tolerance: the 0.5 isochlor's depth within the dispersion width of the case,
// 2 sqrt(alpha_T x_toe) + dz, x_toe the sharp interface's toe, over the part of the wedge that
// lies above the aquifer's bottom sheet of cells (deeper the bottom boundary flattens it). The
// dispersive wedge is shorter than the sharp one (mixed water flows back to the sea): where no
// salt of 0.5 reaches above the bottom the isochlor counts as lying at the bottom. The run is
// steady when no concentration changes by 0.01 over its last quarter. The sea face's own nodes
// (held at c = 1) are left out.
TEST(DensityFlow, SaltwaterWedgeFollowsTheSharpInterface) {
    const int nx = verify_fine() ? 80 : 40, nz = verify_fine() ? 16 : 8;
    const double length = 20.0, b = 4.0, dx = length / nx, dz = b / nz, k = 10.0, al = 0.25, at = 0.025;
    const int steps = 600;
    const double dt = 2.0;
    auto node = [=](int i, int j, int s) { return (s - 1) * 2 * (nx + 1) + (j - 1) * (nx + 1) + i; };
    TempDir dir;
    write_case([=] {
        vd::prefix = "a";
        block_model(nx + 1, 2, nz + 1);
        elementwise_properties(false);
        finish_model();
        run_settings();
        vd::relk_xy.fill(0);
        vd::inactive.fill(0);
        for (int n = 1; n <= vd::nn; ++n) vd::x(n) *= dx, vd::z(n) *= dz;
        for (int e = 1; e <= vd::ne; ++e)
            vd::kxx(e) = vd::kyy(e) = vd::kzz(e) = k, vd::stor(e) = 1.0e-5, vd::por(e) = 0.3f;
        for (int s = 1; s <= nz + 1; ++s)
            for (int j = 1; j <= 2; ++j)
                for (int i = 1; i <= nx + 1; ++i) vd::hold(node(i, j, s)) = b + kGamma * (b - dz * (s - 1));
        vd::restol = 1.0e-12, vd::resreltol = 1.0e-12;
        even_steps(steps, dt);
        vd::nts_out = 2;
        vd::output_time.allocate(2);
        vd::output_time(1) = 0.75 * steps * dt, vd::output_time(2) = steps * dt;
        Solute s;
        s.name = "salt", s.al = al, s.at = at;
        DensityCoupling d;
        d.gamma = kGamma, d.toldens_head = 1.0e-6, d.toldens_conc = 1.0e-5, d.maxitdens = 30;
        std::vector<int> sea, land;
        for (int sh = 1; sh <= nz + 1; ++sh)
            for (int j = 1; j <= 2; ++j) sea.push_back(node(1, j, sh)), land.push_back(node(nx + 1, j, sh));
        add_density_transport({s}, 0.0, {{sea, 1, 1.0}, {land, 1, 0.0}}, 1.0, d);
        CaseModel m;
        m.nodesets = {{"land", land}};
        m.conditions = {held_condition("land", 1, "land", b + 0.1)};
        for (int sh = 1; sh <= nz + 1; ++sh) {
            const std::string name = "sea" + std::to_string(sh);
            m.nodesets.push_back({name, {node(1, 1, sh), node(1, 2, sh)}});
            m.conditions.push_back(held_condition(name, 1, name, b + kGamma * (b - dz * (sh - 1))));
        }
        return m;
    });
    const ChildResult r = run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited && r.status == 0)
        << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0) << r.err;
    const std::vector<double> before = read_concentrations("salt", 1), c = read_concentrations("salt", 2);
    ASSERT_EQ(c.size(), static_cast<std::size_t>(2 * (nx + 1) * (nz + 1)));
    ASSERT_EQ(before.size(), c.size());
    // The wedge stands still: over the last quarter of the run no concentration moves by 0.01.
    double moved = 0.0;
    for (std::size_t m = 0; m < c.size(); ++m) moved = std::max(moved, std::fabs(c[m] - before[m]));
    EXPECT_LT(moved, 0.01);
    const std::vector<std::vector<float>> q = read_fluxes(last_file("ao.q_pm."), nx * nz);
    double discharge = 0.0;
    for (int s = 1; s <= nz; ++s) discharge -= q[0][static_cast<std::size_t>((s - 1) * nx + nx - 1)] * dz;
    ASSERT_GT(discharge, 0.0);
    const double a = discharge / (k * kGamma), toe = (b * b - a * a) / (2.0 * a);
    const double tolerance = 2.0 * std::sqrt(at * toe) + dz;
    double worst = 0.0;
    std::vector<double> xs, computed, exact;
    for (int i = 2; i <= nx + 1; ++i) {
        const double x = dx * (i - 1), sharp = std::sqrt(2.0 * discharge * x / (k * kGamma) + a * a);
        if (sharp > b - dz) break;
        // The 0.5 isochlor: the highest crossing from salt below to fresh above; without salt
        // above the bottom it lies at the bottom or deeper (taken as the bottom).
        double depth = b;
        for (int s = nz; s >= 1; --s) {
            const double lo = c[static_cast<std::size_t>(node(i, 1, s) - 1)],
                         hi = c[static_cast<std::size_t>(node(i, 1, s + 1) - 1)];
            if (lo >= 0.5 && hi < 0.5) {
                depth = b - dz * (s - 1 + (lo - 0.5) / (lo - hi));
                break;
            }
        }
        worst = std::max(worst, std::fabs(depth - sharp));
        xs.push_back(x), computed.push_back(depth), exact.push_back(sharp);
    }
    ASSERT_GE(xs.size(), 3u) << "toe " << toe << ", discharge " << discharge;
    EXPECT_LT(worst, tolerance) << "toe " << toe << ", discharge " << discharge;
    verify_row("saltwater wedge", "0.5 isochlor depth against the sharp interface", worst, tolerance);
    verify_row("saltwater wedge", "largest concentration change over the last quarter", moved, 0.01);
    verify_curve("saltwater wedge", "interface", "distance from the sea face (m)", "depth below the top (m)",
                 xs, computed, exact);
}

}  // namespace
}  // namespace tnw
