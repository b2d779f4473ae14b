// Rows of the observation wells after an accepted transient step: flow rows, the isotherm line and
// the concentration rows of each mobile species.
#include "velmora/results/obsseries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "resultsstate.h"
#include "rt/units.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/results/obspoints.h"
#include "velmora/water_age/trackwateragemod.h"

namespace vd = tnw::vr_data;
using tnw::testing::TempDir;

namespace {

// Expected in the partner columns of a node that has no partner. The columns stay in the row, so
// the rows of a well keep the same width.
constexpr double M = -999.0;

// Opens an empty file on a unit not used before by this helper; the static counter rises with each
// call. Status replace matters because the table tests open the same names for each case and must
// not find rows of the case before.
int open_series_text(const std::string& name) {
    static int unit = 500;
    tnw::rt::OpenOptions o;
    o.status = tnw::rt::OpenStatus::replace;
    tnw::rt::open(++unit, name, o);
    return unit;
}

// Stops at the first token that is not a number, so on a zone line the result is empty.
std::vector<double> series_numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

// Splits at the newlines and drops them. An empty line inside the text still counts, while an
// empty file gives no lines at all.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// Two node columns of three sheets: node n lies in sheet (n - 1) / 2 and column (n - 1) % 2 + 1,
// at x = column - 1 and z = sheet + column / 10 (so the top node of each column has its own z).
// Well "P1" is node 2, well "W" the column 2, 4, 6. Unknowns 7..12 are partners of other domains;
// unknown u holds the head 1 + u, species s the concentration 100 s + u.
class ObsWells : public ::testing::Test {
  protected:
    TempDir dir;
    // The table tests also call this between their cases, so it must bring back the arrays and
    // switches that a case may have changed.
    void SetUp() override {
        tnw::testing::resultsstartstate();
        vd::nn = 6, vd::nz = 3, vd::nunk = 12;
        vd::x.allocate(6), vd::y.allocate(6), vd::z.allocate(6);
        for (int n = 1; n <= 6; ++n) {
            const int col = (n - 1) % 2 + 1;
            // Example: node 4 has column 2 and sheet 1, hence x = 1 and z = 1 + 0.2 = 1.2. The top
            // of column 2 is node 6 at z = 2.2.
            vd::x(n) = col - 1, vd::y(n) = 0.0, vd::z(n) = (n - 1) / 2 + 0.1 * col;
        }
        vd::elev = vd::z;
        vd::hnew.allocate(12);
        for (int u = 1; u <= 12; ++u) vd::hnew(u) = 1.0 + u;
        vd::saturated = true;
        vd::steady_state = false;
        vd::sim_time = 2.5;
        // A well with one node writes its zone line in the first step of a run and then just adds
        // rows, so this flag decides whether that line appears.
        vd::first_timestep = true;
        vd::appendoutput = vd::pestfiles = vd::isotherm = false;
        vd::dual_continuum = vd::overland_flow = vd::fractures = vd::density = false;
        vd::dual_porosity = vd::isotope_fractionation = vd::simulate_redox_capacity = false;
        vd::nobsw = 2;
        vd::obs_well_name = {"P1", "W"};
        vd::nn_obsw = {1, 3};
        // One row per well, with its nodes from bottom to top. P1 uses a single entry, as nn_obsw
        // says, and the rest of its row is left unset.
        vd::jobs.allocate(2, 3);
        vd::jobs(1, 1) = 2;
        vd::jobs(2, 1) = 2, vd::jobs(2, 2) = 4, vd::jobs(2, 3) = 6;
        // A link of 0 means that the node has no partner in that domain. A case enters the number
        // of an unknown for the nodes that should have one.
        vd::link_pm2d.allocate(6), vd::link_pm2d.fill(0);
        vd::link_pm2olf.allocate(6), vd::link_pm2olf.fill(0);
        vd::link_pm2frac.allocate(6), vd::link_pm2frac.fill(0);
        vd::nspeciesmob = 2, vd::nsptot = 2;
        vd::cnew.allocate(24);
        vd::cimnew.allocate(24);
        vd::redox_capacity_nodal.allocate(24);
        for (int s = 1; s <= 2; ++s)
            for (int u = 1; u <= 12; ++u) {
                // Each species takes a block of 12 entries, one per unknown. Species 2 at unknown
                // 4 is entry 16 and holds 204, with 102 as its immobile value and 51 as its redox
                // capacity.
                const int i = (s - 1) * 12 + u;
                vd::cnew(i) = 100.0 * s + u;
                vd::cimnew(i) = 0.5 * vd::cnew(i);
                vd::redox_capacity_nodal(i) = 0.25 * vd::cnew(i);
            }
        vd::is_colloid = {0, 0};
    }

