// The transport drivers: the immiscible masses, snapshot age, the Picard loop of nonlinear
// transport, the porosity swap, and the species a step solves.
#include "velmora/control/transport_drivers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "support/childprocess.h"
#include "support/freshprocess.h"
#include "velmora/transport/assemble_solve_trans.h"
#include "velmora/transport/init_arrays_trans.h"
#include "velmora/transport/set_matrix_trans.h"
#include "velmora/transport/species_fixture.h"

namespace tnw {
namespace {

using testing::TestElement;

// The temperature species, density coupling and age switches some tests set go off after each.
class TransportDrivers : public testing::SpeciesModel {
  protected:
    // The vr_data variables outlive a test, so a switch left on would change the tests after it.
    // The base TearDown must be called here because this override replaces it.
    void TearDown() override {
        using namespace vr_data;
        itemperature = irelconc = 0;
        density = density_converged = travel_time = lockedtds = use_background_temperature = false;
        SpeciesModel::TearDown();
    }
};

TEST_F(TransportDrivers, ImmiscibleMassUpdate) {
    using namespace vr_data;
    struct Case {
        const char* what;
        double time, prod;
        double lambda1, lambda2;
        bool parent_first;
        double expected2;
    };
    // Species 2 at one node: mass 1, released total 4, step 0.5; species 1 (the parent) mass 3.
    const double d = 0.5;
    // A release of 4 over 2 time units adds 4 * 0.5 / 2 = 1 in the step, and stops once the time
    // reaches the end of the period. Decay acts on old mass and release together: 2 * exp(-0.1),
    // about 1.81. Ingrowth uses the parent's mass after its release but before its decay, 3 + 1.25
    // = 4.25.
    const Case cases[] = {
        {"released over the period", 1.0, 2.0, 0.0, 0.0, false, 1.0 + 4.0 * d / 2.0},
        {"period over", 2.0, 2.0, 0.0, 0.0, false, 1.0},
        {"decay", 2.0, 2.0, 0.0, 0.2, false, std::exp(-d * 0.2)},
        {"decay of the production", 1.0, 2.0, 0.0, 0.2, false, std::exp(-d * 0.2) * 2.0},
        {"ingrowth from the parent", 1.0, 2.0, 0.3, 0.2, true,
         std::exp(-d * 0.2) * 2.0 + (3.0 + 5.0 * d / 2.0) * (1.0 - std::exp(-0.3 * d))},
        {"no ingrowth from a parent not updated", 2.0, 2.0, 0.3, 0.0, false, 1.0},
    };
    for (const Case& c : cases) {
        build(1, 3);
        ndisnod = 1;
        immiscible_component_mass = {3.0, 1.0, 0.0};
        keep_icm.allocate(3);
        immiscible_component_masstot.allocate(1, 3);
        immiscible_component_masstot(1, 1) = 5.0;
        immiscible_component_masstot(1, 2) = 4.0;
        immiscible_source_decay_lambda = {c.lambda1, c.lambda2, 0.0};
        sim_time = c.time;
        immisc_prod_time = c.prod;
        delta = d;
        // Species 3 comes first in every case. The last case then leaves out species 1, and
        // species 2 must not gain from the parent update of the case before.
        update_immiscible_mass(3);  // a species of another chain in between
        if (c.parent_first) update_immiscible_mass(1);
        update_immiscible_mass(2);
        EXPECT_NEAR(immiscible_component_mass(2), c.expected2, 1e-14) << c.what;
        // keep_icm holds the mass from before the update, which a failed step needs to start
        // again.
        EXPECT_EQ(keep_icm(2), 1.0) << c.what;
    }
}

TEST_F(TransportDrivers, SnapshotAgeSolvesOnOutputStepsAndPutsTheStepBackAfterAFailure) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    using namespace vr_data;
    build(2, 1);
    gosnapshotmage = true;
    transport = true;
    delta = 2.0;
    // Off an output step the driver only switches transport off for the step and leaves delta as
    // it was.
    do_output = false;
    driver_transport();
    EXPECT_FALSE(transport);
    EXPECT_EQ(delta, 2.0);
    EXPECT_FALSE(solution_failed);
    // An output step whose solve fails on a small pivot.
    do_output = true;
    // Zero storage and conductance leave the matrix without a usable pivot, so the solve fails and
    // asks for half the step.
    TestElement::storage = TestElement::conduct = 0.0;
    driver_transport();
    EXPECT_TRUE(transport);
    EXPECT_TRUE(solution_failed);
    EXPECT_EQ(dtfac, 0.5);
    // The driver must hand back the step length it was given even after a failure, since the
    // halving in dtfac applies to that length.
    EXPECT_EQ(delta, 2.0);
}

TEST_F(TransportDrivers, PicardLoopRows) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    using namespace vr_data;
    const std::string header = " N.Pic.      Max.dc        at      #solver (c)";
    const std::string row1 = "    1    -0.10000E+31         0      0";
    const std::string row2 = "    2    -0.10000E+31         0      0";
    struct Case {
        int maxit;
        bool converged;
        std::string tail;
    };
    // A change below the tolerance in the first iteration is not enough: with two allowed, a
    // second one follows before convergence is declared. With only one allowed, the loop takes the
    // result as it is and still reports convergence.
    const Case cases[] = {
        {2, true, "\n" + header + "\n" + row1 + "\n" + row2 + "\n dc(-0.10000E+31) <  0.10000E-02\n"},
        {1, true, "\n" + header + "\n" + row1 + "\nforced convergence with explicit Picard coupling\n"},
    };
    for (const Case& c : cases) {
        auto out = testing::run_in_child([&] {
            // The listing is reopened empty for each case, so the comparison covers only the text
            // of this loop.
            rt::close(listing_unit);
            rt::open(listing_unit, "listing.txt", {.status = rt::OpenStatus::replace});
            build(1, 1);
            // With no mobile species nothing is solved, so the largest change keeps its starting
            // value of -0.1E+31 at node 0 with 0 solver iterations. That makes the rows
            // predictable.
            nspeciesmob = 0;
            maxitnonlin = c.maxit;
            tolnonlin_conc = 1e-3;
            paccel = 1.0;
            driver_transport_nonlinear();
            // The exit code tells the parent which check failed: 2 for the convergence flags, 3
            // for first_iteration left on, 4 for the listing, whose text is passed on through
            // stderr.
            if (nonlin_converged != c.converged || solution_failed) std::exit(2);
            if (first_iteration) std::exit(3);
            if (listing() != c.tail) {
                std::fputs(listing().c_str(), stderr);
                std::exit(4);
            }
        });
        EXPECT_EQ(out.status, 0) << c.maxit << "\n" << out.out << out.err;
    }
    // No iteration allowed: nothing is solved and the step fails.
    build(1, 1);
    maxitnonlin = 0;
    // The marker value shows that the concentrations are not touched when the loop has no
    // iterations.
    cnew.fill(0.5);
    driver_transport_nonlinear();
    EXPECT_TRUE(solution_failed);
    EXPECT_EQ(dtfac, 0.5);
    EXPECT_FALSE(nonlin_converged);
    EXPECT_EQ(cnew(1), 0.5);
    const std::string l = listing();
    EXPECT_NE(l.find("!!! REDUCED time step because of nonlinear transport loop"), std::string::npos) << l;
    EXPECT_NE(l.find("Picard loop failed to converge"), std::string::npos) << l;
    EXPECT_EQ(l.find("N.Pic."), std::string::npos) << l;
}

