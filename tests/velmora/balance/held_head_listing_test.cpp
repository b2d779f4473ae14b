// The boundary flux listing of held-head conditions that share nodes: a held row's flux is booked
// once, by the acting record that held it.
#include <gtest/gtest.h>

#include "rt/format.h"
#include "rt/text.h"
#include "traveltime_flags.h"
#include "velmora/bc/fbalbc_write.h"
#include "velmora/bc/flowbcfixture.h"
#include "velmora/bc/setbc.h"
#include "velmora/model/vr_data/polygontrackingmod.h"

namespace tnw::testing {
namespace {

using namespace vr_data;

// No age or area bookkeeping: the listing books fluxes alone.
class HeldHeadListing : public FlowBcTest {
  protected:
    void SetUp() override {
        FlowBcTest::SetUp();
        notraveltime();
        polygontrackingmod::dopolygontracking = false;
    }
};

// Node 5 lies in "first" and "second" (listed twice there) and node 1 in the inactive "later" too.
// The flow assembly holds node 5 at the head of "second", the later hold of its row, and qbc_head
// has the row's flux once: the listing books it in "second" alone, once, and "later" takes
// nothing from "first".
TEST_F(HeldHeadListing, SharedNodeIsBookedOnceByTheRecordThatHeldIt) {
    writenodeset("run", "n15", {1, 5});
    writenodeset("run", "n556", {5, 5, 6});
    writenodeset("run", "n1", {1});
    BcCondition later = flowcondition("later", 1, "n1", 3.0);
    later.times = {6.0, 10.0};  // not acting at 5
    build(ColumnKind::block, 2,
          {flowcondition("first", 1, "n15", 1.0), flowcondition("second", 2, "n556", 0.0), later}, true);
    setbc();
    ASSERT_EQ(ic(5), 1);
    ASSERT_EQ(hnew(5), elev(5));  // held by "second" (head equals elevation), not at 1.0
    fmt3 = "(a,t30,1pe20.10e3,t55,1pe20.10e3,t80,1pe20.10e3,a20)";
    qbc_head.fill(0.0);
    qbc_head(1) = 2.0;
    qbc_head(5) = -0.5;
    qbc_head(6) = 0.25;
    double tin = 0.0, tout = 0.0;
    runbalance(tin, tout);
    EXPECT_DOUBLE_EQ(tin, 2.25);
    EXPECT_DOUBLE_EQ(tout, -0.5);
    const std::string p = "porous media";
    EXPECT_EQ(dir.read("bal.lst"), rt::fmt(fmt3, rt::padded("first", 40), 2.0, 0.0, 2.0, p) + "\n" +
                                       rt::fmt(fmt3, rt::padded("second", 40), 0.25, -0.5, -0.25, p) + "\n" +
                                       rt::fmt(fmt3, "TOTAL:[NET1(+),NET1(-),NET1]", 2.25, -0.5, 1.75, "") +
                                       "\n");
    // Outside a listing pass each call counts every node of its record.
    double in = 0.0, out = 0.0;
    fbalbc_head(2, in, out);
    EXPECT_DOUBLE_EQ(in, 0.25);
    EXPECT_DOUBLE_EQ(out, -1.0);
}

}  // namespace
}  // namespace tnw::testing
