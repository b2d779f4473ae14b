// Water-age output files on hand-filled interpreted models: binary arrays and their catalogue
// lines, mean-age plot files, control-volume CSV families, hydrograph columns and the driver.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "rt/units.h"
#include "support/childprocess.h"
#include "support/interfacemodel.h"
#include "support/tempdir.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/file_units/filebuffers.h"
#include "tnwcommon/units/unitsparser.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_registry.h"
#include "velmora/water_age/trackwateragemod.h"
#include "velmora/water_age/trackwaterageoutputmod.h"

namespace {

namespace vd = tnw::vr_data;
namespace wa = tnw::trackwateragemod;
namespace wo = tnw::trackwaterageoutputmod;
using tnw::testing::InterfaceModel;
using tnw::testing::run_in_child;
using tnw::testing::TempDir;

// Porous-medium nodes 1..3 with the cut-off-wall duplicate 6 of node 2 after them, overland
// unknowns 4 and 5 above nodes 1 and 2; ages 10 * u, ratios u / 10; time 2.5.
struct Files : ::testing::Test {
    // The tests use bare file names and read the results back through dir, so this folder has to
    // be the working folder.
    TempDir dir;
    InterfaceModel m{6, 1, 0.5, 2.5};
    // The output modules keep their state in globals that outlive a test, so the constructor sets
    // what the tests depend on. ipwage is the index of the last output time: starting from 6, the
    // next files end in .0007.
    Files() {
        vd::prefix = "case";
        vd::nn = 3;
        vd::sim_time = 2.5;
        vd::ilst = 0;
        vd::ipwage = 6;
        vd::outputtimeindexwidth = 4;
        vd::do_output = true;
        vd::debug_do_output = false;
        vd::appendoutput = false;
        vd::solution_failed = false;
        vd::cutoffwallpm = true;
        vd::wallnodestartpm = vd::wallnodeendpm = 6;
        vd::linkwallnodepm = {2};
        vd::olf_scheme = 1;
        // Indexed by porous-medium node: nodes 1 and 2 have overland partners 4 and 5, and the 0
        // means that node 3 has none.
        vd::link_pm2olf = {4, 5, 0};
        vd::x = {0.0, 1.0, 2.0};
        vd::y = {0.0, 0.0, 0.0};
        vd::z = {-1.0, -1.5, 0.25};
        m.domain(1, {1, 2, 3, 6}, 2);
        m.domain(4, {4, 5});
        wa::trackwaterage = true;
        wa::agenew.allocate(1, 6);
        wa::mratio.allocate(1, 6);
        for (int u = 1; u <= 6; ++u) wa::agenew(u) = 10.0 * u, wa::mratio(u) = u / 10.0;
        // A buffer or an opened flag left by an earlier test would carry over into this one, so
        // these are put back to their starting state.
        wo::binbuf.deallocate();
        wo::filesopened = false;
        wo::wateragemeannum = wo::wateragecvnum = wo::wateragecvobsnum = 0;
        vd::hydrograph = false;
    }
    // Splits at line feeds. Empty lines are kept, but a final line feed adds no empty last entry:
    // "a\n\nb\n" gives "a", "" and "b". Carriage returns would stay in the text.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::size_t p = 0;
        while (p < text.size()) {
            std::size_t e = text.find('\n', p);
            if (e == std::string::npos) e = text.size();
            out.push_back(text.substr(p, e - p));
            p = e + 1;
        }
        return out;
    }
    // Opens the listing on a file of the folder.
    static void listingfile() {
        // A unit other than 0 stands for an open listing. The child calls this itself and closes
        // the unit before it ends, so the parent reads a complete file.
        vd::ilst = 71;
        tnw::rt::OpenOptions opt;
        opt.status = tnw::rt::OpenStatus::replace;
        tnw::rt::open(vd::ilst, "lst.txt", opt);
    }
};

// Reads n double values from a binary output file and, when a header pointer is given, passes the
// file's header text back through it.
std::vector<double> readvalues(const std::string& name, int n, std::string* header = nullptr) {
    std::vector<double> v(static_cast<std::size_t>(n));
    tnw::tnwbinaryfilemod::read_r8_1d(name, n, v, header);
    return v;
}

