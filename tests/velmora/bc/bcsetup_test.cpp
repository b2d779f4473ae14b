/*
 * Checks what reading a condition file sets up beyond the node lists: the existence flags, the
 * global arrays each condition type needs, and the parameters that are resolved into condition or
 * unknown numbers. Each test describes conditions, has them written and read, and inspects the
 * global state. Some tests first leave arrays of another size behind, or read twice, because a
 * later read must not keep what an earlier model allocated.
 */
#include "velmora/bc/bcsetup.h"

#include <gtest/gtest.h>

#include "bcfixture.h"

namespace tnw::testing {
namespace {

using namespace bc_data;
using namespace vr_data;

BcCondition cond(const std::string& name, int type, const std::string& set = "top") {
    return condition(name, type, set);
}

class BcSetupTest : public BcTest {
  protected:
    void SetUp() override {
        // The base class has to come first: it switches the overland domain off and builds the
        // mesh whose top sheet, nodes 10 to 18, then gets unknowns 19 to 27.
        BcTest::SetUp();
        addoverland(3, 3, 2);
        writenodeset("run", "top", {10, 11, 12});
        writefaceset("run", "roof", {{1, 2}});
    }
    void read(std::vector<BcCondition> cs) {
        BcFile f;
        f.conditions = std::move(cs);
        readfile(f);
    }
};

TEST_F(BcSetupTest, RainCreatesOnlyItsArrays) {
    BcCondition rain = cond("rain", 12, "roof");
    rain.domain = 4;
    read({rain});
    EXPECT_TRUE(existbc_rain);
    EXPECT_TRUE(existbc_flux);
    EXPECT_FALSE(existbc_head);
    EXPECT_FALSE(existbc_rainsnowmelt);
    EXPECT_EQ(qbc_flux.size(), nunk);
    EXPECT_EQ(rainbcflux.size(), nnolf);
    EXPECT_FALSE(qbc_head.allocated());
    EXPECT_FALSE(qbc_fluxnodal.allocated());
    EXPECT_FALSE(snowdepth.allocated());
    EXPECT_EQ(bc_flow(1).size(), 4);
    EXPECT_EQ(bc_flow(1).node(1), link_pm2olf(10));
}

TEST_F(BcSetupTest, OutletIsFoundIgnoringCase) {
    BcCondition outlet = cond("Outlet", 1);
    BcCondition user = cond("user", 26);
    user.charparam = "OUTLET";
    read({cond("first", 1), outlet, user});
    // The outlet's name is replaced by its position in the file: it is the second condition, so
    // the first parameter of condition 3 becomes 2.
    EXPECT_EQ(bc_parameters(1, 3), 2.0);
    EXPECT_TRUE(existbc_fluxnodaloutlet);
    EXPECT_FALSE(fnoreservoir.allocated());  // no buffer storage asked for
    EXPECT_EQ(qbc_fluxnodaloutlet.size(), nunk);

    user.charparam = "nowhere";
    // The second parameter asks for the buffer storage; it is 0 in the read above, where
    // fnoreservoir stays unallocated.
    user.parameters[1] = 5.0;
    BcFile f;
    f.conditions = {outlet, user};
    // Written separately from the read, so that only read_bc, which is expected to exit, runs in
    // the child process.
    writebcfileforprefix("run", f);
    EXPECT_EXIT(read_bc(), ::testing::ExitedWithCode(1),
                "Unable to find outlet BC nowhere for flux nodal from outlet BC user\\.");
    f.conditions[1].charparam = "outlet";
    readfile(f);
    EXPECT_EQ(fnoreservoir.size(1), 2);
    EXPECT_EQ(fnoreservoir.size(2), 2);
    // A model read afterwards that asks for no buffer holds none.
    f.conditions[1].parameters[1] = 0.0;
    readfile(f);
    EXPECT_FALSE(fnoreservoir.allocated());
}

TEST_F(BcSetupTest, FluxNodalTargetHeadControl) {
    BcCondition plain = cond("plain", 11);
    plain.parameters[6] = 0.9;  // integer part 0: no control
    // No domain has this number. It must pass through untouched, as the domain is looked at only
    // when a control node is given.
    plain.parameters[7] = 99.0;
    BcCondition atobs = cond("atobs", 11);
    atobs.parameters[6] = 12.0;
    atobs.parameters[7] = 77.0;
    atobs.parameters[8] = 1.0;  // at an observation point: not checked here
    BcCondition atnode = cond("atnode", 11);
    atnode.parameters[6] = 12.0;
    atnode.parameters[7] = 4.0;
    read({plain, atobs, atnode});
    EXPECT_EQ(bc_parameters(8, 1), 99.0);
    EXPECT_EQ(bc_parameters(8, 2), 77.0);
    // The domain number 4 is overwritten by the unknown of node 12 in that domain, 21. Code that
    // reads this parameter after the setup no longer finds a domain there.
    EXPECT_EQ(bc_parameters(8, 3), link_pm2olf(12));
    EXPECT_TRUE(head_rising(1) && head_falling(3));

    BcFile f;
    f.conditions = {atnode};
    writebcfileforprefix("run", f);
    // The child process inherits this switch, which leaves domain 4 undefined for the control
    // node. It has to be on again for the next check, which must get as far as the node.
    overland_flow = false;
    EXPECT_EXIT(read_bc(), ::testing::ExitedWithCode(1),
                "Flux nodal BC domain for target head control undefined\\.");
    overland_flow = true;
    f.conditions[0].parameters[6] = 3.0;  // node 3 has no overland partner
    writebcfileforprefix("run", f);
    EXPECT_EXIT(read_bc(), ::testing::ExitedWithCode(1),
                "Flux nodal BC observation point for target head control outside specified domain\\.");
}

TEST_F(BcSetupTest, ReservoirsAndSpillwayRecords) {
    // A model of one condition read before left its reservoir state behind.
    resspilldata.allocate(1);
    resspilldata(1).storage_end = 5.0;
    for (auto* a :
         {&reservoir_storage_old, &reservoir_storage, &reservoir_max_storage, &reservoir_schedule_s})
        a->allocate(1);
    std::vector<BcCondition> cs;
    for (int i = 1; i <= 8; ++i) {
        const int type = i == 3 || i == 7 ? 39 : i == 5 ? 28 : 1;
        BcCondition c = cond("c" + std::to_string(i), type);
        // Values built from the position show which condition a storage came from: condition 7 has
        // 70 and 107.
        c.parameters[6] = 10.0 * i;
        c.parameters[7] = 100.0 + i;
        cs.push_back(c);
    }
    read(cs);
    // Records are numbered among the type 39 conditions alone, so conditions 3 and 7 fill records
    // 1 and 2.
    ASSERT_EQ(resspilldata.size(), 2);
    EXPECT_EQ(resspilldata(1).storage_init, 30.0);
    EXPECT_EQ(resspilldata(2).storage_init, 70.0);
    EXPECT_EQ(resspilldata(2).storage_end, 0.0);
    // Counts the single type 28 condition, number 5, and not the two of type 39.
    EXPECT_EQ(nrsv, 1);
    EXPECT_EQ(ioutrsv.size(), 1);
    // Every condition, not only the reservoirs, gets its storages from the parameters.
    EXPECT_EQ(reservoir_storage_old(2), 20.0);
    EXPECT_EQ(reservoir_storage(8), 80.0);
    EXPECT_EQ(reservoir_schedule_s(5), 50.0);
    EXPECT_EQ(reservoir_max_storage(4), 104.0);
    EXPECT_EQ(qbc_reservoirspillway.size(), nunk);
}

TEST_F(BcSetupTest, SnowArraysStartValues) {
    // A model of one overland element read before left its snow state behind.
    for (auto* a : {&snowdepth, &snowdepth_old, &qliquid, &qsnowmelt, &qsnowfall}) a->allocate(1);
    snowdepth_old.fill(3.0);
    // The overland setup gives only nodes and unknowns, and the base class sets the element count
    // to 0, so the element-sized snow arrays need it here.
    nolfe = 4;
    BcCondition snow = cond("snow", 27, "roof");
    snow.domain = 4;
    read({snow});
    ASSERT_EQ(snowdepth_old.size(), 4);
    for (double v : snowdepth_old) EXPECT_EQ(v, -999.0);
    EXPECT_EQ(rainbcflux.size(), nnolf);
    EXPECT_EQ(snowcoverelev.size(), nnolf);
    EXPECT_EQ(qbc_rainsnowmelt.size(), nunk);
}

}  // namespace
}  // namespace tnw::testing
