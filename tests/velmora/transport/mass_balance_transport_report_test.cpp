// The listing table and raw line of a species' balance from hand-filled terms, and the balance
// series, step-control percentages and flux-node files that follow it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "balance_files.h"
#include "rt/records.h"
#include "rt/units.h"
#include "support/tempdir.h"
#include "velmora/balance/rawmassbalance.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/mass_balance_transport.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::linesof;
using tnw::testing::numbers;
namespace bd = tnw::bc_data;

// One unit for each of the listing, the raw line, the summary and the cumulative series. The tests
// below take 65 to 67 for further files, so these numbers have to stay clear of them.
constexpr int lst = 61, raw = 62, sum = 63, cum = 64;

// Texts placed at 1-based columns, blanks between.
std::string at(std::vector<std::pair<int, std::string>> parts) {
    std::string s;
    for (const auto& [col, text] : parts) {
        // The resize pads with blanks but would also cut text that already reaches past the
        // column, so parts go in by rising column without overlap. The columns follow from the
        // formats: a 20-wide field from column 30 ends at 49, so the 12 characters of
        // "0.0000000000" start at 38.
        s.resize(std::size_t(col - 1), ' ');
        s += text;
    }
    return s;
}

// Matches the start of a line, so a case can leave out the later columns and the trailing label.
bool haslinestarting(const std::vector<std::string>& lines, const std::string& start) {
    for (const auto& l : lines)
        if (l.rfind(start, 0) == 0) return true;
    return false;
}

// The report itself overwrites these globals when it changes to exponents, so each fixture has to
// put the fixed notation back before it writes.
void fixedformats() {
    vd::mass_balance_format = 1;
    vd::fmt3 = "(a,t30,f20.10,t55,f20.10,t80,f20.10,a20)";
    vd::fmt3_sublist = "(t6,a,t30,f20.10,t55,f20.10,t80,f20.10,a20)";
    vd::fmt2 = "(a,t55,f20.10,t80,f20.10,a20)";
    vd::fmt1 = "(a,t80,f20.10,a20)";
}

