// Text files of the travel-time analysis: observation wells, inflow and outflow distributions,
// statistics, production-zone outflux and observed densities, and the driver's end of run.
#include "velmora/traveltime/age_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "rt/listio.h"
#include "rt/records.h"
#include "rt/units.h"
#include "tt_fixture.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/traveltime/production.h"
#include "velmora/traveltime/travel_time_driver.h"

namespace tnw {
namespace {

namespace vd = vr_data;
using tt_fixture::lines_of;

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The model state is global and outlives a test, so each test here that writes files starts from
// these settings and then overrides what it needs, such as the PDF or CDF mode.
void common_settings() {
    vd::prefix = "";
    vd::appendoutput = false;
    vd::impmat = false;
    vd::overland_flow = false;
    vd::travel_time_pdf = true;
    vd::travel_time_cdf = false;
    vd::age_out_units[2] = vd::age_out_units[3] = vd::age_out_units[4] = 0;
}

// Nodes of all wells share one running slot index: slots 1 and 2 are nodes 4 and 9 of W1, slot 3
// is the node of Deep. The density and the unit of a slot must match, or a well's file would
// receive another well's values.
TEST(AgeFiles, ObservationWellFilesOneRowPerCall) {
    testing::TempDir dir;
    common_settings();
    vd::nobsw = 2;
    vd::obs_well_name.allocate(2);
    vd::obs_well_name(1) = "W1", vd::obs_well_name(2) = "Deep";
    vd::nn_obsw.allocate(2);
    vd::nn_obsw(1) = 2, vd::nn_obsw(2) = 1;
    vd::jobs.allocate(2, 2);
    // Row 2 has only its first entry set, because the second well has one node and the scan stops
    // at the well's own count.
    vd::jobs(1, 1) = 4, vd::jobs(1, 2) = 9, vd::jobs(2, 1) = 5;
    vd::owpdf.allocate(3), vd::owpdfunit.allocate(6);
    vd::owpdf(1) = 0.25, vd::owpdf(2) = 0.5, vd::owpdf(3) = 1.0;
    vd::first_timestep = true;
    vd::sim_time = 1.5;
    write_obs_pdf_files();
    // Only the call made in the first step writes the title and zone lines. The second call adds
    // just its row to the files that are still open.
    vd::first_timestep = false;
    vd::sim_time = 2.0;
    write_obs_pdf_files();
    for (int u = 1; u <= 3; ++u) rt::close(vd::owpdfunit(u));
    // Each slot's file carries its own well and, for a well of several nodes, the node.
    const auto a = lines_of(dir, "o.observation_well_pdf_pm.W1_4.dat");
    const auto b = lines_of(dir, "o.observation_well_pdf_pm.W1_9.dat");
    const auto c = lines_of(dir, "o.observation_well_pdf_pm.Deep.dat");
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.front(), "Title = \"Travel time pdf PM for: W1_4\"");
    EXPECT_TRUE(has_line(a, "Zone T=\"W1_4\""));
    // The last two lines are the rows of the two calls. The density is the same in both, so the
    // time column alone tells them apart.
    EXPECT_EQ(a[a.size() - 2], " 1.500000000000000E+000   2.5000000000E-001");
    EXPECT_EQ(a.back(), " 2.000000000000000E+000   2.5000000000E-001");
    EXPECT_EQ(b.back(), " 2.000000000000000E+000   5.0000000000E-001");
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c.front(), "Title = \"Travel time pdf PM for: Deep\"");
}

// In append mode the file of an earlier run is continued: its line stays first and a single data
// row follows, with no title or zone lines between them, even though this is a first step.
TEST(AgeFiles, AppendedRunWritesNoWellHeader) {
    testing::TempDir dir;
    common_settings();
    vd::nobsw = 1;
    vd::obs_well_name.allocate(1);
    vd::obs_well_name(1) = "W";
    vd::nn_obsw.allocate(1);
    vd::nn_obsw(1) = 1;
    vd::jobs.allocate(1, 1);
    vd::jobs(1, 1) = 1;
    vd::owpdf.allocate(1), vd::owpdfunit.allocate(2);
    dir.write("o.observation_well_pdf_pm.W.dat", "old\n");
    // This has to come after common_settings, which switches appending off.
    vd::appendoutput = true;
    vd::first_timestep = true;
    vd::sim_time = 1.0;
    write_obs_pdf_files();
    rt::close(vd::owpdfunit(1));
    vd::appendoutput = false;
    const auto l = lines_of(dir, "o.observation_well_pdf_pm.W.dat");
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0], "old");
}

