// Conduction of heat into a saturated column at rest after a step of its surface temperature.
//
// A column of 5 (50 cells of 0.1) at T0 = 0 whose top is held at Ts = 1 from t = 0, water at rest
// (equal heads at both ends). The bulk conductivity phi k_l + (1 - phi) k_s = 0.01 and the bulk heat
// capacity phi rho c_l + rho_b c_s = 1 (half of it in the water) give the diffusivity kappa = 0.01.
// Source: the closed form of conduction into a half-space after a surface step,
//   T = T0 + (Ts - T0) erfc(d / (2 sqrt(kappa t))), d the depth below the top.
// The column's closed bottom lies at d = 5 = 2.5 (2 sqrt(kappa t)) at t = 100, where the image
// term adds at most 2 erfc(2.5) = 8e-4 (Ts - T0). Tolerance: 0.01 (Ts - T0) at t = 25 and 100 with
// dt = 1, Crank-Nicolson weighting (kappa dt / dz^2 = 1; its early ringing has died out by t = 25).
//
// A thermal front carried by water through a column of 10 (cells of 0.1, z up from the inlet at the
// bottom) between held heads 3 at the bottom and 0 at the top: Darcy flux q = 0.3, conductivity 1,
// porosity 0.3. The water's heat capacity phi rho c_l = 0.5 is half of the bulk heat capacity
// C = phi rho c_l + rho_b c_s = 1: the front moves at the thermal velocity v_T = rho c_l q / C = 0.5,
// half the water's (thermal retardation C / (phi rho c_l) = 2), and spreads with the thermal
// diffusivity D_T = k_b / C = 0.05 (no mechanical dispersion of heat). The column starts at T0 = 0,
// the inlet is held at T1 = 1. Source: the closed form of one-dimensional advection and diffusion
// with a held inlet on a half-line, with v_T and D_T,
//   (T - T0)/(T1 - T0) = (erfc((z - v_T t)/(2 sqrt(D_T t))) + exp(v_T z/D_T) erfc((z + v_T t)/(2 sqrt(D_T
//   t))))/2,
// at t = 4 and 8 (the front's reach v_T t + 6 sqrt(D_T t) < 8 stays short of the outlet at z = 10).
// Tolerance: the grid Peclet number v_T dz / D_T = 1 and Courant number v_T dt / dz = 0.5 (dt = 0.1)
// of the tracer column, whose Crank-Nicolson Galerkin error stays within 0.01 c0 and falls by more
// than 3 when spacing and step halve (second order in both).
//
// A saturated column of 2 x 2 x 4 cells of 1 m under a pond 5 cm deep on a dual-node overland
// domain, water at rest, starting at 10 degrees C with its bottom held there, heated and cooled
// by the surface energy balance (short-wave, long-wave, sensible and latent heat) of a held
// atmosphere at 25 degrees C, for a day in steps of an hour. No closed form: the energy balance
// of every step closes to the solver's tolerance, in the balance files and in the listing.
//
// Run alone: ctest -R HeatColumn (from the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "support/verify.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

constexpr int kCells = 50;
constexpr double kDz = 0.1, kKappa = 0.01;

// Heat as the run's one species over the flow model in the state: initial temperature t0, the held
// zones, Crank-Nicolson weighting, water of density 1000 with conductivity k_water and specific
// heat c_water, a solid of conductivity k_solid, specific heat c_solid and bulk density rho_b in
// every zone (bulk conductivity by porosity, no mechanical dispersion of heat).
void add_heat(double t0, const std::vector<FixedConcentration>& fixed, double k_water, double c_water,
              double k_solid, double c_solid, double rho_b) {
    Solute heat;
    heat.name = "temperature";
    heat.temperature = true;
    add_transport({heat}, t0, fixed, 0.5);
    vd::rho = 1000.0;
    vd::k_l = k_water;
    vd::c_l = c_water;
    vd::mech_heat_dispersion = false;
    for (int zone = 1; zone <= vd::nzones_prop; ++zone) {
        vd::k_s(zone) = k_solid;
        vd::c_s(zone) = c_solid;
        vd::bdens(zone) = rho_b;
        vd::kb_relation(zone) = 0;
        vd::temperature_dependent_ks(zone) = 0;
    }
}

