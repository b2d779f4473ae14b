/*
 * Exercises small routines around the shared model data: index and number texts, position and
 * correction lookups, flux totals, the reading of node sets and the closing banner. Many of them
 * take their settings from global variables instead of arguments, so a test assigns the globals it
 * needs before the call. Nothing puts those values back, and a new test must set whatever it
 * depends on. The banner tests run in a child process and compare what it printed and its exit
 * status.
 */
#include "velmora/model/vr_data/procedures.h"

#include <gtest/gtest.h>

#include <string>

#include "rt/records.h"
#include "rt/text.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/units/unitsparser.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using testing::run_in_child;
using testing::TempDir;

// Padded to the width; a counter that outgrows it keeps every digit, so that no later output time
// writes over the files of an earlier one.
TEST(VrData, OutputTimeIndexIsPaddedAndNeverCut) {
    struct Case {
        int width, counter;
        const char* text;
    };
    const Case cases[] = {
        {4, 7, "0007"}, {4, 12345, "12345"}, {4, 0, "0000"}, {10, 1, "0000000001"}, {1, 19, "19"}};
    for (const auto& c : cases) {
        vr_data::outputtimeindexwidth = c.width;
        EXPECT_EQ(vr_data::outputtimeindex(c.counter), c.text);
    }
}

TEST(VrData, SmallHelpers) {
    // The teens take "th", also behind a hundred as in 111, while 101, 22 and 93 go by their last
    // digit. The sign of -1 is ignored.
    const std::pair<int, const char*> ordinals[] = {
        {1, "st"},   {2, "nd"}, {3, "rd"},   {4, "th"},  {11, "th"}, {12, "th"}, {13, "th"},
        {111, "th"}, {0, "th"}, {101, "st"}, {-1, "st"}, {22, "nd"}, {93, "rd"}};
    for (auto [n, s] : ordinals) EXPECT_EQ(vr_data::ordinal(n), s) << n;
    // The norm is the largest magnitude, 3 for {-3, 2}, and an array without elements gives 0
    // instead of failing.
    EXPECT_EQ(vr_data::norminf(rt::Array<double>(0)), 0.0);
    EXPECT_EQ(vr_data::norminf(rt::Array<double>{-3.0, 2.0}), 3.0);
    EXPECT_TRUE(vr_data::bcheck(2, 33));
    EXPECT_FALSE(vr_data::bcheck(2, 32));
    int n = 4;
    vr_data::set(1, n);
    EXPECT_EQ(n, 17);
    // The text is left-aligned in 11 characters, the width of the longest 32-bit integer with its
    // sign.
    EXPECT_EQ(vr_data::inttostring(-42), "-42        ");
    EXPECT_EQ(rt::rtrim(vr_data::realtostring(1.5)), "1.5000000000000E+000");
    vr_data::transportelemparams rec;
    rec(35) = 2.0;
    vr_data::cleartransportelemparams(rec);
    EXPECT_EQ(rec(35), 0.0);
}

TEST(VrData, WallUnknownPositions) {
    using namespace vr_data;
    // With nn = 5, unknown 3 keeps its own number and the wall nodes follow directly behind the
    // five: 8 goes to 5 + (8 - 8) + 1 = 6 and 9 to 7. Numbers in the gap, such as 6, and past the
    // end, such as 10, give 0.
    nn = 5;
    cutoffwallpm = true;
    wallnodestartpm = 8;
    wallnodeendpm = 9;
    const std::pair<int, int> cases[] = {{3, 3}, {8, 6}, {9, 7}, {6, 0}, {10, 0}};
    for (auto [u, pos] : cases) EXPECT_EQ(pmunknownlinkloc(u), pos) << u;
    EXPECT_TRUE(ispmwallunknown(8));
    EXPECT_FALSE(ispmwallunknown(5));
}

TEST(VrData, TempCorrectionOfTheRelativeConcentrationCase) {
    using namespace vr_data;
    nunk = 3;
    is_temperature = {0, 1};
    density = true;
    irelconc = 2;
    // Concentrations are stored species by species, three nodes each, so node 2 of species 2 is
    // entry 3 + 2 = 5. Its value 5 gives the density factor 1 + 0.1 * 5 / 10 = 1.05 expected
    // below.
    cnew = {0.0, 0.0, 0.0, 0.0, 5.0, 0.0};
    gamdens = 0.1;
    cmax = 10.0;
    rho = 1000.0;
    c_l = 4.0;
    EXPECT_EQ(tempcorrection(1, 2), 1.0);
    EXPECT_DOUBLE_EQ(tempcorrection(2, 2), 1000.0 * 1.05 * 4.0);
    density = false;
    EXPECT_EQ(tempcorrection(2, 2), 4000.0);
}

