/*
 * Sends mine plans through one file unit to a record file and back, and checks that the plan read
 * equals the plan written, in unformatted and in formatted form. A sample plan with two
 * contrasting features feeds the write and read helpers, which open and close the unit around each
 * pass, and the comparison goes field by field. The other tests cover an empty plan, the reset
 * that reading performs, the event times stored per signature and feature, and the calls that end
 * the process with status 1.
 */
#include "tnwcommon/mineplan/mineplanbase.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "rt/records.h"
#include "rt/units.h"
#include "support/tempdir.h"

namespace {

using tnw::mineplanbasemod::MinePlanBaseType;
using tnw::mineplanbasemod::MiningFeatureType;

constexpr int unit = 1400;

// Array counts from 1 while the vector counts from 0, so element k of v lands at k + 1; {5, 6}
// becomes a(1) = 5 and a(2) = 6.
tnw::rt::Array<int> ints(std::vector<int> v) {
    tnw::rt::Array<int> a(static_cast<std::int64_t>(v.size()));
    for (std::size_t k = 0; k < v.size(); ++k) a(static_cast<std::int64_t>(k + 1)) = v[k];
    return a;
}

// Two features: one that dumps (all items) and one that does not, with empty arrays.
MinePlanBaseType sampleplan() {
    MinePlanBaseType p;
    const std::vector<double> times = {0.0, 365.25};
    const std::vector<std::string> files = {"advance 1.tif", "advance2.tif"};
    p.advancetable.init(2, times, files, std::vector<int>{1, 2}, std::array<double, 4>{1.0, 2.0, 3.0, 4.0},
                        12);
    p.excavatehk = 1.5e-3;
    p.interpolate = true;
    p.ztolerance = 0.125;
    p.excludedzones = ints({0, 1, 0, 3});
    p.nfeatures = 2;
    p.features.allocate(2);
    MiningFeatureType& a = p.features(1);
    a.backfillk = {1e-5, 2e-5, 3e-6};
    a.overlandchange = true;
    a.dumpk = {4e-4, 5e-4, 6e-5};
    a.dumpfriction = 0.035;
    a.dumptolerance = 0.01;
    a.chosenelems = ints({5, 6, 7, 100});
    a.chosenolfelems = ints({1, 2});
    a.boundarynodes = ints({-1, 7});
    MiningFeatureType& b = p.features(2);
    b.backfillk = {7.0, 8.0, 9.0};
    b.chosenelems = ints({42});
    b.chosenolfelems.allocate(0);
    b.boundarynodes.allocate(0);
    return p;
}

void write(const MinePlanBaseType& p, tnw::rt::Form form, const std::string& path) {
    tnw::rt::OpenOptions o;
    o.status = tnw::rt::OpenStatus::replace;
    o.form = form;
    // ASSERT_EQ returns from this function alone, which is why the helper has to return void; the
    // calling test goes on after a failed open.
    ASSERT_EQ(tnw::rt::open(unit, path, o), 0);
    p.mineplanserialize(unit);
    tnw::rt::close(unit);
}

void read(MinePlanBaseType& p, tnw::rt::Form form, const std::string& path, int* records = nullptr) {
    tnw::rt::OpenOptions o;
    o.status = tnw::rt::OpenStatus::old;
    o.form = form;
    ASSERT_EQ(tnw::rt::open(unit, path, o), 0);
    p.mineplandeserialize(unit);
    if (records) {
        // Nothing may be left after the plan.
        *records = 0;
        // The count starts again from the first record, so it covers the whole file: the records
        // the plan consumed plus whatever follows them. A total above the expected one would
        // reveal leftovers.
        tnw::rt::rewind(unit);
        while (tnw::rt::skip_record(unit) == 0) ++*records;
    }
    tnw::rt::close(unit);
}

void expect_same(const tnw::rt::Array<int>& a, const tnw::rt::Array<int>& b) {
    // A difference in size must stop the comparison here, because the loop runs over a's length
    // and would index b past its end.
    ASSERT_EQ(a.size(), b.size());
    for (std::int64_t k = 1; k <= a.size(); ++k) EXPECT_EQ(a(k), b(k));
}

void expect_same(const MinePlanBaseType& p, const MinePlanBaseType& q) {
    EXPECT_EQ(q.nfeatures, p.nfeatures);
    // Doubles are compared exactly, in the formatted pass too, so the text form has to carry
    // enough digits to restore the same value.
    EXPECT_EQ(q.excavatehk, p.excavatehk);
    EXPECT_EQ(q.interpolate, p.interpolate);
    EXPECT_EQ(q.ztolerance, p.ztolerance);
    expect_same(q.excludedzones, p.excludedzones);
    EXPECT_EQ(q.advancetable.n, p.advancetable.n);
    EXPECT_EQ(q.advancetable.timeout, p.advancetable.timeout);
    EXPECT_EQ(q.advancetable.aabb, p.advancetable.aabb);
    for (int i = 1; i <= p.advancetable.n; ++i) {
        EXPECT_EQ(q.advancetable.files(i), p.advancetable.files(i));
        EXPECT_EQ(q.advancetable.times(i), p.advancetable.times(i));
        EXPECT_EQ(q.advancetable.bands(i), p.advancetable.bands(i));
    }
    ASSERT_EQ(q.features.size(), p.nfeatures);
    for (int f = 1; f <= p.nfeatures; ++f) {
        SCOPED_TRACE(f);
        const MiningFeatureType& a = p.features(f);
        const MiningFeatureType& b = q.features(f);
        EXPECT_EQ(b.backfillk, a.backfillk);
        EXPECT_EQ(b.overlandchange, a.overlandchange);
        EXPECT_EQ(b.dumpk, a.dumpk);
        EXPECT_EQ(b.dumpfriction, a.dumpfriction);
        EXPECT_EQ(b.dumptolerance, a.dumptolerance);
        expect_same(b.chosenelems, a.chosenelems);
        expect_same(b.chosenolfelems, a.chosenolfelems);
        expect_same(b.boundarynodes, a.boundarynodes);
    }
}

TEST(MinePlan, RoundTripInBothForms) {
    tnw::testing::TempDir dir;
    const MinePlanBaseType p = sampleplan();
    for (auto form : {tnw::rt::Form::unformatted, tnw::rt::Form::formatted}) {
        SCOPED_TRACE(form == tnw::rt::Form::unformatted ? "unformatted" : "formatted");
        const std::string path = (dir.path() / "plan.dat").string();
        write(p, form, path);
        MinePlanBaseType q;
        int records = 0;
        read(q, form, path, form == tnw::rt::Form::unformatted ? &records : nullptr);
        expect_same(p, q);
        // plan count, table (3 + 4 x 2), five plan items, features of 11 and 8 records
        if (form == tnw::rt::Form::unformatted) {
            // The sum is 36. The dumping feature takes 11 records and the other 8, so leaving out
            // the dump data saves three records.
            EXPECT_EQ(records, 1 + 11 + 5 + 11 + 8);
        }
        // The feature that does not dump keeps the reset dump fields.
        EXPECT_EQ(q.features(2).dumpk, (std::array<double, 3>{-9999.0, -9999.0, -9999.0}));
        // Friction falls back to the marker -9999.0 but the tolerance to 0.0, so the two cannot
        // share one test for being unset.
        EXPECT_EQ(q.features(2).dumpfriction, -9999.0);
        EXPECT_EQ(q.features(2).dumptolerance, 0.0);
        EXPECT_EQ(q.advancetable.files(1), "advance 1.tif");

        // Reading again into the same object gives the same plan: it is reset first.
        read(q, form, path);
        expect_same(p, q);
    }
}

TEST(MinePlan, EmptyPlanIsOneRecordAndResetsTheObject) {
    tnw::testing::TempDir dir;
    for (auto form : {tnw::rt::Form::unformatted, tnw::rt::Form::formatted}) {
        const std::string path = (dir.path() / "empty.dat").string();
        write(MinePlanBaseType(), form, path);
        if (form == tnw::rt::Form::formatted) {
            // The first line break is also the last byte, so the file is exactly one line.
            EXPECT_EQ(dir.read("empty.dat").find('\n'), dir.read("empty.dat").size() - 1);
        }
        MinePlanBaseType q = sampleplan();
        q.advancestate.allocate(5);
        q.sigtimes.allocate(7, 2);
        int records = 0;
        read(q, form, path, form == tnw::rt::Form::unformatted ? &records : nullptr);
        if (form == tnw::rt::Form::unformatted) {
            EXPECT_EQ(records, 1);
        }
        EXPECT_EQ(q.nfeatures, 0);
        EXPECT_EQ(q.excavatehk, DBL_MAX);
        EXPECT_FALSE(q.interpolate);
        EXPECT_EQ(q.ztolerance, 0.0);
        EXPECT_TRUE(q.advancetable.empty());
        EXPECT_FALSE(q.features.allocated());
        EXPECT_FALSE(q.excludedzones.allocated());
        EXPECT_FALSE(q.advancestate.allocated());
        EXPECT_FALSE(q.sigtimes.allocated());
    }
}

// An extension's reset runs when a plan is read into it.
struct ExtendedPlan : MinePlanBaseType {
    int resets = 0;
    void mineplandestroy() override {
        // The count goes up once per virtual call, and the base version still has to run or the
        // plan's own fields would keep their old contents.
        ++resets;
        MinePlanBaseType::mineplandestroy();
    }
};

TEST(MinePlan, ReadingResetsThroughTheExtension) {
    tnw::testing::TempDir dir;
    const std::string path = (dir.path() / "plan.dat").string();
    write(sampleplan(), tnw::rt::Form::unformatted, path);
    ExtendedPlan e;
    // The helper knows e only as a MinePlanBaseType reference, so a count of 1 shows that the
    // reset is dispatched on the real type.
    read(e, tnw::rt::Form::unformatted, path);
    EXPECT_EQ(e.resets, 1);
    EXPECT_EQ(e.nfeatures, 2);
}

TEST(MinePlan, EventTimesBySignature) {
    MinePlanBaseType p = sampleplan();
    // Nothing fills the event times: every one is unknown.
    EXPECT_FALSE(p.istimeknown(1, 1));
    // With sigtimes unallocated the query still returns one entry for each of the two features,
    // filled with the unknown marker.
    auto none = p.dumpendtime();
    ASSERT_EQ(none.size(), 2);
    EXPECT_EQ(none(1), -9999.0);
    EXPECT_EQ(none(2), -9999.0);

    p.sigtimes.allocate(7, 2);
    p.sigtimes.fill(-9999.0);
    // The first index is the signature and the second the feature, so feature 2 gets 100.0 for
    // signature 1 up to 700.0 for signature 7, while feature 1 stays unknown except for signature
    // 3 below.
    for (int s = 1; s <= 7; ++s) p.sigtimes(s, 2) = 100.0 * s;
    p.sigtimes(3, 1) = 5.0;
    struct Case {
        tnw::rt::Array<double> (MinePlanBaseType::*query)() const;
        int sig;
    };
    const Case cases[] = {
        {&MinePlanBaseType::excavatestarttime, 1}, {&MinePlanBaseType::excavateendtime, 2},
        {&MinePlanBaseType::backfillstarttime, 3}, {&MinePlanBaseType::backfillendtime, 4},
        {&MinePlanBaseType::pitendtime, 5},        {&MinePlanBaseType::dumpstarttime, 6},
        {&MinePlanBaseType::dumpendtime, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sig);
        const auto row = (p.*c.query)();
        ASSERT_EQ(row.size(), 2);
        EXPECT_EQ(row(1), c.sig == 3 ? 5.0 : -9999.0);
        EXPECT_EQ(row(2), 100.0 * c.sig);
        EXPECT_EQ(p.istimeknown(c.sig, 1), c.sig == 3);
        EXPECT_TRUE(p.istimeknown(c.sig, 2));
    }
}

TEST(MinePlanDeath, UnknownSignatureAndUnconnectedUnits) {
    // The threadsafe style runs the test binary afresh for each death statement instead of only
    // forking, so the test body up to that statement runs again in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const MinePlanBaseType p = sampleplan();
    // Signatures run from 1 to 7, and 8 and 0 lie just outside either end.
    EXPECT_EXIT(p.istimeknown(8, 1), ::testing::ExitedWithCode(1), "Unrecognized mine signature: 8");
    EXPECT_EXIT(p.istimeknown(0, 1), ::testing::ExitedWithCode(1), "Unrecognized mine signature: 0");
    EXPECT_EXIT(p.mineplanserialize(1499), ::testing::ExitedWithCode(1),
                "MinePlanBaseType::serialize: file unit must be associated a file\n");
    EXPECT_EXIT(MinePlanBaseType().mineplandeserialize(1499), ::testing::ExitedWithCode(1),
                "MinePlanBaseType::deserialize: file unit must be associated a file\n");
    EXPECT_EXIT(p.features(1).minefeatureserialize(1499), ::testing::ExitedWithCode(1),
                "MiningFeatureType::serialize: file unit must be associated a file\n");
    EXPECT_EXIT(MiningFeatureType().minefeaturedeserialize(1499), ::testing::ExitedWithCode(1),
                "MiningFeatureType::deserialize: file unit must be associated a file\n");
}

}  // namespace
