// The readers of the files beside the general model file: array sizes, initial heads, the wall
// mesh, the wall conductivity tables and section 4 of the general model file.
#include "velmora/reader/modelfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rt/records.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/modelwriter.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/modelarchive.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/generalmodelfile.h"

namespace tnw {
namespace {

namespace vd = vr_data;
using testing::ChildResult;
using testing::run_in_child;

// Copies the vector's raw 8-byte values, so a record built from the string has the same bytes as
// one written from the numbers. An empty vector gives an empty string, which is a record without
// data.
std::string reals(const std::vector<double>& v) {
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(double));
}
// As reals, with int items. The strings hold native byte order, so the tests rely on writing and
// reading on the same machine.
std::string ints(const std::vector<int>& v) {
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(int));
}

TEST(ArraySizeFile, OneValuePerLineRestOfLineSkipped) {
    testing::TempDir dir;
    std::string text;
    for (int i = 1; i <= 19; ++i) {
        text += std::to_string(10 * i);
        text += i == 4 ? "  rows of the tables\n" : "\n";
    }
    dir.write("mo.siz", text);
    // The trailing blanks must not enter the file name: "m  " has to lead to mo.siz.
    vd::prefix = std::string("m  ");
    readarraymaxsizes();
    EXPECT_EQ(vd::nja, 10);
    EXPECT_EQ(vd::max_table, 40);
    EXPECT_EQ(vd::max_tablef, 50);
    EXPECT_EQ(vd::max_nintssv, 190);
}

