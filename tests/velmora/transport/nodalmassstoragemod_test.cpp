/*
 * Tests nodal mass storage sets from input record to output table. The reader tests write records
 * with `gen`, let the reader fill `nodalms`, and check names, chosen nodes and the stop on a bad
 * node. The others skip the reader: they call `init` on a set directly, add sums by domain code,
 * then clear them, write them as a table row or compare them between threads. The sets work from
 * the globals in `vr_data`, so each test or its fixture sets the node count and domain flags
 * before `init`.
 */
#include "velmora/transport/nodalmassstoragemod.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "rt/units.h"
#include "support/tempdir.h"
#include "tnwcommon/units/unitsparser.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/recordfixture.h"

namespace {

namespace vd = tnw::vr_data;
namespace nm = tnw::nodalmassstoragemod;
using tnw::testing::RecordFile;
using tnw::testing::Text;

// The tests rest on these sizes: 40 is the highest valid node number, and 3 species give three
// entries in a set's `units`.
struct NodalMass : tnw::testing::ModelFileTest {
    NodalMass() {
        vd::nn = 40;
        vd::nsptot = 3;
    }
    void read() { readwith(tnw::readnodalmassstorage); }
};

TEST_F(NodalMass, NoSets) {
    gen.rec(0);
    read();
    EXPECT_EQ(nm::nodalmsobscount, 0);
    EXPECT_EQ(nm::nodalms.size(), 0);
}

TEST_F(NodalMass, SetsWithTrimmedNamesAndNodeBits) {
    gen.rec(2);
    // Node 40 is listed twice: three entries are read but two nodes end up chosen.
    gen.rec(Text("well field", 40)).rec(3).rec(std::vector<int>{40, 2, 40});
    // A set without nodes still has its node list record, here an empty one.
    gen.rec(Text("none", 40)).rec(0).rec();
    read();
    ASSERT_EQ(nm::nodalms.size(), 2);
    const nm::NodalMassStorage& a = nm::nodalms(1);
    EXPECT_EQ(a.name, "well field");
    EXPECT_EQ(a.chosennodes.size(), 2);
    for (int n = 1; n <= 40; ++n) EXPECT_EQ(a.chosen(n), n == 2 || n == 40) << n;
    // One unit per species, -1 as long as no output file has been opened.
    EXPECT_EQ(a.units.vec(), (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(nm::nodalms(2).name, "none");
    EXPECT_FALSE(nm::nodalms(2).chosen(1));
}

TEST(NodalMassStorage, AccumulateByDomainCodeAndClearPresentDomains) {
    vd::nn = 4;
    vd::dual_continuum = true;
    vd::fractures = false;
    vd::overland_flow = false;
    nm::NodalMassStorage s;
    s.init(tnw::rt::Array<int>{1, 3}, "s", 1);
    s.accumulate(1, 1, 2, 3, 4);
    s.accumulate(1, 1, 2, 3, 4);
    s.accumulate(2, 5, 0, 0, 0);
    // Codes 1 to 4 go to porous medium, fractures, dual continuum and overland flow. The sum is
    // taken even where the model lacks the domain, as with the fractures here.
    s.accumulate(3, 6, 0, 0, 0);
    s.accumulate(4, 7, 0, 0, 0);
    // An unknown code is ignored; were it added anywhere, one of the sums below would be off by
    // 99.
    s.accumulate(5, 99, 99, 99, 99);
    EXPECT_EQ(s.storage.pm.storage, 2);
    EXPECT_EQ(s.storage.pm.sorbeddecayrate, 8);
    EXPECT_EQ(s.storage.frac.storage, 5);
    EXPECT_EQ(s.storage.dual.storage, 6);
    EXPECT_EQ(s.storage.olf.storage, 7);
    s.clear();
    EXPECT_EQ(s.storage.pm.storage, 0);
    EXPECT_EQ(s.storage.dual.storage, 0);
    // Domains the model does not have are left alone.
    EXPECT_EQ(s.storage.frac.storage, 5);
    EXPECT_EQ(s.storage.olf.storage, 7);
}

using NodalMassDeath = NodalMass;

TEST_F(NodalMassDeath, NodeOutsideThePorousMediumStops) {
    gen.rec(1).rec(Text("bad", 40)).rec(1).rec(std::vector<int>{41});
    // The reader is called directly inside `EXPECT_EXIT`, so the exit ends the child process and
    // not the test run.
    vd::igen = gen.reopen();
    EXPECT_EXIT(tnw::readnodalmassstorage(), testing::ExitedWithCode(1),
                "Nodal mass storage set bad: node 41 is outside 1..40");
}

}  // namespace

namespace {

// The table of one set and one species "salt" of a run of prefix "abc" in a fresh folder.
struct NodalMassTable : ::testing::Test {
    tnw::testing::TempDir dir;
    nm::NodalMassStorage set;
    // Other tests change the same globals, so everything the file name, header and columns depend
    // on is set here. The trailing blanks in the set name must not show up in the file name or
    // title.
    NodalMassTable() {
        vd::prefix = "abc";
        vd::appendoutput = false;
        vd::restart_sim = 1;
        vd::restarton = false;
        vd::restartfreq = 0.0;
        tnw::unitsparsermod::lengthbase = "m";
        tnw::unitsparsermod::timebase = "d";
        tnw::unitsparsermod::massbase = "kg";
        vd::nn = 4;
        vd::nsptot = 1;
        vd::spname.allocate(1);
        vd::spname(1) = "salt";
        vd::is_temperature = {0};
        vd::dual_continuum = vd::fractures = vd::overland_flow = false;
        set.init(tnw::rt::Array<int>{2}, "well  ", 1);
    }
    // Closes the unit first so that buffered rows are in the file when it is read; call it after
    // the last write.
    std::vector<std::string> lines() {
        tnw::rt::close(set.units(1));
        std::istringstream in(dir.read("abco.nodal_mass_storage.well.salt.dat"));
        std::vector<std::string> v;
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }
};

TEST_F(NodalMassTable, HeaderAndRowsOfThePorousMediumAlone) {
    set.openoutputfiles();
    set.accumulate(1, 1.5, 2, 3, 4);
    set.writeoutputfile(1, 10.0);
    const auto l = lines();
    ASSERT_GE(l.size(), 4u);
    EXPECT_EQ(l.front(), "Title=\"salt nodal mass storage: well\"");
    // The zone line stands directly before the first row.
    EXPECT_EQ(l[l.size() - 2], "Zone T=\"salt\"");
    // The time and the four porous-medium sums, nothing of the absent domains.
    EXPECT_EQ(l.back(),
              " 1.000000000000000E+001   1.5000000000E+000   2.0000000000E+000   3.0000000000E+000   "
              "4.0000000000E+000");
    const std::string all = dir.read("abco.nodal_mass_storage.well.salt.dat");
    for (const char* c :
         {"\"Time\"", "\"Porous Media\"", "\"PM decay rate\"", "\"PM sorbed\"", "\"PM srb/dk rate\""})
        EXPECT_NE(all.find(c), std::string::npos) << c;
    EXPECT_EQ(all.find("Overland"), std::string::npos);
}

TEST_F(NodalMassTable, EveryDomainOfTheModelInRowOrderAndNoHeaderWhenAppending) {
    vd::dual_continuum = vd::overland_flow = true;
    vd::appendoutput = true;
    // The file must exist before the set opens it, to show that appending keeps its content and
    // adds no header.
    dir.write("abco.nodal_mass_storage.well.salt.dat", "earlier row\n");
    set.openoutputfile(1);
    set.accumulate(1, 1, 0, 0, 0);
    set.accumulate(3, 3, 0, 0, 0);
    set.accumulate(4, 4, 0, 0, 0);
    // This sum is accumulated but must not be written: the row holds the time and four sums for
    // each of three domains, 13 values, where a fourth domain would make 17.
    set.accumulate(2, 2, 0, 0, 0);  // fractures: not in this model
    set.writeoutputfile(1, 1.0);
    const auto l = lines();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0], "earlier row");
    std::istringstream row(l[1]);
    std::vector<double> v;
    for (double d; row >> d;) v.push_back(d);
    EXPECT_EQ(v, (std::vector<double>{1, 1, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}));
}

// Each domain code gets 5000 of the 20000 calls, so threads compete for the same sums and a lost
// update would show. The addends are small whole numbers or 0.5, which add without rounding in any
// order, so the sums can be compared exactly.
TEST(NodalMassStorageThreads, EightThreadsSumAsOne) {
    vd::nn = 4;
    nm::NodalMassStorage serial, threaded;
    serial.init(tnw::rt::Array<int>{1}, "a", 1);
    threaded.init(tnw::rt::Array<int>{1}, "a", 1);
    constexpr int n = 20000;
    for (int i = 0; i < n; ++i) serial.accumulate(1 + i % 4, i % 7, 1, 0.5, i % 3);
#pragma omp parallel for num_threads(8)
    for (int i = 0; i < n; ++i) threaded.accumulate(1 + i % 4, i % 7, 1, 0.5, i % 3);
    for (auto m : {&nm::MassStorageAll::pm, &nm::MassStorageAll::dual, &nm::MassStorageAll::frac,
                   &nm::MassStorageAll::olf}) {
        EXPECT_EQ((threaded.storage.*m).storage, (serial.storage.*m).storage);
        EXPECT_EQ((threaded.storage.*m).decayrate, (serial.storage.*m).decayrate);
        EXPECT_EQ((threaded.storage.*m).sorbed, (serial.storage.*m).sorbed);
        EXPECT_EQ((threaded.storage.*m).sorbeddecayrate, (serial.storage.*m).sorbeddecayrate);
    }
}

}  // namespace