    // The units follow the order of the wells: P1 first, then W.
    void open_flow() { vd::iobs = {open_series_text("p1.dat"), open_series_text("w.dat")}; }
    // The file name carries the well and then the species, so c21.dat is well W with species 1.
    void open_conc() {
        vd::iobswc.allocate(2, 2);
        for (int w = 1; w <= 2; ++w)
            for (int s = 1; s <= 2; ++s)
                vd::iobswc(w, s) = open_series_text("c" + std::to_string(w) + std::to_string(s) + ".dat");
    }
    // Has to run before a test reads the files back. The concentration units are skipped while
    // iobswc is unallocated, as it can be when a test opens flow files alone.
    void close_all() {
        for (int w = 1; w <= vd::iobs.size(); ++w) tnw::rt::close(vd::iobs(w));
        if (vd::iobswc.allocated())
            for (int w = 1; w <= 2; ++w)
                for (int s = 1; s <= 2; ++s) tnw::rt::close(vd::iobswc(w, s));
    }
};

// One set of switches with the row it should give. set runs after SetUp and changes the shared
// state; row computes the expected values from the node number, apart from the output code.
struct RowCase {
    const char* label;
    std::function<void()> set;
    // The values of the row of node n of well W, without its position columns.
    std::function<std::vector<double>(int n)> row;
};

// Compares the three rows of well W with the case. skip is the number of lines before them, here
// the zone line, and the total line count is checked so that an extra or lost row fails as well.
void expect_rows(const std::string& text, const RowCase& c, std::size_t skip) {
    const std::vector<std::string> l = lines(text);
    ASSERT_EQ(l.size(), skip + 3) << text;
    const int nodes[] = {2, 4, 6};
    for (int k = 0; k < 3; ++k) {
        const int n = nodes[k];
        std::vector<double> want = c.row(n);
        // The position columns close the row: x, y, z, the z of the top node of the column, and
        // the node number. For node 4 they are 1, 0, 1.2, 2.2 and 4.
        for (double v : {vd::x(n), vd::y(n), vd::z(n), vd::z(6), double(n)}) want.push_back(v);
        const std::vector<double> got = series_numbers(l[skip + k]);
        // A fatal check, since the loop below indexes both vectors by the length of want.
        ASSERT_EQ(got.size(), want.size()) << l[skip + k];
        // The tolerance grows with the value because the rows print a fixed number of digits. For
        // -999 it is 1e-6.
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1e-9 * (1 + std::abs(want[i])))
                << "column " << i + 1 << " of " << l[skip + k];
    }
}

// Repeats the rule by which SetUp fills hnew, so h(7) = 8 is the head of the partner at unknown 7.
double h(int u) {
    return 1.0 + u;
}