TEST_F(Files, BinaryFilesOfAnOutputTime) {
    auto r = run_in_child([this] {
        listingfile();
        // The catalogue must be open before the files are written, since each of them adds a line,
        // and is closed before the parent reads it.
        vd::outfilewriter.init("cat.txt");
        wo::writebinaryoutputfiles();
        vd::outfilewriter.destroy();
        tnw::rt::close(vd::ilst);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{
                                " Writing water age output at time 2.50000000000000",
                                " Saving water age porous medium", " Saving water age ratio porous medium",
                                " Saving water age overland flow", " Saving water age ratio overland flow"}));
    // The listing gets just the line with the time; the lines naming the saved arrays go to
    // standard output alone.
    EXPECT_EQ(dir.read("lst.txt"), " Writing water age output at time 2.50000000000000\n");
    // The catalogue gives unit texts without their parentheses: the time unit, and none for "(-)".
    std::string t = tnw::unitsparsermod::parseunits("T");
    // parseunits returns the unit in parentheses, and the catalogue holds it without them, so the
    // first and last characters are cut.
    t = t.substr(1, t.size() - 2);
    const auto cat = lines(dir.read("cat.txt"));
    const std::vector<std::string> expected = {
        "caseo.water_age_pm.0007,binary,nodal,real8,1,3,\"" + t + "\"",
        "caseo.water_age_ratio_pm.0007,binary,nodal,real8,1,3,\"\"",
        "caseo.water_age_olf.0007,binary,nodal,real8,1,2,\"" + t + "\"",
        "caseo.water_age_ratio_olf.0007,binary,nodal,real8,1,2,\"\"",
    };
    ASSERT_GE(cat.size(), expected.size());
    // Only the last four lines are compared, which leaves room for lines the catalogue writes
    // before them.
    EXPECT_EQ(std::vector<std::string>(cat.end() - 4, cat.end()), expected);
    // The wall duplicate (unknown 6) is not written.
    std::string header;
    EXPECT_EQ(readvalues("caseo.water_age_pm.0007", 3, &header), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(header.substr(0, 4), "2.50");
    // The header has a fixed length of 80 characters and starts with the output time.
    EXPECT_EQ(header.size(), 80u);
    EXPECT_EQ(readvalues("caseo.water_age_ratio_pm.0007", 3), (std::vector<double>{0.1, 0.2, 0.3}));
    EXPECT_EQ(readvalues("caseo.water_age_olf.0007", 2), (std::vector<double>{40, 50}));
    EXPECT_EQ(readvalues("caseo.water_age_ratio_olf.0007", 2), (std::vector<double>{0.4, 0.5}));
}

// The index moves on at an output time even when nothing is written, from 6 to 7, and stays put
// when do_output is false. This runs in the test process itself because the changed index has to
// be visible here.
TEST_F(Files, OutputTimeWithEverySwitchOffStillTakesItsIndex) {
    tnw::outputvariablecontrolmod::setpublicoutputvar("water_age_pm", false);
    tnw::outputvariablecontrolmod::setpublicoutputvar("water_age_olf", false);
    wo::writebinaryoutputfiles();
    EXPECT_EQ(vd::ipwage, 7);
    vd::do_output = false;
    wo::writebinaryoutputfiles();
    EXPECT_EQ(vd::ipwage, 7);
    for (const auto& e : std::filesystem::directory_iterator("."))
        EXPECT_EQ(e.path().filename().string().find("caseo.water_age"), std::string::npos) << e.path();
    // Drops the registered switches, which would otherwise stay off for later tests.
    tnw::outputvariablecontrolmod::nvars = 0;
}

TEST_F(Files, MeanAgeWeightsAndMissingValues) {
    // Selections by node sets; storages and ages per porous-medium node; the overland domain has
    // partners of nodes 1 and 2.
    const struct {
        const char* what;
        std::vector<int> nodes;
        std::vector<double> storage, age;
        // Ages are weighted by storage. For "two nodes" the mean is (1 * 10 + 3 * 20) / 4 = 17.5.
        // The weighted squared deviations are 56.25 + 3 * 6.25 = 75, and dividing by 4 * (2 - 1) /
        // 2 = 2 gives the variance 37.5. The 2 counts selected nodes, including one without
        // storage, which is why the second case has a deviation of 0 and not the missing value. A
        // single node has no deviation, and without positive storage both results are -9999.
        double mean, stdev;
    } cases[] = {
        {"two nodes", {1, 2}, {1, 3, 0}, {10, 20, 0}, 17.5, std::sqrt(37.5)},
        {"an empty node counts, adds no weight", {1, 2}, {0, 2, 0}, {50, 10, 0}, 10.0, 0.0},
        {"one node", {2}, {1, 3, 0}, {10, 20, 0}, 20.0, -9999.0},
        {"no positive storage", {1, 3}, {0, 3, -1}, {10, 20, 30}, -9999.0, -9999.0},
    };
    wo::wateragemeannum = 1;
    wo::wateragemeanchosen.allocate(1, 1, 1, 1);
    tnw::rt::Array<double> mean(2), stdev(2);
    for (const auto& c : cases) {
        wo::wateragemeanchosen(1, 1) = 0;
        // Node n is bit n - 1 of the word, so nodes 1 and 2 give 3. The word is cleared above
        // because the bits are added with OR.
        for (int n : c.nodes) wo::wateragemeanchosen(1, 1) |= 1 << (n - 1);
        for (int n = 1; n <= 3; ++n) {
            // The last argument is the storage that weighs the age. If the 9.0 were used instead,
            // both nodes would weigh the same and the first mean would be 15.
            m.storage(n, 9.0, c.storage[static_cast<std::size_t>(n - 1)]);
            wa::agenew(n) = c.age[static_cast<std::size_t>(n - 1)];
        }
        m.storage(4, 1.0, 1.0).storage(5, 1.0, 1.0);
        wo::computemeanage(1, mean, stdev);
        EXPECT_EQ(mean(1), c.mean) << c.what;
        EXPECT_NEAR(stdev(1), c.stdev, 1e-14) << c.what;
    }
    // A domain in which no selected node has a partner.
    vd::link_pm2olf = {0, 0, 0};
    // The selection is still nodes 1 and 3 of the last case. With no partners the overland entry,
    // number 2, has nothing to average.
    wo::computemeanage(1, mean, stdev);
    EXPECT_EQ(mean(2), -9999.0);
    EXPECT_EQ(stdev(2), -9999.0);
}

TEST_F(Files, MeanAgeFileThroughTheDriver) {
    wo::wateragemeannum = 1;
    // Names are padded to 40 characters as the reader leaves them; the file name and titles must
    // come out without the blanks.
    wo::wateragemeanid = {std::string("sel") + std::string(37, ' ')};
    wo::wateragemeanunits = {0};
    wo::wateragemeanchosen.allocate(1, 1, 1, 1);
    wo::wateragemeanchosen(1, 1) = 3;  // nodes 1 and 2
    m.storage(1, 1.0, 1.0).storage(2, 3.0, 3.0).storage(4, 1.0, 2.0).storage(5, 1.0, 2.0);
    wa::agenew(1) = 10.0;
    wa::agenew(2) = 20.0;
    // Mean ages are written after a successful step even when it is not an output time.
    vd::do_output = false;
    auto r = run_in_child([] {
        vd::solution_failed = true;  // the first call comes on a failed step
        wo::trackwaterageoutputdriver();
        vd::solution_failed = false;
        wo::trackwaterageoutputdriver();
        // The unit number is assigned in the child when the file is opened, so the child has to
        // close it. Its copy in the parent is still 0.
        tnw::rt::close(wo::wateragemeanunits(1));
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\n");  // one empty line, for the successful call only
    const auto file = lines(dir.read("caseo.water_mean_age.sel.dat"));
    ASSERT_GE(file.size(), 4u);
    EXPECT_EQ(file.front(), "Title=\"Mean age for node selection: sel\"");
    EXPECT_EQ(file[file.size() - 2], "Zone T=\"Node selection sel\"");
    std::string header;
    for (const auto& l : file) header += l + "\n";
    for (const char* v : {"\"Time\"", "\"Porous Medium Mean Age\"", "\"Overland Flow Mean Age\"",
                          "\"Porous Medium Stdev\"", "\"Overland Flow Stdev\""})
        EXPECT_NE(header.find(v), std::string::npos) << v;
    // The columns run through the means of all domains first and then through their deviations.
    EXPECT_LT(header.find("Overland Flow Mean Age"), header.find("Porous Medium Stdev"));
    // Porous medium: mean 17.5 and deviation sqrt(37.5) = 6.12. Overland: ages 40 and 50 with
    // equal storage 2 give mean 45 and deviation sqrt(100 / 2) = 7.07.
    EXPECT_EQ(file.back(),
              " 2.500000000000000E+000   1.7500000000E+001   4.5000000000E+001   6.1237243570E+000   "
              "7.0710678119E+000");
}

// Control volume 1 ("cv", one file per output time) holds node 1 inside and nodes 2 and 3 on its
// boundary; control volume 2 ("empty", lumped) holds none; report "rep" (lumped) lists nodes 2, 3.
struct CvFiles : Files {
    CvFiles() {
        wo::wateragecvnum = 2;
        wo::wateragecvid = {"cv", "empty"};
        wo::wateragecvlumptime = {0, 1};
        // A positive entry marks the inside of the volume with that number, a negative one its
        // boundary, and 0 would mean no volume.
        wo::wateragecvmask = {1, -1, -1};
        wo::wateragecvobsnum = 1;
        wo::wateragecvobsid = {"rep"};
        wo::wateragecvobslumptime = {1};
        wo::wateragecvobschosen.allocate(1, 1, 1, 1);
        // Bits 1 and 2 make 6, which selects nodes 2 and 3.
        wo::wateragecvobschosen(1, 1) = 6;
        m.storageall(2.0).storage(1, 2.0, 0.5);
        // Node 1 (interior) sends 0.75 to the wall duplicate of node 2 and 0.25 out through a
        // condition; node 2 (boundary) sends 0.5 to node 1, 0.125 to its own duplicate and 0.25 to
        // node 3, all inside, 1 to the overland through an exchange and 0.0625 through the
        // condition; node 3 (boundary) sends 2 to an exchange partner 0.
        m.neighbor(6, 1, 0.75).bc(1, 1, -0.25);
        // The arguments are receiver, sender and flow, for neighbours and exchanges alike.
        // Conditions use the opposite sign: a negative flow leaves the node.
        m.neighbor(1, 2, 0.5)
            .neighbor(6, 2, 0.125)
            .neighbor(3, 2, 0.25)
            .exchange(5, 2, 1.0)
            .bc(2, 1, -0.0625);
        // Sender and receiver are swapped and the flow is negative, so this too is a flow out of
        // node 3.
        m.exchange(3, 0, -2.0);
    }
};

TEST_F(CvFiles, OutflowThroughANode) {
    const struct {
        // The code has the form of a mask entry. Node 2 loses 1 + 0.0625 = 1.0625 by exchange and
        // condition in each case. With code -2 its neighbours belong to another volume, so 0.5 +
        // 0.125 + 0.25 is added, giving 1.9375. Flow into a node is not counted: node 3 receives
        // 0.25 from node 2 and still reports 0.
        int node, code;
        double q;
    } cases[] = {
        {1, 1, 1.0},      // every neighbour outflow and the condition
        {2, -1, 1.0625},  // neighbours inside (the wall duplicate too) do not count
        {2, -2, 1.9375},  // as the boundary of another volume every neighbour outflow counts
        {2, 0, 1.0625},   // in no volume: conditions and exchange only
        {3, -1, 0.0},     // exchange partner 0 counts nothing
    };
    for (const auto& c : cases) EXPECT_EQ(wo::cvfluxout(c.node, c.code), c.q) << c.node << " " << c.code;
}

TEST_F(CvFiles, ThreeFamiliesAtAnOutputTime) {
    auto r = run_in_child([] {
        // Opening creates the lumped files with their headers. Files for a single output time
        // appear only when they are written, so "cv" has no file without an index.
        wo::opencvagefiles();
        wo::opencvageboundaryfiles();
        wo::opencvobsfiles();
        // The index is set by hand because these three writers use it without moving it on.
        vd::ipwage = 7;
        wo::writecvagefiles();
        wo::writecvageboundaryfiles();
        wo::writecvobsfiles();
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              " Writing control volume node files\n Writing control volume boundary node files\n"
              " Writing control volume reports\n");
    // The node file lists the interior and the boundary of the volume with their storage; the
    // boundary file below leaves out node 1 and gives the outflow instead.
    EXPECT_EQ(dir.read("caseo.water_age_cv.cv.0007.csv"),
              "Node,X,Y,Z,Storage,Age\r\n1,0,0,-1,0.5,10\r\n2,1,0,-1.5,2,20\r\n3,2,0,0.25,2,30\r\n");
    EXPECT_EQ(dir.read("caseo.water_age_cv_boundary.cv.0007.csv"),
              "Node,X,Y,Z,FluxOut,Age\r\n2,1,0,-1.5,1.0625,20\r\n3,2,0,0.25,0,30\r\n");
    EXPECT_EQ(dir.read("caseo.water_age_cv.empty.csv"), "Time,Node,X,Y,Z,Storage,Age\r\n");
    EXPECT_EQ(dir.read("caseo.water_age_cv_boundary.empty.csv"), "Time,Node,X,Y,Z,FluxOut,Age\r\n");
    EXPECT_EQ(dir.read("caseo.water_age_cv_report.rep.csv"),
              "Time,Node,X,Y,Z,FluxOut,Age\r\n2.5,2,1,0,-1.5,1.0625,20\r\n2.5,3,2,0,0.25,0,30\r\n");
    EXPECT_FALSE(std::filesystem::exists("caseo.water_age_cv.cv.csv"));
}

// None of the open routines is called, so the folder stays empty unless a writer creates a file of
// its own.
TEST_F(CvFiles, NotAnOutputTimeWritesNothing) {
    vd::do_output = false;
    wo::writecvagefiles();
    wo::writecvageboundaryfiles();
    wo::writecvobsfiles();
    EXPECT_TRUE(std::filesystem::is_empty("."));
}

TEST_F(CvFiles, ContinuationCutsTheLumpedFilesBackAndWritesNoHeader) {
    dir.write("caseo.water_age_cv_report.rep.csv",
              "Time,Node,X,Y,Z,FluxOut,Age\r\n1,2,0,0,0,0,1\r\n1.5,2,0,0,0,0,2\r\n1.75,2,0,0,0,0,3\r\n");
    dir.write("caseo.water_age_cv.empty.csv", "Time,Node,X,Y,Z,Storage,Age\r\n");
    dir.write("caseo.water_age_cv_boundary.empty.csv", "Time,Node,X,Y,Z,FluxOut,Age\r\n");
    vd::appendoutput = true;
    // The step runs from 2.5 - 1.0 = 1.5 to 2.5. The row at 1.5 is kept although it is later than
    // re_simtime, and the row at 1.75 is cut because this step writes that span again.
    vd::re_simtime = 1.0;
    vd::delta = 1.0;
    auto r = run_in_child([] {
        wo::opencvobsfiles();
        wo::writecvobsfiles();
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("caseo.water_age_cv_report.rep.csv"),
              "Time,Node,X,Y,Z,FluxOut,Age\r\n1,2,0,0,0,0,1\r\n1.5,2,0,0,0,0,2\r\n"
              "2.5,2,1,0,-1.5,1.0625,20\r\n2.5,3,2,0,0.25,0,30\r\n");
}

TEST_F(Files, HydrographColumns) {
    // Overland unknowns 4 and 5 sit above nodes 1 and 2; node 1 pairs with channel unknown 7.
    InterfaceModel hm(7, 0, 1.0);
    hm.domain(1, {1, 2, 3, 6}, 3);
    hm.domain(4, {4, 5});
    hm.domain(5, {7});
    hm.storage(4, 0.0, 1.0).storage(5, 0.0, 1.0).storage(7, 0.0, 2.0);
    wa::agenew.allocate(1, 7);
    // Overland unknowns 4 and 5 have ages 10 and 20, channel unknown 7 has 30. The zeros would
    // pull a mean down if a porous-medium age were used by mistake.
    wa::agenew = {0, 0, 0, 10, 20, 0, 30};
    vd::hydrograph = true;
    vd::nhyd = 3;
    vd::nnlist_hyd = {2, 2, 2};
    vd::hydlist.allocate(1, 3, 1, 2);
    vd::olf_s = 4;
    // Leads from overland to channel through the node: unknown 4 is the first overland one,
    // belongs to node 1, and pmchanlink gives channel unknown 7 for it. Unknown 5 belongs to node
    // 2, which has no channel.
    vd::link_olf2pm = {1, 2};
    vd::pmchanlink = {7, 0, 0};
    vd::a_chan_flux = {0, 0, 0, 0, 0, 0, 0};
    vd::channelsexist = true;
    vd::chancplscheme = 1;
    vd::hydrographbuf.allocate(1, 3);
    const struct {
        const char* what;
        int olfscheme;
        // Fluxes 1 and 3 weigh the overland ages to (10 + 60) / 4 = 17.5. Fluxes 1 and -2 sum to
        // less than zero, so the equal storages are used and give 15. Entries of 0 are skipped,
        // and a hydrograph left without any gets -9999. Without overland coupling there is just
        // the channel column.
        std::vector<int> entries;  // two per hydrograph
        std::vector<double> olfflux;
        bool predefinedlater;
        std::vector<std::string> appended;
    } cases[] = {
        {"flux-weighted, storage-weighted, none",
         1,
         {4, 5, 4, 5, 0, 0},
         {0, 0, 0, 1, 3, 0, 0},
         false,
         {"   1.7500000000E+001   3.0000000000E+001", "   1.7500000000E+001   3.0000000000E+001",
          "  -9.9990000000E+003  -9.9990000000E+003"}},
        {"negative total flux",
         1,
         {4, 5, 4, 5, 0, 0},
         {0, 0, 0, 1, -2, 0, 0},
         false,
         {"   1.5000000000E+001   3.0000000000E+001", "   1.5000000000E+001   3.0000000000E+001",
          "  -9.9990000000E+003  -9.9990000000E+003"}},
        {"no overland coupling: entries are nodes",
         0,
         {1, 2, 2, 3, 0, 0},
         {0, 0, 0, 1, 3, 0, 0},
         false,
         {"   3.0000000000E+001", "  -9.9990000000E+003", "  -9.9990000000E+003"}},
        {"predefined flow after the first step",
         1,
         {4, 5, 4, 5, 0, 0},
         {0, 0, 0, 1, 3, 0, 0},
         true,
         {"", "", ""}},
    };
    for (const auto& c : cases) {
        vd::olf_scheme = c.olfscheme;
        vd::gopredefinedflow = c.predefinedlater;
        vd::first_timestep = false;
        for (int h = 1; h <= 3; ++h) {
            // Opening starts the buffer afresh, so text from the previous case does not remain in
            // front.
            vd::hydrographbuf(h).openfilebuf(90 + h);
            // The six entries are stored in pairs: hydrograph 2 takes positions 2 and 3.
            for (int k = 1; k <= 2; ++k)
                vd::hydlist(h, k) = c.entries[static_cast<std::size_t>(2 * (h - 1) + k - 1)];
        }
        vd::a_olf_flux = tnw::rt::Array<double>(c.olfflux.size());
        vd::a_olf_flux.vec() = c.olfflux;
        vd::a_chan_flux(7) = 2.0;
        wo::waterageappendhydrograph();
        for (int h = 1; h <= 3; ++h) {
            const auto& b = vd::hydrographbuf(h);
            // pos is the next free position counted from 1, so the filled length is pos - 1.
            EXPECT_EQ(b.buf.substr(0, static_cast<std::size_t>(b.pos - 1)),
                      c.appended[static_cast<std::size_t>(h - 1)])
                << c.what << " hydrograph " << h;
        }
    }
    // The fixture does not reset this flag, so the last case would leave it on for later tests.
    vd::gopredefinedflow = false;
}

}  // namespace