TEST(VrData, TransportUnitTextsOfHeatAndColloids) {
    using namespace vr_data;
    // Species 1 is a plain solute, 2 is heat and 3 a colloid. The mass unit stays for the first,
    // turns into an energy for heat and into the count Nc for the colloid.
    is_temperature = {0, 1, 0};
    is_colloid = {0, 0, 1};
    EXPECT_EQ(parseunitstrans(1, "M * L^-3"), unitsparsermod::parseunits("M * L^-3"));
    EXPECT_EQ(parseunitstrans(3, "M * T^-1  "), unitsparsermod::parseunits("Nc * T^-1"));
    EXPECT_EQ(parseunitstrans(2, "M"), unitsparsermod::parseunits("M * L^2 * T^-2"));
    // Asking for a heat amount leaves the symbol at K; the heat concentration on the next line is
    // what switches it, so these checks depend on their order.
    EXPECT_EQ(unitsparsermod::tempbase, "K");
    EXPECT_EQ(parseunitstrans(2, "M * L^-3"), "(deg C)");
    // The switch to degrees Celsius stays for every later text.
    EXPECT_EQ(unitsparsermod::parseunits("K"), "(deg C)");
}

TEST(VrData, TotalFlowBcFluxLeavesSeepageOut) {
    using namespace vr_data;
    // At node 2 the head and spillway fluxes add up to 2.0 + 0.25 = 2.25. Seepage is switched on
    // yet left out, and the flux condition is left out because its flag is off; the value 100
    // would make either one show.
    existbc_head = true;
    qbc_head = {1.0, 2.0};
    existbc_reservoirspillway = true;
    qbc_reservoirspillway = {0.5, 0.25};
    existbc_seepage = true;
    qbc_seepage = {100.0, 100.0};
    existbc_flux = false;
    qbc_flux = {100.0, 100.0};
    EXPECT_EQ(gettotalflowbcflux(2), 2.25);
}

TEST(VrData, ReadExchangeFluxNodeSets) {
    TempDir dir;
    vr_data::igen = newfileunitmod::getunit();
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::replace;
    opt.form = rt::Form::unformatted;
    ASSERT_EQ(rt::open(vr_data::igen, "m.gen", opt), 0);
    // Two lists follow one another in the file. Each starts with the number of sets, and a set
    // consists of a name of 80 characters, a node count and one record with the node numbers.
    rt::RecordWriter(vr_data::igen).put(2).end();
    rt::RecordWriter(vr_data::igen).put(rt::padded("outlet", 80)).end();
    rt::RecordWriter(vr_data::igen).put(3).end();
    rt::RecordWriter(vr_data::igen).put(4).put(9).put(16).end();
    rt::RecordWriter(vr_data::igen).put(rt::padded("empty", 80)).end();
    rt::RecordWriter(vr_data::igen).put(0).end();
    // A set with no nodes still has its node record, an empty one. A reader that did not consume
    // it would be one record off for the next list.
    rt::RecordWriter(vr_data::igen).end();
    rt::RecordWriter(vr_data::igen).put(0).end();
    rt::rewind(vr_data::igen);

    vr_data::readexchfluxnodes(vr_data::excholfnodes, vr_data::excholfnodessize);
    ASSERT_EQ(vr_data::excholfnodessize, 2);
    ASSERT_EQ(vr_data::excholfnodes.size(), 2);
    EXPECT_EQ(vr_data::excholfnodes(1).name, "outlet");
    EXPECT_EQ(vr_data::excholfnodes(1).nnodes, 3);
    EXPECT_EQ(vr_data::excholfnodes(1).nodes(3), 16);
    EXPECT_EQ(vr_data::excholfnodes(2).name, "empty");
    EXPECT_TRUE(vr_data::excholfnodes(2).nodes.allocated());
    EXPECT_EQ(vr_data::excholfnodes(2).nodes.size(), 0);

    // This read continues where the first one stopped, so it finds the count 0 only if the first
    // consumed exactly its own records.
    vr_data::readexchfluxnodes(vr_data::exchchannodes, vr_data::exchchannodessize);
    EXPECT_EQ(vr_data::exchchannodessize, 0);
    EXPECT_TRUE(vr_data::exchchannodes.allocated());
    EXPECT_EQ(vr_data::exchchannodes.size(), 0);
    newfileunitmod::freeunit(vr_data::igen);
}

TEST(VrData, NormalExitStopBanner) {
    TempDir dir;
    auto r = run_in_child([] {
        vr_data::ilst = newfileunitmod::getunit();
        rt::open(vr_data::ilst, "m.lst");
        vr_data::normalexitstop();
    });
    const std::string banner = "\n\n\n" + std::string(20, ' ') + "---- NORMAL EXIT ----\n\n\n";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner);
    EXPECT_EQ(dir.read("m.lst"), banner);

    // No listing file is opened in this child. The message comes before the banner on standard
    // output, after an empty line and without its trailing blanks.
    r = run_in_child([] { vr_data::normalexitstop("Data check only.   "); });
    EXPECT_EQ(r.out, "\nData check only.\n" + banner);
}

}  // namespace
}  // namespace tnw
