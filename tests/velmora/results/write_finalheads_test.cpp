/*
 * Drives write_finalheads through a numbered unit and reads the resulting head file back record by
 * record. model() fills the vr_data globals the writer works from, so it runs before the write,
 * and open_head_file() connects the unit first except in the test of a failing write. The unit is
 * closed before records_of() opens the file again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rt/records.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/results/output_services.h"

namespace {

using tnw::testing::run_in_child;
using tnw::testing::TempDir;
namespace vd = tnw::vr_data;

constexpr int unit = 61;

void open_head_file(const std::string& name) {
    tnw::rt::OpenOptions o;
    o.status = tnw::rt::OpenStatus::replace;
    o.form = tnw::rt::Form::unformatted;
    o.access = tnw::rt::Access::sequential;
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(tnw::rt::open(unit, name, o), 0);
}

// Every record of an unformatted head file, as doubles.
std::vector<std::vector<double>> records_of(const std::string& name) {
    std::vector<std::vector<double>> out;
    tnw::rt::OpenOptions o;
    o.status = tnw::rt::OpenStatus::old;
    o.form = tnw::rt::Form::unformatted;
    o.access = tnw::rt::Access::sequential;
    EXPECT_EQ(tnw::rt::open(unit + 1, name, o), 0);
    for (;;) {
        int st = 0;
        // A nonzero status ends the loop at the end of the file, whereas an empty record still
        // adds an empty vector.
        tnw::rt::RecordReader r(unit + 1, &st);
        if (st != 0) break;
        std::vector<double> v;
        double x = 0;
        while (r.get(x)) v.push_back(x);
        out.push_back(v);
    }
    tnw::rt::close(unit + 1);
    return out;
}

// Two porous-medium nodes, one dual unknown paired with node 2, an overland unknown paired with
// node 1, and one unknown (6) that no block covers.
void model(bool saturated) {
    vd::saturated = saturated;
    vd::nunk = 6;
    vd::pm_s = 1, vd::pm_e = 2;
    vd::nndual = 1, vd::dual_s = 3, vd::dual_e = 3;
    vd::nnolf = 1, vd::olf_s = 4, vd::olf_e = 4;
    vd::nnfrac = 0, vd::channn = 0, vd::wellnn = 0, vd::tilenn = 0;
    // Unknown 5 forms a wall block of its own, linked to node 1.
    vd::wallnodestartpm = 5, vd::wallnodeendpm = 5;
    vd::linkwallnodepm.allocate(1);
    vd::linkwallnodepm(1) = 1;
    vd::link_d2pm.allocate(1);
    vd::link_d2pm(1) = 2;
    vd::link_olf2pm.allocate(1);
    vd::link_olf2pm(1) = 1;
    vd::elev.allocate(6);
    // Only the first two elevations belong to porous-medium nodes. Unknown 3 must use node 2,
    // giving 3 + 20 = 23; taking its own elevation would give 303.
    vd::elev = {10.0, 20.0, 300.0, 400.0, 500.0, 600.0};
    vd::hnew.allocate(6);
    vd::hnew = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    vd::dr_prop.allocate(8);
    // No expected record holds 99, so a value carried over from this array would fail the
    // comparison.
    vd::dr_prop.fill(99.0);
}

TEST(HeadFile, HoldsOneRecordOfTheLatestHeads) {
    TempDir dir;
    struct Case {
        bool saturated;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {true, {1.0, 2.0, 3.0, 4.0, 5.0, 0.0}},
        // Pressure heads plus the elevation of each unknown's porous-medium partner.
        {false, {11.0, 22.0, 23.0, 14.0, 15.0, 0.0}},
    };
    for (const Case& c : cases) {
        model(c.saturated);
        open_head_file("xo.hen");
        tnw::write_finalheads(unit);
        vd::hnew(1) = -1.0;
        // The second write has to replace the first record, not follow it. Head 1 is then -1 when
        // saturated, or -1 + 10 = 9 with the elevation added.
        tnw::write_finalheads(unit);
        tnw::rt::close(unit);
        auto expected = c.expected;
        expected[0] = c.saturated ? -1.0 : 9.0;
        const auto recs = records_of("xo.hen");
        ASSERT_EQ(recs.size(), 1u) << c.saturated;
        EXPECT_EQ(recs[0], expected) << c.saturated;
    }
}

TEST(HeadFile, NoUnknownsWriteAnEmptyRecord) {
    TempDir dir;
    model(true);
    vd::nunk = 0;
    vd::pm_e = 0;
    vd::nndual = 0;
    vd::nnolf = 0;
    // An end below the start of 5 makes the wall range empty, as pm_e = 0 does for the porous
    // medium.
    vd::wallnodeendpm = 4;
    open_head_file("xo.hen");
    tnw::write_finalheads(unit);
    tnw::rt::close(unit);
    const auto recs = records_of("xo.hen");
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_TRUE(recs[0].empty());
}

TEST(HeadFile, AFailedWriteStopsNamingTheFile) {
    TempDir dir;
    // The writer ends the process on failure, so it runs in a child. The trailing blanks of the
    // prefix must not show in the name preo.hen.
    auto r = run_in_child([] {
        model(true);
        vd::prefix = "pre  ";
        tnw::write_finalheads(unit);  // nothing open on the unit
    });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE((r.out + r.err).find("Error writing head restart file preo.hen."), std::string::npos) << r.err;
}

}  // namespace
