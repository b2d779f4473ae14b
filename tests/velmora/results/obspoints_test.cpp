/*
 * Runs the writers of observation output on a single block element and compares the text files
 * they produce. The fixture gives the nodes a linear field, so the value at a point inside the
 * element can be worked out by hand. A test sets the points or wells and the switches, opens a
 * unit for each output file, calls the writer, closes the units and then reads the files back
 * through the temporary directory. Model state and the element search are shared between tests, so
 * the fixture fills the state first and starts the search once the mesh arrays hold their values.
 */
#include "velmora/results/obspoints.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "resultsstate.h"
#include "rt/text.h"
#include "rt/units.h"
#include "support/tempdir.h"
#include "tnwcommon/elementsearch/elementsearchmod.h"
#include "velmora/model/vr_data/interpolatedobspoint.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/results/obsseries.h"

namespace vd = tnw::vr_data;
namespace iop = tnw::interpolatedobspoint;
using tnw::testing::TempDir;

namespace {

int open_points_text(const std::string& name) {
    // The counter is static, so each call gets a unit of its own and several files can be open at
    // the same time.
    static int unit = 400;
    tnw::rt::OpenOptions o;
    o.status = tnw::rt::OpenStatus::replace;
    tnw::rt::open(++unit, name, o);
    return unit;
}

std::vector<double> points_numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> v;
    // Reading ends at the first token that is not a number, so trailing text such as a detection
    // mark adds nothing to the result.
    for (double x; in >> x;) v.push_back(x);
    return v;
}

// One unit block element between z = 0 and z = 2 with the head 10 + x + 2y + 3z at its nodes.
class ObsPoints : public ::testing::Test {
  protected:
    // The tests open files by bare name and read them back through this object, so it has to exist
    // before the first open.
    TempDir dir;
    void SetUp() override {
        tnw::testing::resultsstartstate();
        vd::nn = 8, vd::nz = 2, vd::nunk = 8, vd::ne = 1, vd::ne2d = 1, vd::nln = 8;
        const double xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        vd::x.allocate(8), vd::y.allocate(8), vd::z.allocate(8), vd::hnew.allocate(8);
        vd::in.allocate(8, 1);
        for (int k = 0; k < 8; ++k) {
            const int n = k + 1;
            // Nodes 1 to 4 form the bottom face at z = 0 and nodes 5 to 8 the top face at z = 2,
            // both in the same order around the square. Node 7 has k = 6, so it sits at (1, 1, 2)
            // with the head 10 + 1 + 2 + 6 = 19.
            vd::x(n) = xy[k % 4][0], vd::y(n) = xy[k % 4][1], vd::z(n) = k < 4 ? 0.0 : 2.0;
            vd::hnew(n) = 10.0 + vd::x(n) + 2.0 * vd::y(n) + 3.0 * vd::z(n);
            vd::in(n, 1) = n;
        }
        // With saturated set, hnew is the head itself, and the pressure head is the head less this
        // elevation.
        vd::elev = vd::z;
        vd::saturated = true;
        vd::steady_state = false;
        vd::sim_time = 2.5;
        // The search is given the mesh arrays, so they must be filled before this call.
        tnw::elementsearchmod::initelementsearch(1, 1, 8, 2, vd::in, vd::x, vd::y, vd::z);
        tnw::elementsearchmod::verbosewarn = false;
    }
};

TEST_F(ObsPoints, InterpolatedPointRowsInTransientAndSteadyRuns) {
    iop::nobs = 2;
    iop::points.allocate(2);
    iop::points(1).element = 1, iop::points(1).x = 0.25, iop::points(1).y = 0.5, iop::points(1).z = 1.0;
    iop::points(1).zsurf = 2.0;
    // Just above the element's top face: the top face's value.
    iop::points(2).element = 1, iop::points(2).x = 0.5, iop::points(2).y = 0.5, iop::points(2).z = 2.0 + 1e-6;
    iop::points(1).flowunit = open_points_text("p1.dat");
    iop::points(2).flowunit = open_points_text("p2.dat");
    tnw::updateinterpobspointflow();
    vd::steady_state = true;
    // The second call adds one more row to each open file, so p1.dat ends up with a transient row
    // followed by a steady one.
    tnw::updateinterpobspointflow();
    tnw::rt::close(iop::points(1).flowunit);
    tnw::rt::close(iop::points(2).flowunit);

    const std::string p1 = dir.read("p1.dat");
    const std::string first = p1.substr(0, p1.find('\n'));
    const std::string second = p1.substr(p1.find('\n') + 1);
    EXPECT_EQ(first.substr(0, 23), " 2.500000000000000E+000");
    // Exact for a linear field: 10 + 0.25 + 1 + 3; the pressure head is that less the elevation.
    const std::vector<double> t = points_numbers(first);
    // Eight numbers: time, head, pressure head, x, y, z, zsurf and element.
    ASSERT_EQ(t.size(), 8u) << first;
    EXPECT_DOUBLE_EQ(t[1], 14.25);
    EXPECT_DOUBLE_EQ(t[2], 13.25);
    EXPECT_EQ(first.substr(first.size() - 3), "  1");  // two blanks and the element
    // Steady rows begin with the head.
    const std::vector<double> s = points_numbers(second);
    // A steady row has no time column, which leaves seven numbers and moves the head to index 0.
    ASSERT_EQ(s.size(), 7u) << second;
    EXPECT_DOUBLE_EQ(s[0], 14.25);
    EXPECT_EQ(second.substr(0, 20), "   1.4250000000E+001");
    // Index 1 is the head, after the time. At the top face it is 10 + 0.5 + 2 * 0.5 + 3 * 2 =
    // 17.5.
    EXPECT_NEAR(points_numbers(dir.read("p2.dat"))[1], 10.5 + 1.0 + 6.0, 1e-9);
    // A point slightly outside the element must not leave the search in its nearest-element mode
    // for later callers.
    EXPECT_FALSE(tnw::elementsearchmod::usenearest);
}

