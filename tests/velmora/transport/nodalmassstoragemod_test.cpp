#include "velmora/transport/nodalmassstoragemod.h"

#include <gtest/gtest.h>

#include <vector>

#include "velmora/model/reader/recordfixture.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;
namespace nm = tnw::nodalmassstoragemod;
using tnw::testing::RecordFile;
using tnw::testing::Text;

struct NodalMass : tnw::testing::ModelFileTest {
    NodalMass() {
        vd::nn = 40;
        vd::nsptot = 3;
    }
    void read() { readwith(tnw::readnodalmassstorage); }
};

TEST_F(NodalMass, NoSets) {
    gen.rec(0);
    read();
    EXPECT_EQ(nm::nodalmsobscount, 0);
    EXPECT_EQ(nm::nodalms.size(), 0);
}

TEST_F(NodalMass, SetsWithTrimmedNamesAndNodeBits) {
    gen.rec(2);
    gen.rec(Text("well field", 40)).rec(3).rec(std::vector<int>{40, 2, 40});
    gen.rec(Text("none", 40)).rec(0).rec();
    read();
    ASSERT_EQ(nm::nodalms.size(), 2);
    const nm::NodalMassStorage& a = nm::nodalms(1);
    EXPECT_EQ(a.name, "well field");
    EXPECT_EQ(a.chosennodes.size(), 2);
    for (int n = 1; n <= 40; ++n) EXPECT_EQ(a.chosen(n), n == 2 || n == 40) << n;
    EXPECT_EQ(a.units.vec(), (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(nm::nodalms(2).name, "none");
    EXPECT_FALSE(nm::nodalms(2).chosen(1));
}

TEST(NodalMassStorage, AccumulateByDomainCodeAndClearPresentDomains) {
    vd::nn = 4;
    vd::dual_continuum = true;
    vd::fractures = false;
    vd::overland_flow = false;
    nm::NodalMassStorage s;
    s.init(tnw::rt::Array<int>{1, 3}, "s", 1);
    s.accumulate(1, 1, 2, 3, 4);
    s.accumulate(1, 1, 2, 3, 4);
    s.accumulate(2, 5, 0, 0, 0);
    s.accumulate(3, 6, 0, 0, 0);
    s.accumulate(4, 7, 0, 0, 0);
    s.accumulate(5, 99, 99, 99, 99);
    EXPECT_EQ(s.storage.pm.storage, 2);
    EXPECT_EQ(s.storage.pm.sorbeddecayrate, 8);
    EXPECT_EQ(s.storage.frac.storage, 5);
    EXPECT_EQ(s.storage.dual.storage, 6);
    EXPECT_EQ(s.storage.olf.storage, 7);
    s.clear();
    EXPECT_EQ(s.storage.pm.storage, 0);
    EXPECT_EQ(s.storage.dual.storage, 0);
    // Domains the model does not have are left alone.
    EXPECT_EQ(s.storage.frac.storage, 5);
    EXPECT_EQ(s.storage.olf.storage, 7);
}

using NodalMassDeath = NodalMass;

TEST_F(NodalMassDeath, NodeOutsideThePorousMediumStops) {
    gen.rec(1).rec(Text("bad", 40)).rec(1).rec(std::vector<int>{41});
    vd::igen = gen.reopen();
    EXPECT_EXIT(tnw::readnodalmassstorage(), testing::ExitedWithCode(1),
                "Nodal mass storage set bad: node 41 is outside 1..40");
}

}  // namespace