// Each column is concentration times flow: 0.5 x 2 = 1 at node 3 and 2 x 4 = 8 at node 5. The
// global value weights these products by flow once more and divides by the total flow.
TEST(AgeFiles, InflowOutflowRowsAndGlobalValue) {
    testing::TempDir dir;
    common_settings();
    vd::nunk = 6, vd::age_isp = 1;
    vd::cnew.allocate(6);
    vd::cnew(3) = 0.5, vd::cnew(5) = 2.0;
    vd::nbinoutn = 3;
    vd::inout_nodes.allocate(6), vd::inout_flow.allocate(6);
    // The entry with node 0 is skipped altogether: it gets no column, and its flow of 7 is missing
    // from the divisor 2 + 4 = 6.
    vd::inout_nodes(1) = 3, vd::inout_nodes(2) = 0, vd::inout_nodes(3) = 5;
    vd::inout_flow(1) = 2.0, vd::inout_flow(2) = 7.0, vd::inout_flow(3) = 4.0;
    vd::first_timestep = true;
    inout_pdfs(1, 1.0);
    rt::close(vd::age_out_units[3]);
    rt::close(vd::age_out_units[4]);
    const auto rows = lines_of(dir, "o.inout_pdfs.dat");
    const auto global = lines_of(dir, "o.inout_global_pdf.dat");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), " TITLE = \"Inlet/Outlet pdfs\"");
    EXPECT_NE(rows[1].find("\"PDF at 3\""), std::string::npos);
    EXPECT_EQ(rows.back(), "  0.1000000000000000E+01  0.1000000000000000E+01  0.8000000000000000E+01");
    // S / Q = (2 x 1 + 4 x 8) / 6.
    EXPECT_EQ(global.back(), "  0.1000000000000000E+01  0.5666666666666667E+01");
    EXPECT_TRUE(has_line(global, " ZONE T=\"Travel time pdf\""));

    // Both modes: CDF names, PDF values; a zero divisor gives 0.
    vd::travel_time_cdf = true;
    // With both real flows at 0 the total flow is 0 although the skipped entry still holds 7, so
    // this reaches the guarded division.
    vd::inout_flow(1) = 0.0, vd::inout_flow(3) = 0.0;
    vd::first_timestep = true;
    inout_pdfs(1, 2.0);
    rt::close(vd::age_out_units[3]);
    rt::close(vd::age_out_units[4]);
    EXPECT_EQ(lines_of(dir, "o.inout_cdfs.dat").front(), " TITLE = \"Inlet/Outlet pdfs\"");
    EXPECT_EQ(lines_of(dir, "o.inout_global_cdf.dat").back(),
              "  0.2000000000000000E+01  0.0000000000000000E+00");
}

// The three element shapes share one writer and differ in their connectivity lines, so the node
// values are checked once, for the brick, and the other two shapes mainly by their last line.
TEST(AgeFiles, NodalStatisticsOfBricksPrismsAndTetrahedra) {
    testing::TempDir dir;
    common_settings();
    vd::travel_time_pdf = false, vd::travel_time_cdf = true;
    tt_fixture::unit_block();
    for (auto* a : {&vd::mpdf1, &vd::mpdf2, &vd::mpdf3}) a->allocate(8);
    vd::mpdf1.fill(2.0), vd::mpdf2.fill(5.0), vd::mpdf3.fill(1.5);
    age_statistics_write_cdf();
    auto l = lines_of(dir, "o.age_statistics.dat");
    ASSERT_GE(l.size(), 12u);
    EXPECT_EQ(l.front(), " TITLE =\"Travel time PDF statistics\"");
    EXPECT_TRUE(has_line(l, "N= 8 , E= 1 , DATAPACKING=POINT, ZONETYPE=FEBRICK"));
    // Mean 2, median 1.5, deviation sqrt(2 x 5 - 4).
    EXPECT_EQ(l[l.size() - 2],
              "  0.0000000000000000E+00  0.1000000000000000E+01  0.1000000000000000E+01  "
              "0.2000000000000000E+01  0.1500000000000000E+01  0.2449489742783178E+01");
    EXPECT_EQ(l.back(), "   1   2   3   4   5   6   7   8");

    vd::nln = 6;
    vd::in.allocate(6, 1);
    for (int k = 1; k <= 6; ++k) vd::in(k, 1) = k;
    // The moments are allocated afresh but not filled, since only the element line is compared
    // from here on.
    for (auto* a : {&vd::mpdf1, &vd::mpdf2, &vd::mpdf3}) a->allocate(8);
    age_statistics_write_cdf();
    // A prism is written as a brick by repeating the first node of each triangle: 1 2 3 becomes 1
    // 2 3 1, and 4 5 6 becomes 4 5 6 4.
    EXPECT_EQ(lines_of(dir, "o.age_statistics.dat").back(), "   1   2   3   1   4   5   6   4");

    vd::tetra = true, vd::netet = 2;
    vd::intet.allocate(4, 2);
    // In tetrahedral mode the elements come from intet instead of in, so the six-node table set
    // above has no effect on this file.
    for (int k = 1; k <= 4; ++k) vd::intet(k, 1) = k, vd::intet(k, 2) = k + 4;
    for (auto* a : {&vd::mpdf1, &vd::mpdf2, &vd::mpdf3}) a->allocate(8);
    age_statistics_write_cdf();
    l = lines_of(dir, "o.age_statistics.dat");
    EXPECT_TRUE(has_line(l, "N= 8 , E= 2    , DATAPACKING=POINT, ZONETYPE=FETETRAHEDRON"));
    EXPECT_EQ(l.back(), "   5   6   7   8");
    vd::tetra = false;
}