// One solute "salt" in a porous medium without conditions, sources or other domains; step 2 at
// t = 10; a storage of 4 at the start of the step.
struct TransportBalance {
    tnw::testing::TempDir dir;
    // The exchange terms of the step, filled by hand in place of an assembly. They are rates,
    // while the storages in the globals are masses.
    tnw::TransportBalanceTerms t;
    int savedilst = vd::ilst;  // restored afterwards: other tests write to their own listing
    ~TransportBalance() {
        vd::ilst = savedilst;
        vd::kpmasbc = 0;
    }
    TransportBalance() {
        using namespace vd;
        fixedformats();
        kpmasbc = 1;
        sim_time = 10.0;
        // A step of 2 keeps rates and masses apart in the expected numbers: a storage change of 4
        // has to show up as a rate of 2.
        delta = 2.0;
        nsptot = nspeciesmob = 1;
        spname.allocate(1);
        spname(1) = "salt";
        is_temperature = {0};
        is_colloid = {0};
        npa = {0};
        root_uptake_partition = {0.0};
        // The storage at the start of a step is the sum of several of these per-species arrays, so
        // a value left by another test would shift INITIAL and with it NET2 and the error.
        for (auto* a : {&massipm,
                        &misorbed,
                        &massif,
                        &misorbedf,
                        &mitile,
                        &mitwell,
                        &mitchan,
                        &midp,
                        &massidual,
                        &massio,
                        &misorbedo,
                        &massi_solidpm,
                        &massi_soliddual,
                        &mass_solidpm,
                        &mass_soliddual,
                        &sstore_sum,
                        &totalmassin,
                        &totalmassout,
                        &totalmassstored,
                        &cflbcmf,
                        &cflbcmf_flowbcformat,
                        &mflux_temp_flowbcformat,
                        &mflux_unifout_dissolved,
                        &mflux_unifout_adsorbed,
                        &cflbc3,
                        &cflbc3m}) {
            a->allocate(1);
            a->fill(0.0);
        }
        // The one non-zero part of the starting storage, which makes INITIAL 4 in the raw lines
        // expected below.
        massipm(1) = 4.0;
        // A condition that is on adds its columns to the raw line and its row to the listing.
        // Since the cases compare the whole raw line, they start with these switches off and turn
        // on what they need.
        for (bool* b : {&existbc_head,
                        &existbc_flux,
                        &existbc_fluxnodal,
                        &existbc_fluxnodalpressure,
                        &existbc_fluxnodaloutlet,
                        &existbc_fluxtnw,
                        &existbc_fluidtransfer,
                        &existbc_potentialet,
                        &existbc_nodalmassflux,
                        &existbc_specifiedheatflux,
                        &existbc_uniformmassremoval,
                        &existbc_criticaldepth,
                        &existbc_criticaldepthchan,
                        &existbc_tunnel,
                        &existbc_zerodepthgradient,
                        &existbc_seepage,
                        &existbc_seepagenode,
                        &existbc_freedrainage,
                        &existbc_simpledrain,
                        &existbc_simpleriver,
                        &dobdlinktrans,
                        &zoned_zero_source_exists,
                        &first_order_source_term,
                        &overland_flow,
                        &atmospheric_bc,
                        &dual_porosity,
                        &isotope_fractionation,
                        &dual_continuum,
                        &fractures,
                        &channelsexist,
                        &tilesexist,
                        &wellsexist,
                        &biogeo_module,
                        &chem_equil_module,
                        &biochem,
                        &exchange_for_olf_zones,
                        &outfc,
                        &boutfc,
                        &outfsg})
            *b = false;
        nbc1tot = nbc2tot = nbc3tot = 0;
        excholfnodessize = 0;
        bd::nbc = 0;
        for (double* d :
             {&mstorepm,      &msorbed,        &mdecay,        &mdecays,          &mstoredual,
              &msorbeddual,   &mdecaydual,     &mdecaysdual,   &massdp,           &mstoref,
              &msorbedf,      &mdecayf,        &mdecaysf,      &mstoreo,          &msorbedo,
              &mdecayo,       &mdecayso,       &mtchan,        &mtwell,           &mtdrain,
              &mparen,        &mzero_source,   &mexchange,     &mfirst_source_in, &mfirst_source_out,
              &atmboundaryin, &atmboundaryout, &dm_change_max, &dm_error_max})
            *d = 0.0;
        // The units are held per species, here for species 1 alone.
        ispmb = {raw};
        imbsum = {sum};
        imbc = {cum};
        ilst = lst;
        tnw::rt::open(lst, "lst");
        tnw::rt::open(raw, "raw");
        tnw::rt::open(sum, "sum");
        tnw::rt::open(cum, "cum");
    }
    // Named boundaries of the given types; parameter 1 and 2 of each as given.
    void boundaries(std::vector<int> types, double p2 = 0.0) {
        // Sizes the boundary tables to the given types and names them bc1, bc2 and so on. The
        // per-boundary sums start at 0, so a case fills them after this call, together with the
        // matching total in t.
        const int n = static_cast<int>(types.size());
        bd::nbc = n;
        bd::bc_type.allocate(n);
        bd::bc_name.allocate(n);
        bd::bc_parameters.allocate(20, n);
        bd::bc_parameters.fill(0.0);
        for (int i = 1; i <= n; ++i) {
            bd::bc_type(i) = types[std::size_t(i - 1)];
            bd::bc_name(i) = "bc" + std::to_string(i);
            bd::bc_parameters(1, i) = n;
            bd::bc_parameters(2, i) = p2;
        }
        for (auto* a : {&vd::bc_m_seepage_out, &vd::bc_m_cfbdlink_out, &vd::bc_m_cfbdlink_in}) {
            a->allocate(n);
            a->fill(0.0);
        }
    }
    // Writes the report once and closes the four units, so that the files can be read. They stay
    // closed, so a fixture serves one run; tests that call the other writers directly close the
    // units themselves.
    tnw::TransportBalanceTotals run() {
        const auto b = tnw::writetransportbalance(1, t);
        for (int u : {lst, raw, sum, cum}) tnw::rt::close(u);
        return b;
    }
    std::vector<std::string> listing() { return linesof(dir, "lst"); }
    // Takes the last line of the file, so anything written above the numbers does not matter. The
    // result is empty when the file has no lines.
    std::vector<double> rawline() {
        const auto l = linesof(dir, "raw");
        return l.empty() ? std::vector<double>{} : numbers(l.back());
    }
};

