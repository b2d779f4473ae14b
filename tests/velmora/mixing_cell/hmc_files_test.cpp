// The files of the mixing cells against fixed texts: node arrays, the run-time information file,
// the zone outflow files and the downward flux files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "hmc_fixture.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "velmora/model/vr_data/analyses.h"
#include "velmora/model/vr_data/modelrun.h"

namespace tnw::hmc_mod {
namespace {

using namespace testfix;

// A chain of 4 porous-medium cells and 2 overland cells (unknowns 5 and 6).
void chain_and_overland(int nolf) {
    build_chain(4);
    // build_chain leaves a model with one domain. The copies carry that domain and the conditions
    // over the initmodel call that makes room for two.
    auto pm_copy = ifmm::model.domains(1);
    auto bc = ifmm::model.bc;
    ifmm::model.initmodel(2);
    ifmm::model.domains(1) = pm_copy;
    ifmm::model.bc = bc;
    // With nolf = 0 the overland domain exists but has no nodes, which the information file tests
    // use.
    ifmm::model.domains(2).init("overland flow", "olf", 4, 2, nolf, 6, 0, 2);
    for (int i = 1; i <= nolf; ++i) ifmm::model.domains(2).setunknown(i, 4 + i);
    ifmm::model.setdomainmapping(2, 4);
    ifmm::model.settimecomponents(1.0, 10.0);
}

// Fills by hand the members that the writers read, without running set-up. The first fraction is
// 0.25, 0.5, 0.75, 0 for cells 1 to 4 and the second is 0.5. These are exact in binary, so the
// files can be compared for equality.
hydraulicmixingcell filled(int nnodes) {
    hydraulicmixingcell h;
    h.model_prefix = "abc";
    h.nnodes = nnodes;
    h.nfrac = 2;
    h.frac_name = {"Z1_initial", "Z1_rain"};
    h.frac.allocate(nnodes, 2);
    h.HMC_ratio_arr_orig.allocate(nnodes);
    for (int u = 1; u <= nnodes; ++u) {
        h.frac(u, 1) = 0.25 * (u % 4);
        h.frac(u, 2) = 0.5;
        // Each cell's ratio is its own unknown number, so a file that picks the wrong cells shows
        // at once: the overland file must hold 5 and 6.
        h.HMC_ratio_arr_orig(u) = u;
    }
    h.zone_runoff_split = {false};
    return h;
}

std::vector<double> values_of(const std::string& file, int n) {
    std::vector<double> v(static_cast<std::size_t>(n));
    tnwbinaryfilemod::read_r8_1d(file, n, v);
    return v;
}

TEST(HmcFiles, NodeArrays) {
    tnw::testing::TempDir dir;
    newfileunitmod::freeunitall();
    chain_and_overland(2);
    std::filesystem::create_directory("hmc");
    auto h = filled(6);
    h.output_count = 3;
    // The file suffix is the output count padded with zeros to this width: 3 becomes 0003.
    vr_data::outputtimeindexwidth = 4;
    h.vertically_saturated = {true, false};
    h.ponding = {-1.5, 0.0};
    std::string out = stdout_of([&] {
        for (int i = 1; i <= 2; ++i) savehmcfractions(h, i, 10.0);
    });
    EXPECT_EQ(values_of("./hmc/abco.hmc_pm.Z1_rain.0003", 4), (std::vector<double>{0.5, 0.5, 0.5, 0.5}));
    EXPECT_EQ(values_of("./hmc/abco.hmc_pm.Z1_initial.0003", 4), (std::vector<double>{0.25, 0.5, 0.75, 0}));
    EXPECT_EQ(values_of("./hmc/abco.hmc_pm.mixing_ratio.0003", 4), (std::vector<double>{1, 2, 3, 4}));
    // The error is 1 minus the sum of the fractions: cell 1 gives 1 - 0.75 = 0.25 and cell 3 gives
    // 1 - 1.25 = -0.25.
    EXPECT_EQ(values_of("./hmc/abco.hmc_pm.hmc_error.0003", 4), (std::vector<double>{0.25, 0, -0.25, 0.5}));
    EXPECT_EQ(values_of("./hmc/abco.hmc_olf.mixing_ratio.0003", 2), (std::vector<double>{5, 6}));
    // Without a runoff-split zone no saturation or ponding file.
    EXPECT_FALSE(std::filesystem::exists("./hmc/abco.hmc_olf.vertical_saturation.0003"));
    // Only the start of the output is compared, so the lines for the overland domain may follow.
    EXPECT_EQ(out.find(" Saving pm HMC fractions Z1_initial\n Saving pm HMC fractions Z1_rain\n Saving pm "
                       "HMC mixing ratio\n"
                       " Saving pm HMC fractions HMC error\n"),
              0u);

    // One zone with runoff split is enough to write the saturation and ponding files, and only for
    // the overland domain. The flags are stored as 1 and 0.
    h.zone_runoff_split(1) = true;
    stdout_of([&] {
        for (int i = 1; i <= 2; ++i) savehmcfractions(h, i, 10.0);
    });
    EXPECT_EQ(values_of("./hmc/abco.hmc_olf.vertical_saturation.0003", 2), (std::vector<double>{1, 0}));
    EXPECT_EQ(values_of("./hmc/abco.hmc_olf.ponding.0003", 2), (std::vector<double>{-1.5, 0}));
    EXPECT_FALSE(std::filesystem::exists("./hmc/abco.hmc_pm.vertical_saturation.0003"));
}

TEST(HmcFiles, InformationFile) {
    tnw::testing::TempDir dir;
    newfileunitmod::freeunitall();
    chain_and_overland(0);
    auto h = filled(4);
    inithmcinfofile(h);
    // Clearing sets the entries to -9999, so a quantity not computed in a step can be told from a
    // real zero.
    h.hmc_info.hmcinfoclear();
    writehmcinfofile(h);
    // The second line changes three entries only; the rest must come out as they did in the first.
    h.hmc_info.numberclasses = 0;
    h.hmc_info.activenodes = 12;
    h.hmc_info.maxhmcerror = -0.0025;
    writehmcinfofile(h);
    rt::flush(h.info_unit);
    auto l = lines_of("abco.hmc_info.dat");
    ASSERT_GE(l.size(), 5u);
    EXPECT_EQ(l[0], "TITLE=\"HMC Run-time Information\"");
    ASSERT_EQ(l[1].rfind("VARIABLES=", 0), 0u);
    const char* order[] = {"\"Time\"",
                           "\"Porous Medium Min Error\"",
                           "\"Porous Medium Max Error\"",
                           "\"Porous Medium Sum Error\"",
                           "\"Overland Flow Min Error\"",
                           "\"Overland Flow Sum Error\"",
                           "\"Full Model Sum Error\"",
                           "\"Max Flow Error\"",
                           "\"Average Flow Error\"",
                           "\"Max Volume Relative Error\"",
                           "\"Average Volume Relative Error\"",
                           "\"Volume Relative Error Nodes\"",
                           "\"Max HMC Ratio Active\"",
                           "\"Active Nodes\"",
                           "\"Total Nodes\"",
                           "\"Number Classes\"",
                           "\"Max HMC Ratio Cut\"",
                           "\"HMC Ratio Cut Nodes\"",
                           "\"Max HMC Error\"",
                           "\"HMC Error Nodes\"",
                           "\"HMC Min Volume Nodes\""};
    // Each search starts where the last name was found, so the names must appear in this order.
    // Names that are not in the list may stand between them.
    std::size_t at = 0;
    for (const char* v : order) {
        std::size_t p = l[1].find(v, at);
        ASSERT_NE(p, std::string::npos) << v;
        at = p;
    }
    std::size_t z = 2;
    while (z < l.size() && l[z].rfind("ZONE", 0) != 0) ++z;
    ASSERT_LT(z + 2, l.size());
    EXPECT_EQ(l[z], "ZONE T=\"abc\"");
    const std::string zero = "   0.0000000000E+000";
    const std::string unset = "  -9.9990000000E+003";
    // The time is followed by minimum, maximum and sum for the porous medium, the same for the
    // overland domain, and the sum for the full model. The overland domain has no nodes, so its
    // extremes are the untouched starting values.
    const std::string head = " 1.000000000000000E+001" + zero + zero + zero +
                             "   1.7976931349E+308  -1.7976931349E+308" + zero + zero;
    // The number of classes has a field of three characters. The unset value -9999 does not fit
    // and prints as three stars, while 0 prints as "  0" in the next line.
    EXPECT_EQ(l[z + 1], head + unset + unset + unset + unset + "      -9999" + unset +
                            "      -9999      -9999***" + unset + "      -9999" + unset +
                            "      -9999      -9999");
    EXPECT_EQ(l[z + 2], head + unset + unset + unset + unset + "      -9999" + unset +
                            "         12      -9999  0" + unset +
                            "      -9999  -2.5000000000E-003      -9999      -9999");
    // The width is 23 for the time, 14 reals of 20, 6 integers of 11 and 3 for the classes: 23 +
    // 280 + 66 + 3 = 372.
    EXPECT_EQ(l[z + 2].size(), 252u + 60u * 2u);
}

TEST(HmcFiles, InformationFileAppendsWithoutHeader) {
    tnw::testing::TempDir dir;
    newfileunitmod::freeunitall();
    chain_and_overland(0);
    auto h = filled(4);
    std::ofstream("abco.hmc_info.dat") << "old line\n";
    vr_data::appendoutput = true;
    inithmcinfofile(h);
    writehmcinfofile(h);
    // The flag is global, so it is switched off again before the checks, which may end the test
    // early.
    vr_data::appendoutput = false;
    rt::flush(h.info_unit);
    auto l = lines_of("abco.hmc_info.dat");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0], "old line");
    EXPECT_EQ(l[1].substr(0, 23), " 1.000000000000000E+001");
}