// The statistics belong to elements, not nodes, so they are written in blocks as cell-centred
// variables, while the coordinates stay at the nodes.
TEST(AgeFiles, OverlandElementStatistics) {
    testing::TempDir dir;
    common_settings();
    vd::nn = 6, vd::nndual = 0, vd::nnolf = 6, vd::nolfe = 2;
    vd::x.allocate(6), vd::y.allocate(6), vd::z.allocate(6);
    for (int k = 1; k <= 6; ++k) vd::x(k) = k;
    vd::link_pm2olf.allocate(6), vd::link_olf2pm.allocate(6);
    for (int k = 1; k <= 6; ++k) vd::link_pm2olf(k) = 6 + k, vd::link_olf2pm(k) = k;
    vd::inolf.allocate(4, 2);
    // The 0 marks the second element as a triangle. The file format wants four nodes, so the third
    // is repeated and the line reads 2 3 6 6.
    const int q[2][4] = {{1, 2, 5, 4}, {2, 3, 6, 0}};
    for (int e = 1; e <= 2; ++e)
        for (int k = 1; k <= 4; ++k) vd::inolf(k, e) = q[e - 1][k - 1];
    for (auto* a : {&vd::mpdf0, &vd::mpdf1, &vd::mpdf2, &vd::mpdf3, &vd::mpdf4}) a->allocate(3);
    // Entry 1 lies ahead of the overland block, which starts at the 2 passed below. The moments
    // are divided by the zeroth: 4 / 2 = 2 for the mean and 12 / 2 = 6 for the second moment.
    // Entry 3 has no mass and must give zeros.
    vd::mpdf0(2) = 2.0, vd::mpdf1(2) = 4.0, vd::mpdf2(2) = 12.0, vd::mpdf4(2) = 1.5;
    age_statistics_write_pdf_olf(2);
    const auto l = lines_of(dir, "o_olf.age_statistics.dat");
    EXPECT_EQ(l.front(), " TITLE =\"Travel Time Statistics for overland flow domain\"");
    EXPECT_TRUE(has_line(
        l, "N= 6 , E= 2 , DATAPACKING=BLOCK, ZONETYPE=FEQUADRILATERAL VARLOCATION=([4-6]=CELLCENTERED)"));
    const auto x = std::find(l.begin(), l.end(), "# x");
    ASSERT_NE(x, l.end());
    // Block values are written five to a line, so the sixth coordinate starts a new one.
    EXPECT_EQ(x[1],
              "     1.000000000         2.000000000         3.000000000         4.000000000         "
              "5.000000000    ");
    EXPECT_EQ(x[2], "     6.000000000    ");
    EXPECT_EQ(x[3], "# y");
    const auto mean = std::find(l.begin(), l.end(), "# Mean (cell centred)");
    ASSERT_NE(mean, l.end());
    // Mean 2, mode 1.5, deviation sqrt(6 - 4); the empty entry 0.
    EXPECT_EQ(mean[1], "     2.000000000         0.000000000    ");
    EXPECT_EQ(mean[3], "     1.500000000         0.000000000    ");
    EXPECT_EQ(mean[5].substr(0, 20), "     1.414213562    ");
    EXPECT_EQ(l[l.size() - 2], " 1  2  5  4");
    EXPECT_EQ(l.back(), " 2  3  6  6");
}

