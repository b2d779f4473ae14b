// The species solve and its system: the skip test, held rows, condensed local unknowns, the
// flux-limiter iteration against the single solve, and the small-pivot and limit reports.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/freshprocess.h"
#include "velmora/transport/assemble_solve_trans.h"
#include "velmora/transport/set_matrix_trans.h"
#include "velmora/transport/species_fixture.h"

namespace tnw {
namespace {

using testing::TestElement;

// Fixture for the solve of species 2 in a model of two. Species s fills entries (s - 1) nunk + 1
// to s nunk of cold and cnew, so the checks below read cnew(nunk + i). A test calls model first,
// because build resets the switches and element terms, and sets its own afterwards.
class SpeciesSolve : public testing::SpeciesModel {
  protected:
    void SetUp() override { SpeciesModel::SetUp(); }
    void model(int nb = 3, bool walls = false) {
        build(nb, 2, walls);
        using namespace vr_data;
        // The two species start from different values, so a mix-up of their offsets shows: at i =
        // 5, species 1 has 0.5 and species 2 has 0.05.
        for (int i = 1; i <= nunk; ++i) {
            cold(i) = 0.1 * i;
            cold(nunk + i) = 0.05 * (i % 4);
        }
        // Starting cnew from cold lets a test tell a held row, where assembly writes cnew, from a
        // free one, where it still equals cold.
        for (std::int64_t i = 1; i <= cnew.size(); ++i) cnew(i) = cold(i);
    }
    // One first-type zone holding its nodes at value for species 2.
    void first_type_zone(std::vector<int> nodes, double value) {
        using namespace vr_data;
        // One zone owns the whole node list, so its count equals the total. Zone values are
        // indexed by zone and species; nbc1_init = 0 takes the zone's value, where 1 would hold
        // the old concentration.
        nbc1tot = static_cast<int>(nodes.size());
        nbc1_zones = 1;
        nbc1 = {nbc1tot};
        node_bc1.allocate(nbc1tot);
        for (int k = 1; k <= nbc1tot; ++k) node_bc1(k) = nodes[static_cast<std::size_t>(k - 1)];
        nbc1_init = {0};
        nbc1_tnw = {0};
        current_bc1_conc.allocate(1, 2);
        current_bc1_conc(1, 2) = value;
        // Listing a node is not enough to hold it: HeldRows shows that a listed node without this
        // mark stays free.
        for (int n : nodes) nodtyp_t(n) = 1;
    }
    // One dissolution source at node with the species-2 mass and rate of dissolution.
    static void one_source(int node, int phase, double mass, double dissolved) {
        using namespace vr_data;
        // Static, since the captureless lambdas of HeldRows call it without a fixture object. With
        // phase 1 the mass stays as it is, with -1 the assembly takes the dissolved amount from
        // it. The solubility 0.9 is the concentration the node is held at while mass is left.
        dissolve = true;
        ndisnod = 1;
        immiscible_nd = {node};
        dissolution_phase = phase;
        immiscible_component_mass = {4.0, mass};
        immiscible_component_solubility.allocate(1, 2);
        immiscible_component_solubility(1, 2) = 0.9;
        immiscible_source_dissolved.allocate(1, 2);
        immiscible_source_dissolved(1, 2) = dissolved;
    }
    // Residual of the assembled (unscaled) system of species 2 at the current concentrations.
    double residual_max(const std::vector<double>& a, const std::vector<double>& b) {
        using namespace vr_data;
        // Largest |A c - b| over the rows, each divided by its diagonal, so that a held row with a
        // diagonal of 1e15 is measured in concentration like the others. The copies a and b count
        // from 0, the model's arrays from 1.
        double m = 0.0;
        for (int i = 1; i <= nunk; ++i) {
            double s = -b[static_cast<std::size_t>(i - 1)];
            for (int q = ia(i); q < ia(i + 1); ++q)
                s += a[static_cast<std::size_t>(q - 1)] * cnew(nunk + ja(q));
            m = std::max(m, std::abs(s) / std::abs(a[static_cast<std::size_t>(iadpiv(i) - 1)]));
        }
        return m;
    }
};

// Calls check_solve_c directly with a hand-made right-hand side, so each reason to solve can be
// present alone.
TEST_F(SpeciesSolve, SkipTestTakesEachReasonAloneAboveTheThreshold) {
    model();
    using namespace vr_data;
    nbc2_zones = nbc3_zones = 1;
    zone_bc2_active = {0};
    zone_bc3_active = {0};
    current_bc2_rate.allocate(1, 2);
    current_bc3_conc.allocate(1, 2);
    struct Case {
        const char* what;
        int nbc2, nbc3;
        bool active;
        double rate2, conc3, c, g;
        bool solve;
    };
    // The threshold 1e-20 is itself not enough; a value must exceed it. Concentrations count with
    // their sign, so -1.0 gives no solve, while the right-hand side counts by magnitude, so -2e-20
    // does. A zone's rate or value needs both an active zone and a nonzero node total.
    const Case cases[] = {
        {"nothing", 1, 1, true, 0, 0, 0, 0, false},
        {"second-type rate", 1, 0, true, 2e-20, 0, 0, 0, true},
        {"second-type rate at the threshold", 1, 0, true, 1e-20, 0, 0, 0, false},
        {"second-type zone inactive", 1, 0, false, 1.0, 0, 0, 0, false},
        {"no second-type node", 0, 0, true, 1.0, 0, 0, 0, false},
        {"third-type value", 0, 1, true, 0, 2e-20, 0, 0, true},
        {"third-type value at the threshold", 0, 1, true, 0, 1e-20, 0, 0, false},
        {"third-type zone inactive", 0, 1, false, 0, 1.0, 0, 0, false},
        {"concentration", 0, 0, true, 0, 0, 2e-20, 0, true},
        {"concentration at the threshold", 0, 0, true, 0, 0, 1e-20, 0, false},
        {"negative concentration", 0, 0, true, 0, 0, -1.0, 0, false},
        {"right-hand side", 0, 0, true, 0, 0, 0, -2e-20, true},
        {"right-hand side at the threshold", 0, 0, true, 0, 0, 0, 1e-20, false},
    };
    for (const Case& c : cases) {
        nbc2tot = c.nbc2;
        nbc3tot = c.nbc3;
        zone_bc2_active(1) = zone_bc3_active(1) = c.active ? 1 : 0;
        current_bc2_rate(1, 2) = c.rate2;
        current_bc3_conc(1, 2) = c.conc3;
        // A single nonzero entry, at unknown 5 or 7, must be found among all the others.
        for (int i = 1; i <= nunk; ++i) {
            cnew(nunk + i) = i == 5 ? c.c : 0.0;
            cnew(i) = 1.0;  // the other species does not count
            gb(i) = i == 7 ? c.g : 0.0;
        }
        // Starts as the opposite of the expected answer, so a call that leaves the flag unwritten
        // fails.
        bool solve = !c.solve;
        check_solve_c(2, solve);
        EXPECT_EQ(solve, c.solve) << c.what;
    }
}

TEST_F(SpeciesSolve, SpeciesWithoutSourcesIsSkippedWithItsLinesAndStillBackSubstituted) {
    model();
    using namespace vr_data;
    lcheck_solve_c = true;
    dual_porosity = true;
    // Coefficients for the back-substitution that must still run after the skip: with zero mobile
    // concentration the immobile value is loc / 2, so node 4 gets 2.
    TestElement::imm_a = 2.0;
    TestElement::imm_b = 0.5;
    TestElement::imm_c = 0.0;
    TestElement::imm_f = 1.0;
    for (int i = 1; i <= nunk; ++i) cnew(nunk + i) = cold(nunk + i) = 0.0;
    gb.fill(5.0);  // as the last species left it: not this species' sources
    assemble_solve_trans(2);
    // The whole listing is compared, so an extra line, such as one from the solver, fails as well.
    EXPECT_EQ(listing(),
              "\n---- Solving transport for species   2 ----\n\nSkipping species  2\n"
              "Concentrations & RHS vectors are zero for all nodes\n");
    // The immobile zone from the species' own coefficients: (f loc - 0.5 * 0) / 2.
    for (int i = 1; i <= nn; ++i) EXPECT_DOUBLE_EQ(cimnew(nunk + i), 0.5 * i) << i;
}

// Concentrations are zero and no boundary zone is set, so the element source in the assembled
// right-hand side is the one reason left to solve.
TEST_F(SpeciesSolve, SpeciesFedOnlyBySourcesIsSolved) {
    model();
    using namespace vr_data;
    lcheck_solve_c = true;
    for (int i = 1; i <= nunk; ++i) cnew(nunk + i) = cold(nunk + i) = 0.0;
    TestElement::source[3] = 1.0;
    assemble_solve_trans(2);
    EXPECT_GT(cnew(nunk + 3), 0.1);
    EXPECT_EQ(listing().find("Skipping"), std::string::npos);
}

TEST_F(SpeciesSolve, SkipLinesOfTheFluxLimiterAndTheBackwardAgeSpecies) {
    using namespace vr_data;
    struct Case {
        bool limiter;
        bool backward;
        bool skipped;
        const char* line;
    };
    // Concentrations and sources are zero in all three cases, so the switches decide. With the
    // limiter the species is skipped even when it is the backward age species; without the limiter
    // that species is solved all the same.
    for (const Case c : {Case{true, false, true, "Skipping   2th Species"},
                         Case{true, true, true, "Skipping   2th Species"}, Case{false, true, false, ""}}) {
        // A child process gives the test the standard output to search, and keeps the switches
        // from the next case.
        auto out = testing::run_in_child([&] {
            model();
            lcheck_solve_c = true;
            flux_limiter = c.limiter;
            maxiter_flim = 5;
            backward = c.backward;
            age_isp = 2;
            for (int i = 1; i <= nunk; ++i) cnew(nunk + i) = cold(nunk + i) = 0.0;
            assemble_solve_trans(2);
        });
        ASSERT_EQ(out.status, 0) << out.err;
        if (c.skipped) {
            EXPECT_NE(out.out.find(std::string("\n") + c.line +
                                   "\nConcentrations & RHS vectors are zero for all nodes\n"),
                      std::string::npos)
                << out.out;
        } else {
            EXPECT_EQ(out.out.find("Skipping"), std::string::npos) << out.out;
            EXPECT_NE(out.out.find("     Converged: "), std::string::npos) << out.out;
        }
    }
}

TEST_F(SpeciesSolve, SingleSolveSatisfiesTheAssembledSystemAndReportsItsStatus) {
    model();
    using namespace vr_data;
    first_type_zone({1, 2}, 3.0);
    // Assembled once by itself so the system can be copied before the solve. The second assembly,
    // inside assemble_solve_trans, starts from the same cold and so builds the same system.
    set_matrix_trans(2);
    const std::vector<double> a = values(r), b = values(gb);
    assemble_solve_trans(2);
    EXPECT_LT(residual_max(a, b), 1e-11);
    // The diagonal of 1e15 outweighs the row's off-diagonals, which are below 1 in size, so the
    // held value comes back to rounding.
    EXPECT_DOUBLE_EQ(cnew(nunk + 1), 3.0);
    const std::string l = listing();
    EXPECT_NE(l.find("\n     Converged: Residual norm satisfies tolerance, itr = "), std::string::npos) << l;
}

TEST_F(SpeciesSolve, SmallPivotStopsOnTheFirstStepAndCutsTheStepLater) {
    using namespace vr_data;
    // The first-step case ends the program with status 1, so it runs in a child.
    auto first = testing::run_in_child([&] {
        model();
        // Without storage and conductance the element matrices are zero, and so is the diagonal
        // the preconditioner meets.
        TestElement::storage = TestElement::conduct = 0.0;
        first_timestep = true;
        assemble_solve_trans(2);
    });
    EXPECT_EQ(first.status, 1);
    EXPECT_NE(first.err.find("Fatally small diagonal in preconditioner at first timestep."),
              std::string::npos)
        << first.err;
    model();
    TestElement::storage = TestElement::conduct = 0.0;
    const std::vector<double> before = values(cnew);
    dual_porosity = true;
    // imm_b and imm_c stay 0, so condensing the immobile zone adds nothing to the zero diagonal
    // and the pivot is still small.
    TestElement::imm_a = 1.0;
    TestElement::imm_f = 1.0;
    // A marker the back-substitution could not produce: with these coefficients it would write
    // loc, which is 1 at node 1.
    cimnew.fill(-3.0);
    assemble_solve_trans(2);
    EXPECT_EQ(reduce_delta, -1);
    EXPECT_EQ(values(cnew), before);
    EXPECT_EQ(cimnew(nunk + 1), -3.0);  // no back-substitution
    EXPECT_NE(listing().find("Small diagonal in preconditioner: reducing timestep."), std::string::npos);
}

TEST_F(SpeciesSolve, FluxLimiterWithoutCorrectionConvergesToTheSingleSolve) {
    using namespace vr_data;
    // Both solves start from this same state, with link, immobile zone, held node and source.
    // qcorr stays 0, so the limiter has nothing to correct and its iteration must end at the
    // single solve's answer.
    auto setup = [&] {
        model(4);
        first_type_zone({1}, 2.0);
        TestElement::source[9] = 0.7;
        // A boundary link from unknown 6 to unknown 12.
        dobdlinktrans = existbc_fluxnodaloutlet = true;
        nbdlink = 1;
        bdlink.allocate(1);
        bdlink(1).outlet_nunk = 6;
        bdlink(1).inflow_nunk = 12;
        bdlink(1).link_flux = -0.4;
        bdlinktype(6) = 1;
        // An immobile zone condensed into every mobile row.
        dual_porosity = true;
        TestElement::imm_a = 3.0;
        TestElement::imm_b = -0.5;
        TestElement::imm_c = -0.2;
        TestElement::imm_f = 0.1;
    };
    setup();
    assemble_solve_trans(2);
    const std::vector<double> single = values(cnew), single_im = values(cimnew);
    setup();
    // Set after setup, because build turns the limiter off.
    flux_limiter = true;
    maxiter_flim = 200;
    resmax_flim = delmax_flim = 1e-13;
    assemble_solve_trans(2);
    // The tolerance of 1e-9 is wider than the limiter's 1e-13, since a small change between rounds
    // does not bound the remaining error as tightly.
    for (int i = 1; i <= nunk; ++i) {
        EXPECT_NEAR(cnew(nunk + i), single[static_cast<std::size_t>(nunk + i - 1)], 1e-9) << i;
        EXPECT_NEAR(cimnew(nunk + i), single_im[static_cast<std::size_t>(nunk + i - 1)], 1e-9) << i;
    }
    EXPECT_EQ(listing().find("WARNING"), std::string::npos);
}

TEST_F(SpeciesSolve, FluxLimiterEndingAtItsLimitWarns) {
    model();
    using namespace vr_data;
    TestElement::source[4] = 1.0;
    flux_limiter = true;
    // One round with tolerances of zero makes the iteration end at its limit, not by convergence.
    maxiter_flim = 1;
    resmax_flim = delmax_flim = 0.0;
    assemble_solve_trans(2);
    const std::string l = listing();
    EXPECT_NE(
        l.find("Flux limiter iteration for species 2 reached its limit of 1 rounds without convergence."),
        std::string::npos)
        << l;
}

// Checks the row that set_matrix_trans leaves for a node whose concentration is imposed: a huge
// diagonal, a right-hand side of diagonal times value, and cnew already at the value. First-type
// and inactive nodes use 1e15, zero-probability and dissolution nodes 1e20.
TEST_F(SpeciesSolve, HeldRows) {
    using namespace vr_data;
    struct Case {
        const char* what;
        void (*prepare)();
        int node;
        double diag, gb, c;
        double mass = 0.0;  // immiscible mass left, when a source is present
    };
    const Case cases[] = {
        {"first type",
         [] {
             nbc1tot = 1, nbc1_zones = 1, nbc1 = {1}, node_bc1 = {5}, nbc1_init = {0}, nbc1_tnw = {0};
             current_bc1_conc.allocate(1, 2);
             current_bc1_conc(1, 2) = 2.5;
             nodtyp_t(5) = 1;
         },
         5, 1e15, 2.5e15, 2.5},
        {"first type holding the old value",
         [] {
             nbc1tot = 1, nbc1_zones = 1, nbc1 = {1}, node_bc1 = {5}, nbc1_init = {1}, nbc1_tnw = {0};
             current_bc1_conc.allocate(1, 2);
             current_bc1_conc(1, 2) = 2.5;
             nodtyp_t(5) = 1;
             // Differs from both the zone's 2.5 and the 0.05 that model gives this node, so the
             // row shows which value was taken.
             cold(nunk + 5) = 0.75;
         },
         5, 1e15, 0.75e15, 0.75},
        {"inactive",
         [] {
             all_activenodes = false;
             inactnode(5) = 1;
         },
         5, 1e15, 0.0, 0.0},
        {"zero probability, forward",
         [] {
             zero_probability_inoutflow = true;
             qbc_head(5) = 0.3;
         },
         5, 1e20, 0.0, 0.0},
        {"zero probability, backward",
         [] {
             // Reversing both the velocity sign and the flow keeps their product positive, and the
             // node is held as in the forward case. The free node 6 further down has 0.3 with sign
             // -1, a negative product.
             zero_probability_inoutflow = true;
             sign_velo = -1;
             qbc_head(5) = -0.3;
         },
         5, 1e20, 0.0, 0.0},
        {"dissolution, first solve", [] { one_source(5, 1, 4.0, 1.5); }, 5, 1e20, 0.9e20, 0.9, 4.0},
        {"dissolution, second solve, mass above the dissolved", [] { one_source(5, -1, 4.0, 1.5); }, 5, 1e20,
         0.9e20, 0.9, 2.5},
    };
    for (const Case& c : cases) {
        // Switches set by prepare end with the child. The exit status names the failed check: 2
        // for the held row, 3 for the off-diagonal, 4 for the mass left.
        auto out = testing::run_in_child([&] {
            model();
            c.prepare();
            set_matrix_trans(2);
            const int n = c.node;
            if (diag(n) != c.diag || gb(n) != c.gb || cnew(nunk + n) != c.c) std::exit(2);
            // The off-diagonals of the row stay as assembled.
            const int q = precondmod::getmatrixindex(n, n + 1);
            if (q <= 0 || r(q) == 0.0) std::exit(3);
            if (dissolve && immiscible_component_mass(2) != c.mass) std::exit(4);
        });
        EXPECT_EQ(out.status, 0) << c.what << out.err;
    }
    // Not held: a listed node that is not first-type, backward zero probability at inflow, and a
    // dissolving source whose mass equals what dissolves.
    model();
    nbc1tot = 1, nbc1_zones = 1, nbc1 = {1}, node_bc1 = {5}, nbc1_init = {0}, nbc1_tnw = {0};
    current_bc1_conc.allocate(1, 2);
    current_bc1_conc(1, 2) = 2.5;
    zero_probability_inoutflow = true;
    sign_velo = -1;
    qbc_head(6) = 0.3;
    // All of the mass dissolves at once, 1.5 - 1.5 = 0, so the node is not held at the solubility
    // and the dissolved mass enters its right-hand side instead.
    one_source(7, -1, 1.5, 1.5);
    set_matrix_trans(2);
    // Free diagonals are of the order of the element terms, far below the 1e15 and 1e20 of held
    // rows.
    for (int n : {5, 6, 7}) EXPECT_LT(diag(n), 1e3) << n;
    EXPECT_EQ(cnew(nunk + 5), cold(nunk + 5));
    EXPECT_EQ(immiscible_component_mass(2), 0.0);
    // The test never marks node 7, so this mark comes from the assembly.
    EXPECT_EQ(nodtyp_t(7), 1);
    const double b7 = gb(7);
    // Assembling again in the same phase with no mass left gives the right-hand side without the
    // source; the difference is the dissolved mass per time, 1.5 / 1.0.
    immiscible_component_mass(2) = 0.0;
    dissolution_phase = -1;
    set_matrix_trans(2);
    EXPECT_DOUBLE_EQ(b7 - gb(7), 1.5 / delta);
}

TEST_F(SpeciesSolve, RandomFirstTypeValuesHoldEachNodeAtItsOwn) {
    model();
    using namespace vr_data;
    first_type_zone({3, 4, 9}, 0.0);
    rand_conc_used = true;
    c_sat = 1.0;
    c_ref = 0.2;
    c_rand_percent = 0.5;
    my_random_number = {0.1, 0.6, 0.9};
    // With spread 0.8 * 0.5 = 0.4 the numbers 0.1, 0.6 and 0.9 give 0.84, 1.04 and 1.16. The
    // zone's value is 1.16, so nodes 3 and 4 would fail if they were held at it.
    current_bc1_conc(1, 2) = c_sat + (0.9 - 0.5) * 0.8 * 0.5;  // the zone's last entry
    set_matrix_trans(2);
    const double r1[3] = {0.1, 0.6, 0.9};
    const int nodes[3] = {3, 4, 9};
    for (int k = 0; k < 3; ++k) {
        const double v = 1.0 + (r1[k] - 0.5) * 0.8 * 0.5;
        EXPECT_DOUBLE_EQ(cnew(nunk + nodes[k]), v) << k;
        EXPECT_DOUBLE_EQ(gb(nodes[k]), 1e15 * v) << k;
    }
}

TEST_F(SpeciesSolve, CondensationEqualsTheTwoUnknownSolveAlsoAtAWallDuplicate) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    model(2, true);
    using namespace vr_data;
    // Without conductance no unknown depends on a neighbour, so each mobile and immobile pair can
    // be solved by hand.
    TestElement::couple = false;
    dual_porosity = true;
    TestElement::imm_a = 2.0;
    TestElement::imm_b = -0.6;
    TestElement::imm_c = -0.3;
    TestElement::imm_f = 0.25;
    assemble_solve_trans(2);
    // Each unknown u alone: [A c_im'] [c; c_im] = [g; f] with A = sum of S over its bricks.
    for (int u = 1; u <= nunk; ++u) {
        double A = 0.0, g = 0.0;
        // getpmunknown sends brick 2's corner at the wall to the duplicate. Node 2 thus gathers A
        // = 1.001 from brick 1 and its duplicate 1.002 from brick 2, where an unsplit node between
        // them has 2.003.
        for (int e = 1; e <= ne; ++e)
            for (int i = 1; i <= 8; ++i)
                if (getpmunknown(in(i, e), e) == u) {
                    A += 1.0 + 0.001 * e;
                    g += (1.0 + 0.001 * e) * cold(nunk + u);
                }
        // Taken once however many bricks share u, because the test element assigns the immobile
        // coefficients, while its storage terms are summed over the bricks.
        const double a = 2.0, b = -0.6, cc = -0.3, f = 0.25 * pmunknownlinkloc(u);
        // Cramer's rule for the pair. With A = 1.001 the determinant is 2.002 - 0.18 = 1.822;
        // divided by a it is 0.911, the diagonal left after condensation.
        const double det = A * a - cc * b;
        EXPECT_NEAR(cnew(nunk + u), (g * a - cc * f) / det, 1e-12) << u;
        EXPECT_NEAR(cimnew(nunk + u), (A * f - b * g) / det, 1e-12) << u;
    }
    // Makes sure the model really has a wall duplicate, without which the loop would not test one.
    EXPECT_GT(nunk, nn);
}

TEST_F(SpeciesSolve, DissolutionTogglesAndTakesTheMassOncePerSolve) {
    model();
    using namespace vr_data;
    one_source(6, -1, 4.0, 1.5);
    TestElement::source[3] = 1.0;
    flux_limiter = true;
    // Four rounds with tolerances of zero separate once per solve from once per round: a toggle in
    // every round would end at -1 again, and the mass would fall by 1.5 more than once.
    maxiter_flim = 4;
    resmax_flim = delmax_flim = 0.0;
    assemble_solve_trans(2);
    EXPECT_EQ(dissolution_phase, 1);
    EXPECT_DOUBLE_EQ(immiscible_component_mass(2), 2.5);
    EXPECT_DOUBLE_EQ(cnew(nunk + 6), 0.9);
}

}  // namespace
}  // namespace tnw
