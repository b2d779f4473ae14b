// The parameter check in the program: a small transport model runs to its normal end, and each
// damaged copy of it (meaningless decay, decay chain, time weighting, a zone without conductivity,
// an adaptive step of 0) stops before its first step with exit status 1 and an input error that
// names every damaged value.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/flowcase.h"
#include "support/freshprocess.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

// A column of 2 x 2 x 3 bricks of one zone at rest, a tracer decaying into a daughter, two steps
// of 0.5 under the adaptive step control.
void tracer_column() {
    vd::prefix = "a";
    block_model(3, 3, 4);
    finish_model();
    run_settings();
    vd::kxx(1) = vd::kyy(1) = vd::kzz(1) = 1.0, vd::stor(1) = 1e-6, vd::por(1) = 0.3f;
    vd::hold.fill(3.0);
    vd::nts = 1;
    vd::target_time.allocate(1);
    vd::target_time(1) = 1.0;
    vd::output_time(1) = 1.0;
    Solute tracer, daughter;
    tracer.decay = 0.1;
    daughter.name = "daughter";
    daughter.parents = {{1, 0.5}};
    add_transport({tracer, daughter}, 1.0, {}, 1.0);
    vd::tcontrol = true;
    vd::control_conc = true;
    vd::dc_allowed.fill(10.0);
    vd::deltain = 0.5, vd::deltamin = 1e-3, vd::deltamax = 0.5;
}

struct Damage {
    const char* name;
    std::function<void()> spoil;
    std::vector<const char*> messages;  // empty: the run ends normally
};

TEST(ParameterCheckRun, EveryDamagedValueIsNamedBeforeTheFirstStep) {
    if (!testing::in_fresh_process())
        return;  // it runs the whole program in a process no other test has run in
    const Damage damages[] = {
        {"sound", [] {}, {}},
        {"transport",
         [] {
             vd::clambda(1, 1) = -0.1;
             vd::kparen(2, 1) = 2;
             vd::dkd(2, 1) = -1.0;
             vd::twc = 1.5;
             vd::cold(vd::nunk + 4) = -2.0;
         },
         {"Decay constant of species 1 (tracer) in zone 1 is -0.1",
          "Parent 1 of species 2 (daughter) is the species itself",
          "Distribution coefficient of species 2 (daughter) in zone 1 is -1",
          "Initial concentration of species 2 (daughter) at unknown 4 in ao.ci is -2",
          "Time weighting of transport (twc) in ao.gen is 1.5"}},
        {"no conductivity",
         [] { vd::kxx(1) = vd::kyy(1) = vd::kzz(1) = 0.0; },
         {"Hydraulic conductivity of zone 1 is 0 in every direction"}},
        {"adaptive steps of 0",
         [] { vd::deltain = vd::deltamin = 0.0; },
         {"First time step (deltain) in ao.gen is 0", "Smallest time step (deltamin) in ao.gen is 0"}},
    };
    for (const Damage& d : damages) {
        TempDir dir;
        write_case([&d] {
            tracer_column();
            d.spoil();
            return CaseModel{};
        });
        const ChildResult r = run_program(TNW_BINARY);
        ASSERT_TRUE(r.exited) << d.name;
        const std::string text = r.out + r.err;
        if (d.messages.empty()) {
            EXPECT_EQ(r.status, 0) << d.name << "\n" << text;
            EXPECT_NE(text.find("---- NORMAL EXIT ----"), std::string::npos) << d.name << "\n" << text;
            continue;
        }
        EXPECT_EQ(r.status, 1) << d.name << "\n" << text;
        EXPECT_NE(text.find("INPUT ERROR"), std::string::npos) << d.name << "\n" << text;
        for (const char* m : d.messages)
            EXPECT_NE(text.find(m), std::string::npos) << d.name << ": " << m << "\n" << text;
    }
}

}  // namespace
}  // namespace tnw
