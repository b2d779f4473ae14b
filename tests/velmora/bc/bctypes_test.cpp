#include "velmora/bc/bctypes.h"

#include <gtest/gtest.h>

#include <set>

#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcsets.h"

namespace tnw {
namespace {

using namespace bc_data;

// Every code the reader accepts (the codes bctypetostring names) has exactly one row with a name, an
// equation and a flux array, and reads a set; no other code reads one. A code added to the table
// without a set case, or a set case without a row, fails here.
TEST(BcTypeTable, TheAcceptedCodesAreTheRowsAndEachHasAFluxArrayAndASet) {
    int previous = 0;
    for (const bctypeinfo& t : bctypetable) {
        EXPECT_GT(t.code, previous) << "rows in code order, each code once";
        previous = t.code;
    }
    for (int code = -2; code <= 60; ++code) {
        const bctypeinfo* t = bctypeof(code);
        const bool accepted = bctypetostring(code) != "Unknown bc type";
        EXPECT_EQ(accepted, t != nullptr) << code;
        EXPECT_EQ(bcsetkindoftype(code) != bcsetkind::none, t != nullptr) << code;
        if (t == nullptr) continue;
        EXPECT_EQ(t->code, code);
        EXPECT_EQ(bctypetostring(code), t->name);
        EXPECT_FALSE(t->name.empty()) << code;
        EXPECT_TRUE(t->equation == 1 || t->equation == 2) << code;
        EXPECT_NE(t->flux, nullptr) << code;
    }
}

// The particle sinks are the flow types' flux arrays less six on purpose; the list is pinned here
// so that "aligning" it with the plotted flux arrays shows up.
TEST(BcTypeTable, SinksAreTheFlowTypesButTheSixThatNeverEndAParticle) {
    const std::set<int> never = {bct::snowmelt, bct::rainsnowmelt, bct::headtnw,
                                 bct::fluxtnw,  bct::makeupwater,  bct::headvstatic};
    for (const bctypeinfo& t : bctypetable) {
        const bool flow = t.equation == 1;
        EXPECT_EQ(t.sink, flow && !never.count(t.code)) << t.code << " " << t.name;
    }
}

// The two-value and two-raster types are flow types of the table.
TEST(BcTypeTable, TwoValueTypesAreFlowRows) {
    for (int code = -2; code <= 60; ++code) {
        if (istworastertype(code)) {
            EXPECT_TRUE(istwovaluetype(code)) << code;
        }
        if (!istwovaluetype(code)) continue;
        const bctypeinfo* t = bctypeof(code);
        ASSERT_NE(t, nullptr) << code;
        EXPECT_EQ(t->equation, 1) << code;
    }
}

}  // namespace
}  // namespace tnw
