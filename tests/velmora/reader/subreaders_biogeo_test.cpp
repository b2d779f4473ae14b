/*
 * Tests the reader of the biogeochemistry section by writing its records by hand, running
 * read_biogeo_data and comparing the global arrays with the written numbers. A test sets the sizes
 * first, since they decide how many records belong in the file, then writes the header and the
 * records of the modules it switches on. The read goes through a marker record, which also catches
 * a reader that takes too many or too few. Tests in which the reader must end the process reopen
 * the file themselves and skip the marker.
 */
#include "velmora/reader/subreaders_biogeo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "velmora/model/vr_data/vr_data.h"
#include "velmora/reader/recordfixture.h"

namespace {

namespace vd = tnw::vr_data;
using tnw::testing::L4;
using tnw::testing::RecordFile;
using tnw::testing::Text;

// The header records H1-H5 for modules (bio, equil, kinetic) and csatmax 1.5, 2.5, ...
void header(RecordFile& f, bool bio, bool equil, bool kin) {
    // The modules' flags, the NAPL flag, the conversion factor, then tolerance and iteration limit
    // in one record. One csatmax record per mobile species follows, so nspeciesmob has to be final
    // before this call: 3 species give 1.5, 2.5 and 3.5.
    f.rec(L4{bio}, L4{equil}, L4{kin}).rec(L4{true}).rec(1000.0).rec(1e-6, 25);
    f.each(vd::nspeciesmob, [](int j) { return j + 0.5; });
}

// The base class has already created the temporary folder and opened mo.gen when this constructor
// runs. It sets default sizes that a test may change before it writes its records.
struct Biogeo : tnw::testing::ModelFileTest {
    Biogeo() {
        // The chemical tables of an earlier read go: each test reads its own.
        vd::bacterium.deallocate();
        vd::cname.deallocate();
        vd::kkomp.deallocate();
        // Leads the reader to mo.chc, the name chemfile writes.
        vd::prefix = "m";
        vd::nn = 2;
        vd::nobsw = 3;
        vd::nspeciesmob = 3;
        vd::ncspec = 7;
    }
    void read() { readwith(tnw::read_biogeo_data); }
    // An initial chemistry file of nn * ncspec values 100 * node + species, and one extra record.
    static void chemfile(int nn, int nc) {
        // Unit 62, because gen still has unit 61 open for writing at this point.
        RecordFile c("mo.chc", 62);
        for (int i = 1; i <= nn; ++i)
            for (int s = 1; s <= nc; ++s) c.rec(100.0 * i + s);
        // The surplus record must stay unread; a -1 in chemc would show that the reader went past
        // nn * ncspec values.
        c.rec(-1.0);
        c.finish();
    }
};

// With all modules off, the count of 4 kinetic reactions is stored but no reaction is read. ncspec
// keeps the 7 from the fixture, as only the equilibrium section replaces it.
TEST_F(Biogeo, HeaderAndKineticCountOnly) {
    header(gen, false, false, false);
    gen.rec(4, 2);  // K1, nothing follows without the kinetic module
    read();
    EXPECT_TRUE(vd::napl_interaction);
    EXPECT_EQ(vd::conversion, 1000.0);
    EXPECT_EQ(vd::tolex, 1e-6);
    EXPECT_EQ(vd::maxiter, 25);
    EXPECT_EQ(vd::csatmax.vec(), (std::vector<double>{1.5, 2.5, 3.5}));
    EXPECT_EQ(vd::nkspec, 4);
    EXPECT_EQ(vd::maxkreac, 2);
    EXPECT_FALSE(vd::bacterium.allocated());
    EXPECT_FALSE(vd::cname.allocated());
    EXPECT_FALSE(vd::kkomp.allocated());
    EXPECT_EQ(vd::ncspec, 7);
}

TEST_F(Biogeo, BiodegradationRecordsRunReactionOuterSpeciesInner) {
    header(gen, true, false, false);
    gen.rec(5.0, 2, L4{true});
    // One record per reaction: the species, the growth flag and the rate. The flags come back as
    // integers, 1 and 0.
    gen.rec(3, L4{true}, 0.1).rec(1, L4{false}, 0.2);
    // One flag per mobile species, so only bactspec(3) is set.
    gen.rec(L4{false}).rec(L4{false}).rec(L4{true});
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j) gen.rec(10.0 * i + j).rec(-(10.0 * i + j)).rec(1000.0 + 10 * i + j);
    gen.rec(2, 3, 1e-4, 0.5, 8.0);
    gen.rec(0, 0);
    read();
    EXPECT_EQ(vd::dmaxkap, 5.0);
    EXPECT_TRUE(vd::calckap);
    EXPECT_EQ(vd::bacterium.vec(), (std::vector<int>{3, 1}));
    EXPECT_EQ(vd::growth(1), 1);
    EXPECT_EQ(vd::growth(2), 0);
    EXPECT_EQ(vd::vmax(2), 0.2);
    EXPECT_EQ(vd::bactspec(3), 1);
    EXPECT_EQ(vd::bactspec(1), 0);
    // Each pair has three records in a row. For i = 2, j = 3 they are 23, -23 and 1023, so a swap
    // of arrays or of indices gives a different number. yield is allocated but stays zero.
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j) {
            EXPECT_EQ(vd::yieldinit(i, j), 10.0 * i + j);
            EXPECT_EQ(vd::dmonod(i, j), -(10.0 * i + j));
            EXPECT_EQ(vd::dinhibit(i, j), 1000.0 + 10 * i + j);
            EXPECT_EQ(vd::yield(i, j), 0.0);
        }
    EXPECT_EQ(vd::indexy.size(), 3);
    EXPECT_EQ(vd::cexch_dt(3), 0.0);
    EXPECT_EQ(vd::meth, 2);
    EXPECT_EQ(vd::miter, 3);
    EXPECT_EQ(vd::tol, 1e-4);
    EXPECT_EQ(vd::hdt, 0.5);
    EXPECT_EQ(vd::hdtmax, 8.0);
}

