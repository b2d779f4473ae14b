/*
 * Writes the time-varying property files and the influence coefficient files from a three-element
 * model held in the vr_data globals, then reads them back. The fixture fills those globals and
 * opens the catalogue writer in a temporary directory; a test then sets its switches and counters,
 * calls the writers and compares file names, headers, values or catalogue lines. The catalogue is
 * read only once its writer is closed, so catalogue() has to come after a test's last write.
 */
#include "velmora/results/timevaryingproperties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "resultsstate.h"
#include "support/tempdir.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_registry.h"
#include "velmora/results/outputinfluencecoefficients.h"

namespace vd = tnw::vr_data;
namespace bf = tnw::tnwbinaryfilemod;
using tnw::testing::TempDir;

namespace {

// Three elements in two zones; K by zone, porosity and storage by zone.
class PropertyFiles : public ::testing::Test {
  protected:
    // A member, so the directory exists before SetUp opens cat.txt and is still there when
    // TearDown closes the writer.
    TempDir dir;
    void SetUp() override {
        tnw::testing::resultsstartstate();
        vd::prefix = "run";
        vd::ne = 3;
        // Elements 1 and 3 lie in zone 2 and element 2 in zone 1, so indexing a zone table by
        // element number would change the values read back.
        vd::iprop = {2, 1, 2};
        vd::k_variable = false;
        // The extra 1e-12 is far below the spacing of floats near 0.1, so zone 2 reads back as
        // exactly 0.1f from a four-byte file.
        vd::kxx = {1.0, 0.1 + 1e-12};
        vd::kyy = {2.0, 0.2};
        vd::kzz = {3.0, 0.3};
        vd::por_variable = false;
        vd::por = {0.25f, 0.4f};
        vd::stor_variable = false;
        vd::stor = {1e-4, 2e-5};
        vd::sim_time = 86400.0;
        vd::outfilewriter.init("cat.txt");
    }
    void TearDown() override { vd::outfilewriter.destroy(); }