TEST(HeatColumn, SurfaceStepConductsAsTheErrorFunction) {
    TempDir dir;
    write_case([] {
        column_model({{kCells * kDz, kCells, 1.0, 1.0e-6, 0.3f}}, 0.0);
        vd::nts = 100;
        vd::target_time.allocate(100);
        for (int i = 1; i <= 100; ++i) vd::target_time(i) = i;
        vd::nts_out = 2;
        vd::output_time.allocate(2);
        vd::output_time(1) = 25.0, vd::output_time(2) = 100.0;
        add_heat(0.0, {{sheet_nodes(kCells + 1), 1, 1.0}}, kKappa, 0.5 / 300.0, kKappa, 0.5, 1.0);
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(kCells + 1)}};
        m.conditions = {held_condition("bottom", 1, "bottom", 0.0), held_condition("top", 1, "top", 0.0)};
        return m;
    });
    const ChildResult r = run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    expect_transport_balance("temperature", 100, 1.0);
    const double times[] = {25.0, 100.0};
    for (int k = 1; k <= 2; ++k) {
        const double t = times[k - 1];
        const std::vector<double> temp = read_concentrations("temperature", k);
        ASSERT_EQ(temp.size(), 4u * (kCells + 1));
        double worst = 0.0;
        std::vector<double> depth, computed, exact;
        for (int s = 0; s <= kCells; ++s) {
            const double d = (kCells - s) * kDz, e = std::erfc(d / (2.0 * std::sqrt(kKappa * t)));
            for (int j = 0; j < 4; ++j)
                worst = std::max(worst, std::fabs(temp[static_cast<std::size_t>(4 * s + j)] - e));
            depth.push_back(d), computed.push_back(temp[static_cast<std::size_t>(4 * s)]), exact.push_back(e);
        }
        EXPECT_LT(worst, 0.01) << "t = " << t;
        verify_row("heat column", "temperature error (Ts - T0), t = " + std::to_string(static_cast<int>(t)),
                   worst, 0.01);
        verify_curve("heat column", "t" + std::to_string(static_cast<int>(t)), "depth (m)",
                     "(T - T0) / (Ts - T0) (-)", depth, computed, exact);
    }
}

constexpr double kFrontLength = 10.0, kVt = 0.5, kDt = 0.05;

double thermal_front(double z, double t) {
    const double s = 2.0 * std::sqrt(kDt * t);
    return 0.5 * (std::erfc((z - kVt * t) / s) + std::exp(kVt * z / kDt) * std::erfc((z + kVt * t) / s));
}

// The largest difference from the closed form at t = 4 and 8 on the given cells and step, with the
// run's energy balance checked; the profiles at t = 8 for the plot.
double front_error(int cells, double dt, std::vector<double>& z, std::vector<double>& computed,
                   std::vector<double>& exact) {
    TempDir dir;
    const int steps = static_cast<int>(std::lround(8.0 / dt));
    write_case([=] {
        column_model({{kFrontLength, cells, 1.0, 1.0e-6, 0.3f}}, 0.0);
        vd::nts = steps;
        vd::target_time.allocate(steps);
        for (int i = 1; i <= steps; ++i) vd::target_time(i) = dt * i;
        vd::nts_out = 2;
        vd::output_time.allocate(2);
        vd::output_time(1) = 4.0, vd::output_time(2) = 8.0;
        add_heat(0.0, {{sheet_nodes(1), 1, 1.0}}, kDt, 0.5 / 300.0, kDt, 0.5, 1.0);
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(cells + 1)}};
        m.conditions = {held_condition("inlet", 1, "bottom", 3.0), held_condition("outlet", 1, "top", 0.0)};
        return m;
    });
    const ChildResult r = run_program(TNW_BINARY);
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    expect_transport_balance("temperature", steps, dt);
    double worst = 0.0;
    z.clear(), computed.clear(), exact.clear();
    for (int k = 1; k <= 2; ++k) {
        std::vector<double> temp = read_concentrations("temperature", k);
        EXPECT_EQ(temp.size(), 4u * static_cast<unsigned>(cells + 1));
        temp.resize(4u * static_cast<unsigned>(cells + 1), 1e30);
        for (int s = 0; s <= cells; ++s) {
            const double zs = kFrontLength * s / cells, e = thermal_front(zs, 4.0 * k);
            for (int j = 0; j < 4; ++j)
                worst = std::max(worst, std::fabs(temp[static_cast<std::size_t>(4 * s + j)] - e));
            if (k == 2)
                z.push_back(zs), computed.push_back(temp[static_cast<std::size_t>(4 * s)]),
                    exact.push_back(e);
        }
    }
    return worst;
}

TEST(HeatColumn, ThermalFrontMovesWithTheRetardationOfTheBulkHeatCapacity) {
    std::vector<double> z, computed, exact;
    const double coarse = front_error(100, 0.1, z, computed, exact);
    EXPECT_LT(coarse, 0.01);
    verify_row("thermal front", "temperature error (T1 - T0), 100 cells", coarse, 0.01);
    verify_curve("thermal front", "t8, 100 cells", "height above the inlet (m)", "(T - T0) / (T1 - T0) (-)",
                 z, computed, exact);
    const double fine = front_error(200, 0.05, z, computed, exact);
    EXPECT_GT(coarse / fine, 3.0) << "error " << coarse << " on 100 cells, " << fine << " on 200";
    verify_row("thermal front", "error on 100 cells over 200, against 3", 3.0 / (coarse / fine), 1.0);
    if (!verify_fine()) return;
    const double finer = front_error(400, 0.025, z, computed, exact);
    EXPECT_GT(fine / finer, 3.0) << "error " << fine << " on 200 cells, " << finer << " on 400";
    verify_row("thermal front", "error on 200 cells over 400, against 3", 3.0 / (fine / finer), 1.0);
}

