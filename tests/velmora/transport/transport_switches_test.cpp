// Model switches of transport that select a behaviour: the advective-only fracture exchange, the
// channel water that does not flow onto the land surface, the locked total-dissolved-solids
// species left out of the balance, and the transport solve that first tests its start.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../flow/line_fixture.h"
#include "species_fixture.h"
#include "support/transportsystem.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/assemble_solve_trans.h"
#include "velmora/transport/global_assembly_1d_trans.h"
#include "velmora/transport/mass_balance_transport.h"
#include "velmora/transport/mass_balance_transport_all.h"
#include "velmora/transport/solute_exchange.h"

namespace tnw {
namespace {

namespace vd = vr_data;

// One fracture element on porous-medium nodes 1..4 at (0,0), (2,0), (2,1), (0,1) over 3-D element 1,
// fracture unknowns 5..8 with heads 1 against porous-medium heads 2, 1, 0.5, 0.5; a saturated
// model, concentrations that differ between every pair.
void fracture_pair() {
    testing::transport_system(8, 1);
    vd::nn = 4;
    vd::ne = 1;
    vd::x = {0.0, 2.0, 2.0, 0.0};
    vd::y = {0.0, 0.0, 1.0, 1.0};
    vd::z = {0.0, 0.0, 0.0, 0.0};
    vd::yvert = false;
    vd::nfe = 1;
    vd::inf.allocate(4, 1);
    for (int k = 1; k <= 4; ++k) vd::inf(k, 1) = k;
    vd::ifrac_3d_elem_map.allocate(1, 2);
    vd::ifrac_3d_elem_map(1, 1) = 1;
    vd::ifrac_id_elem = {1};
    vd::iprop = {1};
    vd::frac_couple_length = {0.1};
    vd::frac_couple_dispersivity = {0.2};
    vd::frac_couple_k = {1e-4};
    vd::link_pm2frac = {5, 6, 7, 8};
    vd::por_variable = vd::tort_variable = false;
    vd::por = {0.3f};
    vd::tort = {0.5};
    vd::diffrac = {1e-3};
    vd::saturated = true;
    vd::impmat = vd::backward = vd::tracecontsource = false;
    vd::sign_velo = 1;
    vd::age_isp = 0;
    vd::frac_adv_trans.allocate(1, 8);
    vd::frac_disp_trans.allocate(1, 8);
    const double hp[4] = {2.0, 1.0, 0.5, 0.5};
    for (int k = 1; k <= 4; ++k) {
        vd::hnew(k) = hp[k - 1];
        vd::hnew(4 + k) = 1.0;
    }
    for (int u = 1; u <= 8; ++u) testing::conc(1, u) = 3.0 + 0.5 * u;
}

// The fracture exchange of the balance pass: advection alone under the switch, the same advection
// and a dispersive part without it.
TEST(TransportSwitches, FractureExchangeAdvectiveOnly) {
    double adv[2][9] = {}, disp[2][9] = {};
    for (int only = 0; only <= 1; ++only) {
        fracture_pair();
        vd::frac_adv_exchange_only = only == 1;
        vd::do_mass_balance = true;
        assembly_solute_exchange_frac(1);
        for (int u = 5; u <= 8; ++u) {
            adv[only][u] = vd::frac_adv_trans(1, u);
            disp[only][u] = vd::frac_disp_trans(1, u);
        }
    }
    vd::frac_adv_exchange_only = vd::do_mass_balance = false;
    for (int u = 5; u <= 8; ++u) {
        SCOPED_TRACE(u);
        EXPECT_EQ(adv[1][u], adv[0][u]);
        EXPECT_NE(disp[0][u], 0.0) << "the pairs differ in concentration";
        EXPECT_EQ(disp[1][u], 0.0);
    }
    EXPECT_NE(adv[0][5], 0.0);
}

// A channel whose water stands above the overland water of its banks: without the switch water
// flows from the channel onto the surface with the channel's relative permeability, with it none.
TEST(TransportSwitches, NoChannelWaterOntoTheSurface) {
    double qo[2] = {}, dol[2] = {};
    for (int off = 0; off <= 1; ++off) {
        testing::line_model(5);
        testing::transport_system(6, 1);
        vd::delta = 10.0;
        vd::diffrac = {1e-3};
        vd::is_temperature = {0};
        vd::do_dstar = {0};
        vd::chanvlong = {0.2};
        vd::al = {0.5};
        vd::tort = {0.4};
        vd::backward = vd::flux_limiter = vd::assemble_advection_only = vd::cvolume = false;
        vd::first_timestep = vd::reactive_transport = false;
        vd::age_isp = 0;
        vd::link_pm2olf = {5, 6};
        vd::overland_flow = true;
        vd::impmat = true;
        ASSERT_FALSE(vd::saturated);
        vd::hnew(3) = vd::hnew(4) = 3.0;  // channel water 3 deep
        vd::hnew(5) = vd::hnew(6) = 1.0;  // overland water 1 deep
        vd::nochan2olf = off == 1;
        int nodes[2], unk[2], p[2], o[2];
        double em[8][8], b[8], c[2], q[2], d[2], cp[2], qov[2], dov[2], cw[2];
        assembly_element_1d_trans(1, 1, nodes, unk, em, b, c, false, p, q, d, cp, true, o, qov, dov, cw);
        qo[off] = qov[0];
        dol[off] = dov[0];
    }
    vd::nochan2olf = vd::overland_flow = vd::impmat = false;
    EXPECT_LT(qo[0], 0.0) << "water leaves the channel";
    EXPECT_EQ(qo[1], 0.0);
    // Diffusion across the bank stays.
    EXPECT_GT(dol[1], 0.0);
}

// After the first balance of a run with a locked total-dissolved-solids species its solve stops;
// its balance goes on unless the switch leaves it out.
TEST(TransportSwitches, LockedTdsSpeciesLeftOutOfTheBalance) {
    for (bool nobalance : {false, true}) {
        SCOPED_TRACE(nobalance);
        vd::massbalc = true;
        vd::output_peclet = vd::first_timestep = false;
        vd::reactive_transport = true;
        vd::nspeciesmob = 0;
        vd::lockedtds = true;
        vd::lockedtdsdosolve = true;
        vd::lockedtdsdomassbalance = nobalance;
        vd::lockedtdsnomassbalance = nobalance;
        mass_balance_trans_all();
        EXPECT_FALSE(vd::lockedtdsdosolve);
        ASSERT_EQ(vd::lockedtdsdomassbalance, !nobalance);
        if (nobalance) {
            vd::density = true;
            TransportBalanceTerms t;
            EXPECT_FALSE(mass_balance_transport_terms(1, t)) << "the locked species has no balance";
        }
    }
    vd::massbalc = vd::reactive_transport = vd::lockedtds = vd::lockedtdsnomassbalance = vd::density = false;
    vd::lockedtdsdosolve = vd::lockedtdsdomassbalance = false;
}

class TransportSolveStart : public testing::SpeciesModel {
  protected:
    void TearDown() override { vd::checkinitconvc = false; }
};

// A start that already solves the system: the solve that tests its start first takes no
// iteration; without the test it takes at least one.
TEST_F(TransportSolveStart, StartThatSolvesTheSystemTakesNoIteration) {
    using namespace vr_data;
    std::string reports[2];
    for (int check = 0; check <= 1; ++check) {
        build(3, 2, false);
        for (int i = 1; i <= nunk; ++i) {
            cold(i) = 0.1 * i;
            cold(nunk + i) = 0.05 * (i % 4) + 0.01 * i;
        }
        for (std::int64_t i = 1; i <= cnew.size(); ++i) cnew(i) = cold(i);
        restolc = 1e-10;
        checkinitconvc = false;
        assemble_solve_trans(2);  // cnew now solves the system of cold
        const std::size_t before = listing().size();
        checkinitconvc = check == 1;
        assemble_solve_trans(2);
        reports[check] = listing().substr(before);
    }
    EXPECT_NE(reports[1].find("itr = 0\n"), std::string::npos) << reports[1];
    EXPECT_NE(reports[0].find("itr = "), std::string::npos) << reports[0];
    EXPECT_EQ(reports[0].find("itr = 0\n"), std::string::npos) << reports[0];
}

}  // namespace
}  // namespace tnw
