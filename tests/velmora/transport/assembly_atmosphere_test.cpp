#include "velmora/transport/assembly_atmosphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "support/transportsystem.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/surface_variable_time.h"

namespace {

namespace vd = tnw::vr_data;
namespace bd = tnw::bc_data;
using tnw::testing::conc;
using tnw::testing::conc_old;
using tnw::testing::entry_value;

// Every input one panel [0, 100] with the given value.
void input(int& n, tnw::rt::Array<double>& v, tnw::rt::Array<double>& on, tnw::rt::Array<double>& off,
           double value) {
    n = 1;
    v = {value};
    on = {0.0};
    off = {100.0};
}

// Two unit blocks side by side (bottom nodes 1..6 at z = -1, top nodes 7..12 at z = 0) under two
// overland elements on the top nodes, overland unknowns 13..18. Temperature species 1. Only the
// short-wave input is on: drag, Stefan constant, cloud and the given net long-wave are 0.
void model() {
    tnw::testing::transport_system(18, 1);
    vd::nn = 12;
    vd::ne = 2;
    vd::ne2d = 2;
    vd::nln = 8;
    vd::blockel = true;
    vd::yvert = false;
    const double xs[6] = {0, 1, 2, 0, 1, 2}, ys[6] = {0, 0, 0, 1, 1, 1};
    vd::x.allocate(12);
    vd::y.allocate(12);
    vd::z.allocate(12);
    for (int i = 0; i < 12; ++i) {
        vd::x(i + 1) = xs[i % 6];
        vd::y(i + 1) = ys[i % 6];
        vd::z(i + 1) = i < 6 ? -1.0 : 0.0;
    }
    vd::in.allocate(8, 2);
    const int b1[8] = {1, 2, 5, 4, 7, 8, 11, 10}, b2[8] = {2, 3, 6, 5, 8, 9, 12, 11};
    for (int k = 0; k < 8; ++k) {
        vd::in(k + 1, 1) = b1[k];
        vd::in(k + 1, 2) = b2[k];
    }
    vd::nolfe = 2;
    vd::inolf.allocate(4, 2);
    for (int k = 1; k <= 4; ++k) {
        vd::inolf(k, 1) = vd::in(k + 4, 1);
        vd::inolf(k, 2) = vd::in(k + 4, 2);
    }
    vd::olf_scheme = 1;
    vd::olf_wall = false;
    vd::link_pm2olf = {0, 0, 0, 0, 0, 0, 13, 14, 15, 16, 17, 18};
    vd::iolf_3d_elem_map = {1, 2};
    vd::iolf_id_elem = {1, 1};
    vd::iprop = {1, 1};
    vd::por = {0.4f};
    vd::mprops_unsat_type = {1};
    vd::trans_press = {-1.0};
    vd::pseudo_soil_min_sat = 0.0;
    vd::albedo_dry = {0.3};
    vd::albedo_sat = {0.1};
    vd::is_temperature = {1};
    vd::rho = 1000.0;
    vd::c_l = 4.0;
    vd::grav = 9.81;
    vd::rw = 461.5;
    vd::stefan = 0.0;
    vd::impmat = vd::evapotranspiration = vd::do_mass_balance = vd::flux_limiter = false;
    vd::user_netlong = true;
    vd::input_type_jsn = vd::input_type_v_wind = true;
    vd::ntvjsn = 0;
    vd::existbc_flux = vd::existbc_potentialet = false;
    vd::sim_time = 1.0;
    input(vd::ntime_t_a, vd::t_a, vd::ton_t_a, vd::toff_t_a, 10.0);
    input(vd::ntime_rho_a, vd::rho_a, vd::ton_rho_a, vd::toff_rho_a, 1.2);
    input(vd::ntime_p_a, vd::p_a, vd::ton_p_a, vd::toff_p_a, 101325.0);
    input(vd::ntime_c_a, vd::c_a, vd::ton_c_a, vd::toff_c_a, 1000.0);
    input(vd::ntime_hum_a, vd::hum_a, vd::ton_hum_a, vd::toff_hum_a, 0.005);
    input(vd::ntime_v_wind, vd::v_wind, vd::ton_v_wind, vd::toff_v_wind, 2.0);
    input(vd::ntime_lat_vap, vd::lat_vap, vd::ton_lat_vap, vd::toff_lat_vap, 2.45e6);
    input(vd::ntime_suct, vd::suct, vd::ton_suct, vd::toff_suct, 100.0);
    input(vd::ntime_jsn, vd::jsn, vd::ton_jsn, vd::toff_jsn, 400.0);
    input(vd::ntime_drag, vd::drag, vd::ton_drag, vd::toff_drag, 0.0);
    input(vd::ntime_netlong, vd::netlong, vd::ton_netlong, vd::toff_netlong, 0.0);
    input(vd::ntime_cloud, vd::cloud, vd::ton_cloud, vd::toff_cloud, 0.0);
    input(vd::ntime_relhum, vd::relhum, vd::ton_relhum, vd::toff_relhum, 0.7);
    // Water 1 deep everywhere (ponded), porous medium saturated; temperatures 15 (old) and 16 (new).
    for (int u = 1; u <= 18; ++u) {
        vd::hnew(u) = 1.0;
        conc_old(1, u) = 15.0;
        conc(1, u) = 16.0;
    }
    bd::nbc = 0;
}

// Saturation vapour pressure in millibar from the energy balance's single-precision constants.
double es_mbar(double t) {
    return std::exp(53.67957f - 6743.769f / t - 4.8451f * std::log(t));
}
const double k273 = 273.15f;

double gb_sum() {
    return std::accumulate(vd::gb.begin(), vd::gb.end(), 0.0);
}

TEST(SurfaceVariableTime, PanelsByTime) {
    vd::ntime_t_a = 2;
    vd::ton_t_a = {0.0, 10.0};
    vd::toff_t_a = {10.0, 20.0};
    vd::ntime_rho_a = 2;  // overlapping panels
    vd::ton_rho_a = {0.0, 5.0};
    vd::toff_rho_a = {10.0, 20.0};
    vd::ntime_p_a = 2;  // a gap between 4 and 6
    vd::ton_p_a = {0.0, 6.0};
    vd::toff_p_a = {4.0, 9.0};
    for (int* n : {&vd::ntime_c_a, &vd::ntime_hum_a, &vd::ntime_v_wind, &vd::ntime_lat_vap, &vd::ntime_suct,
                   &vd::ntime_jsn, &vd::ntime_drag, &vd::ntime_netlong, &vd::ntime_cloud, &vd::ntime_relhum})
        *n = 0;
    const struct {
        double t;
        int t_a, rho_a, p_a;
    } cases[] = {{10.0, 1, 1, 0}, {5.0, 1, 1, 0},  {7.0, 1, 1, 2},
                 {15.0, 2, 2, 0}, {-1.0, 0, 0, 0}, {21.0, 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        vd::sim_time = c.t;
        int i[13];
        for (int& v : i) v = 42;
        tnw::surface_variable_time(i[0], i[1], i[2], i[3], i[4], i[5], i[6], i[7], i[8], i[9], i[10], i[11],
                                   i[12]);
        EXPECT_EQ(i[0], c.t_a);
        EXPECT_EQ(i[1], c.rho_a);
        EXPECT_EQ(i[2], c.p_a);
        for (int k = 3; k < 13; ++k) EXPECT_EQ(i[k], 42);  // no panels: left as it was
    }
}

TEST(SurfaceEnergyBalance, AlbedoByMoisture) {
    const struct {
        double head;  // pressure head of the porous medium: moisture 0.4 sw
        double albedo;
    } cases[] = {
        {-2.0, 0.3},                                        // s = 0: dry
        {-0.75, 0.3 + (0.4f * 0.25) * (0.1 - 0.3) / 0.2f},  // s = 0.1: on the ramp
        {-0.5, 0.1},                                        // s = 0.2: saturated
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        model();
        for (int n = 7; n <= 12; ++n) vd::hnew(n) = c.head;
        tnw::assembly_atmosphere(1);
        // A(k) = 1/4 of the unit face; node 13 is in element 1 only, node 14 in both.
        EXPECT_NEAR(vd::gb(13), (1 - c.albedo) * 400.0 * 0.25, 1e-9);
        EXPECT_NEAR(vd::gb(14), 2 * (1 - c.albedo) * 400.0 * 0.25, 1e-9);
        EXPECT_NEAR(vd::atmboundaryin, gb_sum(), 1e-9);
        EXPECT_EQ(vd::gb(7), 0.0);
    }
}

TEST(SurfaceEnergyBalance, LongWaveSensibleAndLatentTerms) {
    const double ta = 10.0 + k273, ts = 15.0 + k273, sigma = 5.67e-8;
    {
        SCOPED_TRACE("emissivity of the air");
        model();
        vd::jsn = {0.0};
        vd::user_netlong = false;
        vd::stefan = sigma;
        vd::cloud = {0.5};
        tnw::assembly_atmosphere(1);
        const double eps =
            std::min(1.0, (0.53f + 0.2055f * std::sqrt(0.7 * 0.1f * es_mbar(ta))) * (1 + 0.4f * 0.5));
        EXPECT_NEAR(es_mbar(20.0 + k273), 23.37, 0.05);  // the vapour pressure of water at 20 C
        EXPECT_NEAR(vd::gb(13), (eps * sigma * std::pow(ta, 4) - sigma * std::pow(ts, 4)) * 0.25, 1e-9);
    }
    {
        SCOPED_TRACE("sensible heat: air part into gb, surface part on the diagonal");
        model();
        vd::jsn = {0.0};
        vd::drag = {0.002};
        vd::evapotranspiration = true;  // no latent term
        tnw::assembly_atmosphere(1);
        const double h = 2.0 * 1000.0 * 1.2 * 0.002;
        EXPECT_NEAR(entry_value(13, 13), h * 0.25, 1e-12);
        EXPECT_NEAR(vd::gb(13), h * 10.0 * 0.25, 1e-12);
    }
    for (bool ponded : {true, false}) {
        SCOPED_TRACE(ponded ? "latent heat, ponded: rs = 1" : "latent heat, soil-air humidity");
        model();
        vd::jsn = {0.0};
        vd::drag = {0.002};
        if (!ponded)
            for (int u = 13; u <= 18; ++u) vd::hnew(u) = 1e-6;  // wet, not ponded, not thin
        tnw::assembly_atmosphere(1);
        const double h = 2.0 * 1000.0 * 1.2 * 0.002;
        const double lam = 0.002 * 2.0 * 2.45e6 * 1.2;
        const double rs = ponded ? 1.0 : std::exp(-100.0 * 9.81 / (461.5 * (15.0 + k273)));
        const double es = 100.0 * es_mbar(ts);
        const double le = (0.005 - rs * 0.622f * es / (101325.0 - 0.378f * es)) * lam;
        EXPECT_NEAR(vd::gb(13), (h * 10.0 + le) * 0.25, 1e-9 * std::abs(le));
    }
}

// In a flux-limiter solve the right-hand side is the residual at the current temperatures: the
// sensible coefficient comes off it with the new temperature, and enters the matrix only in the
// pass that is factorised, not again in the rounds after it.
TEST(SurfaceEnergyBalance, LimiterFormIsTheResidualAtTheCurrentTemperature) {
    const double h = 2.0 * 1000.0 * 1.2 * 0.002;
    for (bool round : {false, true}) {
        SCOPED_TRACE(round ? "a round after the factorisation" : "the factorised pass");
        model();
        vd::drag = {0.002};
        vd::evapotranspiration = true;
        vd::flux_limiter = true;
        vd::assemble_advection_only = round;
        tnw::assembly_atmosphere(1);
        // Node 13 takes a quarter of one element's face; short-wave 400 with albedo 0.1.
        const double g = (0.9 * 400.0 + h * 10.0) * 0.25;
        EXPECT_NEAR(vd::gb(13), g - h * 0.25 * 16.0, 1e-9);
        EXPECT_NEAR(entry_value(13, 13), round ? 0.0 : h * 0.25, 1e-12);
        EXPECT_NEAR(vd::atmboundaryin, 8.0 * g, 1e-9);
        vd::flux_limiter = vd::assemble_advection_only = false;
    }
}

TEST(SurfaceEnergyBalance, BalancePassBooksTheSensibleOutflow) {
    model();
    vd::jsn = {0.0};
    vd::drag = {0.002};
    vd::evapotranspiration = true;
    vd::do_mass_balance = true;
    vd::atmboundaryout = 5.0;  // reset by the call
    tnw::assembly_atmosphere(1);
    const double h = 2.0 * 1000.0 * 1.2 * 0.002;
    EXPECT_NEAR(vd::transbcflux(13, 1), -h * 0.25 * 16.0, 1e-12);
    EXPECT_NEAR(vd::transbcflux(14, 1), -2 * h * 0.25 * 16.0, 1e-12);
    EXPECT_NEAR(vd::atmboundaryout, -h * 16.0 * 2.0, 1e-12);  // eight node shares of 1/4
    EXPECT_NEAR(vd::atmboundaryin, gb_sum(), 1e-12);
}

// A first-type unknown is held by its own row: in the balance its reaction flux carries what
// enters there, so the atmosphere is booked on the other unknowns only; the assembly keeps it.
TEST(SurfaceEnergyBalance, BalancePassLeavesFirstTypeUnknownsOut) {
    for (bool balance : {false, true}) {
        SCOPED_TRACE(balance ? "balance pass" : "assembly");
        model();
        vd::drag = {0.002};
        vd::evapotranspiration = true;
        vd::nodtyp_t.fill(0);
        vd::nodtyp_t(13) = 1;
        vd::do_mass_balance = balance;
        tnw::assembly_atmosphere(1);
        const double h = 2.0 * 1000.0 * 1.2 * 0.002, g = (0.9 * 400.0 + h * 10.0) * 0.25;
        EXPECT_NEAR(vd::gb(13), balance ? 0.0 : g, 1e-9);
        EXPECT_NEAR(vd::gb(16), g, 1e-9);
        EXPECT_EQ(vd::transbcflux(13, 1), 0.0);
        EXPECT_NEAR(vd::atmboundaryin, gb_sum(), 1e-9);
        EXPECT_NEAR(vd::atmboundaryout, balance ? -h * 16.0 * 1.75 : 0.0, 1e-9);
    }
    vd::do_mass_balance = false;
}

TEST(SurfaceEnergyBalance, ThinLayerIsDecidedPerElement) {
    model();
    // Element 1 dry at the surface, element 2 wet on its own nodes 15 and 18.
    for (int u : {13, 14, 16, 17}) vd::hnew(u) = 0.0;
    tnw::assembly_atmosphere(1);
    const double g = (1 - 0.1) * 400.0 * 0.25;
    EXPECT_NEAR(vd::gb(7), g, 1e-9);  // element 1 on its porous-medium nodes
    EXPECT_NEAR(vd::gb(8), g, 1e-9);
    EXPECT_NEAR(vd::gb(14), g, 1e-9);  // element 2 on its overland nodes
    EXPECT_NEAR(vd::gb(15), g, 1e-9);
    EXPECT_EQ(vd::gb(9), 0.0);
    EXPECT_EQ(vd::gb(13), 0.0);
    EXPECT_FALSE(vd::thin_layer);  // the last element's state
}

TEST(SurfaceEnergyBalance, ArealShortWaveTableFromItsFirstTime) {
    for (double t : {1.0, 3.0}) {
        SCOPED_TRACE(t);
        model();
        vd::sim_time = t;
        vd::ntvjsn = 1;
        vd::tvjsn.allocate(1);
        const double times[2] = {2.0, 4.0}, values[2] = {100.0, 300.0};
        vd::tvjsn(1).init2(2, times, values);
        vd::tvjsnmap = {1, 0};
        tnw::assembly_atmosphere(1);
        // Before the table's first time element 1 takes jsn; afterwards the table's step value.
        EXPECT_NEAR(vd::gb(13), 0.9 * (t < 2.0 ? 400.0 : 100.0) * 0.25, 1e-9);
        EXPECT_NEAR(vd::gb(15), 0.9 * 400.0 * 0.25, 1e-9);
    }
}

TEST(SurfaceEnergyBalance, RainAndEvapotranspirationHeat) {
    const struct {
        const char* name;
        int input_type;
        double value;
        const char* file;
        bool flagged;
    } cases[] = {
        {"value", 1, 5.0, "x", true},
        {"no-data value", 1, -999.0, "x", false},
        {"file none", 2, 5.0, "none", false},
        {"raster none", 3, 5.0, "none", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model();
        vd::jsn = {0.0};
        bd::nbc = 1;
        bd::bc_type = {12};
        bd::bc_npanel = {2};
        bd::bc_time.allocate(2, 1);
        bd::bc_time(1, 1) = 0.0;
        bd::bc_time(2, 1) = 10.0;
        bd::bc_input_type = {c.input_type};
        bd::bc_val.allocate(2, 1);
        bd::bc_val(1, 1) = c.value;
        bd::bc_nodata_val = {-999.0};
        bd::bc_file_name.allocate(2, 1);
        bd::bc_raster_name.allocate(2, 1);
        bd::bc_file_name(1, 1) = bd::bc_raster_name(1, 1) = c.file;
        bd::bc_domain = {4};
        bd::bc_facelist.allocate(1);
        bd::bc_facelist(1).size = 1;
        bd::bc_facelist(1).face = {2};
        bd::bc_facelist(1).element = {1};
        vd::existbc_flux = true;
        vd::qbc_flux.allocate(18);
        vd::qbc_flux.fill(0.5);
        tnw::assembly_atmosphere(1);
        // The top face of block 1 maps to overland unknowns 13, 14, 17, 16.
        EXPECT_NEAR(vd::gb(13), c.flagged ? 0.5 * 1000.0 * 4.0 * 10.0 : 0.0, 1e-9);
        EXPECT_EQ(vd::gb(15), 0.0);
        EXPECT_NEAR(vd::atmboundaryin, gb_sum(), 1e-9);
    }
    model();
    vd::jsn = {0.0};
    vd::existbc_potentialet = true;
    vd::qbc_potentialet.allocate(18);
    vd::qbc_potentialet.fill(0.0);
    vd::qbc_potentialet(9) = -1e-7;
    tnw::assembly_atmosphere(1);
    EXPECT_NEAR(vd::gb(9), -1e-7 * 2.45e6 / 4.0, 1e-15);
    EXPECT_NEAR(vd::atmboundaryin, vd::gb(9), 1e-15);
}

TEST(SurfaceEnergyBalanceDeathTest, AnInputWithoutAnActivePanelStops) {
    EXPECT_EXIT(
        {
            model();
            vd::sim_time = 200.0;
            tnw::assembly_atmosphere(1);
        },
        ::testing::ExitedWithCode(1), "Atmospheric input jsn has no time panel active at time 200");
    EXPECT_EXIT(
        {
            model();
            vd::ntime_t_a = 0;
            tnw::assembly_atmosphere(1);
        },
        ::testing::ExitedWithCode(1), "Atmospheric input t_a has no time panel active");
}

}  // namespace
