// The transport-chemistry rounds driven by a batch transport (the old amount plus the exchange
// term): first-order kinetics settling in two rounds, the round limit, the species that are not
// transported, unknowns beyond the porous-medium nodes and the initial equilibration.
#include "velmora/transport/reactive_transport_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "rt/format.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/chemistry/chemistry_fixture.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

namespace vd = vr_data;

int solves = 0;

// A batch: transport returns the old amount plus the reaction change carried in the exchange term.
void batch_solve(int s) {
    ++solves;
    const int nu = vd::nunk;
    for (int k = 1; k <= nu; ++k) {
        const int p = (s - 1) * nu + k;
        vd::cnew(p) = vd::cold(p) + vd::cexch(p);
    }
}

class ReactiveLoop : public ::testing::Test {
  protected:
    testing::TempDir dir;
    void SetUp() override {
        reactive_transport_solve = batch_solve;
        solves = 0;
        newfileunitmod::getunit(vd::ilst);
        ASSERT_EQ(rt::open(vd::ilst, "listing"), 0);
    }
    std::string listing() {
        rt::flush(vd::ilst);
        return dir.read("listing");
    }
    // S -> P of first order by the kinetic module at one node, with extra unknowns beyond it.
    void kinetic_batch(int extra = 0) {
        testing::batch(2, 1);
        vd::vmax(1) = 0.2;
        vd::yieldinit(1, 1) = -1.0, vd::yieldinit(1, 2) = 1.0;
        vd::nunk = 1 + extra;
        for (auto* a : {&vd::cold, &vd::cnew, &vd::cexch, &vd::help}) a->allocate(2 * vd::nunk), a->fill(0.0);
        vd::cold(1) = 2.0;
        vd::tol = 1.0e-10;
        vd::biogeo_module = true;
        vd::chem_equil_module = false;
        vd::conversion = 1.0;
        vd::tolex = 1.0e-7;  // above the integrator's differences between rounds
        vd::maxiter = 10;
        vd::delta = 0.5;
        vd::sim_time = 0.5;
        vd::do_mass_balance = false;
        vd::first_timestep = true;
    }
};

TEST_F(ReactiveLoop, FirstOrderKineticsSettlesAtTheSecondRound) {
    for (double conversion : {1.0, 1000.0}) {
        kinetic_batch();
        vd::conversion = conversion;
        solves = 0;
        reactive_transport_loop();
        EXPECT_NEAR(vd::cnew(1), 2.0 * std::exp(-0.2 * 0.5), 1e-8) << conversion;
        EXPECT_NEAR(vd::cnew(2), 2.0 * (1.0 - std::exp(-0.2 * 0.5)), 1e-8) << conversion;
        EXPECT_EQ(solves, 4);  // two species, two rounds
    }
    const std::string l = listing();
    EXPECT_NE(l.find("\n   Transport-chemistry iteration count:    1, Error: "), std::string::npos) << l;
    EXPECT_NE(l.find("\n   sccexa:  0.00000E+00, sctr:  0.00000E+00, sccex: "), std::string::npos) << l;
    EXPECT_NE(l.find(" Two-step procedure, convergence at iteration:  2, Error: "), std::string::npos) << l;
}

TEST_F(ReactiveLoop, RoundLimitAndSpeciesThatAreNotTransported) {
    kinetic_batch();
    vd::maxiter = 1;
    vd::phase(2) = 2;  // P in a second phase: reacts, but is neither solved nor in the error
    testing::ChildResult out = testing::run_in_child([&] {
        reactive_transport_loop();
        rt::write_line(rt::stdout_unit, "solves " + std::to_string(solves));
    });
    const double err = 2.0 * (1.0 - std::exp(-0.2 * 0.5));
    const std::string text = rt::fmt("(a,i4,a,1pe12.5)", " Two step procedure, no convergence after ", 1,
                                     " iterations, Error: ", err);
    EXPECT_EQ(out.out, text + "\n\nsolves 1\n");
    EXPECT_NE(dir.read("listing").find(text + "\n\n"), std::string::npos);
}

TEST_F(ReactiveLoop, UnknownsBeyondThePorousMediumNodesDoNotExchange) {
    // Two unknowns besides the node: nodal pore volumes exist for the node only.
    kinetic_batch(2);
    vd::cold(2) = 5.0, vd::cold(3) = 7.0;
    reactive_transport_loop();
    EXPECT_NEAR(vd::cnew(1), 2.0 * std::exp(-0.2 * 0.5), 1e-8);
    EXPECT_EQ(vd::cnew(2), 5.0);
    EXPECT_EQ(vd::cnew(3), 7.0);
    for (int p : {2, 3, 5, 6}) EXPECT_EQ(vd::cexch(p), 0.0) << p;
}

TEST_F(ReactiveLoop, InitialEquilibrationOnTheFirstStep) {
    // A + B = AB with log10 K 1 at one node, totals 0.3 and 0.2 (in transport units / 10).
    testing::two_component_system(1.0, false);
    vd::chemc(1) = 0.3, vd::chemc(2) = 0.2, vd::chemc(3) = 0.01;
    vd::cold(1) = 0.03, vd::cold(2) = 0.02;
    vd::cnew = vd::cold;
    vd::cexch.allocate(3), vd::cexch.fill(0.0);
    vd::help.allocate(3), vd::help.fill(0.0);
    vd::nodal_3d_volume_voids.allocate(1), vd::nodal_3d_volume_voids.fill(0.4);
    vd::first_timestep = true;
    vd::biogeo_module = false;
    vd::chem_equil_module = true;
    vd::conversion = 10.0;
    vd::tolex = 1e-12, vd::maxiter = 5, vd::delta = 1.0, vd::do_mass_balance = false;
    newfileunitmod::getunit(vd::idbg);
    ASSERT_EQ(rt::open(vd::idbg, "debug"), 0);
    testing::ChildResult out = testing::run_in_child([&] {
        reactive_transport_loop();
        rt::write_line(rt::stdout_unit, rt::fmt("(3es24.16)", vd::cold(3), vd::cnew(3), vd::dt));
    });
    EXPECT_EQ(out.out.substr(0, 36), " \n Calculating chemical equilibrium\n");
    const double p = 0.3 + 0.2 + 0.1;
    const double ab = 0.5 * (p - std::sqrt(p * p - 4.0 * 0.3 * 0.2)) / 10.0;
    double cold3 = 0, cnew3 = 0, dt = -1;
    const std::string last = out.out.substr(out.out.rfind('\n', out.out.size() - 2) + 1);
    ASSERT_EQ(std::sscanf(last.c_str(), "%lf %lf %lf", &cold3, &cnew3, &dt), 3) << out.out;
    EXPECT_NEAR(cold3, ab, 1e-10);  // the start of the step is the equilibrated state
    EXPECT_NEAR(cnew3, ab, 1e-10);  // and the rounds keep it
    EXPECT_EQ(dt, 1.0);
    const std::string dbg = dir.read("debug");
    EXPECT_EQ(dbg.substr(0, 31), "  After chemistry, i,cnew,cold\n");
    int lines = 0;
    for (char ch : dbg) lines += ch == '\n';
    EXPECT_EQ(lines, 1 + 3);
}

}  // namespace
}  // namespace tnw
