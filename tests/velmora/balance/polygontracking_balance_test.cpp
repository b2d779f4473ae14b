// The step balance of tracked areas: the porous-medium pass on assembled block elements, the
// boundary node fluxes, the row errors, and the balance file's header and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "velmora/flow/element_fixture.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/recordfixture.h"

namespace tnw {
namespace {

namespace vd = vr_data;
namespace pt = polygontrackingmod;
using testing::Text;

std::vector<std::string> file_lines(const std::string& s) {
    std::vector<std::string> v;
    std::string cur;
    for (char c : s) {
        if (c == '\n') {
            v.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) v.push_back(cur);
    return v;
}

// Two unit blocks side by side in x (2-D nodes 1-3 at y = 0, 4-6 at y = 1), one element layer,
// saturated, K = 1, porosity 0.25, heads 1 - x; no overland domain, so the top elements stand for
// the surface. Areas: 1 the column x = 0, 2 the columns x = 1 and 2, 3 every node.
struct TrackedBlocks : testing::ModelFileTest {
    TrackedBlocks() {
        testing::block_grid({2, 1, 1});
        vd::ne2d = 2;
        testing::element_model();
        vd::inactive.allocate(vd::ne);
        vd::gb.allocate(vd::nn);
        for (int n = 1; n <= vd::nn; ++n) vd::hnew(n) = 1.0 - vd::x(n);
        vd::do_mass_balance = true;
        gen.rec(3).rec(Text("west", 40), Text("east", 40), Text("all", 40));
        gen.rec(std::vector<int>{1, 1, 1}).rec(std::vector<int>{2, 2, 2});
        gen.rec(std::vector<int>{0b001001, 0b110110, 0b111111});
        readwith(pt::initpolygontracking);
    }
    ~TrackedBlocks() override { pt::dopolygontracking = false; }
};

TEST_F(TrackedBlocks, LateralFlowCrossesTheAreaEdgeOnlyAndVolumesAddUp) {
    pt::polygontracking3d();
    // K A dh / L = 1 leaves the west column and enters the east one, half through each sheet.
    double west = 0.0, east = 0.0;
    for (int s = 1; s <= 2; ++s) {
        EXPECT_NEAR(pt::hfluxneg(s, 1), -0.5, 1e-12) << s;
        EXPECT_EQ(pt::hfluxpos(s, 1), 0.0) << s;
        EXPECT_NEAR(pt::hfluxpos(s, 2), 0.5, 1e-12) << s;
        EXPECT_EQ(pt::hfluxneg(s, 2), 0.0) << s;
        // An area holding every node has no edge.
        EXPECT_EQ(pt::hfluxpos(s, 3), 0.0);
        EXPECT_EQ(pt::hfluxneg(s, 3), 0.0);
        EXPECT_EQ(pt::storage(s, 1), 0.0);
        west += pt::watervol(s, 1);
        east += pt::watervol(s, 2);
    }
    // Saturated: porosity x volume, split by the areas, and whole again in the area of all nodes.
    EXPECT_NEAR(west + east, 0.5, 1e-12);
    EXPECT_NEAR(pt::watervol(1, 3) + pt::watervol(2, 3), 0.5, 1e-12);
    // Heads do not vary in z inside the west column: no vertical exchange there.
    EXPECT_NEAR(pt::vfluxdownpos(1, 1) + pt::vfluxupneg(1, 1), 0.0, 1e-12);
}

TEST_F(TrackedBlocks, BoundaryFluxesGoToTheRowOfTheirDomainInEveryAreaHoldingTheNode) {
    struct Case {
        int domain, node;
        double q;
        int row;
    };
    // Node 8 is 2-D node 2 on the top sheet (areas 2 and 3); node 1 is in areas 1 and 3.
    const Case cases[] = {{1, 8, 2.0, 2}, {1, 1, -1.0, 1}, {4, 8, 3.0, 3}, {5, 1, -4.0, 4}};
    for (const Case& c : cases) pt::polygontrackingbc(c.domain, c.node, c.q);
    // Nothing from a flux of 0 or from the fracture, dual, well and tile domains.
    for (int d : {1, 2, 3, 6, 7}) pt::polygontrackingbc(d, 8, d == 1 ? 0.0 : 5.0);
    EXPECT_EQ(pt::qbcin(2, 2), 2.0);
    EXPECT_EQ(pt::qbcin(2, 3), 2.0);
    EXPECT_EQ(pt::qbcin(2, 1), 0.0);
    EXPECT_EQ(pt::qbcout(1, 1), -1.0);
    EXPECT_EQ(pt::qbcout(1, 3), -1.0);
    EXPECT_EQ(pt::qbcin(pt::kolf, 2), 3.0);
    EXPECT_EQ(pt::qbcout(pt::kchan, 1), -4.0);
    double all = 0.0;
    for (int a = 1; a <= 3; ++a)
        for (int r = 1; r <= 4; ++r) all += pt::qbcin(r, a) + pt::qbcout(r, a);
    EXPECT_EQ(all, 2.0 * (2.0 - 1.0 + 3.0 - 4.0));
}

TEST(TrackedAreaErrors, ErrorAndPercentAndTheEmptyRow) {
    struct Case {
        double in, out, s, error, percent;
    };
    const Case cases[] = {
        {3.0, -1.0, 1.5, 0.5, 0.5 * 100.0 / 3.0}, {1.0, -4.0, -2.0, -1.0, 25.0}, {0.0, 0.0, 2.0, 0.0, 0.0}};
    for (const Case& c : cases) {
        double e = 9.0, p = 9.0;
        pt::massbalanceerror(c.in, c.out, c.s, e, p);
        EXPECT_DOUBLE_EQ(e, c.error) << c.in;
        EXPECT_DOUBLE_EQ(p, c.percent) << c.in;
    }
}

// One area over a model of 12 sheets without overland flow or channels whose file shows sheet 5.
struct TrackedFile : ::testing::Test {
    testing::TempDir dir;
    TrackedFile() {
        vd::prefix = "p";
        vd::nz = 12;
        vd::overland_flow = vd::channelsexist = vd::appendoutput = false;
        pt::dopolygontracking = true;
        pt::npoly = 1;
        pt::kolf = 13;
        pt::kchan = 14;
        pt::idname = {"field one"};
        pt::sheetbot = {5};
        pt::sheettop = {5};
        pt::polyareacv = {0.25};
        pt::filebuff.allocate(1);
        pt::precip = {2.0};
        pt::pettot = {0.0};
        pt::excholfpmpos = {0.0};
        pt::excholfpmneg = {0.0};
        for (auto* a : {&pt::qbcin, &pt::qbcout, &pt::storage, &pt::hfluxpos, &pt::hfluxneg, &pt::residual,
                        &pt::watervol})
            a->allocate(14, 1);
        pt::aetval.allocate(13, 1);
        for (auto* a : {&pt::vfluxuppos, &pt::vfluxupneg, &pt::vfluxdownpos, &pt::vfluxdownneg, &pt::nodevol,
                        &pt::avgsat})
            a->allocate(12, 1);
    }
    ~TrackedFile() override { pt::dopolygontracking = false; }
};

TEST_F(TrackedFile, HeaderColumnsAndTheLineOfAStep) {
    pt::openpolygontrackingfiles();
    vd::sim_time = 1.5;
    pt::qbcin(5, 1) = 1.0;
    pt::qbcout(5, 1) = -0.25;
    pt::storage(5, 1) = 0.5;
    pt::watervol(5, 1) = 0.3;
    pt::aetval(1, 1) = -0.125;
    pt::writepolygontracking();
    // A step computed again replaces the line of the first attempt.
    pt::qbcin(5, 1) = 1.25;
    pt::writepolygontracking();
    pt::flushpolygontracking();
    rt::close(pt::filebuff(1).unit);

    const auto l = file_lines(dir.read("po.nodal_fluid_mass_balance.field one.dat"));
    ASSERT_GE(l.size(), 5u);
    EXPECT_EQ(l[0], "TITLE=\"Fluid balance for area: field one\"");
    EXPECT_EQ(l[1].rfind("# Polygon control volume area: 0.25", 0), 0u) << l[1];
    const std::string vars = l[2];
    EXPECT_EQ(vars.rfind("VARIABLES=\"Time\",\"Precipitation\",\"Total_PET\",\"Total_AET\",\"Olf_BC+\"", 0),
              0u)
        << vars;
    EXPECT_NE(vars.find("\"Olf_Volume\",\"BC+05\",\"BC-05\","), std::string::npos) << vars;
    EXPECT_NE(vars.find("\"%Error05\",\"Volume05\",\"VWC05\",\"Sat05\""), std::string::npos) << vars;
    EXPECT_EQ(vars.find("Chan_"), std::string::npos);
    EXPECT_EQ(l[l.size() - 2], "ZONE T=\"field one\"");
    // Without an overland domain the rain falls on the surface sheet: the overland row has no
    // inflow or outflow and shows no error. Sheet 5: I = 1.25, O = -0.25, S = 0.5, no node volume.
    const std::string z = "   0.0000000000E+000";
    std::string row = " 1.500000000000000E+000   2.0000000000E+000" + z + "  -1.2500000000E-001";
    for (int k = 0; k < 12; ++k) row += z;
    row += "   1.2500000000E+000  -2.5000000000E-001" + z + "   5.0000000000E-001";
    for (int k = 0; k < 7; ++k) row += z;
    row += "   5.0000000000E-001   4.0000000000E+001   3.0000000000E-001" + z + z;
    EXPECT_EQ(l.back(), row);
}

TEST_F(TrackedFile, AnAppendingRunContinuesTheFileBelowItsHeader) {
    const std::string file = "po.nodal_fluid_mass_balance.field one.dat";
    for (bool append : {false, true}) {
        vd::appendoutput = append;
        // The continued run starts from a restart pair written at the first run's last row.
        vd::re_simtime = 1.0;
        pt::openpolygontrackingfiles();
        vd::sim_time = append ? 2.0 : 1.0;
        pt::writepolygontracking();
        pt::flushpolygontracking();
        rt::close(pt::filebuff(1).unit);
    }
    const std::string text = dir.read(file);
    EXPECT_EQ(text.find("TITLE="), text.rfind("TITLE=")) << "one header";
    const auto l = file_lines(text);
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[l.size() - 3], "ZONE T=\"field one\"");
    EXPECT_EQ(l[l.size() - 2].rfind(" 1.000000000000000E+000", 0), 0u) << l[l.size() - 2];
    EXPECT_EQ(l.back().rfind(" 2.000000000000000E+000", 0), 0u) << l.back();
}

using TrackedFileDeath = TrackedFile;

TEST_F(TrackedFileDeath, AreaNameWithASlashIsAnInputErrorAndNoFileIsMade) {
    pt::idname = {"a/b"};
    EXPECT_EXIT(pt::openpolygontrackingfiles(), ::testing::ExitedWithCode(1), "tracked area name \"a/b\"");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "po.nodal_fluid_mass_balance.a"));
}

}  // namespace
}  // namespace tnw