// One balance by hand. The raw numbers are compared exactly, so the inputs are values that survive
// being written and read back.
struct ReportCase {
    const char* name;
    std::function<void(TransportBalance&)> setup;
    std::vector<double> raw;               // the whole raw line
    std::vector<std::string> listed;       // lines of the listing, from their first character
    std::vector<std::string> absent = {};  // line starts the listing must not have
};

TEST(TransportBalanceReport, HandFilledTerms) {
    const std::vector<ReportCase> cases = {
        {"no row condition",
         [](TransportBalance& f) {
             // The storage becomes 5 + 0.5 * 2 + 2 = 8 against 4 at the start, a change of 4 and
             // so NET2 = 4 / 2 = 2. With NET1 = 0 the error is -2, and with no throughflow it is
             // taken over 0 + 2, which gives 1.
             vd::mstorepm = 5.0;
             vd::mdecay = 0.5;  // a rate: 1 over the step of 2
             vd::msorbed = 2.0;
         },
         // time, NET1, four porous-medium numbers, INITIAL, since start, NET2, error, relative
         {10, 0, 5, 1, 2, 0, 4, 4, 2, -2, 1},
         {"MASS BALANCE SPECIES  1 - salt", "RATE OF MASS EXCHANGE", "   NET1 EXCHANGE RATE (IN-OUT)",
          "   Porous medium: ", "MASS BALANCE ERROR"},
         {"   Fixed", "   Dual continuum:"}},
        {"three seepage boundaries",
         [](TransportBalance& f) {
             vd::existbc_seepage = true;
             f.boundaries({4, 4, 4});
             vd::bc_m_seepage_out = {-1.0, -2.0, -3.0};
             // The total is set apart from the boundary values and has to agree with them: -1 - 2
             // - 3 = -6. The raw line keeps the sign, while the listing shows outflow as 6.
             f.t.m_seepage_out = -6.0;
             // The change of -12 over the step of 2 gives NET2 = -6, equal to NET1, so error and
             // relative error are 0. The negative storage serves just to close the balance.
             vd::mstorepm = 4.0 - 12.0;  // the step's change matches the outflow
         },
         {10, 0, -6, 0, -1, 0, -2, 0, -3, -6, -8, 0, 0, 0, 4, -12, -6, 0, 0},
         {at({{1, "   Seepage nodes"}, {38, "0.0000000000"}, {63, "6.0000000000"}}),
          at({{6, "bc2"}, {38, "0.0000000000"}, {63, "2.0000000000"}})}},
        // Seepage nodes alone, around another boundary: the seepage row with their lines.
        {"two seepage nodes around a flux boundary",
         [](TransportBalance& f) {
             vd::existbc_seepagenode = true;
             // Boundary 2 is of another type and gets neither raw columns nor a line. The -3
             // therefore has to be looked up under index 3 and not as the second seepage entry.
             f.boundaries({16, 10, 16});
             vd::bc_m_seepage_out = {-1.0, 0.0, -3.0};
             f.t.m_seepage_out = -4.0;
             vd::mstorepm = 4.0 - 8.0;
         },
         {10, 0, -4, 0, -1, 0, -3, -4, -4, 0, 0, 0, 4, -8, -4, 0, 0},
         {at({{1, "   Seepage nodes"}, {38, "0.0000000000"}, {63, "4.0000000000"}}),
          at({{6, "bc3"}, {38, "0.0000000000"}, {63, "3.0000000000"}})},
         {"     bc2"}},
        {"a link naming boundary 3 by parameter 2 = 3.9",
         [](TransportBalance& f) {
             vd::dobdlinktrans = vd::existbc_fluxnodaloutlet = true;
             // Parameter 2 is a real number that names another boundary; 3.9 is cut to 3 and not
             // rounded to 4, which would lie past the three boundaries. The link's line therefore
             // carries the name given to boundary 3.
             f.boundaries({26, 10, 10}, 3.9);
             bd::bc_name(3) = "outlet";
             vd::bc_m_cfbdlink_out(1) = -2.0;
             vd::bc_m_cfbdlink_in(1) = 2.0;
             f.t.m_fluxnodaloutlet_out = -1.0;
             // The link's two totals cancel, so NET1 is the outlet's -1 alone. Storage falls from
             // 4 to 2, which over the step of 2 is -1 as well.
             f.t.m_bclink_out = -2.0;
             f.t.m_bclink_in = 2.0;
             vd::mstorepm = 2.0;
         },
         {10, 0, -1, -2, 2, -2, 2, -1, 2, 0, 0, 0, 4, -2, -1, 0, 0},
         {at({{1, "   Boundary Cond Link (total)"}, {38, "2.0000000000"}, {62, "-2.0000000000"}}),
          at({{6, "outlet"}, {37, "-2.0000000000"}, {63, "2.0000000000"}})}},
        {"heat",
         [](TransportBalance&) { vd::is_temperature = {1}; },
         {10, 0, 0, 0, 0, 0, 4, -4, -2, 2, 1},
         {"ENERGY BALANCE SPECIES  1 - salt", "RATE OF ENERGY (JOULE) EXCHANGE", "ENERGY STORAGE COMPONENTS",
          "   TOTAL ENERGY", "   INITIAL ENERGY", "   ENERGY CHANGE FOR TIMESTEP", "MASS BALANCE ERROR"},
         {"   TOTAL MASS", "MASS BALANCE SPECIES"}},
        {"NET1 = NET2 = 0",
         [](TransportBalance&) { vd::mstorepm = 4.0; },
         {10, 0, 4, 0, 0, 0, 4, 0, 0, 0, 0},
         {"   Relative: (abs(NET1)+abs(NET2)) is 0.0"}},
        {"NET1 = 4, NET2 = 1: the error over the throughflow",
         [](TransportBalance& f) {
             // A positive nbc1tot brings in the fixed concentration row. Storage rises by 2, so
             // NET2 = 1 and the error is 4 - 1 = 3. Over the larger of inflow 4 and outflow 0 that
             // is 0.75, where the sum of both nets would give 3 / 5 = 0.6.
             vd::nbc1tot = 1;
             f.t.m_fixedconc_in = 4.0;
             vd::mstorepm = 6.0;
         },
         {10, 4, 0, 4, 6, 0, 0, 0, 4, 2, 1, 3, 0.75},
         {"   Relative: (NET1-NET2)/max(IN,abs(OUT))"}},
        {"NET2 = 0 with NET1 = 5: a failed balance, not 0",
         [](TransportBalance& f) {
             // The storage stays at 4, so NET2 is 0 and cannot serve as a divisor. The whole
             // inflow of 5 is unaccounted for, and 5 / 5 gives a relative error of 1.
             vd::nbc1tot = 1;
             f.t.m_fixedconc_in = 5.0;
             vd::mstorepm = 4.0;
         },
         {10, 5, 0, 5, 4, 0, 0, 0, 4, 0, 0, 5, 1},
         {"   Relative: (NET1-NET2)/max(IN,abs(OUT))"},
         {"   Relative: abs(NET2) is 0.0"}},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case resets the globals and opens the files again; the case then
        // changes only what it names.
        TransportBalance f;
        c.setup(f);
        f.run();
        const auto raw = f.rawline();
        EXPECT_EQ(raw, c.raw);
        // The column names have to match the numbers one for one. The argument is the same for
        // each case while the count varies, 11 without conditions and 19 with three seepage
        // boundaries, so the names follow the global switches and have to be asked for while the
        // case is still set up.
        EXPECT_EQ(raw.size(), tnw::rawmassbalancecolumns(1).size());
        const auto l = f.listing();
        for (const auto& s : c.listed) EXPECT_TRUE(haslinestarting(l, s)) << s;
        for (const auto& s : c.absent) EXPECT_FALSE(haslinestarting(l, s)) << s;
        EXPECT_EQ(l.back(), std::string(99, '-'));
    }
}