// Column 1 of elemts_func is the element and column 2 its zone. Both elements belong to zone 1, so
// zone 2 has none and its rows are zeros. The skipped fracture element still counts in the divisor
// 2.
TEST(AgeFiles, ProductionZonesOutflux) {
    testing::TempDir dir;
    common_settings();
    tt_fixture::unit_block();
    vd::nprodel = 2, vd::convolute = false, vd::ntime = 2, vd::fractures = false;
    vd::elemts_func.allocate(2, 2);
    vd::elemts_func(1, 1) = 1, vd::elemts_func(1, 2) = 1;
    vd::elemts_func(2, 1) = -1, vd::elemts_func(2, 2) = 1;  // a fracture element, without fractures: skipped
    vd::simulation_times.allocate(2);
    vd::simulation_times(1) = 1.0, vd::simulation_times(2) = 2.0;
    vd::pdf_sto.allocate(2, 10000);
    vd::pdf_sto(1, 1) = 0.4, vd::pdf_sto(1, 2) = 0.8;
    // The first argument is the zone and the second its flow Q = 2. The file stays open between
    // the calls, so both zones end up in one file.
    production_integrate(1, 2.0);
    production_integrate(2, 2.0);
    rt::close(vd::age_out_units[5]);
    const auto l = lines_of(dir, "o.simoutflux.dat");
    EXPECT_EQ(l.front(), " TITLE = \"Outlet outflux pdf\"");
    const auto z1 = std::find_if(l.begin(), l.end(), [](const std::string& s) {
        return s.rfind(" ZONE T=\"Production zone", 0) == 0;
    });
    ASSERT_NE(z1, l.end());
    EXPECT_NE(z1->find("\", I="), std::string::npos);
    EXPECT_EQ(z1[1], "   0.0000000000000000        0.0000000000000000        0.0000000000000000     ");
    // S = 0.4 x volume 1 / 2 elements; F = S / Q, C = F / Q.
    EXPECT_EQ(z1[2], "  0.1000000000000000E+01  0.1000000000000000E+00  0.5000000000000000E-01");
    EXPECT_EQ(z1[3], "  0.2000000000000000E+01  0.2000000000000000E+00  0.1000000000000000E+00");
    EXPECT_EQ(z1[5], "   0.0000000000000000        0.0000000000000000        0.0000000000000000     ");
    EXPECT_EQ(z1[6], "  0.1000000000000000E+01  0.0000000000000000E+00  0.0000000000000000E+00");
    EXPECT_EQ(l.back(), "  0.2000000000000000E+01  0.0000000000000000E+00  0.0000000000000000E+00");
}

// ASSERT_EQ returns from this helper only, so a caller carries on after a failed open and fails
// later on its own checks.
void open_scratch(int unit) {
    rt::OpenOptions opt;
    opt.form = rt::Form::unformatted;
    opt.status = rt::OpenStatus::scratch;
    ASSERT_EQ(rt::open(unit, "", opt), 0);
}

// The second argument selects the phase: 1 records the CDF values of a step on the scratch unit, 2
// reads them back, differentiates them and writes the file.
TEST(AgeFiles, ObservedPdfsFromRecordedCdfs) {
    testing::TempDir dir;
    common_settings();
    tt_fixture::unit_block();
    vd::travel_time_pdf = false, vd::travel_time_cdf = true;
    vd::nobsw = 1;
    vd::nn_obsw.allocate(1);
    // Even with a count of 0 the well is reported at its first node, here node 2, whose
    // concentrations are the ones recorded below.
    vd::nn_obsw(1) = 0;
    vd::jobs.allocate(1, 1);
    vd::jobs(1, 1) = 2;
    open_scratch(vd::iunit_pdf_from_cdf);
    const double F[3] = {0.2, 0.5, 0.9};
    for (int s = 0; s < 3; ++s) {
        vd::cnew(2) = F[s];
        cdf_to_pdf(s + 1.0, 1);
    }
    vd::ntime = 3;
    cdf_to_pdf(3.0, 2);
    // The second phase closes the scratch unit itself, so the test must not do it.
    EXPECT_FALSE(rt::is_open(vd::iunit_pdf_from_cdf));
    const auto l = lines_of(dir, "o.observed_pdfs.dat");
    EXPECT_EQ(l.front(), " TITLE = \"Observed pdfs\"");
    const auto z = std::find(l.begin(), l.end(), "I=    3,J=1,K=1,F=POINT");
    ASSERT_NE(z, l.end());
    EXPECT_EQ(z[-1].rfind(" ZONE T=\"point", 0), 0u);
    // The heading line plus one row per recorded time; nothing follows, so there is just this one
    // zone.
    ASSERT_EQ(l.end() - z, 4);
    // The start value of -1 makes sure that the 0 checked below was really read from the file.
    double t = 0.0, p = -1.0;
    rt::read_list_text(z[1], t, p);
    EXPECT_EQ(t, 1.0);
    EXPECT_EQ(p, 0.0);
    rt::read_list_text(z[3], t, p);
    EXPECT_EQ(t, 3.0);
    // The density is the backward difference (0.9 - 0.5) / 1 = 0.4. The first time has no
    // predecessor and therefore gets 0.
    EXPECT_NEAR(p, 0.4, 1e-15);
}