    void write_all() {
        tnw::outputtimevaryingpmzones();
        tnw::outputtimevaryingk();
        tnw::outputtimevaryingporosity();
        tnw::outputtimevaryingspecstorage();
        tnw::outputminingprogress();
    }
    // Directory order is unspecified, so the names are sorted before they are compared with a
    // fixed list. The prefix test leaves out cat.txt.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            const std::string n = e.path().filename().string();
            if (n.rfind("runo.", 0) == 0) out.push_back(n);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Closes the writer first so that buffered lines reach the file. TearDown then calls destroy a
    // second time.
    std::string catalogue() {
        vd::outfilewriter.destroy();
        return dir.read("cat.txt");
    }
};

TEST_F(PropertyFiles, ZonePanelsWriteEveryKindButMineAdvanceWithTheirValues) {
    vd::tv_pm_npanel = 2;
    write_all();
    EXPECT_EQ(files(), (std::vector<std::string>{"runo.tv_por_pm.0001", "runo.tv_stor_pm.0001",
                                                 "runo.tv_zone_pm.0001", "runo.tvk_pm.0001"}));
    std::string header;
    tnw::rt::Array2<float> k(3, 3);
    bf::read_r4_2d("runo.tvk_pm.0001", 3, bf::Span2<float>(k), &header);
    EXPECT_NE(header.find("R04"), std::string::npos);
    EXPECT_EQ(header.find("86400"), 0u) << header;
    // Rows are elements and columns are kxx, kyy, kzz: element 1 is in zone 2 and gets 0.1, 0.2,
    // 0.3.
    const float expected[3][3] = {{0.1f, 0.2f, 0.3f}, {1.0f, 2.0f, 3.0f}, {0.1f, 0.2f, 0.3f}};
    for (int e = 1; e <= 3; ++e)
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(k(e, c), expected[e - 1][c - 1]) << e << "," << c;

    tnw::rt::Array<std::int32_t> zones(3);
    bf::read_safe_i4_1d("runo.tv_zone_pm.0001", 3, bf::Span1<std::int32_t>(zones), &header);
    EXPECT_NE(header.find("I04"), std::string::npos);
    EXPECT_EQ(zones(1), 2);
    EXPECT_EQ(zones(2), 1);
    tnw::rt::Array<float> por(3);
    bf::read_safe_r4_1d("runo.tv_por_pm.0001", 3, bf::Span1<float>(por));
    EXPECT_EQ(por(1), 0.4f);
    EXPECT_EQ(por(2), 0.25f);
    // Storage is kept in eight bytes, so it compares equal to the double constants, while K and
    // porosity are compared as floats.
    tnw::rt::Array<double> stor(3);
    bf::read_safe_r8_1d("runo.tv_stor_pm.0001", 3, bf::Span1<double>(stor), &header);
    EXPECT_NE(header.find("R08"), std::string::npos);
    EXPECT_EQ(stor(3), 2e-5);
    EXPECT_EQ(stor(2), 1e-4);

    // After the kind and the number type, a catalogue line gives the components per element and
    // then the element count: 1,3 for a scalar, 3,3 for K.
    const std::string cat = catalogue();
    EXPECT_NE(cat.find("runo.tv_zone_pm.0001,binary,cell-centered,int4,1,3,\"\""), std::string::npos) << cat;
    EXPECT_NE(cat.find("runo.tvk_pm.0001,binary,cell-centered,real4,3,3,"), std::string::npos) << cat;
    EXPECT_NE(cat.find("runo.tv_por_pm.0001,binary,cell-centered,real4,1,3,"), std::string::npos) << cat;
    EXPECT_NE(cat.find("runo.tv_stor_pm.0001,binary,cell-centered,real8,1,3,"), std::string::npos) << cat;
    // The catalogue line comes before nothing else of its file: one line per file written.
    EXPECT_EQ(std::count(cat.begin(), cat.end(), '\n'), 4);
}

TEST_F(PropertyFiles, WhichKindsEachSwitchWrites) {
    struct Case {
        const char* what;
        int npanel;
        bool topo, mine, timek;
        std::vector<std::string> written;
    };
    // K is written in all the cases but the first. Reassigning zones by topography adds porosity
    // and storage without the zone file itself, and the mine plan adds only its own advance file.
    const std::vector<Case> cases = {
        {"nothing varies", 0, false, false, false, {}},
        {"topography reassigns zones",
         0,
         true,
         false,
         false,
         {"runo.tv_por_pm.0001", "runo.tv_stor_pm.0001", "runo.tvk_pm.0001"}},
        {"mine plan alone", 0, false, true, false, {"runo.mine_advance_pm.0001", "runo.tvk_pm.0001"}},
        {"time-dependent K", 0, false, false, true, {"runo.tvk_pm.0001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files of the previous case would otherwise be listed again as output of this one.
        for (const auto& f : files()) std::filesystem::remove(dir.path() / f);
        // The counters are globals that keep rising, so without the reset a later case would
        // number its files above 0001.
        vd::ipzonepm = vd::iptvk = vd::iptvpor = vd::iptvstor = vd::ipmineface = 0;
        vd::tv_pm_npanel = c.npanel;
        vd::gotvtopoupdatezone = c.topo;
        vd::domineplan = c.mine;
        vd::time_dependent_k = c.timek;
        // Set in each case, even with the mine plan off, so the advance file has to follow the
        // switch and not the presence of data.
        vd::mineplan.advancestate = {0, 1, 1};
        write_all();
        EXPECT_EQ(files(), c.written);
        if (c.mine) {
            std::vector<std::int32_t> adv(3);
            bf::read_safe_i4_1d("runo.mine_advance_pm.0001", 3, bf::Span1<std::int32_t>(adv));
            EXPECT_EQ(adv, (std::vector<std::int32_t>{0, 1, 1}));
        }
    }
    vd::domineplan = false;
}

TEST_F(PropertyFiles, CountersNumberTheirOwnFilesAndASwitchedOffVariableLeavesItsCounter) {
    vd::tv_pm_npanel = 1;
    // K now has one entry per element instead of one per zone, hence three values in each
    // direction.
    vd::k_variable = true;
    vd::kxx = {5.0, 6.0, 7.0};
    vd::kyy = {5.0, 6.0, 7.0};
    vd::kzz = {5.0, 6.0, 7.0};
    tnw::outputvariablecontrolmod::setpublicoutputvar("time_varying_zones_pm", false);
    // Two rounds take the K counter to 2 and create file 0002, while the zone counter stays at 0
    // because its variable is switched off.
    write_all();
    write_all();
    EXPECT_EQ(vd::ipzonepm, 0);
    EXPECT_EQ(vd::iptvk, 2);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "runo.tvk_pm.0002"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "runo.tv_zone_pm.0001"));
    std::vector<float> kx(3), ky(3), kz(3);
    bf::read_r4_vec3("runo.tvk_pm.0002", 3, bf::Span1<float>(kx), bf::Span1<float>(ky), bf::Span1<float>(kz));
    EXPECT_EQ(kx[2], 7.0f);
    EXPECT_EQ(catalogue().find("tv_zone"), std::string::npos);
}

class InfluenceFiles : public PropertyFiles {};

TEST_F(InfluenceFiles, OneFilePerPairWithFourOrSevenComponents) {
    // The order is the component order in the file: the total, the three diagonal terms, then the
    // three cross terms that are written only with kxterms.
    tnw::rt::Array2<double>* parts[7] = {&vd::inflcoefftotvals, &vd::inflcoeffxxvals, &vd::inflcoeffyyvals,
                                         &vd::inflcoeffzzvals,  &vd::inflcoeffxyvals, &vd::inflcoeffyzvals,
                                         &vd::inflcoeffzxvals};
    // Value 1000 * component + 10 * pair + element.
    for (int k = 0; k < 7; ++k) {
        // Each value encodes its own position: component 2, pair 3, element 1 holds 2031, so
        // swapped indices show in the number.
        parts[k]->allocate(3, 3);
        for (int p = 1; p <= 3; ++p)
            for (int e = 1; e <= 3; ++e) (*parts[k])(e, p) = 1000.0 * (k + 1) + 10.0 * p + e;
    }
    for (bool cross : {false, true}) {
        SCOPED_TRACE(cross);
        vd::writeinflcoeff = true;
        vd::kxterms = cross;
        // Back to 0 so that the second pass writes the same 0001 names again, now with seven
        // components.
        vd::ipinflcoeffpm = 0;
        tnw::outputinfluencecoefficients();
        EXPECT_EQ(vd::ipinflcoeffpm, 1);
        const int nc = cross ? 7 : 4;
        tnw::rt::Array2<double> v(3, nc);
        std::string header;
        bf::read_r8_2d("runo.infl_coeff_03_pm.0001", 3, bf::Span2<double>(v), &header);
        EXPECT_NE(header.find("R08"), std::string::npos);
        // The two characters at offset 68 of the header hold the component count.
        EXPECT_EQ(header.substr(68, 2), cross ? "07" : "04") << header;
        for (int k = 1; k <= nc; ++k)
            for (int e = 1; e <= 3; ++e) EXPECT_EQ(v(e, k), 1000.0 * k + 30.0 + e);
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "runo.infl_coeff_01_pm.0001"));
    }
    const std::string cat = catalogue();
    EXPECT_NE(cat.find("runo.infl_coeff_02_pm.0001,binary,cell-centered,real8,7,3,\"\""), std::string::npos)
        << cat;
    for (auto* a : parts) a->deallocate();
}

TEST_F(InfluenceFiles, NoPairsMovesTheCounterOnlyAndTheSwitchOffWritesNothing) {
    vd::writeinflcoeff = false;
    vd::ipinflcoeffpm = 0;
    tnw::outputinfluencecoefficients();
    EXPECT_EQ(vd::ipinflcoeffpm, 0);
    vd::writeinflcoeff = true;
    vd::kxterms = false;
    // Three elements but no pairs: the counter still advances to 1, though no file or catalogue
    // line appears.
    vd::inflcoefftotvals.allocate(3, 0);
    tnw::outputinfluencecoefficients();
    EXPECT_EQ(vd::ipinflcoeffpm, 1);
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(catalogue(), "");
}

}  // namespace