TEST_F(ObsWells, FlowRowsOverSwitchSets) {
    const std::vector<RowCase> cases = {
        {"saturated: the head and the head less the elevation", [] {},
         [](int n) {
             return std::vector<double>{h(n), h(n) - vd::z(n)};
         }},
        {"unsaturated with ice and evapotranspiration",
         [] {
             vd::saturated = false;
             vd::freezing_thawing = vd::evapotranspiration = true;
             for (auto* a : {&vd::satpm_nod, &vd::volwatercontentpm, &vd::temperature_pm, &vd::nodal_ice_sat,
                             &vd::pm_trans_3d, &vd::pm_evap_3d})
                 a->allocate(6);
             for (int n = 1; n <= 6; ++n) {
                 vd::satpm_nod(n) = 0.1 * n, vd::volwatercontentpm(n) = 0.05 * n;
                 vd::temperature_pm(n) = 10.0 + n, vd::nodal_ice_sat(n) = 0.01 * n;
                 vd::pm_trans_3d(n) = 0.2 * n, vd::pm_evap_3d(n) = 0.3 * n;
             }
         },
         [](int n) {
             // In an unsaturated run hnew holds the pressure head, so the elevation is added for
             // the first column: node 2 gives 3 + 0.2 = 3.2 and then 3. Saturation, water content,
             // temperature, ice, transpiration and evaporation follow in this order.
             return std::vector<double>{h(n) + vd::z(n), h(n),     0.1 * n, 0.05 * n,
                                        10.0 + n,        0.01 * n, 0.2 * n, 0.3 * n};
         }},
        {"dual partner at the top node only, unsaturated with dual ice",
         [] {
             vd::saturated = false;
             vd::dual_continuum = vd::freezing_thawing = vd::dual_freezing_by_pm_temperature = true;
             vd::link_pm2d(6) = 7;  // the first dual node
             for (auto* a : {&vd::satpm_nod, &vd::volwatercontentpm, &vd::temperature_pm, &vd::nodal_ice_sat})
                 a->allocate(6), a->fill(0.0);
             // One entry each is enough: unknown 7 comes right after the six nodes, so it is entry
             // 7 - 6 = 1 of the dual arrays.
             vd::satpmd_nod = {0.9}, vd::volwatercontentdual = {0.4}, vd::nodal_ice_sat_dual = {0.7};
         },
         [](int n) {
             // The four zeros are the porous-medium columns that the case filled with 0.
             std::vector<double> r{h(n) + vd::z(n), h(n), 0, 0, 0, 0};
             if (n == 6)
                 r.insert(r.end(), {h(7) + vd::z(6), h(7), 0.9, 0.4, 0.7});
             else
                 r.insert(r.end(), {M, M, M, M, M});
             return r;
         }},
        {"overland sharing the porous-medium node repeats H and P",
         [] {
             vd::overland_flow = true;
             // With this scheme the row repeats the values of the node itself, though each entry
             // of link_pm2olf is still 0.
             vd::olf_scheme = 2;
         },
         [](int n) {
             return std::vector<double>{h(n), h(n) - vd::z(n), h(n), h(n) - vd::z(n)};
         }},
        {"channel partner with its incision depth",
         [] {
             vd::channelsexist = true;
             vd::chancplscheme = 1;
             vd::pmchanlink.allocate(6), vd::pmchanlink.fill(0);
             vd::pmchanlink(6) = 8;
             // Unknown 8 becomes the first channel unknown, so the partner of node 6 reads entry 1
             // of the incision depths.
             vd::chanstartnunk = 8;
             vd::chanincisiondepthnodal = {0.5};
         },
         [](int n) {
             std::vector<double> r{h(n), h(n) - vd::z(n)};
             if (n == 6)
                 r.insert(r.end(), {h(8), h(8) - 0.5});
             else
                 r.insert(r.end(), {M, M});
             return r;
         }},
        {"water ages of the node and of its overland partner",
         [] {
             tnw::trackwateragemod::trackwaterage = true;
             tnw::trackwateragemod::agenew.allocate(12);
             for (int u = 1; u <= 12; ++u) tnw::trackwateragemod::agenew(u) = 100.0 + u;
             vd::overland_flow = true;
             // Unlike scheme 2 above, this one takes the overland values through link_pm2olf, so
             // nodes 2 and 6 have no partner here.
             vd::olf_scheme = 1;
             vd::link_pm2olf(4) = 9;
         },
         [](int n) {
             std::vector<double> r{h(n), h(n) - vd::z(n), 100.0 + n};
             if (n == 4)
                 r.insert(r.end(), {h(9), h(9) - vd::z(4), 109.0});
             else
                 r.insert(r.end(), {M, M, M});
             return r;
         }},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The fixture object and its directory stay the same through the loop, so the state is set
        // up by hand for each case, before its own switches are applied.
        TearDown();
        SetUp();
        c.set();
        open_flow();
        tnw::writetransientobspoints();
        close_all();
        expect_rows(dir.read("w.dat"), c, 1);
        // SetUp does not itself assign each of these switches, and the state outlives the test, so
        // what a case raised is lowered here.
        vd::saturated = true;
        vd::freezing_thawing = vd::evapotranspiration = vd::dual_continuum = vd::overland_flow = false;
        vd::dual_freezing_by_pm_temperature = vd::channelsexist = false;
        tnw::trackwateragemod::trackwaterage = false;
    }
}

