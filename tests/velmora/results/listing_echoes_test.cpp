/*
 * Checks, character for character, the text that the listing echoes write to a formatted unit.
 * Each test opens echo.lst with status replace, runs the echo routines on that unit, then closes
 * it and compares the whole file. The head echoes take their switches, node ranges and values from
 * the shared model state, so a test must fill that state before it makes the call.
 */
#include "velmora/results/listing_echoes.h"

#include <gtest/gtest.h>

#include <string>

#include "rt/units.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"

namespace {

using tnw::testing::TempDir;
namespace vd = tnw::vr_data;
namespace le = tnw::listing_echoes;

constexpr int unit = 71;

void open_listing() {
    tnw::rt::OpenOptions o;
    o.status = tnw::rt::OpenStatus::replace;
    o.form = tnw::rt::Form::formatted;
    ASSERT_EQ(tnw::rt::open(unit, "echo.lst", o), 0);
}

std::string close_and_read(const TempDir& dir) {
    tnw::rt::close(unit);
    return dir.read("echo.lst");
}

TEST(ListingEchoes, PairsFourToALineInBothForms) {
    TempDir dir;
    struct Case {
        le::PairForm form;
        const char* lead;
    };
    for (const Case c : {Case{le::PairForm::a, " "}, Case{le::PairForm::b, "  "}}) {
        open_listing();
        le::echo_pairs(
            unit, c.form, 5, [](int i) { return 10 * i; }, [](int i) { return 0.5 * i; });
        le::echo_pairs(
            unit, c.form, 0, [](int i) { return i; }, [](int) { return 0.0; });
        const std::string got = close_and_read(dir);
        const std::string l = c.lead;
        // Five pairs give a line of four and a line of one. The count of zero in the second call
        // adds just the empty line at the end.
        const std::string expected = l + "10  " + "  0.500000000E+000" + l + "20  " + "  0.100000000E+001" +
                                     l + "30  " + "  0.150000000E+001" + l + "40  " + "  0.200000000E+001\n" +
                                     l + "50  " + "  0.250000000E+001\n\n";
        EXPECT_EQ(got, expected);
    }
}

TEST(ListingEchoes, HeadsOfAPorousMediumOnlyModelHaveNoDomainTitles) {
    TempDir dir;
    vd::saturated = true;
    vd::dual_continuum = false;
    vd::fractures = false;
    vd::pm_s = 1;
    vd::pm_e = 2;
    vd::hnew.allocate(2);
    vd::hnew = {1.0, 2.0};
    open_listing();
    le::echo_heads(unit, true);
    EXPECT_EQ(close_and_read(dir),
              "  \n Nodal hydraulic heads, steady-state\n 1    0.100000000E+001 2    0.200000000E+001\n");
}

TEST(ListingEchoes, UnsaturatedHeadsAddThePartnerElevationAndAnEmptyRangeIsAnEmptyLine) {
    TempDir dir;
    vd::saturated = false;
    vd::dual_continuum = true;
    vd::fractures = false;
    vd::olf_scheme = 0;
    vd::frac_scheme = 0;
    vd::nn = 1;
    vd::pm_s = 1, vd::pm_e = 1;
    vd::dual_s = 2, vd::dual_e = 1;  // no dual nodes
    vd::hnew.allocate(1);
    vd::hnew = {1.0};
    vd::elev.allocate(1);
    vd::elev = {4.0};
    open_listing();
    le::echo_heads(unit, true);
    // With saturated off, node 1 prints hnew plus elevation: 1.0 + 4.0 = 5.0. The dual range 2..1
    // holds no node, yet both dual titles still appear, each followed by its empty line.
    EXPECT_EQ(close_and_read(dir),
              "  \n Nodal hydraulic heads, steady-state\n 1    0.500000000E+001\n"
              " Nodal hydraulic heads - dual nodes\n\n Water transfer rate - dual nodes\n\n");
}

}  // namespace
