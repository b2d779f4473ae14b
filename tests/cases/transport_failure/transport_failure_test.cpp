// A transport solve that cannot converge within its iteration limit fails the step: under adaptive
// stepping the step is cut in half and redone until the solve converges.
//
// A box of 3 x 3 x 11 nodes (unit spacing) carries water upward at q = 0.3 (porosity 0.3) into
// which a tracer enters at the bottom. One solver iteration (maxtit 1) with the incomplete
// factorisation of level 0, which is not exact on this mesh, meets a relative residual of 1e-3 only
// when the step is short enough that storage dominates the system: the first step of 1 fails and
// is halved until it does.
//
// Run alone: ctest -R TransportFailure (from the build folder).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/flowcase.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<int> sheet(int k) {
    std::vector<int> v;
    for (int i = 1; i <= 9; ++i) v.push_back(9 * (k - 1) + i);
    return v;
}

TEST(TransportFailure, AdaptiveStepIsCutInHalfUntilTheSolveConverges) {
    TempDir dir;
    write_case([] {
        vd::prefix = "a";
        block_model(3, 3, 11);
        elementwise_properties(false);
        finish_model();
        run_settings();
        vd::relk_xy.fill(0);
        vd::inactive.fill(0);
        for (int e = 1; e <= vd::ne; ++e)
            vd::kxx(e) = vd::kyy(e) = vd::kzz(e) = 1.0, vd::stor(e) = 1e-6, vd::por(e) = 0.3f;
        vd::hold.fill(0.0);
        vd::nts = 2;
        vd::target_time.allocate(2);
        vd::target_time(1) = 1.0, vd::target_time(2) = 2.0;
        vd::output_time(1) = 2.0;
        Solute s;
        s.al = 0.1;
        add_transport({s}, 0.0, {{sheet(1), 1, 1.0}}, 0.5);
        vd::maxtit = 1, vd::level = 0, vd::resreltolc = 1e-3, vd::restolc = 1e-30;
        vd::tcontrol = true;
        vd::control_conc = true;
        vd::dc_allowed.fill(10.0);
        vd::deltain = 1.0, vd::deltamin = 1.0e-6, vd::deltamax = 1.0;
        CaseModel m;
        m.nodesets = {{"bottom", sheet(1)}, {"top", sheet(11)}};
        m.conditions = {held_condition("inlet", 1, "bottom", 3.0), held_condition("outlet", 1, "top", 0.0)};
        return m;
    });
    const ChildResult r = run_program(TNW_BINARY);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string lst = dir.read("ao.lst");
    // The first attempt at the step of 1 stops at its iteration limit and is redone from t = 0 with
    // the step of 0.5, which converges and is accepted.
    const std::size_t failed = lst.find("Stopped: Maximum iteration limit reached, itr = 1");
    ASSERT_NE(failed, std::string::npos) << lst;
    const std::size_t redone = lst.find("0.00000          0.50000          0.50000 Accept timestep", failed);
    EXPECT_NE(redone, std::string::npos) << lst;
    EXPECT_NE(lst.find("Accepted solution at time:   0.50000000000000000", redone), std::string::npos);
    EXPECT_TRUE(contains(lst, "---- NORMAL EXIT ----"));
    EXPECT_EQ(read_concentrations("tracer", 1).size(), 99u);
}

}  // namespace
}  // namespace tnw