TEST(TransportBalanceReport, ScientificNotationFromAStorageAbove9_9e8KeepingTheTrailingLabel) {
    // The limit itself keeps the fixed notation and a value above it switches. At 9.9e8 the number
    // has 20 characters and just fills its field, so a larger power of ten would no longer fit.
    for (double storage : {9.9e8, 1.0e9}) {
        SCOPED_TRACE(storage);
        TransportBalance f;
        vd::existbc_head = true;
        f.t.m_fixedhead_in = 1.0;
        vd::mstorepm = storage;
        f.run();
        const auto l = f.listing();
        const bool switched = storage > 9.9e8;
        // The exchange rows of the call keep the fixed notation; the storage rows follow the switch.
        EXPECT_TRUE(haslinestarting(l, at({{1, "   Fixed head nodes"}, {38, "1.0000000000"}})));
        const std::string dissolved = switched ? at({{1, "      Dissolved"}, {33, "1.0000000000E+009"}})
                                               : at({{1, "      Dissolved"}, {29, " 990000000.0000000000"}});
        EXPECT_TRUE(haslinestarting(l, dissolved)) << dissolved;
        // The switch outlasts the call: the flag and the four format strings stay changed for
        // later reports, until something like fixedformats() sets them again.
        EXPECT_EQ(vd::mass_balance_format, switched ? 2 : 1);
        EXPECT_EQ(vd::fmt3, switched ? "(a,t30,1pe20.10e3,t55,1pe20.10e3,t80,1pe20.10e3,a20)"
                                     : "(a,t30,f20.10,t55,f20.10,t80,f20.10,a20)");
        if (switched) {
            EXPECT_EQ(vd::fmt1, "(a,t80,1pe20.10e3,a20)");
            EXPECT_EQ(vd::fmt2, "(a,t55,1pe20.10e3,t80,1pe20.10e3,a20)");
            EXPECT_EQ(vd::fmt3_sublist, "(t6,a,t30,1pe20.10e3,t55,1pe20.10e3,t80,1pe20.10e3,a20)");
        }
    }
}