TEST_F(TransportDrivers, PorositySwapRestoresTheStepsMobilePorosity) {
    using namespace vr_data;
    transport = dual_porosity = true;
    struct Case {
        bool por_var, porim_var;
        float total1;
    };
    ne = 2;
    // The elements point at property zones in crossed order, so a lookup by element and one by
    // zone give different results.
    iprop = {2, 1};
    // When both porosities are given the same way, entry 1 adds to 0.35 + 0.1. With por by element
    // and porim by zone, element 1 lies in zone 2 and gets 0.35 + 0.2.
    for (const Case c : {Case{false, false, 0.35f + 0.1f}, Case{true, true, 0.35f + 0.1f},
                         Case{true, false, 0.35f + 0.2f}}) {
        por_variable = c.por_var;
        porim_variable = c.porim_var;
        // These values differ from por so that a restore from the wrong array would show.
        por_eff_trans = {0.3, 0.4};
        por = {0.35f, 0.4f};  // moved by this step's update
        porim = {0.1, 0.2};
        porositytototalporosity();
        EXPECT_FLOAT_EQ(por(1), c.total1);
        totalporositytoporosity();
        // The comparison is exact because the old value must come back unchanged; subtracting the
        // immobile part again could leave a rounding error.
        EXPECT_EQ(por(1), 0.35f);
        EXPECT_EQ(por(2), 0.4f);
    }
    // The remaining combination stops the run: one value per zone cannot hold a total that differs
    // from element to element.
    auto out = testing::run_in_child([] {
        por_variable = false;
        porim_variable = true;
        porositytototalporosity();
    });
    EXPECT_EQ(out.status, 1);
    EXPECT_NE(out.err.find("immobile porosity given by element"), std::string::npos) << out.err;
}