// The driver is called with 1 after each time step and with 2 once at the end. Without a PDF or
// CDF mode it still counts the steps and keeps their times, but writes no outflux file.
TEST(TravelTimeDriver, StoreGrowsAndShortRunsIntegrateNoZone) {
    testing::TempDir dir;
    common_settings();
    tt_fixture::unit_block();
    vd::prod_elmts = true, vd::calc_age_statistics = false, vd::nfe = 0, vd::channelsexist = false;
    vd::travel_time_pdf = false, vd::travel_time_cdf = false;  // neither mode: only the times are kept
    vd::nprodel = 1, vd::ntime = 0, vd::nobsw = 0, vd::owpdf.deallocate();
    vd::elemts_func.allocate(1, 2);
    vd::elemts_func(1, 1) = 1, vd::elemts_func(1, 2) = 1;
    open_scratch(vd::iunit_prodel);
    for (int s = 1; s <= 3; ++s) {
        vd::sim_time = 0.5 * s;
        travel_time_driver(1, s);
    }
    EXPECT_EQ(vd::ntime, 3);
    travel_time_driver(2, 3);
    EXPECT_EQ(vd::simulation_times.size(), 3);
    EXPECT_EQ(vd::simulation_times(3), 1.5);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "o.simoutflux.dat"));

    // PDF mode keeps steps past the store's room.
    vd::travel_time_pdf = true;
    vd::convolute = false;
    // There is room for two steps only, so storing five forces the array to grow. The loop after
    // it checks that the columns stored before each growth are kept.
    vd::pdf_sto.allocate(1, 2);
    vd::tt_pdf.allocate(1);
    open_scratch(vd::iunit_prodel);
    for (int s = 1; s <= 5; ++s) {
        vd::tt_pdf(1) = s;
        pdf_prod_store(s);
    }
    // Growth may leave spare columns, so only a lower bound is tested.
    ASSERT_GE(vd::pdf_sto.size(2), 5);
    for (int s = 1; s <= 5; ++s) EXPECT_EQ(vd::pdf_sto(1, s), s);
    // A fracture production element is stored from the fracture block of the densities.
    vd::fractures = true, vd::nfe = 1;
    vd::inf.allocate(4, 1);
    for (int k = 1; k <= 4; ++k) vd::inf(k, 1) = k;
    // A negative number names a fracture element. Its density follows those of the porous-medium
    // elements, so with one such element, fracture element 1 is read from entry 2.
    vd::elemts_func(1, 1) = -1;
    vd::tt_pdf.allocate(2);
    vd::tt_pdf(2) = 7.0;
    pdf_prod_store(6);
    EXPECT_EQ(vd::pdf_sto(1, 6), 7.0);
    vd::fractures = false, vd::nfe = 0;
    rt::close(vd::iunit_prodel, false);
}

// A positive number must lie within the porous-medium elements and a negative one within the nfe
// fracture elements. With one block element and nfe = 2, both 2 and -3 are refused.
TEST(TravelTimeDriverDeath, ProductionElementOutsideItsBlock) {
    tt_fixture::unit_block();
    vd::prod_elmts = true, vd::nprodel = 1, vd::convolute = false, vd::fractures = true, vd::nfe = 2;
    vd::elemts_func.allocate(1, 2);
    vd::elemts_func(1, 2) = 1;
    vd::elemts_func(1, 1) = 2;
    EXPECT_EXIT(travel_time_check_settings(), ::testing::ExitedWithCode(1),
                "production element 1 names element 2");
    vd::elemts_func(1, 1) = -3;
    EXPECT_EXIT(travel_time_check_settings(), ::testing::ExitedWithCode(1),
                "names element -3, outside its block");
    vd::elemts_func(1, 1) = -2;
    // The limit itself, -2, is accepted. This call runs in the test process, so a wrong refusal
    // would end the whole test program.
    travel_time_check_settings();
}

}  // namespace
}  // namespace tnw
