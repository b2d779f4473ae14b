// The detailed evapotranspiration files: their header, the buffered rows of accepted steps and
// the debug rows of every balance.
#include "velmora/bc/et_detailed_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "etbcfixture.h"
#include "rt/format.h"
#include "rt/units.h"
#include "velmora/bc/potentialet.h"

namespace tnw::testing {
namespace {

using namespace vr_data;

// A closing newline adds no empty last element, so an index counted back from size() lands on a
// real row.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// The detailed files are made once per run: each test starts without them and takes its own
// away, so that no later balance writes to their closed units.
class EtDetailed : public EtBcTest {
  protected:
    static void nodetailedfiles() {
        vr_data::etdetailinfo = false;
        vr_data::detailedetbuf.deallocate();
        vr_data::idbget.deallocate();
    }
    void SetUp() override {
        EtBcTest::SetUp();
        nodetailedfiles();
    }
    void TearDown() override { nodetailedfiles(); }
};

TEST_F(EtDetailed, HeaderBufferedRowsAndDebugRows) {
    writefaceset("run", "land", {{3, 2}});
    column({flowcondition("pet zone", 22, "land", 0.01)}, false);
    etdetailinfo = true;
    // Both files are made before the first balance, since the balances below fill the buffer and
    // the debug unit.
    et_detailed_massbalance();
    et_detailed_massbalance_debug();
    ASSERT_TRUE(detailedetbuf.allocated());
    auto balance = [](double t) {
        sim_time = t;
        double total = 0.0;
        fbalbc_potentialet(1, 1, total);
    };
    // The buffered file gains rows only by a flush: 5.0, then the second 6.0, because the first
    // 6.0 was cleared. The debug file gains a row at each balance, so it holds 5.0, 6.0, 6.0.
    balance(5.0);
    detailedetbuf(1).flushfilebuf();  // accepted
    balance(6.0);
    detailedetbuf(1).clearfilebuf();  // the step is redone
    balance(6.0);
    detailedetbuf(1).flushfilebuf();
    // The units are closed first so that their rows are on disk when the files are read back.
    rt::close(detailedetbuf(1).unit);
    rt::close(idbget(1));

    // Rates per node, with a quarter of the face area each. The top water content 0.375 lies
    // between 0.25 and 0.4, so its factor is 1; the second layer's 0.125 gives (0.125 - 0.1) /
    // (0.25 - 0.1) = 1/6. Over four nodes the total is 4 * (0.00105 + 0.000117 + 0.00075) =
    // 0.00767.
    const double t3 = 0.7 * 0.01 * 0.6 * 0.25, t2 = (1.0 / 6.0) * 0.7 * 0.01 * 0.4 * 0.25,
                 e3 = 0.3 * 0.01 * 0.25;
    // Canopy and surface evaporation are zero because the column has no overland element and the
    // test sets up no canopy store.
    auto row = [&](double t) {
        return rt::fmt("(ES23.15E3,6ES20.10E3)", t, 0.01, 4 * (t3 + t2 + e3), 0.0, 0.0, 4 * e3,
                       4 * (t3 + t2));
    };
    for (const char* stem : {"runo.ET_Detailed_MB_pet zone.dat", "runo.ET_Detailed_MB_debug_pet zone.dat"}) {
        SCOPED_TRACE(stem);
        const auto l = lines(dir.read(stem));
        ASSERT_GE(l.size(), 5u);
        EXPECT_EQ(l[0], "TITLE=\"PET BC details: pet zone\"");
        EXPECT_EQ(l[1],
                  "VARIABLES=\"Time\",\"PET\",\"AET\",\"Canopy\",\"Surface_Evap\",\"Subsurface_Evap\","
                  "\"Subsurface_Transp\"");
        const bool debug = std::string(stem).find("debug") != std::string::npos;
        const std::size_t rows = debug ? 3 : 2;
        ASSERT_GE(l.size(), rows + 3);
        // Rows are counted from the end, so extra header lines above the zone line would not
        // disturb the check.
        EXPECT_EQ(l[l.size() - rows - 1], "ZONE T=\"pet zone\"");
        EXPECT_EQ(l[l.size() - rows], row(5.0));
        for (std::size_t k = l.size() - rows + 1; k < l.size(); ++k) EXPECT_EQ(l[k], row(6.0));
    }
    // Neither routine runs twice.
    const int unit = detailedetbuf(1).unit;
    et_detailed_massbalance();
    EXPECT_EQ(detailedetbuf(1).unit, unit);
}

TEST_F(EtDetailed, WithoutPotentialConditionsOnlyTheArrays) {
    writefaceset("run", "land", {{3, 2}});
    column({flowcondition("rain", 12, "land", 0.01), flowcondition("flux", 10, "land", 0.01)}, false);
    etdetailinfo = true;
    et_detailed_massbalance();
    et_detailed_massbalance_debug();
    EXPECT_EQ(detailedetbuf.size(), 2);
    EXPECT_EQ(idbget.size(), 2);
    // Zero entries show that neither condition was given a debug unit.
    EXPECT_EQ(idbget(1) + idbget(2), 0);
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find("ET_Detailed"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace tnw::testing