TEST(TransportBalanceReport, WithoutTheTableOnlyTheSeparatorAndNET1Still) {
    TransportBalance f;
    // Turns off the table and the raw line together. The totals are still needed by the series
    // written afterwards, so they have to be returned all the same.
    vd::kpmasbc = 0;
    vd::nbc1tot = 1;
    f.t.m_fixedconc_in = 3.0;
    f.t.m_fixedconc_out = -1.0;
    vd::mdecay = 0.5;
    const auto b = f.run();
    EXPECT_EQ(b.net1, 2.0);
    EXPECT_EQ(b.in, 3.0);
    EXPECT_EQ(b.out, -1.0);
    EXPECT_EQ(f.listing(), (std::vector<std::string>{std::string(99, '-')}));
    EXPECT_TRUE(f.rawline().empty());
    // The decay sums hold the step's masses afterwards, the storage the next step starts from.
    EXPECT_EQ(vd::mdecay, 1.0);
    // The decayed mass counts toward the step's change but is no longer stored, so the current
    // storage stays 0 although mdecay is 1.
    EXPECT_EQ(vd::curmass, 0.0);
    EXPECT_EQ(vd::totalmassstored(1), 0.0);
}

TEST(TransportBalanceSeries, StepControlPercentagesLargestOverTheSpecies) {
    struct Case {
        // Storage of the last step, storage now, and the two expected percentages. The change is
        // taken over the earlier storage, |90 - 100| / 100 = 10 %, and the error over the present
        // one, 1 / 90. With nothing stored before, both stay 0; with -5 before, the change is left
        // out but the error still counts.
        double before, now, change, error;
    };
    // storage 100 then 90, error 1 over a storage of 90; nothing stored before; a negative storage.
    for (const Case& c : {Case{100, 90, 10, 100.0 / 90}, Case{0, 90, 0, 0}, Case{-5, 90, 0, 100.0 / 90}}) {
        TransportBalance f;
        vd::totalmassstored(1) = c.before;
        vd::curmass = c.now;
        tnw::TransportBalanceTotals b;
        b.abserr = 1.0;
        tnw::writetransportbalanceseries(1, b);
        EXPECT_NEAR(vd::dm_change_max, c.change, 1e-12) << c.before;
        EXPECT_NEAR(vd::dm_error_max, c.error, 1e-12) << c.before;
        // A later species of the same step with smaller percentages leaves the largest in place.
        vd::curmass = vd::totalmassstored(1);
        // The call above has moved its storage into totalmassstored, so equal storages and no
        // error make both percentages 0 here. Plain assignment in place of a maximum would lose
        // the earlier values.
        b.abserr = 0.0;
        tnw::writetransportbalanceseries(1, b);
        EXPECT_NEAR(vd::dm_change_max, c.change, 1e-12);
        EXPECT_NEAR(vd::dm_error_max, c.error, 1e-12);
    }
}

