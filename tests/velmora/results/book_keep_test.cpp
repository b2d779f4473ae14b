/*
 * Exercises the bookkeeping after a time step: accepted values become old values, observation rows
 * are written, and result files appear at output times. The fixture builds a four-node model in
 * shared model data, and tests change single settings before running it in a child process. Checks
 * of model data after such a run sit inside the child and abort on failure, as the parent sees
 * only its status, its text and the files. Residual, friction and noise routines are called
 * directly, so their counters and arrays carry over from call to call.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "resultsstate.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_registry.h"
#include "velmora/results/output_services.h"
#include "velmora/results/residualfiles.h"

namespace vd = tnw::vr_data;
namespace bf = tnw::tnwbinaryfilemod;
namespace ovc = tnw::outputvariablecontrolmod;
using tnw::testing::ChildResult;
using tnw::testing::run_in_child;
using tnw::testing::TempDir;

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

int open_text(const std::string& name) {
    // The counter outlives the call, so each file gets a unit of its own, starting at 301, even
    // when the same name is opened again in another directory.
    static int unit = 300;
    tnw::rt::OpenOptions o;
    o.status = tnw::rt::OpenStatus::replace;
    tnw::rt::open(++unit, name, o);
    return unit;
}

std::vector<double> r8(const std::string& name, std::string* header = nullptr) {
    // The length is taken from the file itself, so comparing the returned vector with an expected
    // one also checks the number of values written.
    std::vector<double> v(static_cast<std::size_t>(bf::numvals_r8_1d(name)));
    bf::read_r8_1d(name, static_cast<int>(v.size()), bf::Span1<double>(v), header);
    return v;
}

// A plain saturated transient model of two sheets of two nodes, heads only, with one water-table
// point at node 1.
class BookKeeping : public ::testing::Test {
  protected:
    TempDir dir;
    void SetUp() override {
        // The shared state is reset first; the assignments below overwrite parts of it and would
        // be lost if the order were reversed.
        tnw::testing::resultsstartstate();
        vd::prefix = "bk";
        vd::nn = 4, vd::nz = 2, vd::nunk = 4, vd::ne = 1, vd::nln = 4;
        vd::pm_s = 1, vd::pm_e = 4;
        vd::saturated = true;
        vd::steady_state = false;
        vd::constant_material = true;
        vd::sim_time = 5.0;
        vd::outputtimeindexwidth = 4;
        vd::kphead = 1, vd::kpvel = 0, vd::kpsat = 1;
        vd::impmat = true;
        // New and old heads differ at every node, so a missing copy from hnew to hold shows up.
        vd::hnew = {1.5, 1.5, 1.5, 1.5};
        vd::hold = {0.0, 0.0, 0.0, 0.0};
        vd::elev = {0.0, 0.0, 1.0, 1.0};
        vd::z = vd::elev;
        vd::dr_prop.allocate(4);
        vd::dprop.allocate(4);
        vd::watertableobscount = 1;
        vd::watertableobsnodes = {1};
        // The unit is opened after the temporary directory exists, so that wt.dat is created
        // there.
        vd::iwattab = {open_text("wt.dat")};
        // Both output switches start off. A test that expects result files has to turn one of them
        // on.
        vd::do_output = false, vd::debug_do_output = false;
    }
    std::vector<std::string> results() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            const std::string n = e.path().filename().string();
            // Comparing at position 0 makes this a prefix test. Result files start with the model
            // prefix and "o.", while observation files such as wt.dat are left out.
            if (n.rfind("bko.", 0) == 0) out.push_back(n);
        }
        return out;
    }
};

TEST_F(BookKeeping, AStepThatIsNoOutputTimeWritesItsRowsAndAdvancesTheOldState) {
    ChildResult r = run_in_child([] { tnw::book_keep(); });
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    // Nothing is printed either: progress text belongs to output times only.
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(results().empty());
    // One water-table row per step, starting with the time.
    const std::string wt = dir.read("wt.dat");
    EXPECT_TRUE(contains(wt, "5.000000000000000E+000")) << wt;
    EXPECT_EQ(std::count(wt.begin(), wt.end(), '\n'), 1) << wt;
    // The accepted heads become the old heads.
    r = run_in_child([] {
        tnw::book_keep();
        for (int i = 1; i <= 4; ++i)
            if (vd::hold(i) != 1.5) std::abort();
    });
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
}

// A variably saturated step: the element and nodal saturations of both continua become the old
// ones with the heads.
TEST_F(BookKeeping, AnAcceptedUnsaturatedStepAdvancesTheOldSaturations) {
    ChildResult r = run_in_child([] {
        vd::saturated = false;
        vd::dual_continuum = true;
        vd::nndual = 4;
        // Each old value differs from the new one, and the two continua use different numbers, so
        // a skipped or crossed copy is detected.
        vd::satpm = {0.5};
        vd::satpm_old = {0.1};
        vd::satpm_nod = {0.6, 0.7, 0.8, 0.9};
        vd::satpm_nod_old = {0.0, 0.0, 0.0, 0.0};
        vd::satpmd = {0.4};
        vd::satpmd_old = {0.2};
        vd::satpmd_nod = {0.3, 0.3, 0.3, 0.3};
        vd::satpmd_nod_old = {0.0, 0.0, 0.0, 0.0};
        tnw::book_keep();
        if (vd::satpm_old(1) != 0.5 || vd::satpmd_old(1) != 0.4) std::abort();
        for (int i = 1; i <= 4; ++i)
            if (vd::satpm_nod_old(i) != vd::satpm_nod(i) || vd::satpmd_nod_old(i) != 0.3 ||
                vd::hold(i) != 1.5)
                std::abort();
    });
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
}

// The penetration depth is measured from the top of the node's column, also on a mesh without
// node sheets: columns x = 0 (top at z = 2) and x = 1 (top at z = 1.5, raised above the other
// column's node of the same sheet); node 2 is the first above the threshold.
TEST_F(BookKeeping, PenetrationDepthBelowTheTopOfTheColumnWithoutGridLines) {
    ChildResult r = run_in_child([] {
        // With no sheets to follow, a column can only be found from equal x and y: nodes 1 and 3
        // form one, nodes 2 and 4 the other.
        vd::nz = 0;
        vd::watertableobscount = 0;
        vd::x = {0.0, 1.0, 0.0, 1.0};
        vd::y = {0.0, 0.0, 0.0, 0.0};
        vd::z = {0.0, 0.5, 2.0, 1.5};
        // Has to follow the changes to x, y and z, because the bookkeeping would otherwise rely on
        // the earlier geometry.
        vd::coordinates_moved();
        vd::transport = true;
        vd::nspeciesmob = vd::nsptot = 1;
        // Node 1 stays at 0 and node 2, with 0.5, exceeds the threshold of 0.1. Its depth is 1.5 -
        // 0.5 = 1.0; measuring from node 3 at z = 2 would give 1.5.
        vd::cnew = {0.0, 0.5, 1.0, 1.0};
        vd::cold = {0.0, 0.0, 0.0, 0.0};
        vd::calc_penetration_depth = true;
        vd::threshold_conc = 0.1;
        vd::ipendepth = open_text("pd.dat");
        tnw::book_keep();
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    const std::string row = dir.read("pd.dat");
    EXPECT_TRUE(contains(row, "1.0000000000E+000")) << row;
}

TEST_F(BookKeeping, RegularAndForcedOutputsWriteTheSameResults) {
    struct Case {
        const char* what;
        bool regular, forced;
    };
    for (const Case& c : {Case{"regular", true, false}, Case{"forced", false, true}}) {
        SCOPED_TRACE(c.what);
        TempDir sub;
        // The new directory needs its own wt.dat; the unit from SetUp belongs to the file in the
        // fixture's directory.
        vd::iwattab = {open_text("wt.dat")};
        vd::do_output = c.regular, vd::debug_do_output = c.forced;
        ChildResult r = run_in_child([] { tnw::book_keep(); });
        ASSERT_TRUE(r.exited && r.status == 0) << r.err;
        EXPECT_TRUE(contains(r.out, "\n Writing transient output files at time 5")) << r.out;
        EXPECT_TRUE(contains(r.out, " Saving heads\n")) << r.out;
        std::string header;
        // Both cases expect index 0001, since the output counter advanced by the first child does
        // not change the parent's copy. The four digits come from outputtimeindexwidth.
        EXPECT_EQ(r8("bko.head_pm.0001", &header), (std::vector<double>{1.5, 1.5, 1.5, 1.5}));
        // The first 40 characters of the header hold the simulation time as text.
        EXPECT_EQ(std::stod(header.substr(0, 40)), 5.0);
        // A saturated model writes no saturation file.
        EXPECT_FALSE(std::filesystem::exists("bko.sat_pm.0001"));
    }
}

TEST_F(BookKeeping, SteadyFlowBookkeepingWritesOnceWithTheSteadyTimeStamp) {
    vd::kwrith = 0;
    vd::steady_state = true;
    ChildResult r = run_in_child([] { tnw::ss_flow_book_keep(); });
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    // The 36 characters include both line breaks, which pins the message to the very start of the
    // text.
    EXPECT_EQ(r.out.substr(0, 36), "\n Writing steady-state output files\n") << r.out;
    EXPECT_TRUE(contains(r.out, " Saving steady-state heads\n")) << r.out;
    std::string header;
    r8("bko.head_pm.0001", &header);
    // Steady results carry this fixed time text in place of the simulation time of 5.
    EXPECT_EQ(header.substr(0, 6), "1.e20 ");
    EXPECT_FALSE(std::filesystem::exists("bko.hen"));
}

// A perturbed concentration is accepted only if it keeps its sign and a negative value does not
// fall further; first-type nodes keep their value. Node 1 would become 2.0 * -0.05 = -0.1 and
// stays at 2.0, node 2 moves from -1.0 to -0.9, and node 3 would drop to -1.1 and stays at -1.0.
TEST(ConcentrationNoise, KeepsSignsAndFirstTypeNodes) {
    vd::nunk = 4;
    vd::cnoise = 2.1;
    // Factors 1 + (r - 0.5) cnoise: -0.05, 0.9, 1.1 and -0.05 at a first-type node.
    vd::my_random_noise_number = {0.0, 0.5 - 0.1 / 2.1, 0.5 + 0.1 / 2.1, 0.0};
    vd::nodtyp_t = {0, 0, 0, 1};
    vd::cnew = {2.0, -1.0, -1.0, 3.0};
    tnw::perturbconcentrations();
    EXPECT_EQ(vd::cnew(1), 2.0);  // would turn negative
    EXPECT_NEAR(vd::cnew(2), -0.9, 1e-12);
    EXPECT_EQ(vd::cnew(3), -1.0);  // would be lowered
    EXPECT_EQ(vd::cnew(4), 3.0);
}

TEST_F(BookKeeping, InfluenceCoefficientsOnlyAtTheFirstOutputAndTheLowerElementOnATie) {
    vd::writeinflcoeff = true;
    vd::ipinflcoeffpm = 1;  // written by an earlier run of the sequence
    vd::inflcoefftotvals.allocate(2, 2);
    vd::plot_max_vel = true;
    vd::impmat = false;
    vd::ne = 2;
    // Both elements have speed 5, from (3, 4, 0) and (0, 4, 3). On this tie the row must end with
    // element 1.
    vd::vx = {3.0, 0.0}, vd::vy = {4.0, 4.0}, vd::vz = {0.0, 3.0};
    vd::ipltmaxvel = open_text("maxvel.dat");
    vd::do_output = true;
    ChildResult r = run_in_child([] {
        tnw::book_keep();
        // After the first output the switch is off and the totals are released, so a later output
        // cannot write the coefficients again.
        if (vd::writeinflcoeff || vd::inflcoefftotvals.allocated()) std::abort();
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    // The row is compared as a whole, so column widths, exponent digits and the line end are part
    // of the check.
    EXPECT_EQ(dir.read("maxvel.dat"), std::string(4, ' ') + "5.0000000000E+00" + std::string(10, ' ') +
                                          "5.0000E+00" + std::string(16, ' ') + "1\n");
}

TEST_F(BookKeeping, FrictionAndNewtonResidualFiles) {
    vd::nolfe = 4;
    vd::xyfrictionsave.allocate(4, 2);
    // The two components differ by a factor of ten, so exchanged columns or a transposed array
    // would give wrong values below.
    for (int e = 1; e <= 4; ++e) vd::xyfrictionsave(e, 1) = e, vd::xyfrictionsave(e, 2) = 10.0 * e;
    vd::outfilewriter.init("cat.txt");
    tnw::outputfrictionolf();
    // The catalogue writer is ended before cat.txt is read back.
    vd::outfilewriter.destroy();
    EXPECT_TRUE(contains(dir.read("cat.txt"), "bko.friction_olf.0001,binary,cell-centered,real8,2,4,"));
    tnw::rt::Array2<double> f(4, 2);
    bf::read_r8_2d("bko.friction_olf.0001", 4, bf::Span2<double>(f));
    EXPECT_EQ(f(3, 1), 3.0);
    EXPECT_EQ(f(4, 2), 40.0);

    // The cumulative residual sums |gb| over the steps since the last file, then starts again.
    ovc::setpublicoutputvar("newton_residual_pm", true);
    ovc::setpublicoutputvar("cumulative_newton_residual_pm", true);
    vd::newtonsolve = true;
    vd::cumulative_gb.allocate(4);
    // Mixed signs tell a sum of magnitudes from a plain sum. Two updates give 2 * |-2| = 4 at node
    // 2, provided that the sum starts from zero.
    vd::gb = {1.0, -2.0, 0.5, -0.5};
    tnw::updatecumulativenewtonresidual();
    tnw::updatecumulativenewtonresidual();
    tnw::outputcumulativenewtonresidual();
    EXPECT_EQ(r8("bko.cumulative_newton_residual_pm.0001"), (std::vector<double>{2.0, 4.0, 1.0, 1.0}));
    EXPECT_EQ(vd::cumulative_gb(2), 0.0);
    // One update after the reset gives |gb| itself. Without the reset node 2 would hold 4 + 2 = 6
    // instead of 2.
    tnw::updatecumulativenewtonresidual();
    tnw::outputcumulativenewtonresidual();
    EXPECT_EQ(r8("bko.cumulative_newton_residual_pm.0002"), (std::vector<double>{1.0, 2.0, 0.5, 0.5}));

    // A Picard solution writes neither residual and leaves the sum alone.
    vd::newtonsolve = false;
    // A nonzero marker shows that the sum is neither increased nor reset. The cumulative file
    // would be number 3, as two were already written in this test.
    vd::cumulative_gb(1) = 7.0;
    tnw::updatecumulativenewtonresidual();
    tnw::outputnewtonresidual();
    tnw::outputcumulativenewtonresidual();
    EXPECT_FALSE(std::filesystem::exists("bko.newton_residual_pm.0001"));
    EXPECT_FALSE(std::filesystem::exists("bko.cumulative_newton_residual_pm.0003"));
    EXPECT_EQ(vd::cumulative_gb(1), 7.0);
}

}  // namespace
