/*
 * Runs save_nprop on a small hand-made model and compares the files, console text, counters and
 * catalogue lines with values worked out by hand. The fixture resets the global state, sets heads
 * and elevations and opens a catalogue; a test then fills what its output group reads, calls
 * save_nprop with an index range and a selector, and reads the files back by name. Calls whose
 * console text or exit status matters go through run_in_child, and the parent reads the files they
 * leave. The state is global, so values set for one case of a loop last into the next unless the
 * loop resets them.
 */
#include "velmora/results/save_nprop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "resultsstate.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_list.h"
#include "velmora/output/outputvariable_registry.h"
#include "velmora/results/save_nprop_frame.h"

namespace vd = tnw::vr_data;
namespace bf = tnw::tnwbinaryfilemod;
namespace ovc = tnw::outputvariablecontrolmod;
using tnw::save_nprop::save_nprop;
using tnw::testing::ChildResult;
using tnw::testing::run_in_child;
using tnw::testing::TempDir;

namespace {

// The match is exact, so callers include the line feed where a message has to end there. An empty
// part would match any text.
bool holds_text(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Two sheets of two porous-medium nodes (node i + 2 above node i), saturated, one element holding
// all four nodes. Heads 1..4 at elevations 0, 0, 1, 1.
class NodalResults : public ::testing::Test {
  protected:
    TempDir dir;
    void SetUp() override {
        tnw::testing::resultsstartstate();
        // The expected names start with runo., so the trailing blanks have to be trimmed before a
        // name is put together.
        vd::prefix = "run  ";
        // nunk equals nn, as the porous-medium nodes are the only unknowns. Each sheet has nn / nz
        // = 2 nodes, which puts node 3 above node 1 and node 4 above node 2.
        vd::nn = 4, vd::nz = 2, vd::nunk = 4, vd::ne = 1, vd::nln = 4;
        vd::pm_s = 1, vd::pm_e = 4;
        vd::numwallnodepm = 0;
        vd::saturated = true;
        vd::steady_state = false;
        vd::sim_time = 10.0;
        vd::outputtimeindexwidth = 4;
        vd::hnew = {1.0, 2.0, 3.0, 4.0};
        vd::elev = {0.0, 0.0, 1.0, 1.0};
        vd::z = vd::elev;
        vd::in.allocate(4, 1);
        for (int k = 1; k <= 4; ++k) vd::in(k, 1) = k;
        // Longer than the four nodes: the property test raises nn to 6 without allocating again.
        vd::dr_prop.allocate(8);
        vd::dprop.allocate(8);
        vd::outfilewriter.init("cat.txt");
    }
    void TearDown() override { vd::outfilewriter.destroy(); }

    // Lists result files only: cat.txt and run.output_variable.control do not begin with runo. and
    // are passed over. Directory order is unspecified, so the names are sorted before tests
    // compare them with whole lists.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            const std::string n = e.path().filename().string();
            if (n.rfind("runo.", 0) == 0) out.push_back(n);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Ends the writer before the file is read, so it belongs after the last save_nprop call of a
    // test. TearDown then calls destroy() a second time, which the writer has to tolerate.
    std::string catalogue() {
        vd::outfilewriter.destroy();
        return dir.read("cat.txt");
    }
    // The vector is sized from the number of values in the file, so comparing it with an expected
    // vector checks the length as well. A header pointer, if given, receives the header text.
    static std::vector<double> r8(const std::string& name, std::string* header = nullptr) {
        std::vector<double> v(static_cast<std::size_t>(bf::numvals_r8_1d(name)));
        bf::read_r8_1d(name, static_cast<int>(v.size()), bf::Span1<double>(v), header);
        return v;
    }
    // The reader has to match the precision of the group: heads and densities are read with r8,
    // conductivities, permafrost and ice saturations with r4.
    static std::vector<float> r4(const std::string& name) {
        std::vector<float> v(static_cast<std::size_t>(bf::numvals_r4_1d(name)));
        bf::read_r4_1d(name, static_cast<int>(v.size()), bf::Span1<float>(v));
        return v;
    }
};

// Runs without the fixture, so it sets the width itself. It leaves the width at 1, and the reset
// in SetUp brings back 4 for the fixture tests.
TEST(OutputTimeIndex, PadsToTheWidthAndNeverDropsADigit) {
    vd::outputtimeindexwidth = 4;
    EXPECT_EQ(vd::outputtimeindex(7), "0007");
    EXPECT_EQ(vd::outputtimeindex(9999), "9999");
    // Output 10,001 keeps its own name instead of replacing the files of output 1.
    EXPECT_EQ(vd::outputtimeindex(10001), "10001");
    vd::outputtimeindexwidth = 1;
    EXPECT_EQ(vd::outputtimeindex(12), "12");
}

TEST_F(NodalResults, HeadFileHoldsHeadsWithTheTimeAndOneCatalogueLine) {
    ChildResult r =
        run_in_child([] { save_nprop(1, vd::nunk, vd::nprop_head, tnw::vr_data::timetext(false)); });
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    EXPECT_TRUE(holds_text(r.out, " Saving heads\n")) << r.out;
    EXPECT_TRUE(holds_text(r.out, " Saving pressure heads\n")) << r.out;
    std::string header;
    EXPECT_EQ(r8("runo.head_pm.0001", &header), (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
    const auto h = bf::parsetnwbinfileheader(header);
    EXPECT_EQ(std::stod(h.timestamp), 10.0);
    EXPECT_EQ(h.datatype, "R08");
    // Pressure head is head minus elevation: 1 - 0, 2 - 0, 3 - 1 and 4 - 1.
    EXPECT_EQ(r8("runo.pressure_head_pm.0001"), (std::vector<double>{1.0, 2.0, 2.0, 3.0}));
    const std::string cat = catalogue();
    EXPECT_TRUE(holds_text(cat, "runo.head_pm.0001,binary,nodal,real8,1,4,\"m\"\n")) << cat;
    // Compares the number of lines with the number of result files, which also covers the files
    // not named above.
    EXPECT_EQ(std::count(cat.begin(), cat.end(), '\n'), static_cast<long>(files().size())) << cat;
}

// A counter advanced before the switch counts output times, one advanced after it counts files.
TEST_F(NodalResults, CountersMoveBeforeOrAfterTheirSwitch) {
    struct Case {
        const char* off;
        int iphead, ipphead;
        std::vector<std::string> written;
    };
    // With head_pm off, iphead still moves to 1. With pressure_head_pm off, ipphead stays at 0,
    // because it moves only when its file is written.
    const std::vector<Case> cases = {
        {"head_pm", 1, 1, {"runo.depth2gwt_pm.0001", "runo.pressure_head_pm.0001"}},
        {"pressure_head_pm", 1, 0, {"runo.depth2gwt_pm.0001", "runo.head_pm.0001"}},
    };
    vd::impmat = true;  // no element water volumes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.off);
        for (const auto& f : files()) std::filesystem::remove(dir.path() / f);
        // save_nprop runs in this process, so without this the second case would go on counting
        // from the first and its names would not end in 0001.
        vd::iphead = vd::ipphead = vd::ipdepth2gwt = 0;
        // Drops the switch of the case before; head_pm would otherwise still be off in the second
        // case, which expects its file.
        ovc::nvars = 0;
        ovc::setpublicoutputvar(c.off, false);
        save_nprop(1, vd::nunk, vd::nprop_head, tnw::vr_data::timetext(false));
        EXPECT_EQ(vd::iphead, c.iphead);
        EXPECT_EQ(vd::ipphead, c.ipphead);
        EXPECT_EQ(files(), c.written);
    }
    // Selectors without a group write nothing and move no counter.
    for (const auto& f : files()) std::filesystem::remove(dir.path() / f);
    for (int code : {vd::fluid_flux_ch, vd::spec_fluid_flux_ch, 99}) save_nprop(1, vd::nunk, code, "t");
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(vd::iphead, 1);
}

// A continued run restarts exactly the counters of the output-variable list, so a row that counts
// must count with its variable's listed counter, and its variable must be listed at all.
TEST_F(NodalResults, ARowCountsOnlyWithItsListedVariablesCounter) {
    struct Case {
        const char* variable;
        int* counter;
        const char* stop;  // nullptr: the file is written
    };
    // A null counter is accepted for a listed variable but still stopped for an unlisted one, so
    // the listing is checked even when nothing is counted. Counters are told apart by address, not
    // by value: iphead and ipphead are both 0 here.
    const std::vector<Case> cases = {
        {"head_pm", &vd::iphead, nullptr},
        {"head_pm", nullptr, nullptr},
        {"head_pm", &vd::ipphead, "Output variable head_pm is counted apart from its counter in the list"},
        {"rain_olf", &vd::ipheado, "Output variable rain_olf is counted apart from its counter in the list"},
        {"no_such_variable", nullptr,
         "Output variable no_such_variable is written but not in the output-variable list"},
        {"no_such_variable", &vd::iphead,
         "Output variable no_such_variable is written but not in the output-variable list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + (c.counter ? " counted" : ""));
        // A rejected row ends the process, so each case gets a child and the loop can go on.
        ChildResult r = run_in_child([&c] {
            std::string index = "0003";
            tnw::save_nprop::frame::write(
                {c.variable, c.counter, "o.x.", "", "", "L"}, false, "t",
                [] { return tnw::save_nprop::frame::dr(1); }, index);
        });
        EXPECT_EQ(r.exited && r.status == 0, c.stop == nullptr) << r.err;
        if (c.stop) {
            EXPECT_TRUE(holds_text(r.err, c.stop)) << r.err;
        }
    }
}

TEST_F(NodalResults, SteadyStateTextsAndSharedNodeOverlandFiles) {
    ChildResult r = run_in_child([] {
        vd::steady_state = true;
        vd::impmat = true;
        // Overland nodes on the top sheet sharing the porous-medium unknowns.
        vd::overland_flow = true;
        vd::olf_scheme = 2;
        // The overland domain has no nodes of its own, only two shared ones. Their heads are those
        // of the partners named in link_olf2pm, nodes 3 and 4.
        vd::nnolf = 0, vd::nnolf_shared = 2;
        vd::link_olf2pm = {3, 4};
        vd::maxwaterdeptholf = {0.5, 0.25};
        vd::flowrateolf = {0.0, 0.0};
        vd::vwaterolfelem = {7.0};
        save_nprop(1, vd::nn, vd::nprop_head, tnw::vr_data::timetext(true));
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    EXPECT_TRUE(holds_text(r.out, " Saving steady-state heads\n")) << r.out;
    EXPECT_TRUE(holds_text(r.out, " Saving steady-state water depths overland flow\n")) << r.out;
    // No dual continuum, fractures, wells, tiles or channels: none of their files or messages.
    EXPECT_FALSE(holds_text(r.out, "dual")) << r.out;
    EXPECT_FALSE(holds_text(r.out, "exchange flux")) << r.out;
    // The whole list is compared, so an extra file fails too. impmat suppresses the element water
    // volumes of the porous medium, while those of overland flow are still written.
    EXPECT_EQ(files(), (std::vector<std::string>{"runo.depth2gwt_pm.0001", "runo.depth_olf.0001",
                                                 "runo.elem_water_volume_olf.0001", "runo.flow_rate_olf.0001",
                                                 "runo.head_olf.0001", "runo.head_pm.0001",
                                                 "runo.max_depth_olf.0001", "runo.pressure_head_pm.0001"}));
    std::string header;
    EXPECT_EQ(r8("runo.head_olf.0001", &header), (std::vector<double>{3.0, 4.0}));
    // A steady state puts this fixed time text in the header in place of the sim_time of 10.
    EXPECT_EQ(header.substr(0, 6), "1.e20 ");
    // Water depth is head minus elevation at the partner nodes: 3 - 1 and 4 - 1.
    EXPECT_EQ(r8("runo.depth_olf.0001"), (std::vector<double>{2.0, 3.0}));
}

// Environmental heads of a two-sheet column whose lower fluid is denser, by hand: the top sheet
// keeps its freshwater heads; below, h(i) = h(j) + (fw(i) - fw(j)) + dz - dz (rho_i + rho_j) / (2 rho).
TEST_F(NodalResults, EnvironmentalHeadsOfADenserLowerFluid) {
    vd::env_head_out = true, vd::density = true, vd::mean_age = false, vd::yvert = false;
    vd::irelconc = 0;
    vd::rho = 1000.0;
    vd::rhof = {1100.0, 1100.0, 1000.0, 1000.0};
    save_nprop(1, vd::nunk, vd::nprop_head, "t");
    const std::vector<double> env = r8("runo.envhead_pm.0001");
    ASSERT_EQ(env.size(), 4u);
    // The density ratio is 2100 / 2000 = 1.05, so node 1 gets 3 - 2 + 1 - 1.05 = 0.95. Node 2
    // below node 4 gets 4 - 2 + 1 - 1.05 = 1.95.
    const double below = 3.0 + (1.0 - 3.0) + 1.0 - 1.0 * (1100.0 + 1000.0) / 2000.0;
    EXPECT_DOUBLE_EQ(env[0], below);
    EXPECT_DOUBLE_EQ(env[1], 4.0 + (2.0 - 4.0) + 1.0 - 1.05);
    EXPECT_DOUBLE_EQ(env[2], 3.0);
    EXPECT_DOUBLE_EQ(env[3], 4.0);

    // One sheet: every node is on top and the environmental heads are the freshwater heads.
    vd::nz = 1;
    // The counter goes on from the first call in this process, so these files end in 0002.
    save_nprop(1, vd::nunk, vd::nprop_head, "t");
    EXPECT_EQ(r8("runo.envhead_pm.0002"), (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
}

TEST_F(NodalResults, EvapotranspirationCounterAndComponentsLine) {
    vd::nnolf = 1, vd::nndual = 0;
    vd::surf_evap = {2.0}, vd::pm_evap = {4.0}, vd::pm_trans = {6.0}, vd::tot_et = {8.0};
    // The fifth area belongs to the overland node, after the four porous-medium nodes. Its rates
    // are divided by this 2: surface evaporation gives 2 / 2 = 1 and the total gives 8 / 2 = 4.
    vd::bottom_leakage_area = {1.0, 1.0, 1.0, 1.0, 2.0};
    vd::pm_evap_3d = {1.0, 1.0, 1.0, 1.0}, vd::pm_trans_3d = vd::pm_evap_3d;
    vd::noderainarea = {1.0, 2.0, 4.0, 8.0};
    const char* names[] = {"ETEvap_olf",  "ETPmEvap_olf",     "ETPmTranspire_olf",
                           "ETPmEvap_3D", "ETPmTranspire_3D", "ETActual_olf"};
    ChildResult r = run_in_child([&] {
        // With all six names off, the first call writes and prints nothing but still moves ipet to
        // 1. The second call, with the total on, therefore writes 0002, and the third, with one
        // component added, writes 0003.
        for (const char* n : names) ovc::setpublicoutputvar(n, false);
        save_nprop(1, vd::nn, vd::et_output, "t");
        ovc::setpublicoutputvar("ETActual_olf", true);
        save_nprop(1, vd::nn, vd::et_output, "t");
        ovc::setpublicoutputvar("ETEvap_olf", true);
        save_nprop(1, vd::nn, vd::et_output, "t");
        // Checked in the child because the counter moved there; an abort reaches the parent as a
        // failed status.
        if (vd::ipet != 3) std::abort();
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    // The line about components comes from the third call only, as the total alone does not bring
    // it.
    EXPECT_EQ(r.out,
              " Saving Actual ET\n Saving ET components\n Saving ET surface water evaporation\n Saving "
              "Actual ET\n");
    // The next file written carries the number of the output time.
    EXPECT_EQ(files(), (std::vector<std::string>{"runo.ETActual_olf.0002", "runo.ETActual_olf.0003",
                                                 "runo.ETEvap_olf.0003"}));
    EXPECT_EQ(r8("runo.ETEvap_olf.0003"), (std::vector<double>{1.0}));
    EXPECT_EQ(r8("runo.ETActual_olf.0003"), (std::vector<double>{4.0}));
}

TEST_F(NodalResults, ConcentrationFilesOfEachSpecies) {
    vd::nsptot = 2;
    vd::spname = {"chloride", "a-species-with-a-long-name"};
    // Each species has its own counter: the next file of the first is 0003, that of the second
    // 0001.
    vd::ipconc = {2, 0};
    vd::is_colloid = {0, 0};
    vd::is_temperature = {0, 0};
    vd::simulate_redox_capacity = true;
    vd::cnew.allocate(8);
    for (int i = 1; i <= 8; ++i) vd::cnew(i) = 10.0 * i;
    vd::redox_capacity_nodal = vd::cnew;
    vd::masssorbedpm.allocate(4, 2);
    vd::overland_flow = true, vd::olf_scheme = 2, vd::nnolf = 0, vd::nnolf_shared = 2;
    vd::link_olf2pm = {3, 4};
    ovc::setpublicoutputvar("mass_sorbed_pm", false);
    ChildResult r = run_in_child([] {
        // Range and species number have to belong together: with four unknowns, species s takes 4
        // (s - 1) + 1 to 4 s, which is 5 to 8 for the second.
        save_nprop(1, 4, vd::concentration, "t", 1);
        save_nprop(5, 8, vd::concentration, "t", 2);
    });
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    EXPECT_EQ(r8("runo.conc_pm.chloride.0003"), (std::vector<double>{10.0, 20.0, 30.0, 40.0}));
    EXPECT_EQ(r8("runo.conc_pm.chloride-Redox.0003"), (std::vector<double>{10.0, 20.0, 30.0, 40.0}));
    // Species 2 of the shared-node overland domain is read at its partners' unknowns: cnew(nunk + link(j)).
    EXPECT_EQ(r8("runo.conc_olf.a-species-with-a-long-name.0001"), (std::vector<double>{70.0, 80.0}));
    EXPECT_FALSE(std::filesystem::exists("runo.ExchSolAdv_olf.chloride.0003"));
}

TEST_F(NodalResults, ChemicalComponentMessageAndFileWithoutCatalogueLine) {
    vd::ncspec = 12;
    vd::cname.allocate(12);
    for (auto& n : vd::cname) n = "Ca";
    vd::chemc.allocate(12 * 4);
    for (int i = 1; i <= 48; ++i) vd::chemc(i) = i;
    vd::ipchem.allocate(12);
    vd::ipchem.fill(0);
    // Component 12 lies at 11 * 4 + 1 = 45 to 48, and chemc holds its own indices, so the values
    // read back show which part was saved. All names are Ca, so only the number in the message
    // tells the components apart.
    ChildResult r = run_in_child([] { save_nprop(45, 48, vd::chemical_species, "t", 12); });
    ASSERT_TRUE(r.exited && r.status == 0) << r.err;
    EXPECT_EQ(r.out, " Saving concentrations species 12\n");
    EXPECT_EQ(r8("runo.conc_chem.Ca.0001"), (std::vector<double>{45.0, 46.0, 47.0, 48.0}));
    EXPECT_EQ(catalogue(), "");
}

// The parts share one process and build on each other: sizes and arrays that a part does not set
// are those left by the part before, so their order matters.
TEST_F(NodalResults, PropertyGroups) {
    // Two elements: one holds nodes 1-4, the other 3, 4 and two more.
    vd::nn = 6, vd::ne = 2;
    vd::in.allocate(4, 2);
    const int nodes[2][4] = {{1, 2, 3, 4}, {3, 4, 5, 6}};
    for (int e = 1; e <= 2; ++e)
        for (int k = 1; k <= 4; ++k) vd::in(k, e) = nodes[e - 1][k - 1];
    // Nodal values are averages over the elements that meet at a node. Nodes 3 and 4 belong to
    // both elements and get (1 + 3) / 2 = 2 for kxx and (4 + 8) / 2 = 6 for kzz; the others keep
    // the value of their one element.
    vd::el_kxx = {1.0, 3.0}, vd::el_kyy = {2.0, 6.0}, vd::el_kzz = {4.0, 8.0};
    save_nprop(1, vd::nn, vd::hydraulic_cond, "t");
    EXPECT_EQ(r4("runo.kxx.0001"), (std::vector<float>{1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(r4("runo.kzz.0001"), (std::vector<float>{4, 4, 6, 6, 8, 8}));

    // Permafrost: at the initial conductivity 0, at the frozen one 1, other elements 0.
    vd::ne = 3;
    vd::num_perm_elems = 2;
    // These are element numbers, while the second index of perm_k_init is the position in this
    // list: position 2 is element 3.
    vd::jperm = {1, 3};
    vd::perm_k_init.allocate(3, 2);
    vd::perm_k_init(1, 1) = 10.0, vd::perm_k_init(1, 2) = 10.0;
    vd::perm_k = {2.0, 2.0, 2.0};
    // Element 1 is still at its initial 10 and gives 0, element 3 has reached the frozen 2 and
    // gives 1. Element 2 is not in jperm and gives 0 although its 5 lies between the two.
    vd::kxx = {10.0, 5.0, 2.0};
    save_nprop(1, vd::ne, vd::permafrost, "t");
    EXPECT_EQ(r4("runo.permafrost_pm.0001"), (std::vector<float>{0, 0, 1}));

    // Density from the relative concentration: rho at 0, rho (1 + gamdens) at cmax.
    vd::nn = 2, vd::nunk = 2;
    vd::density = true, vd::irelconc = 1, vd::rho = 1000.0, vd::gamdens = 0.25, vd::cmax = 4.0;
    vd::affects_fluid_props = {1};
    vd::cnew = {0.0, 4.0};
    save_nprop(1, vd::nn, vd::fluid_dens, "t");
    // The second node has 1000 * (1 + 0.25 * 4 / 4) = 1250; the first has concentration 0 and
    // keeps rho.
    EXPECT_EQ(r8("runo.fluid_density_pm.0001"), (std::vector<double>{1000.0, 1250.0}));

    // The dual ice saturation takes the index of the porous-medium file without moving it.
    vd::dual_continuum = true, vd::no_freezing_dual = false, vd::dual_freezing_by_pm_temperature = true;
    vd::nndual = 1;
    vd::nodal_ice_sat = {0.5, 0.25}, vd::nodal_ice_sat_dual = {0.75};
    vd::ipicesat = 2;
    // The order matters: the porous-medium call moves the counter from 2 to 3 and the dual call
    // reuses the 3. The other way round, the dual file would be numbered 0002.
    for (int code : {vd::nprop_ice_sat, vd::nprop_ice_sat_dual}) save_nprop(1, vd::nn, code, "t");
    EXPECT_EQ(vd::ipicesat, 3);
    EXPECT_EQ(r4("runo.ice_sat_dual.0003"), (std::vector<float>{0.75f}));

    // Topography: the zone file is catalogued as int4 without a unit, with the nodal file's index.
    vd::gotvtopoupdatezone = true;
    vd::overland_flow = false;
    // One zone for each of the three elements left from the permafrost part; the nodal file has
    // two values because nn is still 2.
    vd::iprop = {2, 1, 2};
    save_nprop(1, vd::nn, vd::timevarying_topo, "t");
    const std::string cat = catalogue();
    EXPECT_TRUE(holds_text(cat, "runo.tvtopo_zone_pm.0001,binary,cell-centered,int4,1,3,\"\"\n")) << cat;
    EXPECT_TRUE(holds_text(cat, "runo.tvtopo_pm.0001,binary,nodal,real8,1,2,")) << cat;
    EXPECT_FALSE(holds_text(cat, "kxx")) << cat;
}

// The control file read at start-up switches each group's files by their names: "no" writes none
// of the name's files, "yes" writes them.
TEST_F(NodalResults, ControlFileSwitchesTheFilesOfEachName) {
    struct Case {
        const char* name;
        int selector;
        std::function<void()> state;
        std::vector<std::string> stems;  // the files of the name
    };
    // One value for each of the four nodes. The numbers do not matter, as this test looks only at
    // which files exist.
    const auto nodal = [](tnw::rt::Array<double>& a) { a = {0.1, 0.2, 0.3, 0.4}; };
    const std::vector<Case> cases = {
        {"head_pm", vd::nprop_head, [] {}, {"runo.head_pm."}},
        {"pressure_head_pm", vd::nprop_head, [] {}, {"runo.pressure_head_pm."}},
        {"depth2gwt_pm", vd::nprop_head, [] {}, {"runo.depth2gwt_pm."}},
        {"saturation_pm",
         vd::nprop_saturation,
         [&] { nodal(vd::satpm_nod), nodal(vd::volwatercontentpm); },
         {"runo.sat_pm."}},
        {"vol_water_content_pm",
         vd::nprop_saturation,
         [&] { nodal(vd::satpm_nod), nodal(vd::volwatercontentpm); },
         {"runo.vwc_pm."}},
        {"ETActual_olf",
         vd::et_output,
         [] {
             vd::nnolf = 1, vd::nndual = 0;
             vd::surf_evap = {2.0}, vd::pm_evap = {4.0}, vd::pm_trans = {6.0}, vd::tot_et = {8.0};
             vd::bottom_leakage_area = {1.0, 1.0, 1.0, 1.0, 2.0};
             vd::pm_evap_3d = {1.0, 1.0, 1.0, 1.0}, vd::pm_trans_3d = vd::pm_evap_3d;
             vd::noderainarea = {1.0, 2.0, 4.0, 8.0};
         },
         {"runo.ETActual_olf."}},
        {"conc_pm",
         vd::concentration,
         [] {
             vd::nsptot = 1;
             vd::spname = {"chloride"};
             vd::ipconc = {0};
             vd::is_colloid = {0};
             vd::is_temperature = {0};
             vd::cnew = {1.0, 2.0, 3.0, 4.0};
             vd::masssorbedpm.allocate(4, 1);
         },
         {"runo.conc_pm.chloride."}},
        {"ice_sat_pm", vd::nprop_ice_sat, [&] { nodal(vd::nodal_ice_sat); }, {"runo.ice_sat_pm."}},
        {"compact_pm", vd::nodal_compaction, [&] { nodal(vd::compaction); }, {"runo.compact_pm."}},
        {"porosity_pm", vd::matrix_porosity, [&] { nodal(vd::nodal_por); }, {"runo.por_pm."}},
    };
    vd::impmat = true;  // no element water volumes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs in this process and is not undone: nnolf, for one, stays 1 for the cases after
        // evapotranspiration.
        c.state();
        for (const char* state : {"no", "yes"}) {
            for (const auto& f : files()) std::filesystem::remove(dir.path() / f);
            // The registry is emptied before the control file is read, so that a switch from the
            // pass before cannot decide this one.
            ovc::vars.deallocate();
            ovc::nvars = 0;
            ovc::sorted = false;
            dir.write("run.output_variable.control", std::string(c.name) + " " + state + "\n");
            tnw::checkoutputvarcontrolfile();
            // The last argument is the species number, which the concentration case needs.
            ChildResult r = run_in_child([&] { save_nprop(1, vd::nn, c.selector, "t", 1); });
            ASSERT_TRUE(r.exited && r.status == 0) << r.err;
            for (const std::string& stem : c.stems) {
                const std::vector<std::string> f = files();
                // Only the stem is compared, without the output number. Other files of the same
                // group may be present, since the control file names just one variable.
                const bool written = std::any_of(f.begin(), f.end(),
                                                 [&](const std::string& n) { return n.starts_with(stem); });
                EXPECT_EQ(written, std::string(state) == "yes") << stem;
            }
        }
    }
}

}  // namespace