// The chemistry file must exist before the read, since the section opens it in the middle of its
// own records.
TEST_F(Biogeo, EquilibriumSectionWithInitialChemistry) {
    vd::nspeciesmob = 1;
    chemfile(2, 2);
    header(gen, false, true, false);
    gen.rec(2, 1, 1);  // E1: ncspec 2, nckomp 1, ncequa 1
    gen.rec(Text("H+", 50), Text("OH-", 50)).rec(std::vector<int>{4, 5}).rec(std::vector<int>{1, -1});
    gen.rec(Text("H", 50));
    gen.rec(0.75);               // E6 compcompinit(1, 1)
    gen.rec(0.1).rec(0.2);       // E7 bspeccompinit(1, 1..2)
    gen.rec(1.0).rec(-1.0);      // E8 akomp(1, 1..2)
    gen.rec(-14.0, 55.8, 25.0);  // E9: rconst0, dh0, t0
    gen.rec(2).rec(1).rec(1);    // disspec, areac(1, 1..2)
    gen.rec(12.0).rec(50, 1e-10, 1e-12);
    gen.rec(0, 0);
    read();
    EXPECT_EQ(vd::ncspec, 2);
    // Names keep their full 50 characters: "H+" and 48 blanks.
    EXPECT_EQ(vd::cname(1), std::string("H+") + std::string(48, ' '));
    EXPECT_EQ(vd::kname(1).size(), 50u);
    EXPECT_EQ(vd::ioutspec_c.vec(), (std::vector<int>{4, 5}));
    EXPECT_EQ(vd::icharge.vec(), (std::vector<int>{1, -1}));
    // Node-major file into species blocks of nn; the last block stays zero.
    EXPECT_EQ(vd::chemc.vec(), (std::vector<double>{101, 201, 102, 202, 0, 0}));
    EXPECT_EQ(vd::compcompinit(1, 1), 0.75);
    EXPECT_EQ(vd::bspeccompinit(1, 2), 0.2);
    EXPECT_EQ(vd::akomp(1, 2), -1.0);
    EXPECT_EQ(vd::rconst0(1), -14.0);
    EXPECT_EQ(vd::dh0(1), 55.8);
    EXPECT_EQ(vd::t0(1), 25.0);
    EXPECT_EQ(vd::disspec(1), 2);
    EXPECT_EQ(vd::areac(1, 1), 1);
    EXPECT_EQ(vd::areac(1, 2), 1);
    EXPECT_EQ(vd::tempareac(1, 2), 0);
    // One row per observation well, 3, and one column per species, 2.
    EXPECT_EQ(vd::iobswchem.size(1), 3);
    EXPECT_EQ(vd::iobswchem.size(2), 2);
    EXPECT_EQ(vd::gwtemp, 12.0);
    EXPECT_EQ(vd::maxits, 50);
    EXPECT_EQ(vd::tolf, 1e-10);
    EXPECT_EQ(vd::tolx, 1e-12);
}