// The reader needs 19 values, so with 18 lines the last read meets the end of the file. It then
// ends the process with status 1, which is why it runs in a child whose error output can be
// searched for the file name.
TEST(ArraySizeFile, EighteenLinesStopAtTheNineteenthRead) {
    testing::TempDir dir;
    std::string text;
    for (int i = 1; i <= 18; ++i) text += "5\n";
    dir.write("mo.siz", text);
    ChildResult r = run_in_child([] {
        vd::prefix = std::string("m");
        readarraymaxsizes();
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("mo.siz"), std::string::npos) << r.err;
}

class InitialHeads : public ::testing::Test {
  protected:
    // Five unknowns in two blocks: the porous medium takes 1 to 3 and the surface 4 to 5. The
    // reader fills hold in place, so the array is given its size here, before a test calls it.
    void SetUp() override {
        vd::nunk = 5;
        vd::pm_s = 1, vd::pm_e = 3;
        vd::olf_s = 4, vd::olf_e = 5, vd::nnolf = 2;
        vd::hold.allocate(5);
    }
    testing::TempDir dir;
};

// The three records go to the porous medium, the wall and the surface, in that order. The surface
// has two nodes, so the 99.0 at the end of the third record is surplus and must be ignored. The
// blanks after the file name must be dropped as well.
TEST_F(InitialHeads, BlocksInFileOrderWithTheEmptyWallRecordSecond) {
    testing::write_records("h.hi", {reals({1.0, 2.0, 3.0}), "", reals({4.0, 5.0, 99.0})});
    readinitialhead("h.hi   ");
    // The file values equal their position, so a block stored at a wrong offset shows up as a
    // value that differs from i.
    for (int i = 1; i <= 5; ++i) EXPECT_DOUBLE_EQ(vd::hold(i), i);
}

// Each case breaks a different read, and the message has to name the domain whose read failed.
TEST_F(InitialHeads, FailuresNameTheDomainAndTheFile) {
    struct Failure {
        std::vector<std::string> records;
        const char* message;
    };
    // The second case gives two values where the porous medium needs three; the third gives one
    // where the surface needs two. A record that is too short is an error, while one that is too
    // long is accepted, as the test above shows.
    const Failure table[] = {
        // Without the empty wall record the second read meets the end of the file.
        {{reals({1.0, 2.0, 3.0})}, "Error reading subsurface cutoff wall initial head from file h.hi"},
        {{reals({1.0, 2.0})}, "Error reading porous medium initial head from file h.hi"},
        {{reals({1.0, 2.0, 3.0}), "", reals({4.0})}, "Error reading surface initial head from file h.hi"},
    };
    for (const auto& f : table) {
        testing::write_records("h.hi", f.records);
        // The failing reader halts its process, so each case gets its own child. The file is
        // written beforehand in the temporary folder under the same relative name.
        ChildResult r = run_in_child([] { readinitialhead("h.hi"); });
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("*** INPUT ERROR, HALTING EXECUTION ***"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(f.message), std::string::npos) << r.err;
    }
}

// A restart file has no blocks per domain: one record covers all nunk = 5 unknowns. Six values are
// enough and the sixth is ignored; four are too few, and the message then names no domain.
TEST_F(InitialHeads, RestartFileHoldsEveryUnknownInOneRecord) {
    testing::write_records("r.dat", {reals({1.0, 2.0, 3.0, 4.0, 5.0, 6.0})});
    readinitialheadfromrestartfile("r.dat");
    EXPECT_DOUBLE_EQ(vd::hold(5), 5.0);
    testing::write_records("r.dat", {reals({1.0, 2.0, 3.0, 4.0})});
    ChildResult r = run_in_child([] { readinitialheadfromrestartfile("r.dat"); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error reading initial head from file r.dat"), std::string::npos) << r.err;
    // A file that does not exist is reported as a failure to open, not as a read error of the
    // first domain.
    ChildResult missing = run_in_child([] { readinitialhead("none.hi"); });
    EXPECT_NE(missing.err.find("Failed to open file: none.hi"), std::string::npos) << missing.err;
}

class WallMesh : public ::testing::Test {
  protected:
    // The mesh of the model, four nodes and two elements, against which the counts in the wall
    // file are compared.
    void SetUp() override {
        vd::prefix = std::string("w");
        vd::nn = 4, vd::ne = 2;
    }
    // Writes a wall file with the given counts and otherwise fixed content. The counts come before
    // the two arrays sized by them, ne ones and nn * sides zeros, so a reader can reject a foreign
    // mesh before it reaches the arrays.
    void write(int ne, int nn, int sides) {
        // The 3 in the fifth record is the value that MissingFileAndNoSides expects in
        // linkwallnodepm(1). In the last record std::max keeps a negative side count from becoming
        // a huge vector size; it gives an empty record instead.
        std::vector<std::string> r = {ints({1}),
                                      ints({ne}),
                                      ints({nn}),
                                      ints({sides}),
                                      ints({3}),
                                      ints(std::vector<int>(ne, 1)),
                                      ints(std::vector<int>(nn * std::max(sides, 0), 0))};
        testing::write_records("wo.wall_coordinates_pm", r);
    }
    testing::TempDir dir;
};

// In the first case both counts differ from the model's 2 elements and 4 nodes, yet the element
// message is expected, so elements must be compared before nodes. In the second case the elements
// agree and only the node count stops the run.
TEST_F(WallMesh, CountsOfAnotherMeshStopElementsFirst) {
    struct Mismatch {
        int ne, nn;
        const char* message;
    };
    const Mismatch table[] = {
        {3, 5,
         "Number of mesh elements does not match number of elements in file wo.wall_coordinates_pm.\n"
         "Please check your mesh and rerun zelk if necessary."},
        {2, 5,
         "Number of mesh nodes does not match number of nodes in file wo.wall_coordinates_pm.\n"
         "Please check your mesh and rerun zelk if necessary."},
    };
    for (const auto& m : table) {
        write(m.ne, m.nn, 2);
        ChildResult r = run_in_child([] { readpmwallmeshfile(); });
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(m.message), std::string::npos) << r.err;
    }
}

// The first read has to come before write, while the temporary folder still has no wall file.
TEST_F(WallMesh, MissingFileAndNoSides) {
    ChildResult r = run_in_child([] { readpmwallmeshfile(); });
    EXPECT_NE(
        r.err.find("Unable to locate subsurface cutoff wall file wo.wall_coordinates_pm.\nPlease check that "
                   "this file exists in the current directory and rerun zelk if it does not."),
        std::string::npos)
        << r.err;
    // Zero sides is valid input: the last record is empty, and the link array is still allocated,
    // with 4 rows for the nodes and 0 columns.
    write(2, 4, 0);
    readpmwallmeshfile();
    EXPECT_EQ(vd::linkpmwallnode.size(1), 4);
    EXPECT_EQ(vd::linkpmwallnode.size(2), 0);
    EXPECT_EQ(vd::linkwallnodepm(1), 3);
}

class WallTables : public ::testing::Test {
  protected:
    // The tables are global and outlive a test. Without the reset, CountOfZeroReadsOneRecord could
    // find tvwallk still allocated by an earlier test.
    void SetUp() override {
        vd::ne = 4;
        // No tables of a model read before.
        vd::tvwallkcount = 0;
        vd::tvwallk.deallocate();
        vd::tvwallkelemptr.deallocate();
        vd::tvwallkelem.deallocate();
        vd::tvwallkbesttime.deallocate();
    }
    // Writes the records, opens them on a fresh unit and runs the reader. The unit stays open
    // afterwards, so that a test can look at the record the reader stopped before. ASSERT_EQ
    // leaves this method at once if the open fails, so the reader never runs on an unopened unit.
    void read(const std::vector<std::string>& records) {
        testing::write_records("t.gen", records);
        rt::OpenOptions opt;
        opt.form = rt::Form::unformatted;
        opt.status = rt::OpenStatus::old;
        vd::igen = getunit();
        ASSERT_EQ(rt::open(vd::igen, "t.gen", opt), 0);
        readtvwallk();
    }
    testing::TempDir dir;
};

TEST_F(WallTables, TablesAndElementRanges) {
    // The three leading counts come first; the second is the upper bound on the points of one
    // table, as TableLongerThanAnnouncedStops shows. Each table then has its point count, element
    // count, times, values and element list, where a list of no elements is still an empty record.
    read({ints({2}), ints({2}), ints({2}),
          // table 1: two points, no elements
          ints({2}), ints({0}), reals({0.0, 1.0}), reals({5.0, 6.0}), "",
          // table 2: one point, elements 3 and 4
          ints({1}), ints({2}), reals({0.5}), reals({7.0}), ints({3, 4})});
    // The elements of table i lie from tvwallkelemptr(i) up to, but not including,
    // tvwallkelemptr(i + 1). Table 1 has none, so pointers 1 and 2 are both 1; table 2 has two, so
    // pointer 3 is 1 + 2 = 3, and its second element, 4, is at position 2.
    EXPECT_EQ(vd::tvwallkelemptr(1), 1);
    EXPECT_EQ(vd::tvwallkelemptr(2), 1);
    EXPECT_EQ(vd::tvwallkelemptr(3), 3);
    EXPECT_EQ(vd::tvwallkelem(2), 4);
    // Halfway between the points (0.0, 5.0) and (1.0, 6.0) linear interpolation gives 5.5.
    EXPECT_DOUBLE_EQ(vd::tvwallk(1).queryvalue(0.5, true), 5.5);
    // The lowest finite double is the starting value, so any real time compares as later. Element
    // 4 is the last one, since ne = 4.
    EXPECT_EQ(vd::tvwallkbesttime(4), -1.7976931348623157e308);
}

// With no tables, only the count is read. The 77 must still be the next record, or everything
// after this part would be read out of step.
TEST_F(WallTables, CountOfZeroReadsOneRecord) {
    read({ints({0}), ints({77})});
    EXPECT_FALSE(vd::tvwallk.allocated());
    rt::RecordReader next(vd::igen);
    int v = 0;
    next.get(v);
    EXPECT_EQ(v, 77);
}

// The second record allows at most 1 point per table, but the table says it has 3. The reader must
// stop at that count, before it stores points beyond the announced size.
TEST_F(WallTables, TableLongerThanAnnouncedStops) {
    ChildResult r = run_in_child([&] {
        read({ints({1}), ints({1}), ints({0}), ints({3}), ints({0}), reals({0.0, 1.0, 2.0}),
              reals({1.0, 1.0, 1.0}), ""});
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Point count of a wall conductivity table is 3, outside 0..1"), std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace tnw

namespace tnw {
namespace {

// True is written as -1, all bits set, while the L4 item of recordfixture.h writes 1. The readers
// have to take both as true.
std::string l4(bool b) {
    return ints({b ? -1 : 0});
}
std::string i4(int v) {
    return ints({v});
}
// These helpers return bytes, so joining two of them with + makes one record of two items, such as
// a flag followed by its limit.
std::string r8(double v) {
    return reals({v});
}

// Section 4 read from records assembled by hand, so that its record order does not rest on the
// model writer alone.
class SectionFour : public ::testing::Test {
  protected:
    // The settings are global and other tests in the program change them. Every flag, tolerance
    // and range is reset here, so which records the section reads depends only on what the test
    // itself sets.
    void SetUp() override {
        // What the section reads or decides on, as before a model is read.
        for (bool* p : {&vd::checkinitconv,
                        &vd::comprelfac,
                        &vd::control_ap,
                        &vd::control_conc,
                        &vd::control_depth,
                        &vd::control_head,
                        &vd::control_mass_change,
                        &vd::control_mass_error,
                        &vd::control_npicard,
                        &vd::control_nr,
                        &vd::control_por,
                        &vd::control_sat,
                        &vd::courantverbose,
                        &vd::cutoffwallpm,
                        &vd::density,
                        &vd::krestar,
                        &vd::lcheck_solve_c,
                        &vd::n_flow_check,
                        &vd::newtinfo,
                        &vd::newtondualconvcheck,
                        &vd::nr_resnorm_check,
                        &vd::output_all,
                        &vd::output_peclet,
                        &vd::overland_flow,
                        &vd::pecletverbose,
                        &vd::relative_conc_change,
                        &vd::runtimeinfo,
                        &vd::saturated,
                        &vd::scalejacobianeps,
                        &vd::specified_flow_field,
                        &vd::steady_state,
                        &vd::tcontrol,
                        &vd::transport,
                        &vd::upstream,
                        &vd::useinflcoeffthreshold,
                        &vd::uwharmonic,
                        &vd::writeinflcoeff})
            *p = false;
        // With zero as the start, a nonzero value found after the read must have come from the
        // records or been computed from them.
        for (double* p : {&vd::courtol,
                          &vd::dap_allowed,
                          &vd::dd_allowed,
                          &vd::dellim,
                          &vd::delnewt,
                          &vd::delpicard,
                          &vd::deltain,
                          &vd::deltamax,
                          &vd::deltamin,
                          &vd::dh_allowed,
                          &vd::dm_change_allowed,
                          &vd::dm_error_allowed,
                          &vd::dp_allowed,
                          &vd::ds_allowed,
                          &vd::dtfac_max,
                          &vd::dtfac_min,
                          &vd::epsilon,
                          &vd::epsinv,
                          &vd::epsnoscale,
                          &vd::min_relfac_allowed,
                          &vd::min_relfac_convergence,
                          &vd::nr_2norm_restol,
                          &vd::nr_ddtol,
                          &vd::nr_dhtol,
                          &vd::nr_max_exch_olf,
                          &vd::nr_max_exch_olf_resid,
                          &vd::nr_max_resnorm,
                          &vd::nr_resnorm_fac,
                          &vd::pectol,
                          &vd::re_delta,
                          &vd::resdivtol,
                          &vd::resnewt,
                          &vd::resreltol,
                          &vd::restol,
                          &vd::rstall,
                          &vd::thresh,
                          &vd::tinit,
                          &vd::tw,
                          &vd::twc,
                          &vd::under_rel,
                          &vd::upwfactor})
            *p = 0.0;
        // An end of -1 with the start of 0 set below makes an empty range: a loop from 0 to -1
        // runs no times. Domains the test does not use thus have no nodes or unknowns.
        for (int* p : {&vd::chanendnunk, &vd::dual_e, &vd::frac_e, &vd::olf_e, &vd::tileendnunk,
                       &vd::wallnodeendpm, &vd::wellendnunk})
            *p = -1;
        // This loop also clears nn, nunk and ne, so the small mesh has to be set after it.
        for (int* p : {&vd::channn,
                       &vd::chanstartnunk,
                       &vd::drtype,
                       &vd::dual_s,
                       &vd::frac_s,
                       &vd::iaccel,
                       &vd::ischek,
                       &vd::isolv_info,
                       &vd::level,
                       &vd::maxfit,
                       &vd::maxnewt,
                       &vd::maxpicard,
                       &vd::maxtit,
                       &vd::minnewt,
                       &vd::ne,
                       &vd::nn,
                       &vd::nndual,
                       &vd::nnfrac,
                       &vd::nnolf,
                       &vd::nnri_allowed,
                       &vd::nolfe,
                       &vd::north,
                       &vd::npicard_allowed,
                       &vd::nts,
                       &vd::nts_out,
                       &vd::numwallnodepm,
                       &vd::nunk,
                       &vd::olf_s,
                       &vd::olfe_e,
                       &vd::olfe_s,
                       &vd::pm_e,
                       &vd::pm_s,
                       &vd::redblk,
                       &vd::restart_sim,
                       &vd::symm,
                       &vd::tilenn,
                       &vd::tilestartnunk,
                       &vd::wallnodestartpm,
                       &vd::wellnn,
                       &vd::wellstartnunk})
            *p = 0;
        // The format starts as 1, the fixed one. A large last target time can change it to 2,
        // which the transient test checks.
        vd::time_format = 1;
        vd::prefix = std::string("s");
        // Two nodes, both unknowns, and one element: the smallest model that still lets hold(2)
        // show that the heads were read to the end.
        vd::nn = 2, vd::nunk = 2, vd::ne = 1;
        // The section reads the initial heads itself from this side file, found through the
        // prefix. The porous medium record is followed by the empty wall record; without a surface
        // domain there is no third one.
        testing::write_records("so.hi", {reals({1.5, 2.5}), ""});
    }
    // Takes the records by value because it appends the marker. Reading one record too many or too
    // few makes after differ from 424242, so that check covers the whole record order.
    void read(std::vector<std::string> records) {
        records.push_back(i4(424242));  // the first record after the section
        testing::write_records("s4.gen", records);
        rt::OpenOptions opt;
        opt.form = rt::Form::unformatted;
        opt.status = rt::OpenStatus::old;
        vd::igen = getunit();
        ASSERT_EQ(rt::open(vd::igen, "s4.gen", opt), 0);
        modelarchive::Archive ar(vd::igen, modelarchive::Direction::read);
        generalmodelfile::section4(ar);
        // Built only after section4 has returned, since both take their records from the same
        // unit.
        rt::RecordReader next(vd::igen);
        next.get(after);
    }
    // R1 to R14 with one output and one target time.
    std::vector<std::string> head(bool steady, bool tcontrol, double target = 50.0) {
        // The third record is the steady flag and the fifth the step control flag. The output and
        // target times each come as a count followed by a list of that length.
        return {l4(false), l4(false),    l4(steady), r8(1.0),         l4(tcontrol), r8(0.0),
                i4(1),     reals({5.0}), i4(1),      reals({target}), l4(false)};
    }
    // R36 to R53.
    std::vector<std::string> solver() {
        // The values differ enough to show their place: 100 is R40 and ends in maxfit, 2 is R47
        // and ends in level, 20 is R52 and ends in maxpicard.
        return {r8(1e-10), r8(1e-8), l4(true), r8(1e8), i4(100), i4(50), i4(0), i4(1),  i4(5),
                i4(3),     r8(0.1),  i4(2),    i4(0),   r8(0.0), i4(0),  i4(0), i4(20), r8(1e-3)};
    }
    int after = 0;
    testing::TempDir dir;
};

// The solver records follow the head directly although tcontrol is true: a steady run has no steps
// to control, so none of R15 to R35 may be consumed.
TEST_F(SectionFour, SteadySaturatedWithoutTransportSkipsTheStepControls) {
    vd::saturated = true;
    auto r = head(true, true);
    for (auto& s : solver()) r.push_back(s);
    for (auto& s : {l4(false), l4(false), l4(true)}) r.push_back(s);  // R78, R79, R84
    read(r);
    EXPECT_EQ(after, 424242);
    EXPECT_DOUBLE_EQ(vd::hold(2), 2.5);
    EXPECT_EQ(vd::maxfit, 100);
    EXPECT_EQ(vd::level, 2);
    EXPECT_EQ(vd::maxpicard, 20);
    EXPECT_TRUE(vd::runtimeinfo);
    // SetUp left pm_e at 0, so the section itself has set the end of the porous medium block, here
    // equal to the two nodes.
    EXPECT_EQ(vd::pm_e, 2);
}

// control_head is switched on beforehand to show that the section clears it when step control is
// off, rather than leaving a stale value.
TEST_F(SectionFour, TransientWithoutStepControlReadsTheTransportRecordsOnly) {
    vd::saturated = true;
    vd::control_head = true;
    auto r = head(false, false, 2.0e6);
    for (auto& s : {r8(0.5), l4(true), reals({2.0, 1.0}), l4(false), l4(false), l4(true)})
        r.push_back(s);  // R15-R20
    for (auto& s : solver()) r.push_back(s);
    for (auto& s : {l4(false), l4(false), l4(false)}) r.push_back(s);
    read(r);
    EXPECT_EQ(after, 424242);
    EXPECT_DOUBLE_EQ(vd::twc, 0.5);
    // R17 holds two values in one record, and courtol is the second of 2.0 and 1.0.
    EXPECT_DOUBLE_EQ(vd::courtol, 1.0);
    EXPECT_TRUE(vd::lcheck_solve_c);
    EXPECT_FALSE(vd::control_head);
    EXPECT_EQ(vd::time_format, 2);  // fixed format with a last target time above 990000
}

// The longest path: the transport records, the Newton step settings, the control flags with their
// limits, the solver records and finally the Newton iteration records. Leaving out a group would
// shift all later records.
TEST_F(SectionFour, UnsaturatedControlledRunReadsNewtonSettingsAndControls) {
    vd::saturated = false;
    vd::overland_flow = false;
    auto r = head(false, true);
    for (auto& s : {r8(0.5), l4(false), reals({2.0, 1.0}), l4(false), l4(false), l4(false)}) r.push_back(s);
    for (auto& s : {r8(0.01), r8(1e-4), r8(10.0), reals({0.5, 2.0})}) r.push_back(s);  // R21-R24
    for (int k = 0; k < 3; ++k) r.push_back(l4(true) + r8(0.25));  // R25-R27 (R27 takes an i4)
    // The third record is replaced because its limit is a 4-byte integer, not an 8-byte real. The
    // 7 must arrive in nnri_allowed.
    r[r.size() - 1] = l4(true) + i4(7);
    for (auto& s : {l4(true), l4(false)}) r.push_back(s);          // R30, R31
    // The limit is in the record even when its flag is false, so it has to be read in either case.
    for (int k = 0; k < 4; ++k) r.push_back(l4(false) + r8(0.1));  // R32-R35
    for (auto& s : solver()) r.push_back(s);
    // R54-R77 with upstream weighting on.
    for (auto& s : {i4(20),   i4(2),     r8(1e-4),  l4(false), r8(1e-3), r8(1e-3), r8(1e-6),  l4(false),
                    r8(1.0),  l4(true),  l4(false), l4(false), r8(0.1),  r8(1.0),  l4(false), r8(1e-2),
                    r8(1e-2), l4(false), r8(2.0),   r8(10.0),  r8(1.0),  r8(1.0),  r8(0.75),  r8(0.05)})
        r.push_back(s);
    for (auto& s : {l4(false), l4(false), l4(false)}) r.push_back(s);
    read(r);
    EXPECT_EQ(after, 424242);
    EXPECT_EQ(vd::nnri_allowed, 7);
    EXPECT_TRUE(vd::control_conc);
    // The last two of the 24 records, R76 and R77, so both values are right only if everything
    // before them was read in step.
    EXPECT_DOUBLE_EQ(vd::upwfactor, 0.75);
    EXPECT_DOUBLE_EQ(vd::min_relfac_convergence, 0.05);
    // No record holds 1.0e4. It is computed as the reciprocal of a value read: 1 / 1e-4.
    EXPECT_DOUBLE_EQ(vd::epsinv, 1.0e4);
}

}  // namespace
}  // namespace tnw