TEST_F(ObsPoints, SteadyWellZoneMissingPartnersAndTheEstimationFile) {
    vd::nobsw = 1;
    vd::obs_well_name = {"W1"};
    vd::nn_obsw = {3};
    vd::jobs.allocate(1, 3);
    // The well runs through nodes 1, 5 and 6, so its middle row is the one with a dual partner.
    vd::jobs(1, 1) = 1, vd::jobs(1, 2) = 5, vd::jobs(1, 3) = 6;
    vd::iobs = {open_points_text("w1.dat")};
    vd::dual_continuum = true;
    vd::link_pm2d = {0, 0, 0, 0, 9, 0, 0, 0};  // only node 5 has a dual partner, unknown 9
    // Unknown 9 lies beyond the eight mesh nodes, so hnew has to grow by one; the resize must come
    // before the write to hnew(9).
    vd::nunk = 9;
    vd::hnew.resize(9);
    vd::hnew(9) = 20.0;
    vd::pestfiles = true;
    vd::ipesth = open_points_text("obs.dat");
    vd::flux1d_pest.allocate(8);
    tnw::writesteadystateobspoints();
    tnw::rt::close(vd::iobs(1));
    tnw::rt::close(vd::ipesth);

    const std::string w = dir.read("w1.dat");
    std::istringstream lines(w);
    std::string zone, row1, row2, row3;
    std::getline(lines, zone), std::getline(lines, row1), std::getline(lines, row2),
        std::getline(lines, row3);
    EXPECT_EQ(zone, "ZONE T=\"W1\", I=3");
    // Node 1 has the link 0, that is no dual partner, so both dual columns hold -999.
    EXPECT_NE(row1.find("  -9.9900000000E+002  -9.9900000000E+002"), std::string::npos) << row1;
    const std::vector<double> v = points_numbers(row2);
    ASSERT_EQ(v.size(), 9u) << row2;  // H, P, Hd, Pd, X, Y, Z, Zsurf, node
    EXPECT_EQ(v[2], 20.0);
    // The dual pressure head uses the elevation of the porous-medium node: 20 - 2 = 18 at node 5.
    EXPECT_EQ(v[3], 18.0);
    EXPECT_EQ(v[8], 5.0);
    EXPECT_EQ(row2.substr(row2.size() - 2), " 5");
    const std::string obs = dir.read("obs.dat");
    // An estimation line ends with the well index, the node and the well name.
    EXPECT_NE(obs.find(" 1 5 W1\n"), std::string::npos) << obs;
    // The time stands first in the estimation file even though the steady well rows leave it out.
    EXPECT_EQ(obs.substr(0, 23), " 2.500000000000000E+000");
}