TEST_F(Biogeo, EmptyEquilibriumSystemStillConsumesItsListRecords) {
    chemfile(0, 0);
    header(gen, false, true, false);
    // A list of length zero still takes up a record. Skipping it would make the reader take an
    // empty record for the temperature in E10.
    gen.rec(0, 0, 0).rec().rec().rec().rec();  // E1, E2-E4 empty, E5 empty
    gen.rec(-1.0).rec(10, 1e-8, 1e-8);         // E10, E11
    gen.rec(0, 0);
    read();
    EXPECT_EQ(vd::ncspec, 0);
    // The array has nn * (ncspec + 1) places, here 2 * (0 + 1) = 2; in the test above it is 2 * 3
    // = 6.
    EXPECT_EQ(vd::chemc.size(), 2);
    EXPECT_EQ(vd::maxits, 10);
}

TEST_F(Biogeo, KineticReactionsBeyondTheMobileSpeciesCount) {
    // Without the equilibrium section: ncspec from the species file, nckomp 0, so no K5 records.
    vd::nspeciesmob = 1;
    vd::ncspec = 2;
    vd::nckomp = 0;
    header(gen, false, false, true);
    gen.rec(2, 1);
    // Two reactions of three records each. The second item of the first record goes to kinetspec
    // and the third to idepend; the constants and the exponent pairs follow.
    gen.rec(1, 2, 0).rec(3.0).rec(0.5, 1.5);
    gen.rec(1, 1, 2).rec(4.0).rec(2.5, 3.5);
    read();
    EXPECT_EQ(vd::kinetspec.vec(), (std::vector<int>{2, 1}));
    EXPECT_EQ(vd::idepend(2), 2);
    EXPECT_EQ(vd::rckin0(2, 1), 4.0);
    EXPECT_EQ(vd::reack(1, 2, 1), 1.5);
    EXPECT_EQ(vd::reack(2, 1, 1), 2.5);
    EXPECT_EQ(vd::cxalt.size(), 2);
    // One row per reaction even though there is one mobile species.
    EXPECT_EQ(vd::stoech.size(1), 2);
    EXPECT_EQ(vd::stoech.size(2), 0);
}

// The six K5 records hold 1 to 6. Those for j = 1 put 1, 2, 3 into row 1 of stoech, and those for
// j = 2 then overwrite the same row with 4, 5, 6.
TEST_F(Biogeo, KineticStoichiometryKeepsTheLastMobileSpeciesRecord) {
    vd::nspeciesmob = 2;
    vd::ncspec = 0;
    vd::nckomp = 3;
    header(gen, false, false, true);
    gen.rec(1, 0);                                 // one reaction, no rate terms
    gen.rec(2, 1, 0);                              // K2
    gen.each(6, [](int k) { return double(k); });  // K5: (j, m) for j = 1..2, m = 1..3
    read();
    EXPECT_EQ(vd::stoech(1, 1), 4.0);
    EXPECT_EQ(vd::stoech(1, 2), 5.0);
    EXPECT_EQ(vd::stoech(1, 3), 6.0);
    EXPECT_EQ(vd::rckin0.size(), 0);
}

// No reactions still means allocated arrays, of size 0. stoech has 3 rows from the 3 mobile
// species, whereas two reactions with one species gave 2 rows above: the larger count decides.
TEST_F(Biogeo, KineticModuleOnWithNoReactions) {
    header(gen, false, false, true);
    gen.rec(0, 3);
    read();
    EXPECT_TRUE(vd::kkomp.allocated());
    EXPECT_EQ(vd::kkomp.size(), 0);
    EXPECT_EQ(vd::stoech.size(1), 3);
}

using BiogeoDeath = Biogeo;

TEST_F(BiogeoDeath, MissingInitialChemistryFileIsReportedAndNotCreated) {
    header(gen, false, true, false);
    // The records end where the chemistry file is needed, so the reader has to stop at the open.
    gen.rec(1, 0, 0).rec(Text("A", 50)).rec(0).rec(0);
    vd::igen = gen.reopen();
    EXPECT_EXIT(tnw::read_biogeo_data(), testing::ExitedWithCode(1), "Failed to open file: mo.chc");
    // Checked after the child process has ended: a failed open for reading must not leave an empty
    // file behind.
    EXPECT_FALSE(std::filesystem::exists("mo.chc"));
}

TEST_F(BiogeoDeath, KineticReactionsWithoutKineticModuleStop) {
    chemfile(0, 0);
    header(gen, false, true, false);
    gen.rec(0, 0, 0).rec().rec().rec().rec().rec(0.0).rec(1, 0.0, 0.0);
    // Three reactions with the kinetic flag off stop the run here, where the equilibrium module is
    // on. In HeaderAndKineticCountOnly, with every module off, a nonzero count is accepted.
    gen.rec(3, 1);
    vd::nn = 0;
    vd::igen = gen.reopen();
    EXPECT_EXIT(tnw::read_biogeo_data(), testing::ExitedWithCode(1),
                "3 kinetic reactions are given but the kinetic module is off");
}

}  // namespace
