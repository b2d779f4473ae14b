/*
 * Follows the sets of a boundary condition from file to node list: reading, turning faces and
 * segments into nodes, trimming to the condition's domain, warning of repeats, and weighting by
 * volume. Most tests write set files and a condition file into the temporary folder, run read_bc
 * and look at the global lists it fills; the face and segment conversion is called directly on
 * lists built by hand. Inputs that must stop the program run in a child process, so the state of
 * the test itself survives them.
 */
#include "velmora/bc/bcsets.h"

#include <gtest/gtest.h>

#include <vector>

#include "bcfixture.h"
#include "rt/units.h"

namespace tnw::testing {
namespace {

using namespace bc_data;

// Goes by the list's own count, not by the length of its array, and reads from index 1.
std::vector<int> nodesof(const bcnodelist& l) {
    std::vector<int> v;
    for (int k = 1; k <= l.size; ++k) v.push_back(l.node(k));
    return v;
}

TEST_F(BcTest, NodeSetKeepsFileOrderAndRepeats) {
    // The first number is the count of items, and the nodes follow one to a line.
    dir.write("repeats", "3\n5\n9\n5\n");
    // With a count of 2, only the first number of each following line is a node: 7 and 4 are
    // taken, 8 and 1 are ignored.
    dir.write("extra", "2\n7 8\n4, 1\n");
    bcnodelist l;
    getnodelist("repeats", l, "r");
    EXPECT_EQ(nodesof(l), (std::vector<int>{5, 9, 5}));
    getnodelist("extra", l, "e");
    EXPECT_EQ(nodesof(l), (std::vector<int>{7, 4}));
}

// One condition whose face or segment list is given, turned into its node list.
struct ListCase {
    const char* what;
    bool block, tetra;
    int nln;
    std::vector<std::pair<int, int>> items;  // (element, local number)
    bool segments;
    std::vector<int> expected;
};

TEST_F(BcTest, FacesAndSegmentsBecomeSortedDistinctNodes) {
    // Expected nodes are sorted and distinct whatever the order of the items. Block 2 comes first
    // in the first case, yet its top 11, 12, 15, 14 and block 1's top 10, 11, 14, 13 merge into 10
    // to 15, with the shared 11 and 14 held once.
    const ListCase cases[] = {
        // Top faces of two neighbouring blocks share an edge: six distinct nodes.
        {"adjacent block tops", true, false, 8, {{2, 2}, {1, 2}}, false, {10, 11, 12, 13, 14, 15}},
        {"block side and triangle", true, false, 8, {{1, 3}, {1, 13}}, false, {1, 2, 5, 10, 11}},
        {"prism side and bottom", false, false, 6, {{1, 3}, {1, 1}}, false, {1, 2, 3, 4, 5}},
        {"tetrahedron faces", false, true, 4, {{1, 1}, {1, 1}}, false, {2, 3, 4}},
        {"block segments", true, false, 8, {{1, 13}, {1, 1}}, true, {1, 2, 14}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The mesh is rebuilt for each case because the prism and tetrahedron cases overwrite nln,
        // ne and the element table.
        makeblockmesh(3, 3, 2);
        vr_data::blockel = c.block;
        vr_data::tetramesh = c.tetra;
        if (!c.block) {
            // One element on the first nodes of the mesh.
            vr_data::nln = c.nln;
            vr_data::ne = 1;
            vr_data::in.allocate(c.nln, 1);
            // Local node k is mesh node k here, so the expected lists of these cases are simply
            // local node numbers.
            for (int k = 1; k <= c.nln; ++k) vr_data::in(k, 1) = k;
        }
        nbc = 1;
        // The counts below are raised from 0 in every case, so this relies on allocate giving
        // fresh lists instead of keeping those of the case before.
        bc_nodelist.allocate(1);
        bc_facelist.allocate(1);
        bc_seglist.allocate(1);
        if (c.segments) {
            bcseglist& s = bc_seglist(1);
            s.seg.allocate(static_cast<int>(c.items.size()));
            s.element.allocate(static_cast<int>(c.items.size()));
            for (const auto& [e, k] : c.items) {
                ++s.size;
                s.element(s.size) = e;
                s.seg(s.size) = k;
            }
            segmentlist_to_nodelist(1);
        } else {
            bcfacelist& f = bc_facelist(1);
            f.face.allocate(static_cast<int>(c.items.size()));
            f.element.allocate(static_cast<int>(c.items.size()));
            for (const auto& [e, k] : c.items) {
                ++f.size;
                f.element(f.size) = e;
                f.face(f.size) = k;
            }
            facelist_to_nodelist(1);
        }
        EXPECT_EQ(nodesof(bc_nodelist(1)), c.expected);
    }
}

// An overland condition keeps the nodes with an overland partner, in file order, and warns.
TEST_F(BcTest, TrimmingToTheDomainWarnsAndKeepsOrder) {
    // Nodes 14 and 16 get no partner, so two of the nine listed nodes are dropped. The partners
    // are numbered upwards from 19 in node order, which gives node 18, the seventh, unknown 25.
    addoverland(3, 3, 2, {10, 11, 12, 13, 15, 17, 18});
    writenodeset("run", "top", {18, 10, 14, 11, 12, 13, 15, 16, 17});
    BcFile f;
    BcCondition c = condition("ponds", 1, "top");
    c.domain = 4;
    f.conditions = {c};
    ::testing::internal::CaptureStderr();
    readfile(f);
    // Flushed before the capture ends, since text still held in a buffer would be missing from
    // err.
    rt::flush_all();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("BC ponds node set has 2 node(s) outside BC domain -> trimming set to BC domain\n"
                       "New node set size: 7"),
              std::string::npos)
        << err;
    EXPECT_EQ(nodesof(bc_nodelist(1)), (std::vector<int>{18, 10, 11, 12, 13, 15, 17}));
    // The flow record holds the overland unknowns of the kept nodes.
    EXPECT_EQ(bc_flow(1).node(1), vr_data::link_pm2olf(18));
}

// A set that lists an item twice: kept as listed, and, where each entry adds its own share (a
// flux per node, a face's area, a segment's length), warned of once, naming the file, the
// condition and the first repeat. A held head only holds its node again.
TEST_F(BcTest, ARepeatedItemIsWarnedOfWhereItAddsAShare) {
    // Items 3 and 4 repeat items 1 and 2, hence the first repeat at item 3 and 2 repeats out of 4.
    writenodeset("run", "n", {3, 5, 3, 5});
    writefaceset("run", "f", {{1, 2}, {2, 2}, {1, 2}});
    writesegset("run", "s", {{1, 1}, {1, 1}});
    writenodeset("run", "once", {3, 5});
    const struct {
        int type;
        const char* set;
        const char* warning;  // nullptr: none
    } cases[] = {
        {11, "n",
         "Set file runo.node_set.n of boundary condition x lists node 3 more than once (item 3; 2 of its 4 "
         "items repeat an earlier one): the node takes its share of the condition once for every time it is "
         "listed."},
        {14, "n", "lists node 3 more than once"},
        {34, "n", "lists node 3 more than once"},
        {1, "n", nullptr},
        {11, "once", nullptr},
        {12, "f",
         "Set file runo.face_set.f of boundary condition x lists face 2 of element 1 more than once (item 3; "
         "1 of its 3 items repeat an earlier one): the face's area counts once for every time it is listed."},
        {21, "s",
         "Set file runo.seg_set.s of boundary condition x lists segment 1 of element 1 more than once"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        BcFile f;
        f.conditions = {condition("x", c.type, c.set)};
        ::testing::internal::CaptureStderr();
        readfile(f);
        rt::flush_all();
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (!c.warning) {
            EXPECT_EQ(err.find("more than once"), std::string::npos) << err;
            continue;
        }
        const auto at = err.find(c.warning);
        EXPECT_NE(at, std::string::npos) << "[" << err << "]";
        // The expected text itself contains the phrase, so the search for a second warning starts
        // behind it.
        EXPECT_EQ(err.find("more than once", at + std::string(c.warning).size()), std::string::npos)
            << "warned twice\n"
            << err;
    }
    // The last case leaves its state in place: segment 1 of element 1, listed twice, still yields
    // its two end nodes once each.
    EXPECT_EQ(nodesof(bc_nodelist(1)), (std::vector<int>{1, 2}));  // the segment's nodes, once
}

struct OutsideCase {
    int type;
    const char* message;
};

TEST_F(BcTest, NothingInsideTheDomainStops) {
    // Node 14 has no partner and belongs to the top faces of both element 1 and element 4, so one
    // missing node is enough to put a whole face outside.
    addoverland(3, 3, 2, {10, 11, 12, 13, 15});
    writenodeset("run", "s", {16, 17});
    writefaceset("run", "s", {{1, 2}, {4, 2}});  // each top face has a node without a partner
    writesegset("run", "s", {{4, 11}});
    const OutsideCase cases[] = {
        {1, "All nodes in BC x are outside BC domain"},
        {12, "All faces in BC x face set are outside BC domain"},
        {21, "All segments in BC x segment set are outside BC domain"},
    };
    for (const auto& oc : cases) {
        BcCondition c = condition("x", oc.type, "s");
        c.domain = 4;
        BcFile f;
        f.conditions = {c};
        writebcfileforprefix("run", f);
        EXPECT_EXIT(read_bc(), ::testing::ExitedWithCode(1), oc.message) << oc.type;
    }
    // The condition file still holds the last case, type 21. A set that is empty from the start
    // has to stop with the same message as one trimmed to nothing.
    dir.write("runo.seg_set.s", "0\n");
    EXPECT_EXIT(read_bc(), ::testing::ExitedWithCode(1), "All segments in BC x segment set");
}

TEST_F(BcTest, ControlVolumeWeightsAreVolumeShares) {
    // Volumes 1 and 3 add up to 4, so the weights are 1 / 4 = 0.25 and 3 / 4 = 0.75.
    writenodeset("run", "pair", {3, 7});
    // These nodes keep volume 0. Their sum is 0 as well, and the weights must come out as 0, not
    // as the NaN of 0 / 0.
    writenodeset("run", "dry", {1, 2});
    BcFile f;
    for (const char* set : {"pair", "dry"}) {
        BcCondition c = condition(set, 1, set);
        c.cvweight = true;
        f.conditions.push_back(c);
    }
    readfile(f);
    EXPECT_EQ(bc_flux_weight(1).size(), 2);
    EXPECT_EQ(bc_flux_weight(1)(1), 0.0);  // 0 until the volumes exist
    vr_data::nodal_3d_volume.allocate(vr_data::nn);
    vr_data::nodal_3d_volume(3) = 1.0;
    vr_data::nodal_3d_volume(7) = 3.0;
    updatebcuniformcvweights();
    EXPECT_DOUBLE_EQ(bc_flux_weight(1)(1), 0.25);
    EXPECT_DOUBLE_EQ(bc_flux_weight(1)(2), 0.75);
    EXPECT_EQ(bc_flux_weight(2)(1), 0.0);
    EXPECT_EQ(bc_flux_weight(2)(2), 0.0);
    bc_domain(2) = 9;
    EXPECT_EXIT(updatebcuniformcvweights(), ::testing::ExitedWithCode(1),
                "Unknown BC domain type in updateBCUniformCVWeights.");
}

}  // namespace
}  // namespace tnw::testing