TEST_F(ObsWells, ZoneLinesTimeColumnAndEstimationLines) {
    vd::pestfiles = true;
    vd::ipesth = open_series_text("obs.dat");
    vd::flux1d_pest.allocate(6), vd::flux1d_pest.fill(0.0);
    // A single value other than zero, to find the right column and node in the estimation line
    // checked below.
    vd::flux1d_pest(4) = -0.125;
    open_flow();
    tnw::writetransientobspoints();
    vd::first_timestep = false;
    vd::sim_time = 5.0;
    tnw::writetransientobspoints();
    close_all();
    tnw::rt::close(vd::ipesth);

    const std::vector<std::string> p = lines(dir.read("p1.dat"));
    // One zone line and a row for each of the two steps: the zone of a one-node well is not opened
    // again.
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0], "ZONE T=\"P1\"");
    EXPECT_EQ(p[1].substr(0, 43), " 2.500000000000000E+000   3.0000000000E+000");
    EXPECT_EQ(p[2].substr(0, 23), " 5.000000000000000E+000");
    const std::vector<std::string> w = lines(dir.read("w.dat"));
    // Well W writes a new zone in each step, so there are 2 * (1 + 3) = 8 lines.
    ASSERT_EQ(w.size(), 8u);
    EXPECT_EQ(w[0], "ZONE T=\"W\", SOLUTIONTIME=2.50000000000000, I=3");
    EXPECT_EQ(w[1].substr(0, 20), "   3.0000000000E+000");  // no time: the head first
    EXPECT_EQ(w[1].substr(w[1].size() - 2), " 2");
    EXPECT_EQ(w[4], "ZONE T=\"W\", SOLUTIONTIME=5.00000000000000, I=3");
    const std::vector<std::string> obs = lines(dir.read("obs.dat"));
    ASSERT_EQ(obs.size(), 8u);  // every node of every well, every step
    // The lines run well by well, so index 2 is the second node of W, after P1's node and W's
    // first. It holds the time, the head 5 of node 4, its flux1d_pest value, x, y, z, the well
    // index, the node and the name.
    EXPECT_EQ(obs[2],
              " 2.500000000000000E+000   5.0000000000E+000  -1.2500000000E-001   1.0000000000E+000"
              "   0.0000000000E+000   1.2000000000E+000 2 4 W");

    // A continued run that appends keeps adding to the one-node zone of the earlier run.
    vd::appendoutput = true;
    vd::first_timestep = true;
    vd::pestfiles = false;
    open_flow();
    tnw::writetransientobspoints();
    close_all();
    vd::appendoutput = false;
    // Just the row is written, without a zone line, although this counts as a first step.
    EXPECT_EQ(lines(dir.read("p1.dat")).size(), 1u);
    // A well with several nodes still starts a zone when output is appended, because its zones
    // belong to single times.
    EXPECT_EQ(lines(dir.read("w.dat"))[0].substr(0, 11), "ZONE T=\"W\",");
}

TEST_F(ObsWells, IsothermCrossingsByHand) {
    struct Case {
        const char* label;
        double h2, h4, h6;  // heads of the well's nodes, bottom to top
        // These are z values along the well, not distances below its top. 1000 fills the place of
        // a crossing that was not found.
        double depth1, depth2;
    };
    // tiso = 10; the nodes lie at z = 0.2, 1.2, 2.2.
    const std::vector<Case> cases = {
        {"crossed between the second and third node only", 12.0, 11.0, 8.0, 1.2 + (1.0 / 3.0), 1000.0},
        {"crossed twice", 12.0, 8.0, 11.0, 0.2 + 0.5, 1.2 + 2.0 / 3.0},
        {"a head equal to the value is no crossing", 12.0, 10.0, 8.0, 1000.0, 1000.0},
        {"not crossed", 12.0, 11.0, 10.5, 1000.0, 1000.0},
    };
    // A single well replaces the two of SetUp, so one unit in iobs and one in iiso are enough.
    vd::nobsw = 1;
    vd::obs_well_name = {"W"};
    vd::nn_obsw = {3};
    vd::jobs.allocate(1, 3);
    vd::jobs(1, 1) = 2, vd::jobs(1, 2) = 4, vd::jobs(1, 3) = 6;
    vd::isotherm = true;
    vd::tiso = {10.0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        vd::hnew(2) = c.h2, vd::hnew(4) = c.h4, vd::hnew(6) = c.h6;
        vd::iobs = {open_series_text("w.dat")};
        vd::iiso = {open_series_text("iso.dat")};
        tnw::writetransientobspoints();
        tnw::rt::close(vd::iobs(1));
        tnw::rt::close(vd::iiso(1));
        const std::string line = dir.read("iso.dat");
        const std::vector<double> v = series_numbers(line);
        // The line holds the time, the value looked for and the two crossings, whether found or
        // not.
        ASSERT_EQ(v.size(), 4u) << line;
        EXPECT_EQ(line.substr(0, 23), " 2.500000000000000E+000");
        EXPECT_EQ(v[1], 10.0);
        EXPECT_NEAR(v[2], c.depth1, 1e-9);
        EXPECT_NEAR(v[3], c.depth2, 1e-9);
    }
    vd::isotherm = false;
}

