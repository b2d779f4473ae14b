/*
 * Runs the fluid-volume threshold reader on small record files. A test sets the mesh sizes in the
 * shared model data, appends records to gen in the order the reader takes them, calls read() and
 * inspects the arrays left in the model data. The sizes must be set before read(), because the
 * array lengths follow from them.
 */
#include "velmora/reader/subreaders_fvolconc.h"

#include <gtest/gtest.h>

#include <vector>

#include "tnwcommon/bitarray/bitarraymod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/recordfixture.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::RecordFile;
using tnw::testing::Text;

struct FluidVolumeThresholds : tnw::testing::ModelFileTest {
    // Nothing of a model read before.
    FluidVolumeThresholds() {
        vd::fvolconcthreshsz = 0;
        vd::dofvolconcthresh = false;
        vd::fvolconcthreshnames.deallocate();
        vd::fvolconcthresh.deallocate();
        vd::fvolconcthreshchosen.deallocate();
        vd::vwaternodal.deallocate();
        vd::ifvolconc.deallocate();
    }
    void read() { readwith(tnw::readfluidvolumeconcthresh); }
};

TEST_F(FluidVolumeThresholds, NoSetsReadsOneRecord) {
    gen.rec(0);
    read();
    EXPECT_FALSE(vd::dofvolconcthresh);
    EXPECT_FALSE(vd::vwaternodal.allocated());
    EXPECT_FALSE(vd::ifvolconc.allocated());
}

TEST_F(FluidVolumeThresholds, TwoSetsThreeSpecies) {
    vd::nn = 65;  // three words per set
    vd::nspeciesmob = 3;
    vd::overland_flow = false;
    vd::nndual = 10;
    gen.rec(2).rec(Text("north", 40), Text("south", 40));
    // The record holds the species values of set 1, then those of set 2, while the array is
    // indexed (set, species): the sixth value, 23, lands in (2, 3).
    gen.rec(std::vector<double>{11, 12, 13, 21, 22, 23});
    // Nodes are packed 32 to a word and counted from 1. {1, 0, 1} selects node 1 and node 65 (bit
    // 0 of word 3); {0, 4, 0} selects bit 2 of word 2, node 32 + 3 = 35.
    gen.rec(std::vector<int>{1, 0, 1, 0, 4, 0});
    read();
    EXPECT_TRUE(vd::dofvolconcthresh);
    EXPECT_EQ(vd::fvolconcthreshnames(2).substr(0, 6), "south ");
    EXPECT_EQ(vd::fvolconcthreshnames(2).size(), 40u);
    for (int j = 1; j <= 2; ++j)
        for (int s = 1; s <= 3; ++s) EXPECT_EQ(vd::fvolconcthresh(j, s), 10.0 * j + s);
    EXPECT_EQ(vd::fvolconcthreshchosen.size(1), 3);
    EXPECT_TRUE(tnw::bitarraymod::bitarraytest({vd::fvolconcthreshchosen.column(1), 3}, 65));
    EXPECT_TRUE(tnw::bitarraymod::bitarraytest({vd::fvolconcthreshchosen.column(2), 3}, 35));
    EXPECT_FALSE(tnw::bitarraymod::bitarraytest({vd::fvolconcthreshchosen.column(2), 3}, 65));
    // Without overland flow only the porous-medium nodes, whatever the dual continuum.
    EXPECT_EQ(vd::vwaternodal.size(), 65);
    EXPECT_EQ(vd::ifvolconc.size(1), 2);
    EXPECT_EQ(vd::ifvolconc.size(2), 3);
}

TEST_F(FluidVolumeThresholds, NodalVolumesCoverTheOverlandNodes) {
    vd::nn = 64;
    vd::nspeciesmob = 1;
    vd::overland_flow = true;
    vd::nndual = 5;
    vd::nnolf = 0;
    vd::nnolf_shared = 16;
    gen.rec(1).rec(Text("a", 40)).rec(1.0).rec(std::vector<int>{0, 0});
    read();
    // 64 nodes fill exactly two words, so the rounding up must not add a third.
    EXPECT_EQ(vd::fvolconcthreshchosen.size(1), 2);
    // The overland part is taken from nnolf_shared, since nnolf is 0 here. The last entry, 85,
    // must be zeroed and not merely allocated.
    EXPECT_EQ(vd::vwaternodal.size(), 64 + 5 + 16);
    EXPECT_EQ(vd::vwaternodal(85), 0.0);
}

}  // namespace