TEST_F(TransportDrivers, SpeciesSolvedInADensityIteration) {
    using namespace vr_data;
    build(1, 3);
    // Species 1 is the temperature, species 2 affects the fluid properties and species 3 does
    // neither, so each kind has its own place in the solved string.
    is_temperature = {1, 0, 0};
    affects_fluid_props = {0, 1, 0};
    itemperature = 1;
    struct Case {
        bool density, converged;
        int relconc;
        bool age, locked;
        const char* solved;
    };
    // With density on and irelconc 0, species 1 and 2 are solved during the iterations and species
    // 3 only after convergence. With irelconc 1 all are solved during the iterations and none
    // after. With age on, the age species is the one that waits for convergence. Locking leaves
    // out species 1.
    const Case cases[] = {
        {false, false, 0, false, false, "111"}, {true, false, 1, false, false, "111"},
        {true, true, 1, false, false, "000"},   {true, false, 0, false, false, "110"},
        {true, true, 0, false, false, "001"},   {true, false, 0, true, false, "101"},
        {true, true, 0, true, false, "010"},    {true, false, 1, false, true, "011"},
    };
    for (const Case& c : cases) {
        density = c.density;
        density_converged = c.converged;
        irelconc = c.relconc;
        travel_time = c.age;
        age_isp = 2;
        lockedtds = c.locked;
        lockedtdsdosolve = false;
        init_arrays_trans();
        std::string got;
        for (int s = 1; s <= 3; ++s) got += do_solve_trans(s) != 0 ? '1' : '0';
        EXPECT_EQ(got, c.solved) << c.density << c.converged << c.relconc << c.age << c.locked;
    }
    // A background temperature: never solved, every unknown at the value.
    use_background_temperature = true;
    background_temperature = 12.5;
    // Without density coupling species 1 would normally be solved, so the 0 below comes from the
    // background temperature alone.
    density = false;
    init_arrays_trans();
    EXPECT_EQ(do_solve_trans(1), 0);
    for (int i = 1; i <= nunk; ++i) EXPECT_EQ(cnew(i), 12.5);
}

TEST_F(TransportDrivers, NotANumberAtAFirstTypeNodeStopsTheRun) {
    if (!testing::in_fresh_process()) return;  // it needs a process no other test has run in
    using namespace vr_data;
    auto out = testing::run_in_child([&] {
        build(2, 2);
        // A flux-limiter solve without rounds leaves the held value standing; nothing fails the step.
        flux_limiter = true;
        maxiter_flim = 0;
        nbc1tot = 1, nbc1_zones = 1, nbc1 = {1}, node_bc1 = {4}, nbc1_init = {1}, nbc1_tnw = {0};
        nbc1_conc = {1};
        ton_bc1.allocate(1, 1, 2);
        toff_bc1.allocate(1, 1, 2);
        conc_bc1.allocate(1, 1, 2);
        // The far end time keeps the zone active at sim_time 1. The last index of these arrays is
        // the species.
        toff_bc1(1, 1, 2) = toff_bc1(1, 1, 1) = 1e30;
        conc_bc1(1, 1, 2) = 1.0;
        // The unknowns of species 2 follow the nunk unknowns of species 1, so this is node 4 of
        // species 2, the one the error message names.
        cold(nunk + 4) = std::nan("");  // the zone holds its node at the old value
        conc_bc1mem = conc_bc1;
        current_bc1_conc.allocate(1, 2);
        zone_bc1_active.allocate(1);
        sim_time = 1.0;
        driver_transport();
    });
    EXPECT_EQ(out.status, 1) << out.out << out.err;
    EXPECT_NE(out.err.find("Transport solution has failed. Concentration is NaN or Inf for species 2."),
              std::string::npos)
        << out.err;
}

TEST_F(TransportDrivers, DirectionSignOfEachSpecies) {
    using namespace vr_data;
    struct Case {
        bool backward, trace;
        int before, species, after;
    };
    age_isp = 2;
    // Running backward gives -1 to the age species and +1 to the others, whatever the sign was
    // before. Tracing a contaminant source gives -1 and wins when both are on, as in the last
    // case. With neither, the sign stays as it was, here -1.
    for (const Case c :
         {Case{true, false, 1, 2, -1}, Case{true, false, -1, 1, 1}, Case{false, true, 1, 1, -1},
          Case{false, false, -1, 1, -1}, Case{true, true, 1, 1, -1}}) {
        backward = c.backward;
        tracecontsource = c.trace;
        sign_velo = c.before;
        set_sign_velo(c.species);
        EXPECT_EQ(sign_velo, c.after) << c.backward << c.trace << c.before << c.species;
    }
}

}  // namespace
}  // namespace tnw