// With one surface node held at 20 degrees C (a spring of warm water, say) the held node's own
// flux carries what enters there: the balance books the atmosphere on the free nodes only.
TEST(HeatColumn, EnergyBalanceClosesUnderTheAtmosphericBoundary) {
    constexpr int steps = 24;
    constexpr double dt = 3600.0, pond = 4.05;
    for (bool held_surface : {false, true}) {
        const std::string model = held_surface ? "a surface node held" : "free surface";
        SCOPED_TRACE(model);
        TempDir dir;
        write_case([=] {
            ponded_box(2, 2, 5);
            even_steps(steps, dt);
            vd::delnewt = 1.0e-9, vd::resnewt = 1.0e-12, vd::maxnewt = 60;
            vd::hold.fill(pond);
            std::vector<FixedConcentration> fixed{{sheet_nodes(1), 1, 10.0}};
            if (held_surface) fixed.push_back({{vd::link_pm2olf(vd::nn)}, 1, 20.0});
            add_heat(10.0, fixed, 0.6, 4180.0, 2.0, 800.0, 1600.0);
            atmospheric_forcing(AtmosphereForcing{});
            CaseModel m;
            m.nodesets = {{"bottom", sheet_nodes(1)}};
            m.conditions = {held_condition("table", 1, "bottom", pond)};
            return m;
        });
        const ChildResult r = run_program(TNW_BINARY);
        ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
        expect_transport_balance("temperature", steps, dt, model);
        expect_listing_balance(steps, dt, model);
        // The atmosphere did work on the column: the free surface warmed.
        const std::vector<double> t = read_concentrations_of("olf", "temperature", 1);
        ASSERT_EQ(t.size(), 4u);
        EXPECT_GT(t.front(), 10.5);
    }
}

// The ponded box under the atmosphere with control volumes, with or without the flux limiter: the
// temperatures of the porous medium and of the overland domain every 6 hours, with the energy
// balance of every step checked in the balance files and in the listing.
std::vector<std::vector<double>> ponded_box_temperatures(bool limiter) {
    constexpr int steps = 24, outputs = 4;
    constexpr double dt = 3600.0, pond = 4.05;
    TempDir dir;
    write_case([=] {
        ponded_box(2, 2, 5);
        even_steps(steps, dt);
        vd::nts_out = outputs;
        vd::output_time.deallocate();
        vd::output_time.allocate(outputs);
        for (int k = 1; k <= outputs; ++k) vd::output_time(k) = k * steps / outputs * dt;
        vd::delnewt = 1.0e-9, vd::resnewt = 1.0e-12, vd::maxnewt = 60;
        vd::hold.fill(pond);
        add_heat(10.0, {{sheet_nodes(1), 1, 10.0}}, 0.6, 4180.0, 2.0, 800.0, 1600.0);
        vd::cvolume = true;
        vd::flux_limiter = limiter;
        vd::maxiter_flim = 50, vd::resmax_flim = 1.0e-10, vd::delmax_flim = 1.0e-8;
        atmospheric_forcing(AtmosphereForcing{});
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}};
        m.conditions = {held_condition("table", 1, "bottom", pond)};
        return m;
    });
    const ChildResult r = run_program(TNW_BINARY);
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find("reached its limit"), std::string::npos) << r.err;
    expect_transport_balance("temperature", steps, dt);
    expect_listing_balance(steps, dt);
    std::vector<std::vector<double>> t;
    for (int k = 1; k <= outputs; ++k) {
        t.push_back(read_concentrations("temperature", k));
        const std::vector<double> olf = read_concentrations_of("olf", "temperature", k);
        t.back().insert(t.back().end(), olf.begin(), olf.end());
    }
    return t;
}

// Tolerance: each step's rounds stop once the increment is within delmax = 1e-8 (degrees C), so
// the 24 steps differ from the plain solve by at most 24 delmax.
TEST(HeatColumn, FluxLimiterLeavesWaterAtRestAsThePlainSolve) {
    const std::vector<std::vector<double>> plain = ponded_box_temperatures(false);
    const std::vector<std::vector<double>> limited = ponded_box_temperatures(true);
    ASSERT_EQ(plain.size(), limited.size());
    double worst = 0.0;
    for (std::size_t k = 0; k < plain.size(); ++k) {
        ASSERT_EQ(plain[k].size(), limited[k].size());
        ASSERT_GT(plain[k].size(), 4u);
        for (std::size_t i = 0; i < plain[k].size(); ++i)
            worst = std::max(worst, std::fabs(limited[k][i] - plain[k][i]));
    }
    EXPECT_LT(worst, 24 * 1.0e-8);
    verify_row("heat column", "flux limiter, water at rest: largest temperature change (C)", worst,
               24 * 1.0e-8);
    // The atmosphere did work on the column: the surface warmed.
    EXPECT_GT(plain.back().back(), 10.5);
}

}  // namespace
}  // namespace tnw