TEST(TransportBalanceSeries, SummaryCumulativeExchangeLinesAndTheNextInitialStorage) {
    TransportBalance f;
    using namespace vd;
    mstorepm = 3.0;
    msorbed = 1.0;
    msorbeddual = 2.0;
    mstoref = 4.0;
    mtwell = 5.0;
    // Has to equal the parts set above, 3 + 1 + 2 + 4 + 5 = 15, because the check at the end adds
    // up the starting storages part by part. The 4 that the fixture left in massipm must be
    // replaced by 3 and not added to.
    curmass = 15.0;
    overland_flow = true;
    excholfnodessize = 1;
    excholfnodes.allocate(1);
    excholfnodes(1).nnodes = 3;
    excholfnodes(1).nodes = {1, 2, 3};
    bot_adv_trans.allocate(1, 3);
    bot_disp_trans.allocate(1, 3);
    bot_disp_trans.fill(0.0);
    // One value of each sign and a zero. The file shows the opposite signs, with the two
    // directions summed apart: -3 appears as 3, 1 as -1, and the net is 2.
    bot_adv_trans(1, 1) = 1.0;
    bot_adv_trans(1, 2) = -3.0;
    bot_adv_trans(1, 3) = 0.0;
    iexolfmassnodes.allocate(1, 1);
    iexolfmassnodes(1, 1) = 65;
    tnw::rt::open(65, "olf");
    // A step of 10 turns the rates of b into amounts: 2 * 10 = 20 in and -1 * 10 = -10 out, added
    // to sums that start at 0. With 15 for storage, the last column is 20 - 15 - 10 = -5.
    delta = 10.0;
    tnw::TransportBalanceTotals b{2.0, -1.0, 1.0, 0.5, 0.5};
    tnw::writetransportbalanceseries(1, b);
    for (int u : {65, lst, raw, sum, cum}) tnw::rt::close(u);
    const auto summary = numbers(linesof(f.dir, "sum").back());
    ASSERT_EQ(summary.size(), 6u);
    EXPECT_EQ(std::vector<double>(summary.begin(), summary.begin() + 5),
              (std::vector<double>{10, 15, 1, 0.5, 0.5}));
    // The last column is the error as a percentage of the present storage, 100 * 0.5 / 15, about
    // 3.33. It does not come out even, hence the tolerance.
    EXPECT_NEAR(summary[5], 100 * 0.5 / 15, 1e-9);
    EXPECT_EQ(numbers(linesof(f.dir, "cum").back()), (std::vector<double>{10, 20, -10, 15, 20 - 15 - 10}));
    EXPECT_EQ(numbers(linesof(f.dir, "olf").back()), (std::vector<double>{10, 3, -1, 2}));
    // The next step starts from this storage.
    const double initial = massipm(1) + misorbed(1) + massif(1) + misorbedf(1) + mitile(1) + mitwell(1) +
                           mitchan(1) + midp(1) + massidual(1) + massio(1) + misorbedo(1);
    // Each stored part has become the starting value of its own kind, so the next step's INITIAL
    // is this step's storage.
    EXPECT_EQ(initial, curmass);
    EXPECT_EQ(totalmassstored(1), 15.0);
    // The fixture's destructor leaves these alone, so they would stay set after the test.
    excholfnodessize = 0;
    overland_flow = false;
}