// Concentration lines of the interpolated points: species s holds s (1 + x + 2y + 3z) at the nodes.
TEST_F(ObsPoints, InterpolatedConcentrationLines) {
    struct Case {
        const char* label;
        std::function<void()> set;
        // Values of species s at a point where its concentration is c.
        std::function<std::vector<double>(int s, double c)> values;
    };
    const std::vector<Case> cases = {
        {"one value", [] {}, [](int, double c) { return std::vector<double>{c}; }},
        {"mobile and immobile with dual porosity, also for a colloid",
         [] {
             vd::dual_porosity = true;
             vd::is_colloid(1) = 1;
         },
         [](int, double c) {
             return std::vector<double>{c, 0.5 * c};
         }},
        {"solid phase of a colloid", [] { vd::is_colloid(1) = 1; },
         [](int s, double c) {
             // csolid holds 10 for both species, but species 2 is not flagged as a colloid and so
             // gets no second value.
             return s == 1 ? std::vector<double>{c, 10.0} : std::vector<double>{c};
         }},
        {"age species from the element-averaged travel-time density",
         [] {
             vd::travel_time = true;
             // One entry, for the single element of the mesh. Species 2 takes this 3.0 in place of
             // its interpolated concentration.
             vd::tt_pdf = {3.0};
             vd::age_isp = 2;
         },
         [](int s, double c) { return std::vector<double>{s == 2 ? 3.0 : c}; }},
        {"redox capacity", [] { vd::simulate_redox_capacity = true; },
         [](int, double c) {
             return std::vector<double>{c, 0.25 * c};
         }},
        {"redox capacity after the pair of a dual-porosity run",
         [] { vd::simulate_redox_capacity = vd::dual_porosity = true; },
         [](int, double c) {
             return std::vector<double>{c, 0.5 * c, 0.25 * c};
         }},
    };
    vd::nspeciesmob = 2;
    vd::nunk = 8;
    vd::cnew.allocate(16), vd::cimnew.allocate(16), vd::redox_capacity_nodal.allocate(16);
    vd::csolid.allocate(8, 2);
    vd::csolid.fill(10.0);
    for (int sp = 1; sp <= 2; ++sp)
        for (int n = 1; n <= 8; ++n) {
            // The concentration arrays hold species 1 in entries 1 to 8 and species 2 in 9 to 16,
            // so node 3 of species 2 is entry 11.
            const int i = (sp - 1) * 8 + n;
            vd::cnew(i) = sp * (1.0 + vd::x(n) + 2.0 * vd::y(n) + 3.0 * vd::z(n));
            vd::cimnew(i) = 0.5 * vd::cnew(i);
            vd::redox_capacity_nodal(i) = 0.25 * vd::cnew(i);
        }
    iop::nobs = 2;
    iop::points.allocate(2);
    iop::points(1).element = 1, iop::points(1).x = 0.25, iop::points(1).y = 0.5, iop::points(1).z = 1.0;
    iop::points(1).zsurf = 2.0;
    // Just above the element's top face: the top face's value.
    iop::points(2).element = 1, iop::points(2).x = 0.5, iop::points(2).y = 0.5, iop::points(2).z = 2.0 + 1e-6;
    // Species 1 at the two points: 1 + 0.25 + 1 + 3 = 5.25, and 1 + 0.5 + 1 + 6 = 8.5 on the top
    // face. Species 2 has twice that.
    const double at[2] = {5.25, 8.5};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The colloid flags are cleared before set runs, since a case may raise one of them.
        vd::is_colloid = {0, 0};
        c.set();
        for (int p = 1; p <= 2; ++p) {
            iop::points(p).transunits.allocate(2);
            for (int sp = 1; sp <= 2; ++sp)
                iop::points(p).transunits(sp) =
                    open_points_text("c" + std::to_string(p) + std::to_string(sp) + ".dat");
        }
        tnw::updateinterpobspointtrans();
        EXPECT_FALSE(tnw::elementsearchmod::usenearest);
        for (int p = 1; p <= 2; ++p)
            for (int sp = 1; sp <= 2; ++sp) {
                tnw::rt::close(iop::points(p).transunits(sp));
                const std::string line = dir.read("c" + std::to_string(p) + std::to_string(sp) + ".dat");
                // A line holds the time, the values of the case, x, y, z, zsurf and the element
                // number.
                std::vector<double> want{2.5};
                for (double v : c.values(sp, sp * at[p - 1])) want.push_back(v);
                const iop::InterpolatedObsPoint& pt = iop::points(p);
                for (double v : {pt.x, pt.y, pt.z, pt.zsurf, 1.0}) want.push_back(v);
                const std::vector<double> got = points_numbers(line);
                ASSERT_EQ(got.size(), want.size()) << line;
                for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << line;
                // Equality with its own trimmed first line shows that the file has a single line
                // and no trailing blanks.
                EXPECT_EQ(line, tnw::rt::rtrim(line.substr(0, line.find('\n'))) + "\n");  // one trimmed line
                EXPECT_EQ(line.substr(line.size() - 4), "  1\n");
            }
        // The next case starts from the same shared state, so the switches raised by this one are
        // lowered again.
        vd::dual_porosity = vd::travel_time = vd::simulate_redox_capacity = false;
        vd::age_isp = 0;
    }

    // Only the immobile value exceeds the threshold: marked after the element.
    vd::dual_porosity = true;
    vd::obs_nodes_flagged_on_detection = true;
    vd::detection_threshold_conc = 6.0;
    // For species 1 the mobile value at the point is 5.25, below the threshold of 6, while the
    // immobile one is 2 * 5.25 = 10.5.
    for (int n = 1; n <= 8; ++n) vd::cimnew(n) = 2.0 * vd::cnew(n);
    iop::nobs = 1;
    iop::points(1).transunits(1) = open_points_text("d1.dat");
    // The run still has two mobile species, so the second needs an open unit too, although the
    // check looks at d1.dat alone.
    iop::points(1).transunits(2) = open_points_text("d2.dat");
    tnw::updateinterpobspointtrans();
    tnw::rt::close(iop::points(1).transunits(1));
    tnw::rt::close(iop::points(1).transunits(2));
    const std::string marked = dir.read("d1.dat");
    EXPECT_EQ(marked.substr(marked.size() - 26), "  1 > detection threshold\n") << marked;
    vd::dual_porosity = vd::obs_nodes_flagged_on_detection = false;
}

}  // namespace