TEST_F(ObsWells, ConcentrationRowsOverSwitchSets) {
    // Repeats the rule of SetUp for the concentrations: c(2, 4) = 204.
    const auto c = [](int s, int u) { return 100.0 * s + u; };
    const std::vector<RowCase> cases = {
        {"one value", [] {}, [c](int n) { return std::vector<double>{c(1, n)}; }},
        {"dual porosity wins over a colloid",
         [] {
             vd::dual_porosity = true;
             // Both switches ask for a second column. The row must hold the immobile value, and
             // csolid is not set by this case.
             vd::is_colloid(1) = 1;
         },
         [c](int n) {
             return std::vector<double>{c(1, n), 0.5 * c(1, n)};
         }},
        {"dual colloid with a partner at the top node only",
         [] {
             vd::is_colloid(1) = 1;
             vd::dual_continuum = true;
             vd::link_pm2d(6) = 7;
             vd::csolid.allocate(6, 2), vd::csolid_dual.allocate(6, 2);
             // The dual solid phase is stored by porous-medium node, not by dual unknown: node 6
             // reads 20 * 6 = 120 while its dual concentration comes from unknown 7, which is 107.
             for (int n = 1; n <= 6; ++n) vd::csolid(n, 1) = 10.0 * n, vd::csolid_dual(n, 1) = 20.0 * n;
         },
         [c](int n) {
             std::vector<double> r{c(1, n), 10.0 * n};
             if (n == 6)
                 r.insert(r.end(), {c(1, 7), 120.0});
             else
                 r.insert(r.end(), {M, M});
             return r;
         }},
        {"overland sharing the porous-medium node repeats its value",
         [] {
             vd::overland_flow = true;
             vd::olf_scheme = 2;
         },
         [c](int n) {
             return std::vector<double>{c(1, n), c(1, n)};
         }},
        {"fracture value before the fluid density of species 2 and the viscosity",
         [] {
             vd::fractures = true;
             vd::frac_scheme = 1;
             vd::link_pm2frac(4) = 10;
             vd::density = true;
             // Selects species 2 for the density, even in the rows written for species 1.
             vd::irelconc = 2;
             vd::gamdens = 0.5;
             vd::cmax = 400.0;
             vd::viscf.allocate(12);
             for (int u = 1; u <= 12; ++u) vd::viscf(u) = 1e-3 * u;
         },
         [c](int n) {
             // For node 4 the density column is 1 + 0.5 * 204 / 400 = 1.255 and the viscosity
             // 0.004. Both follow the node itself and not its fracture partner at unknown 10.
             return std::vector<double>{c(1, n), n == 4 ? c(1, 10) : M, 1.0 + 0.5 * c(2, n) / 400.0,
                                        1e-3 * n};
         }},
        {"redox capacity after the pair of a dual-porosity run",
         [] { vd::dual_porosity = vd::simulate_redox_capacity = true; },
         [c](int n) {
             return std::vector<double>{c(1, n), 0.5 * c(1, n), 0.25 * c(1, n)};
         }},
        {"redox capacity after the pair of a colloid",
         [] {
             vd::simulate_redox_capacity = true;
             vd::is_colloid(1) = 1;
             vd::csolid.allocate(6, 2);
             for (int n = 1; n <= 6; ++n) vd::csolid(n, 1) = 10.0 * n;
         },
         [c](int n) {
             return std::vector<double>{c(1, n), 10.0 * n, 0.25 * c(1, n)};
         }},
        {"age species from the travel-time values in node order, over both wells",
         [] {
             vd::travel_time = true;
             vd::age_isp = 1;
             vd::tt_pdf = {1.0};
             // The values lie in one run over the wells, so the rows of W must start at the second
             // entry, past P1.
             vd::owpdf = {7.0, 8.0, 9.0, 10.0};  // P1's node, then W's three
         },
         [](int n) { return std::vector<double>{7.0 + n / 2}; }},
    };
    for (const RowCase& k : cases) {
        SCOPED_TRACE(k.label);
        TearDown();
        SetUp();
        k.set();
        open_conc();
        tnw::writetransportobspoints(1);
        close_all();
        expect_rows(dir.read("c21.dat"), k, 1);
        vd::dual_porosity = vd::dual_continuum = vd::overland_flow = vd::fractures = vd::density = false;
        vd::simulate_redox_capacity = vd::travel_time = false;
        vd::irelconc = 0, vd::age_isp = 0;
    }
}

