// The end-of-step bookkeeping of transport: Peclet files, the empty-system check, and the total
// mass of a species element by element with its listing block.
#include "velmora/transport/mass_balance_transport_all.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "balance_files.h"
#include "rt/units.h"
#include "support/tempdir.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "tnwcommon/units/unitsparser.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::linesof;
using tnw::testing::numbers;
// Unit of the listing. The constructor opens it on the file "lst" and points ilst at it, so what
// the tested code lists can be read back.
constexpr int lst = 61;

// The switches start off and both species start with nothing stored, so a test sets just the
// inputs it is about. The model state is global, hence the reset in the constructor and again in
// the destructor.
struct Bookkeeping : ::testing::Test {
    tnw::testing::TempDir dir;
    int savedilst = vd::ilst;
    ~Bookkeeping() override {
        vd::ilst = savedilst;
        vd::massbalc = vd::output_peclet = vd::first_timestep = vd::lcheck_solve_c = false;
    }
    Bookkeeping() {
        using namespace vd;
        prefix = "abc";
        tnw::unitsparsermod::lengthbase = "m";
        tnw::unitsparsermod::timebase = "d";
        tnw::unitsparsermod::massbase = "kg";
        ilst = lst;
        tnw::rt::open(lst, "lst");
        massbalc = output_peclet = first_timestep = reactive_transport = lcheck_solve_c = lockedtds = false;
        isilica = 0;
        por_variable = false;
        nsptot = nspeciesmob = 2;
        spname = {"salt", "dye"};
        specmob = {0, 0};
        totalmassstored = {0.0, 0.0};
        massipm = {0.0, 0.0};
        sdmchange = {0.0, 0.0};
    }
    // Closing the unit first completes the file before it is read. The unit is not opened again,
    // so a test takes its listing once, after the calls whose lines it wants.
    std::vector<std::string> listing() {
        tnw::rt::close(lst);
        return linesof(dir, "lst");
    }
    // One prism whose base triangle runs clockwise (area 1), height 3; or a unit tetrahedron.
    void mesh(int nodes) {
        using namespace vd;
        ne = 1;
        nln = nodes;
        nn = nunk = nodes;
        x.allocate(nodes);
        y.allocate(nodes);
        z.allocate(nodes);
        in.allocate(nodes, 1);
        for (int k = 1; k <= nodes; ++k) in(k, 1) = k;
        if (nodes == 6) {
            // The corners (0,0), (0,1), (2,0) give a signed area of -1. The volume has to come out
            // as 1 * 3 = 3 whatever the sense of rotation.
            const double px[] = {0, 0, 2}, py[] = {0, 1, 0};
            for (int k = 0; k < 6; ++k) {
                x(k + 1) = px[k % 3];
                y(k + 1) = py[k % 3];
                z(k + 1) = k < 3 ? 0.0 : 3.0;
            }
        } else {
            x = {0, 1, 0, 0};
            y = {0, 0, 1, 0};
            z = {0, 0, 0, 1};
        }
        iprop = {1};
        por = {0.5f};
        // Both species share one array, one block of nodes after the other. With porosity 0.5 the
        // prism holds 0.5 * 3 * 1 = 1.5 at the old level and 0.5 * 3 * 2 = 3 at the new one.
        cold.allocate(2 * nodes);
        cnew.allocate(2 * nodes);
        cold.fill(1.0);
        cnew.fill(2.0);
    }
};

TEST_F(Bookkeeping, ElementVolumesOfPrismsAndTetrahedra) {
    mesh(6);
    EXPECT_DOUBLE_EQ(tnw::transportelementvolume(1), 3.0);
    mesh(4);
    EXPECT_DOUBLE_EQ(tnw::transportelementvolume(1), 1.0 / 6.0);
}

TEST_F(Bookkeeping, CompmassBlockInTheDFormAtColumn50) {
    mesh(6);
    vd::first_timestep = true;
    tnw::compmass(1);  // 0.5 * 3 * 1 added to what was stored
    EXPECT_DOUBLE_EQ(vd::massipm(1), 1.5);
    vd::first_timestep = false;
    // The new level gives 3, which replaces the stored 1.5 in massipm; the difference of 1.5 goes
    // to sdmchange, which was still 0.
    tnw::compmass(1);
    EXPECT_DOUBLE_EQ(vd::massipm(1), 3.0);
    EXPECT_DOUBLE_EQ(vd::sdmchange(1), 1.5);
    const auto l = listing();
    // One line that is not compared and the six of the block: the first-step call sets the
    // starting mass and lists no block of its own.
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[1], "Mass change for salt                ");
    EXPECT_EQ(l[2], std::string(30, '-'));
    auto row = [](std::string label, const char* value) {
        label.resize(49, ' ');
        return label + value;
    };
    EXPECT_EQ(l[3], row("  Total mass in system : ", "  0.3000D+01"));
    EXPECT_EQ(l[4], row("  Mass at previous time : ", "  0.1500D+01"));
    EXPECT_EQ(l[5], row("  Change in mass over time step : ", "  0.1500D+01"));
    EXPECT_EQ(l[6], row("  Total change in mass (all steps) : ", "  0.1500D+01"));
}

TEST_F(Bookkeeping, PecletFilesAlsoWithoutABalance) {
    using namespace vd;
    // massbalc stays false, so the files have to be written without a balance, and nothing may
    // reach the listing.
    output_peclet = first_timestep = true;
    ne = 2;
    output_time = {5.0};
    pecx = {1, 2};
    pecy = {3, 4};
    pecz = {5, 6};
    pecx2 = {7, 8};
    pecy2 = {9, 10};
    pecz2 = {11, 12};
    tnw::mass_balance_trans_all();
    for (auto [name, first] :
         {std::pair{"abco.Peclet_pm.0001", 1.0f}, std::pair{"abco.DiffPeclet_pm.0001", 7.0f}}) {
        // One row per element and one column per direction. For the first file v(1, 1) is pecx(1)
        // = 1 and v(2, 3) is pecz(2) = 6; for the second they are 7 and 12, again 5 apart.
        tnw::rt::Array2<float> v(2, 3);
        std::string header;
        tnw::tnwbinaryfilemod::read_r4_2d(name, 2, v, &header);
        EXPECT_NE(header.find("R04"), std::string::npos) << header;
        EXPECT_EQ(v(1, 1), first);
        EXPECT_EQ(v(2, 3), first + 5.0f);
    }
    EXPECT_TRUE(listing().empty());
}

TEST_F(Bookkeeping, NoMoreMassStoredPerSpeciesThenWarningOrFatal) {
    using namespace vd;
    massbalc = true;
    // The first call finds species 2 at exactly 0, the second finds 0 and -1. Zero and negative
    // totals both count as empty, which makes three lines, and without lcheck_solve_c the run goes
    // on.
    totalmassstored = {1.0, 0.0};
    tnw::mass_balance_trans_all();
    totalmassstored = {0.0, -1.0};
    tnw::mass_balance_trans_all();
    const auto l = listing();
    EXPECT_EQ(l, (std::vector<std::string>{"No more mass stored in system for species    2",
                                           "No more mass stored in system for species    1",
                                           "No more mass stored in system for species    2"}));
    // The totals 0 and -1 of the last call are still in place; the switch alone turns the warning
    // into a stop with code 1.
    lcheck_solve_c = true;
    EXPECT_EXIT(tnw::mass_balance_trans_all(), testing::ExitedWithCode(1),
                "No more mass stored in the system.");
}

}  // namespace
