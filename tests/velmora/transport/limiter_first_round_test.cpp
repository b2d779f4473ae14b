// The first round of the flux-limiter iteration: its increment solves the residual at the current
// concentrations, so that a system the limiter does not correct is solved in one round.
#include <gtest/gtest.h>

#include <vector>

#include "velmora/transport/assemble_solve_trans.h"
#include "velmora/transport/species_fixture.h"

namespace tnw {
namespace {

using testing::TestElement;

class LimiterFirstRound : public testing::SpeciesModel {
  protected:
    // Four bricks, a held node, a source, a boundary link and an immobile zone condensed into
    // every mobile row: terms that the full assembly puts into the matrix alone.
    void model() {
        using namespace vr_data;
        build(4, 2);
        for (int i = 1; i <= nunk; ++i) {
            cold(i) = 0.1 * i;
            cold(nunk + i) = 0.05 * (i % 4) + 0.3;
        }
        for (std::int64_t i = 1; i <= cnew.size(); ++i) cnew(i) = cold(i);
        nbc1tot = 1;
        nbc1_zones = 1;
        nbc1 = {1};
        node_bc1 = {1};
        nbc1_init = {0};
        nbc1_tnw = {0};
        current_bc1_conc.allocate(1, 2);
        current_bc1_conc(1, 2) = 2.0;
        nodtyp_t(1) = 1;
        TestElement::source[9] = 0.7;
        dobdlinktrans = existbc_fluxnodaloutlet = true;
        nbdlink = 1;
        bdlink.allocate(1);
        bdlink(1).outlet_nunk = 6;
        bdlink(1).inflow_nunk = 12;
        bdlink(1).link_flux = -0.4;
        bdlinktype(6) = 1;
        dual_porosity = true;
        TestElement::imm_a = 3.0;
        TestElement::imm_b = -0.5;
        TestElement::imm_c = -0.2;
        TestElement::imm_f = 0.1;
    }
};

// Without a limiter correction the system is linear: one round brings the residual to the
// solver's tolerance, and its concentrations are those of the single solve.
TEST_F(LimiterFirstRound, UncorrectedSystemIsSolvedInOneRound) {
    using namespace vr_data;
    model();
    assemble_solve_trans(2);
    const std::vector<double> single = values(cnew);
    model();
    flux_limiter = true;
    maxiter_flim = 1;
    resmax_flim = 1e-9;
    delmax_flim = 1e30;
    assemble_solve_trans(2);
    EXPECT_EQ(listing().find("reached its limit"), std::string::npos) << listing();
    for (int i = 1; i <= nunk; ++i)
        EXPECT_NEAR(cnew(nunk + i), single[static_cast<std::size_t>(nunk + i - 1)], 1e-9) << i;
}

}  // namespace
}  // namespace tnw