TEST_F(ObsWells, ConcentrationZonesPerSpeciesAndEstimationLines) {
    vd::pestfiles = true;
    vd::ipestc = open_series_text("obc.dat");
    open_conc();
    // One call writes one species for both wells, so the estimation file holds the four lines of
    // species 1 and then the four of species 2.
    for (int s = 1; s <= 2; ++s) tnw::writetransportobspoints(s);
    close_all();
    tnw::rt::close(vd::ipestc);
    for (int s = 1; s <= 2; ++s) {
        const std::vector<std::string> p = lines(dir.read("c1" + std::to_string(s) + ".dat"));
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0], "ZONE T=\"P1\"");
        // The row of P1 starts with the time. Its sixth value, 2.2, is the z of the top node 6 of
        // the column, although the well itself has just node 2.
        EXPECT_EQ(series_numbers(p[1]), (std::vector<double>{2.5, 100.0 * s + 2, 1, 0, 0.2, 2.2, 2}));
        const std::vector<std::string> w = lines(dir.read("c2" + std::to_string(s) + ".dat"));
        ASSERT_EQ(w.size(), 4u);
        EXPECT_EQ(w[0], "ZONE T=\"W\", SOLUTIONTIME=2.50000000000000, I=3");
        EXPECT_EQ(series_numbers(w[3])[0], 100.0 * s + 6);
    }
    const std::vector<std::string> obc = lines(dir.read("obc.dat"));
    ASSERT_EQ(obc.size(), 8u);
    // Index 4 is the first line of species 2. The numbers after the coordinates are the species,
    // the well and the node.
    EXPECT_EQ(obc[4],
              " 2.500000000000000E+000   2.0200000000E+002   1.0000000000E+000   0.0000000000E+000"
              "   2.0000000000E-001 2 1 2 P1");
}

TEST_F(ObsWells, DetectionMark) {
    struct Case {
        const char* label;
        std::function<void()> set;
        // To be compared with the 104 that node 4 holds for species 1, unless a case raises
        // another value there.
        double threshold;
        bool marked;  // the mark on the row of node 4
    };
    const std::vector<Case> cases = {
        {"porous-medium value above", [] {}, 103.5, true},
        {"equal is not above", [] {}, 104.0, false},
        {"immobile value above in a dual-porosity run",
         [] {
             vd::dual_porosity = true;
             vd::cimnew(4) = 500.0;
         },
         400.0, true},
        {"overland partner above with a shared-node scheme",
         [] {
             vd::overland_flow = true;
             vd::olf_scheme = 2;
             // The partner counts for the mark through its link even under scheme 2, where the row
             // itself repeats the value of the node. Entry 11 of cnew belongs to species 1.
             vd::link_pm2olf(4) = 11;
             vd::cnew(11) = 500.0;
         },
         400.0, true},
        {"dual-continuum partner above",
         [] {
             vd::dual_continuum = true;
             vd::link_pm2d(4) = 8;
             vd::cnew(8) = 500.0;
         },
         400.0, true},
        {"nothing above", [] {}, 400.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        c.set();
        vd::obs_nodes_flagged_on_detection = true;
        vd::detection_threshold_conc = c.threshold;
        open_conc();
        tnw::writetransportobspoints(1);
        close_all();
        // Index 2 is the row of node 4, after the zone line and the row of node 2.
        const std::string row = lines(dir.read("c21.dat"))[2];
        const std::string mark = " 4 > detection threshold";
        // The length is tested first because the difference of the two sizes is unsigned and would
        // wrap for a row shorter than the mark.
        EXPECT_EQ(row.size() >= mark.size() && row.substr(row.size() - mark.size()) == mark, c.marked) << row;
        vd::dual_porosity = vd::overland_flow = vd::dual_continuum = vd::obs_nodes_flagged_on_detection =
            false;
    }
}

}  // namespace
