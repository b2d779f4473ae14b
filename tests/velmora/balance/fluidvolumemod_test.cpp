/*
 * Tests how the fluid volume sets are read from a record file into module arrays. Each test writes
 * the records, runs initfluidvolume and checks the element sets, kept as bit arrays, and the sizes
 * of the volume arrays. The module arrays are global, so the fixture clears them before and after
 * each test.
 */
#include "velmora/balance/fluidvolumemod.h"

#include <gtest/gtest.h>

#include <vector>

#include "tnwcommon/bitarray/bitarraymod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/recordfixture.h"

namespace {

namespace vd = tnw::vr_data;
namespace fv = tnw::fluidvolumemod;
using tnw::testing::L4;
using tnw::testing::RecordFile;
using tnw::testing::Text;

bool inset(int v, int e) {
    // Each set is one column of 32-bit words. The 40 elements take two words, so elements 33 and
    // 40 lie in the second.
    return tnw::bitarraymod::bitarraytest({fv::active.column(v), fv::active.size(1)}, e);
}

struct FluidVolume : tnw::testing::ModelFileTest {
    FluidVolume() {
        vd::ne = 40;
        // Three node sheets enclose two element layers, the column count a layered set needs in
        // pmvol.
        vd::nz = 3;
        clear();
    }
    // Each test reads its own sets, and leaves no buffer behind on a unit it has closed.
    ~FluidVolume() { clear(); }
    static void clear() {
        fv::nvol = 0;
        fv::idname.deallocate();
        fv::layered.deallocate();
        fv::active.deallocate();
        fv::activeelem.deallocate();
        fv::pmvol.deallocate();
        fv::olfvol.deallocate();
        fv::filebuf.deallocate();
    }
    void read() { readwith(fv::initfluidvolume); }
};

TEST_F(FluidVolume, NoSets) {
    gen.rec(0);
    read();
    EXPECT_EQ(fv::nvol, 0);
    EXPECT_FALSE(fv::active.allocated());
}

TEST_F(FluidVolume, LayeredAndPlainSetsWithOverlandFlow) {
    vd::overland_flow = true;
    // Record order: the set count, the names, the layered flags, then for each set its element
    // count followed by one record per element. Element 33 is in both sets.
    gen.rec(2).rec(Text("lake", 40), Text("dam", 40)).rec(L4{true}, L4{false});
    gen.rec(2).rec(1).rec(33);
    gen.rec(2).rec(33).rec(40);
    read();
    EXPECT_EQ(fv::idname(1).substr(0, 5), "lake ");
    EXPECT_EQ(fv::layered.vec(), (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(fv::active.size(1), 2);
    EXPECT_TRUE(inset(1, 1));
    EXPECT_TRUE(inset(1, 33));
    EXPECT_FALSE(inset(1, 40));
    EXPECT_TRUE(inset(2, 33));
    EXPECT_TRUE(inset(2, 40));
    for (int e = 1; e <= 40; ++e)
        EXPECT_EQ(tnw::bitarraymod::bitarraytest(fv::activeelem, e), e == 1 || e == 33 || e == 40) << e;
    // One column per element layer because one set is layered.
    EXPECT_EQ(fv::pmvol.size(1), 2);
    EXPECT_EQ(fv::pmvol.size(2), 2);
    EXPECT_EQ(fv::olfvol.size(), 2);
    ASSERT_EQ(fv::filebuf.size(), 2);
    // Unit 0 shows that reading creates the buffers but ties none to a file yet.
    EXPECT_EQ(fv::filebuf(2).unit, 0);
}

TEST_F(FluidVolume, PlainSetWithoutOverlandFlow) {
    vd::overland_flow = false;
    // A set with no elements is accepted.
    gen.rec(1).rec(Text("x", 40)).rec(L4{false}).rec(0);
    read();
    EXPECT_EQ(fv::pmvol.size(2), 1);
    // Without overland flow the array still exists, with size 0.
    EXPECT_TRUE(fv::olfvol.allocated());
    EXPECT_EQ(fv::olfvol.size(), 0);
}

using FluidVolumeDeath = FluidVolume;

TEST_F(FluidVolumeDeath, ElementOutsideTheMeshStops) {
    gen.rec(1).rec(Text("x", 40)).rec(L4{false}).rec(1).rec(41);
    // Element 41 is the first past the mesh. The file is reopened here and the reader called
    // directly, because EXPECT_EXIT runs its statement in a child process that is expected to end.
    vd::igen = gen.reopen();
    EXPECT_EXIT(fv::initfluidvolume(), testing::ExitedWithCode(1),
                "Fluid volume set 1: element 41 is outside 1..40");
}

}  // namespace
