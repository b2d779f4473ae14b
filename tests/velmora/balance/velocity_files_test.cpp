/*
 * Runs the flux, well and rain/snowmelt writers on three small elements and reads their binary
 * files back, together with the catalogue and the listing. The fixture fills the global arrays
 * with values that tell the sources apart, so a wrong porosity, saturation or flux array changes
 * the numbers. The writers advance a counter per family, which names the file, and add a line to
 * the catalogue. Tests rely on the counters starting from the fixture's zeros and read the
 * catalogue after their last output.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "rt/array.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "support/tempdir.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "tnwcommon/outputfiles/outfiletrackermod.h"
#include "tnwcommon/units/tnwunits.h"
#include "velmora/balance/flux_fields.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_registry.h"

namespace vd = tnw::vr_data;
namespace bf = tnw::tnwbinaryfilemod;
namespace ovc = tnw::outputvariablecontrolmod;
using tnw::testing::TempDir;

namespace {

// The simulation time as the first word of a file header.
std::string time_word(double t) {
    // The list text may be padded on both sides. Callers compare the word plus one blank with the
    // start of the header, so a longer number that merely begins with the same digits fails.
    const std::string s = tnw::rt::list_text(t);
    return tnw::rt::rtrim(s.substr(s.find_first_not_of(' ')));
}

// Three elements of zones 2, 1, 2 with fluxes that differ per element and per tetrahedron.
class VelocityFiles : public ::testing::Test {
  protected:
    // Relative names such as cat.txt and mo.v_pm.0001 end up in this folder. As a member it exists
    // before SetUp opens the catalogue.
    TempDir dir;
    void SetUp() override {
        vd::prefix = "m";
        vd::ne = 3;
        vd::iprop = {2, 1, 2};
        vd::iprop_dual = {0, 0, 0};
        vd::vx = {1.0, -2.0, 3.0e-7};
        vd::vy = {0.5, 0.25, 0.125};
        vd::vz = {-1.0, 4.0, 0.1};
        vd::vxtet = {7.0, 8.0, 9.0};
        vd::vytet = {1.0, 2.0, 3.0};
        vd::vztet = {-7.0, -8.0, -9.0};
        vd::vxd = {0.2, 0.3, 0.4};
        vd::vyd = {0.0, 0.1, 0.0};
        vd::vzd = {-0.2, -0.3, -0.4};
        vd::satpm = {0.5, 0.8, 1.0};
        vd::satpmd = {0.4, 0.9, 0.2};
        // The six values serve two lookups. By zone, por(iprop(k)) reads the first three; element
        // by element, the porous medium reads por(1) to por(3) and the dual medium por(4) to
        // por(6).
        vd::por = {0.25f, 0.3f, 0.35f, 0.1f, 0.2f, 0.3f};
        vd::el_por = {0.11, 0.12, 0.13};
        vd::isilica = 0;
        vd::por_variable = false;
        vd::tetramesh = false;
        vd::saturated = false;
        vd::dual_continuum = false;
        vd::steady_state = false;
        vd::sim_time = 3.25;
        vd::echo_to_output = false;
        vd::ipvel = vd::ipdarcy = vd::ipveld = vd::ipdarcyd = 0;
        vd::dprop2 = tnw::rt::Array2<float>();
        // An emptied registry keeps a variable that one test switches off, such as v_pm, from
        // staying off in the next.
        ovc::vars = tnw::rt::Array<ovc::OutputVariable>();
        ovc::nvars = 0;
        vd::outfilewriter.init("cat.txt");
    }
    void TearDown() override { vd::outfilewriter.destroy(); }

    std::string catalogue() {
        // Ends the writer before the file is read. A test that wants more output in the catalogue
        // afterwards must call init again; TearDown may destroy the writer a second time.
        vd::outfilewriter.destroy();
        return dir.read("cat.txt");
    }
    // The three components of a vector file of n rows, and its header.
    static tnw::rt::Array2<float> read(const std::string& name, int n, std::string* header = nullptr) {
        // The array is shaped n rows by 3 components, with both indices starting at 1. The header
        // is filled when the caller passes a string for it.
        tnw::rt::Array2<float> v(n, 3);
        bf::read_r4_2d(name, n, bf::Span2<float>(v), header);
        return v;
    }
    static void expect_rows(const tnw::rt::Array2<float>& got,
                            const std::vector<std::array<double, 3>>& want) {
        // Equality is exact after rounding the expected double to float, because the files hold
        // real4. The row count is that of the expected list, so n given to read must be at least
        // as large.
        for (std::size_t k = 0; k < want.size(); ++k)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(got(static_cast<int>(k) + 1, c + 1), static_cast<float>(want[k][c]))
                    << k + 1 << "," << c + 1;
    }
};

TEST_F(VelocityFiles, PorosityRulesFluxSourcesAndHeaders) {
    struct Case {
        const char* name;
        int silica;
        bool elementwise, tetmesh;
    };
    // The first case sets both the silica and the element-wise flag to show that silica wins. The
    // tetrahedral flag is on in the first two cases as well, where the velocity must still come
    // from the element fluxes.
    for (const Case& c : {Case{"silica", 1, true, true}, Case{"element-wise", 0, true, true},
                          Case{"zone", 0, false, false}, Case{"zone on tetrahedra", 0, false, true}}) {
        SCOPED_TRACE(c.name);
        vd::isilica = c.silica;
        vd::por_variable = c.elementwise;
        vd::tetramesh = c.tetmesh;
        tnw::output_flux();
        // The counter is advanced by the output itself, so after the call it names the file just
        // written: 0001 in the first case, 0004 in the last.
        const std::string idx = vd::outputtimeindex(vd::ipvel);
        std::string header;
        const auto v = read("mo.v_pm." + idx, 3, &header);
        // The field at offset 65 holds the type, two digits for the components and ten for the
        // rows: R04, 03, 0000000003. The dual tests vary its row count.
        EXPECT_EQ(header.substr(65, 15), "R04030000000003");
        EXPECT_EQ(header.substr(0, time_word(3.25).size() + 1), time_word(3.25) + " ");
        std::vector<std::array<double, 3>> want;
        for (int k = 1; k <= 3; ++k) {
            // For element 1, with flux 1.0 and saturation 0.5, silica gives 1 / 0.11 / 0.5 =
            // 18.18, element-wise 1 / 0.25 / 0.5 = 8, and zone 2 gives 1 / 0.3 / 0.5 = 6.67.
            double phi = c.silica ? vd::el_por(k) : c.elementwise ? vd::por(k) : vd::por(vd::iprop(k));
            // Tetrahedral fluxes enter the velocity just where the porosity comes from the zone;
            // the Darcy flux below has no such condition.
            const bool tet = !c.silica && !c.elementwise && c.tetmesh;
            const double q[3] = {tet ? vd::vxtet(k) : vd::vx(k), tet ? vd::vytet(k) : vd::vy(k),
                                 tet ? vd::vztet(k) : vd::vz(k)};
            want.push_back({q[0] / phi / vd::satpm(k), q[1] / phi / vd::satpm(k), q[2] / phi / vd::satpm(k)});
        }
        expect_rows(v, want);
        // The Darcy flux follows the mesh alone.
        const auto q = read("mo.q_pm." + vd::outputtimeindex(vd::ipdarcy), 3);
        if (c.tetmesh)
            expect_rows(q, {{7, 1, -7}, {8, 2, -8}, {9, 3, -9}});
        else
            expect_rows(q, {{1.0, 0.5, -1.0}, {-2.0, 0.25, 4.0}, {3.0e-7, 0.125, 0.1}});
    }
    EXPECT_EQ(vd::ipvel, 4);
    EXPECT_EQ(vd::ipdarcy, 4);
    // The expected unit text is built by the same parser and formatter as the catalogue's, so the
    // test does not fix its spelling.
    const std::string units = tnw::outfiletrackermod::getunitstr(tnw::unitsparsermod::parseunits("L * T^-1"));
    const std::string cat = catalogue();
    // One search string spans three lines to fix their order: velocity, Darcy flux, then the
    // velocity of the next output.
    EXPECT_NE(cat.find("mo.v_pm.0001,binary,cell-centered,real4,3,3,\"" + units +
                       "\"\n"
                       "mo.q_pm.0001,binary,cell-centered,real4,3,3,\"" +
                       units +
                       "\"\n"
                       "mo.v_pm.0002,"),
              std::string::npos)
        << cat;
}

TEST_F(VelocityFiles, SaturatedSteadyRunDividesByPorosityAloneAndWritesTheSteadyTime) {
    vd::saturated = true;
    vd::steady_state = true;
    tnw::output_flux();
    std::string header;
    const auto v = read("mo.v_pm.0001", 3, &header);
    // A steady run writes 1.e20 as its time, although sim_time is still 3.25.
    EXPECT_EQ(header.substr(0, 6), "1.e20 ");
    // The saturations 0.5 and 0.8 from the fixture must have no effect here. Zones 2, 1, 2 select
    // the porosities 0.3, 0.25, 0.3.
    expect_rows(v, {{1.0 / 0.3f, 0.5 / 0.3f, -1.0 / 0.3f},
                    {-2.0 / 0.25f, 0.25 / 0.25f, 4.0 / 0.25f},
                    {3.0e-7 / 0.3f, 0.125 / 0.3f, 0.1 / 0.3f}});
}

TEST_F(VelocityFiles, EachFamilyKeepsItsOwnCounter) {
    ovc::setpublicoutputvar("v_pm", false);
    // Unequal starting values show that the counters do not follow each other: the switched-off
    // velocity stays at 5 while two outputs take the Darcy flux from 2 to 4.
    vd::ipvel = 5;
    vd::ipdarcy = 2;
    tnw::output_flux();
    tnw::output_flux();
    EXPECT_EQ(vd::ipvel, 5);
    EXPECT_EQ(vd::ipdarcy, 4);
    // 0006 is the name the next velocity file would have had; a missing file reads as empty text.
    EXPECT_TRUE(dir.read("mo.v_pm.0006").empty());
    EXPECT_FALSE(dir.read("mo.q_pm.0004").empty());
    EXPECT_EQ(catalogue().find("v_pm"), std::string::npos);
}

TEST_F(VelocityFiles, DualRowsOnlyForElementsWithADualZone) {
    vd::dual_continuum = true;
    // Element 2 has dual zone 0 and gets no row, so the second row of the file belongs to element
    // 3.
    vd::iprop_dual = {3, 0, 1};
    for (int silica : {0, 1}) {
        vd::isilica = silica;
        tnw::output_flux();
        // One index serves both dual files because their counters start at 0 and advance together.
        const std::string idx = vd::outputtimeindex(vd::ipveld);
        std::string header;
        const auto v = read("mo.v_dual." + idx, 2, &header);
        EXPECT_EQ(header.substr(65, 15), "R04030000000002");
        // By zone, elements 1 and 3 use por(3) = 0.35 and por(1) = 0.25; with silica they use
        // their own el_por, 0.11 and 0.13. The dual saturations are 0.4 and 0.2.
        const double p1 = silica ? 0.11 : static_cast<double>(0.35f),
                     p3 = silica ? 0.13 : static_cast<double>(0.25f);
        expect_rows(v, {{0.2 / p1 / 0.4, 0.0, -0.2 / p1 / 0.4}, {0.4 / p3 / 0.2, 0.0, -0.4 / p3 / 0.2}});
        expect_rows(read("mo.q_dual." + idx, 2), {{0.2, 0.0, -0.2}, {0.4, 0.0, -0.4}});
    }
    vd::isilica = 0;
    vd::por_variable = true;
    tnw::output_flux();
    // Element-wise dual porosities follow the three of the porous medium: element 1 reads por(3 +
    // 1) = 0.1 and element 3 reads por(3 + 3) = 0.3.
    expect_rows(read("mo.v_dual.0003", 2),
                {{0.2 / 0.1f / 0.4, 0.0, -0.2 / 0.1f / 0.4}, {0.4 / 0.3f / 0.2, 0.0, -0.4 / 0.3f / 0.2}});
    EXPECT_NE(catalogue().find("mo.q_dual.0001,binary,cell-centered,real4,3,2,"), std::string::npos);
}

TEST_F(VelocityFiles, ADualContinuumWithoutDualZonesWritesEmptyFiles) {
    vd::dual_continuum = true;
    tnw::output_flux();
    // Both files must exist with a valid header even without a row, so the dual files still appear
    // for this output.
    for (const char* name : {"mo.v_dual.0001", "mo.q_dual.0001"}) {
        EXPECT_EQ(bf::numvals_r4_1d(name), 0) << name;
        std::string header;
        read(name, 0, &header);
        EXPECT_EQ(header.substr(65, 15), "R04030000000000");
    }
}

TEST_F(VelocityFiles, ListingEchoTwoElementsToALineThenTheDualBlock) {
    vd::ilst = 1201;
    ASSERT_EQ(tnw::rt::open(vd::ilst, "lst.txt", {}), 0);
    vd::echo_to_output = true;
    vd::dual_continuum = true;
    vd::iprop_dual = {0, 2, 0};
    vd::isilica = 0;
    vd::satpm = {1.0, 1.0, 1.0};
    vd::satpmd = {1.0, 1.0, 1.0};
    vd::por = {0.5f, 0.25f, 0.5f};
    // The values reach both number forms of the listing: 50000 still prints in fixed form, while
    // 4e-6 and -200000 switch to an exponent.
    vd::vx = {0.5, 2.0, 1.0e-6};
    vd::vy = {-0.125, 25000.0, 0.0};
    vd::vz = {1.0, 0.0, -50000.0};
    vd::vxd = {0.0, 0.125, 0.0};
    vd::vyd = {0.0, 0.0, 0.0};
    vd::vzd = {0.0, -1.0, 0.0};
    tnw::output_flux();
    tnw::rt::close(vd::ilst);
    // Zone porosities 0.25, 0.5, 0.25: the velocities are (2, -0.5, 4), (4, 50000, 0) and
    // (4e-6, 0, -200000); the dual element 2 has (0.5, 0, -4).
    const std::string want =
        "\nComputed elemental velocities\n-----------------------------\n\n     Element - vx - vy - vz\n\n"
        "     1   2.0000     -0.50000       4.0000         2   4.0000       50000.       0.0000    \n"
        "     3  4.00000E-06   0.0000     -2.00000E+05\n"
        "\n"
        "\nComputed elemental velocities Dual Medium\n-----------------------------------------\n\n"
        "     Element - vx - vy - vz\n\n"
        "     2  0.50000       0.0000      -4.0000    \n";
    EXPECT_EQ(dir.read("lst.txt"), want);
}

// A reader of the catalogue may find a file as soon as its line is there, so the line is written
// first; with the file itself impossible to create (a folder of its name), the run stops and the
// line is taken out again: the catalogue lists only files written whole.
TEST_F(VelocityFiles, EachCatalogueLineIsWrittenBeforeItsFile) {
    vd::nolfe = 2;
    vd::nnolf = 3;
    vd::qliquid = {1.0e-3, 2.0e-3};
    vd::qsnowfall = {0.0, 0.0};
    vd::qsnowmelt = {3.0e-4, 0.0};
    vd::snowdepth = {0.1, 0.2};
    vd::snowcoverelev = {10.1, 10.15, 10.2};
    vd::wellne = 1;
    vd::wellin.allocate(2, 1);
    vd::wellin(1, 1) = 1;
    vd::wellin(2, 1) = 2;
    // The well element joins two nodes one unit apart in z, with a matching length of 1.
    vd::x = {0.0, 0.0};
    vd::y = {0.0, 0.0};
    vd::z = {1.0, 0.0};
    vd::wellvlong = {1.0};
    struct Case {
        const char* file;
        std::function<void()> write;
        const char* line;
    };
    const Case cases[] = {
        {"mo.v_pm.0001", [] { tnw::output_flux(); }, "mo.v_pm.0001,binary,cell-centered,real4,3,3,"},
        {"mo.q_pm.0001", [] { tnw::output_flux(); }, "mo.q_pm.0001,binary,cell-centered,real4,3,3,"},
        {"mo.v_well.0001", [] { tnw::wellfluxoutput(); }, "mo.v_well.0001,binary,cell-centered,real4,3,1,"},
        {"mo.snowmelt.0001", [] { tnw::save_rain_and_snowmelt_package(tnw::rt::list_text(3.25)); },
         "mo.snowmelt.0001,binary,cell-centered,real8,1,2,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The writers run in a child process, so the counters here do not move. Setting them to 0
        // makes the child ask for index 0001, the name that is blocked.
        vd::ipvel = vd::ipdarcy = vd::wellvelext = vd::iprainsnow = 0;
        // Needed in each round because catalogue() has destroyed the writer of the round before.
        vd::outfilewriter.init("cat.txt");
        std::filesystem::create_directory(c.file);
        // The exit happens in the child, and its changes to the catalogue file remain visible
        // here. The empty pattern accepts whatever is printed to stderr.
        EXPECT_EXIT(
            c.write(), [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }, "");
        const std::string cat = catalogue();
        EXPECT_EQ(cat.find(c.line), std::string::npos) << cat;
        // The name must be free again: the mo.q_pm case calls output_flux too, which writes
        // mo.v_pm.0001 first and would otherwise stop there.
        std::filesystem::remove(c.file);
    }
}

TEST_F(VelocityFiles, RainAndSnowmeltFieldsWithTheirOwnIndex) {
    vd::nolfe = 2;
    vd::nnolf = 3;
    vd::qliquid = {1.0e-3, 2.0e-3};
    vd::qsnowfall = {0.0, 0.0};
    vd::qsnowmelt = {3.0e-4, 0.0};
    vd::snowdepth = {0.1, 0.2};
    vd::snowcoverelev = {10.1, 10.15, 10.2};
    // A nonzero value in the other counter shows that these fields neither use nor advance it.
    vd::ipovel = 7;
    vd::iprainsnow = 0;
    const std::string time = tnw::rt::list_text(3.25);
    tnw::save_rain_and_snowmelt_package(time);
    tnw::save_rain_and_snowmelt_package(time);
    EXPECT_EQ(vd::ipovel, 7);
    EXPECT_EQ(vd::iprainsnow, 2);
    struct File {
        const char* stem;
        const tnw::rt::Array<double>* values;
        const char* location;
    };
    // Taken after both outputs, since it ends the writer; the loops below just read files.
    const std::string cat = catalogue();
    for (const File& f : {File{"o.liquid_p.", &vd::qliquid, "cell-centered"},
                          File{"o.solid_p.", &vd::qsnowfall, "cell-centered"},
                          File{"o.snowmelt.", &vd::qsnowmelt, "cell-centered"},
                          File{"o.snowdepth.", &vd::snowdepth, "cell-centered"},
                          File{"o.snowcover.", &vd::snowcoverelev, "nodal"}}) {
        for (const char* idx : {"0001", "0002"}) {
            const std::string name = std::string("m") + f.stem + idx;
            SCOPED_TRACE(name);
            // The length comes from the source array: two surface elements for the cell-centered
            // fields, three surface nodes for the nodal one.
            const int n = static_cast<int>(f.values->size());
            tnw::rt::Array<double> got(n);
            std::string header;
            bf::read_r8_1d(name, n, got, &header);
            EXPECT_EQ(header.substr(0, time_word(3.25).size() + 1), time_word(3.25) + " ");
            // n is a single digit here, which completes the ten-digit row count behind R08 and 01.
            EXPECT_EQ(header.substr(65, 15), "R0801000000000" + std::to_string(n));
            // These files are real8, so the values come back unrounded and compare without a cast.
            for (int i = 1; i <= n; ++i) EXPECT_EQ(got(i), (*f.values)(i));
            EXPECT_NE(cat.find(name + ",binary," + f.location + ",real8,1," + std::to_string(n) + ","),
                      std::string::npos);
        }
    }
}

}  // namespace