// Outflow of zone {3, 4} of a chain with steady flow 1 down it and out of cell 4.
TEST(HmcFiles, ZoneOutflowSumsWhatLeaves) {
    struct Case {
        bool fractions_only, neighbour, bc;
        std::string line;
    };
    auto r20 = [](double v) {
        std::string s;
        append_r20(s, v);
        return s;
    };
    const std::string t = " 1.000000000000000E+001";
    // Only the outflow of cell 4 through "out" leaves the zone. The flow from 3 to 4 stays inside
    // it and the one from 2 to 3 enters it, so without boundary fluxes the sums are zero. The
    // expected error subtracts 0.3 and then 0.7 to carry the same round-off as the output.
    const Case cases[] = {
        {false, false, true,
         t + r20(1) + r20(0.3) + r20(0.7) + r20(1 - 0.3 - 0.7) + r20(100 * (1 - 0.3 - 0.7))},
        {true, false, true, t + r20(1) + r20(0.3) + r20(0.7) + r20(1 - 0.3 - 0.7)},
        {false, true, false, t + r20(0) + r20(0) + r20(0) + r20(0) + r20(0)},
        {true, false, false, t + r20(0) + r20(0) + r20(0) + r20(0)},
    };
    for (const auto& c : cases) {
        tnw::testing::TempDir dir;
        newfileunitmod::freeunitall();
        build_chain(4);
        ifmm::model.settimecomponents(1.0, 10.0);
        steady_flow(4, 1.0, 1.0);
        auto h = filled(4);
        h.frac(4, 1) = 0.3;
        h.frac(4, 2) = 0.7;
        h.noutzones = 1;
        h.outzone_name = {"outlet"};
        h.outzone_nodes.allocate(1, 1);
        // Zone membership is a bit mask in which cell u has bit u - 1: cells 3 and 4 give 4 + 8 =
        // 12.
        h.outzone_nodes(1, 1) = (1 << 2) | (1 << 3);
        h.outzone_domain.allocate(1);
        // The layout is fixed when the header is written, so the switches must be set before
        // inithmcoutputzonefiles.
        h.output_fractions_only = c.fractions_only;
        h.output_neighbour_flux = c.neighbour;
        h.output_bc_flux = c.bc;
        inithmcoutputzonefiles(h);
        h.output_fractions_only = !c.fractions_only;  // a later switch keeps the header's layout
        hmc_output(h);
        // outzone_domain holds the file's unit, which must be flushed before the text is read
        // back.
        rt::flush(h.outzone_domain(1));
        auto l = lines_of("abco.hmc_fractions.outlet.pm.dat");
        ASSERT_FALSE(l.empty());
        EXPECT_EQ(l[0], "TITLE=\"Outflow summary for outlet\"");
        EXPECT_NE(l[1].find(c.fractions_only ? "\"f_Z1_rain\",\"f_error\""
                                             : "\"f_Z1_rain\",\"Q_error\",\"%Q_error\""),
                  std::string::npos)
            << l[1];
        EXPECT_EQ(l.back(), c.line);
    }
}