TEST(TransportFluxNodes, DetectionAboveTheThresholdOnlyAndTheUnformattedRecordOfAnEmptyList) {
    TransportBalance f;
    using namespace vd;
    nunk = nn = 3;
    // Below, at and above the threshold of 2. Node 2 shows that equality is no detection.
    cnew = {1.0, 2.0, 2.5};
    transbcflux.allocate(3, 1);
    transbcflux.fill(0.5);
    x = {1.0, 2.0, 3.0};
    y = x;
    z = x;
    outfc = boutfc = true;
    outfc_stop_on_detection = true;
    detection_threshold_conc = 2.0;
    noutfc = 2;
    ioutfc = {2, 1};
    // No nodes are listed for the unformatted file, yet a call still writes its leading record, so
    // a reader finds one record per call.
    nboutfc = 0;
    iflm = 66;
    iflmb = 67;
    tnw::rt::open(iflm, "flm");
    tnw::rt::OpenOptions unf;
    unf.form = tnw::rt::Form::unformatted;
    tnw::rt::open(iflmb, "flmb", unf);
    // The writer raises these flags on a detection, so they have to be down before the first call
    // for its result to show.
    outfc_stop_flag = do_output = false;
    tnw::writetransportfluxnodes(1);  // node 2 is at the threshold
    EXPECT_FALSE(outfc_stop_flag);
    EXPECT_FALSE(do_output);
    // The node that triggers the stop comes first, which shows that a detection does not end the
    // loop over the list.
    ioutfc = {3, 1};
    tnw::writetransportfluxnodes(1);  // node 3 above it; node 1 is still written
    EXPECT_TRUE(outfc_stop_flag);
    EXPECT_TRUE(do_output);
    tnw::rt::close(iflm);
    tnw::rt::close(iflmb);
    const auto l = linesof(f.dir, "flm");
    // Two calls with two nodes each. The third line is therefore node 3 from the second call and
    // the fourth is node 1.
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[2].substr(0, 6), "  1 3 ");
    // Species, node, time, concentration, flux and the three coordinates.
    EXPECT_EQ(numbers(l[3]), (std::vector<double>{1, 1, 10, 1, 0.5, 1, 1, 1}));
    // Two (time, species) records and nothing else.
    tnw::rt::open(iflmb, "flmb", unf);
    for (int k = 0; k < 2; ++k) {
        tnw::rt::RecordReader r(iflmb);
        double t = 0;
        std::int32_t s = 0;
        // Eight bytes of time and four of species; a longer record would mean that node data
        // followed.
        EXPECT_EQ(r.length(), 12);
        r.get(t);
        r.get(s);
        EXPECT_EQ(t, 10.0);
        EXPECT_EQ(s, 1);
    }
    // A third read has to report a non-zero status, which shows that the file ends after the two
    // records.
    int st = 0;
    tnw::rt::RecordReader end(iflmb, &st);
    EXPECT_NE(st, 0);
    tnw::rt::close(iflmb);
    // These switches are not among those the destructor restores, so the test turns them off
    // itself.
    outfc = boutfc = outfc_stop_on_detection = false;
    outfc_stop_flag = do_output = false;
}

}  // namespace
