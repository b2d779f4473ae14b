// Water ages across a restart: a continued run carries on bit for bit, and a state file of a model
// without water age or with another number of unknowns is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/interfacemodel.h"
#include "support/tempdir.h"
#include "support/wateragestate.h"
#include "velmora/control/restart.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/water_age/trackwateragemod.h"

namespace {

namespace vd = tnw::vr_data;
namespace wa = tnw::trackwateragemod;
using tnw::testing::InterfaceModel;
using tnw::testing::run_in_child;
using tnw::testing::TempDir;

// A flow-only model of nunk unknowns with water age on or off, ages 0, all active, no step yet.
void model(int nunk, bool waterage) {
    vd::nunk = vd::nn = nunk;
    vd::hnew.allocate(1, nunk);
    vd::hnew.fill(10.0);
    vd::hold.allocate(1, nunk);
    vd::output_line.assign(300, ' ');
    vd::ilst = 0;
    vd::solution_failed = false;
    wa::trackwaterage = waterage;
    if (waterage) tnw::testing::wateragestate(nunk, 16, 3.0);
}

// A chain 1 -> 2 -> 3 fed at 1 by a condition at age 0 and drained at 3; storages of unknown u
// grow from u to u + 0.25 over every step of length 0.7.
void step(int k) {
    InterfaceModel m(3, 2, 0.7, 0.7 * k);
    m.domain(1, {1, 2, 3});
    for (int u = 1; u <= 3; ++u) m.storage(u, u, u + 0.25);
    m.bc(1, 1, 1.3).neighbor(2, 1, 0.9).neighbor(3, 2, 0.6).bc(3, 2, -0.45);
    vd::cur_time = 0.7 * (k - 1);
    wa::trackwateragedriver();
}

TEST(WaterAgeRestart, ContinuedRunGivesTheAgesOfTheUninterruptedRun) {
    TempDir dir;
    auto r = run_in_child([] {
        model(3, true);
        for (int k = 1; k <= 4; ++k) step(k);
        const std::vector<double> uninterrupted = wa::agenew.vec();

        model(3, true);
        step(1);
        step(2);
        int unit = 0;
        tnw::restartmod::writerestartstate(unit);
        // A new process: the model file gives ages 0 again, then the restart replaces them.
        model(3, true);
        tnw::restartmod::readrestartstate(2);
        step(3);
        step(4);
        if (std::memcmp(uninterrupted.data(), wa::agenew.data(), 3 * sizeof(double)) != 0)
            tnw::rt::write_line(tnw::rt::stdout_unit, "MISMATCH");
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("MISMATCH"), std::string::npos);
}

TEST(WaterAgeRestart, StateOfAnotherModelIsRefused) {
    const struct {
        const char* what;
        int nunkwritten;
        bool written;
        const char* message;
    } cases[] = {
        {"water age off when written", 3, false, "expected 68 bytes, found 44 bytes"},
        {"another number of unknowns", 4, true, "expected 68 bytes, found 84 bytes"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        auto r = run_in_child([&c] {
            model(c.nunkwritten, c.written);
            int unit = 0;
            tnw::restartmod::writerestartstate(unit);
            model(3, true);
            tnw::restartmod::readrestartstate(2);
        });
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
    }
}

}  // namespace