TEST(HmcFiles, DownwardFlux) {
    tnw::testing::TempDir dir;
    newfileunitmod::freeunitall();
    build_chain(4);
    ifmm::model.settimecomponents(1.0, 10.0);
    auto h = filled(4);
    vr_data::ne = 3;
    vr_data::downward_flux_els = {0, 1, 0};
    vr_data::down_flux_el = {0.5, 0.0, 0.25};
    downward_flux_output(h, 1);
    downward_flux_output(h, 2);
    rt::flush(h.downward_flux_unit);
    auto l = lines_of("abco.downward_flux.dat");
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[0], "TITLE=\"Downward flux elemental summary\"");
    // The row holds the sum over the elements, 0.5 + 0 + 0.25 = 0.75, in a field of 20 after the
    // 23 characters of the time.
    EXPECT_EQ(l.back(), " 1.000000000000000E+001   7.5000000000E-001");
    EXPECT_EQ(l.back().size(), 43u);

    h.output_count = 7;
    vr_data::sim_time = 10.0;
    stdout_of([&] { save_downward_flux_elemental(h); });
    auto e = lines_of("abco.downward_flux.0007");
    // The time comes first, then one line each for elements 1 and 3. Element 2, with flag 1 and
    // flux 0, gets none.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(std::stod(e[0]), 10.0);
    EXPECT_EQ(std::stod(e[1]), 0.5);
    EXPECT_EQ(std::stod(e[2]), 0.25);

    // A continuation run appends lines only.
    newfileunitmod::freeunitall();
    // A new object stands for the continued run and has no unit open yet.
    hydraulicmixingcell h2 = filled(4);
    vr_data::appendoutput = true;
    // It continues from a restart pair written at the last row's time.
    vr_data::re_simtime = 10.0;
    downward_flux_output(h2, 1);
    vr_data::appendoutput = false;
    vr_data::re_simtime = 0.0;
    rt::flush(h2.downward_flux_unit);
    auto l2 = lines_of("abco.downward_flux.dat");
    // Exactly one more line means that the header was not repeated and the earlier rows were kept.
    EXPECT_EQ(l2.size(), l.size() + 1);
    EXPECT_EQ(l2.back(), l.back());
    // These arrays and the element count are global, so they are released for the tests that
    // follow.
    vr_data::downward_flux_els.deallocate();
    vr_data::down_flux_el.deallocate();
    vr_data::ne = 0;
}

}  // namespace
}  // namespace tnw::hmc_mod
