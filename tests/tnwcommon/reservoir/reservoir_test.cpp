/*
 * Exercises the reservoir routing: how long a step is divided, which outflow rules apply, whether
 * volume is conserved, and whether a context survives being written and read back. The numerical
 * tests start from one small basin with a linear volume-to-elevation table, so expected rates can
 * be worked out by hand. A rule is called directly with a time, a step length, a volume and the
 * context, or passed as a callback to the stepping routine, which reports the new volume and the
 * averaged rates. Later tests write a context to a file unit, read it into another and compare
 * exactly. Death tests check that bad options, empty tables and a closed unit end the process with
 * code 1.
 */
#include "tnwcommon/reservoir/reservoir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "rt/records.h"
#include "rt/units.h"
#include "support/tempdir.h"

namespace {

using tnw::reservoirmod::RateCallback;
using tnw::reservoirmod::ReservoirContext;
using tnw::timevaluetablemod::TimeValueTable;
namespace res = tnw::reservoirmod;
namespace rt = tnw::rt;

// Shared by all the file tests, so each one must close the unit before the next open; the last
// death test also relies on it being closed.
constexpr int kUnit = 1500;

// The table takes its length from x, so y must hold at least as many values.
void fill(TimeValueTable& t, const std::vector<double>& x, const std::vector<double>& y) {
    t.init2(static_cast<int>(x.size()), x.data(), y.data());
}

// Dead storage 10, crest at 110, capacity 160; volume-to-elevation linear, 0.1 per volume unit.
ReservoirContext basin() {
    // The crest is the sum of dead and conservation storage, 10 + 100 = 110, and flood storage on
    // top gives 160. Several expected values below rest on these sums, so changing a number here
    // means reworking them.
    ReservoirContext c;
    c.inactivestorage = 10.0;
    c.conservationstorage = 100.0;
    c.floodstorage = 50.0;
    fill(c.elevationtable, {0.0, 200.0}, {0.0, 20.0});
    return c;
}

// Holds the end volume and the step-averaged rates. Outflows come back negative, so net is the
// inflow plus the other four.
struct Result {
    double v, net, loss, gate, spill, over;
};

// The callbacks go in as loss, spill, gate, but the rates come out as loss, gate, spill. Callbacks
// share one type and so do the rates, so a swap would still compile.
Result advance(double t0, double t1, double v0, const ReservoirContext& c, RateCallback loss,
               RateCallback spill, RateCallback gate) {
    Result r{};
    res::reservoirspillwayupdate(t0, t1, v0, c, loss, spill, gate, r.v, r.net, r.loss, r.gate, r.spill,
                                 r.over);
    return r;
}

// The expected counts fit twice the rounded-up square root, held between 20 and 100: for 101 the
// root 10.05 rounds up to 11 and gives 22, while 10000 would give 200 and is cut to 100.
TEST(Reservoir, SubStepsGrowWithTheSquareRootOfTheStep) {
    struct Case {
        double d;
        int n;
    } cases[] = {{1, 20}, {100, 20}, {101, 22}, {400, 40}, {2500, 100}, {10000, 100}, {0.001, 20}};
    for (const Case& c : cases) EXPECT_EQ(res::reservoirsubsteps(c.d), c.n) << c.d;
}

TEST(Reservoir, InflowWithoutOutflowAndOverflowAtCapacity) {
    ReservoirContext c = basin();
    // Nothing in, nothing out.
    Result r = advance(0.0, 50.0, 42.0, c, res::zeroreturn, res::zeroreturn, res::zeroreturn);
    EXPECT_EQ(r.v, 42.0);
    EXPECT_EQ(r.net, 0.0);
    EXPECT_EQ(r.loss + r.gate + r.spill + r.over, 0.0);

    // Constant inflow fills linearly: V = V0 + q D.
    c.setinflowrate(0.5);
    // 20 + 0.5 * 200 = 120, which stays below the capacity of 160, so no overflow is expected.
    r = advance(100.0, 300.0, 20.0, c, res::zeroreturn, res::zeroreturn, res::zeroreturn);
    EXPECT_NEAR(r.v, 120.0, 1e-12);
    EXPECT_NEAR(r.net, 0.5, 1e-14);
    EXPECT_EQ(r.over, 0.0);

    // At capacity every inflow overflows, reported as an outflow.
    c.setinflowrate(1.0);
    r = advance(0.0, 10.0, 160.0, c, res::zeroreturn, res::zeroreturn, res::zeroreturn);
    EXPECT_NEAR(r.v, 160.0, 1e-12);
    EXPECT_NEAR(r.over, -1.0, 1e-12);
    // The inflow of 1 and the overflow of -1 cancel, which is why the volume stays at 160.
    EXPECT_NEAR(r.net, 0.0, 1e-12);

    // A step without length changes nothing and reports no rate.
    r = advance(5.0, 5.0, 70.0, c, res::zeroreturn, res::zeroreturn, res::zeroreturn);
    EXPECT_EQ(r.v, 70.0);
    EXPECT_EQ(r.net, 0.0);
    EXPECT_EQ(r.over, 0.0);
}

// A loss proportional to the volume: the stored volume decays as exp(-k t).
constexpr double kDecay = 0.3;
// Returns a positive magnitude, as a rule must; the stepping routine turns it into a negative
// rate. Time, step length and context are ignored, which keeps the exact solution known.
double linearloss(double, double, double v, const ReservoirContext&) {
    return kDecay * v;
}

TEST(Reservoir, LinearLossDecaysExponentiallyWithSecondOrderAccuracy) {
    ReservoirContext c = basin();
    // Lifts the capacity far above the starting volume, so overflow cannot disturb the decay.
    c.floodstorage = 1.0e6;
    const double v0 = 100.0, tend = 10.0;
    const double exact = v0 * std::exp(-kDecay * tend);
    std::vector<double> errors;
    for (int calls : {1, 2, 4, 8, 16}) {
        // Each call of a step up to 100 long takes 20 sub-steps, so more calls mean smaller ones.
        double v = v0;
        for (int k = 0; k < calls; ++k) {
            // Both ends are computed from k rather than accumulated, so the last call ends exactly
            // at tend and the error is not mixed with drift in time.
            const double t0 = tend * k / calls, t1 = tend * (k + 1) / calls;
            const Result r = advance(t0, t1, v, c, linearloss, res::zeroreturn, res::zeroreturn);
            // Only the loss moves the volume, and the averaged rate is exactly what it took.
            EXPECT_NEAR(r.loss, r.net, 1e-12 * v0);
            v = r.v;
        }
        errors.push_back(std::fabs(v - exact));
    }
    EXPECT_LT(errors[0] / exact, 0.02);
    // Doubling the calls halves the sub-step, from 10 / 20 = 0.5 down to 10 / 320. A second-order
    // method then cuts the error by about four, and log2(4) = 2.
    for (std::size_t k = 1; k < errors.size(); ++k) {
        const double order = std::log2(errors[k - 1] / errors[k]);
        EXPECT_NEAR(order, 2.0, 0.1) << "halving " << k;
    }
}

TEST(Reservoir, RulesOfTheOptionNumbers) {
    ReservoirContext c = basin();
    // Negative entries show that the sign is dropped: at time 5 the step lookup gives 4 and
    // interpolation gives 6.
    fill(c.losstable, {0.0, 10.0}, {-4.0, -8.0});
    fill(c.gatetable, {0.0, 100.0}, {2.0, 2.0});
    fill(c.rulecurvelow, {0.0}, {50.0});
    fill(c.rulecurvehigh, {0.0}, {80.0});
    fill(c.gatecapacitytable, {0.0, 20.0}, {0.0, 10.0});
    c.interpgatecap = true;
    c.spillwayfactor1 = 1.5;
    c.spillwayfactor2 = 2.0;

    // Storage loss: the table's magnitude, at most what is stored; nothing from an empty basin.
    EXPECT_EQ(res::losstvtable(5.0, 1.0, 100.0, c), 4.0);  // step mode: the left value
    c.interploss = true;
    EXPECT_EQ(res::losstvtable(5.0, 1.0, 100.0, c), 6.0);
    // The table asks for 6, but only 2 / 0.5 = 4 can leave within the step.
    EXPECT_EQ(res::losstvtable(5.0, 0.5, 2.0, c), 4.0);  // V / h
    EXPECT_EQ(res::losstvtable(5.0, 1.0, 0.0, c), 0.0);

    // Gate by table: above the dead storage only.
    EXPECT_EQ(res::gatetvtable(0.0, 1.0, 10.0, c), 0.0);
    // One unit lies above the dead storage, so the release is 1 instead of the scheduled 2.
    EXPECT_EQ(res::gatetvtable(0.0, 1.0, 11.0, c), 1.0);
    EXPECT_EQ(res::gatetvtable(0.0, 1.0, 50.0, c), 2.0);

    // Spillway: head above the crest elevation to the power 1.5, limited by what lies above it.
    EXPECT_EQ(res::spillwayvol2elev(0.0, 1.0, 110.0, c), 0.0);
    // Volume 130 stands at elevation 13 and the crest at 11, so the head is 2; the leading 3 is
    // the product of the two factors, 1.5 * 2.
    EXPECT_NEAR(res::spillwayvol2elev(0.0, 1.0, 130.0, c), 3.0 * std::pow(2.0, 1.5), 1e-12);
    EXPECT_NEAR(res::spillwayvol2elev(0.0, 100.0, 110.5, c), 0.005, 1e-15);  // (V - Vc) / h

    // Gate by rule curve, branch by branch (inflow 0, h = 1, scheduled release 2).
    struct Case {
        double v;
        double q;
        const char* branch;
    } cases[] = {
        {10.0, 0.0, "at the dead storage"},
        {11.0, 0.0, "projected below the dead storage"},
        {30.0, 2.0 * (28.0 - 10.0) / (50.0 - 10.0), "below the lower rule curve: scaled"},
        {70.0, 2.0, "between the rule curves"},
        {120.0, 2.0 + (118.0 - 110.0), "above the crest: the excess goes too"},
        {100.0, 4.9, "upper curve to crest: capacity at the elevation of 98"},
    };
    for (const Case& k : cases) EXPECT_NEAR(res::gaterulecurve(0.0, 1.0, k.v, c), k.q, 1e-12) << k.branch;

    // With a gate node the head there replaces the reservoir elevation.
    rt::Array<double> heads(4);
    heads.fill(0.0);
    // Array indices start at 1, so this is the node that gatenode selects below.
    heads(3) = 5.0;
    c.setgatedischargedepth(heads, 1.0);
    EXPECT_EQ(c.gatedischargedepth, 0.0);  // no gate node: unchanged
    c.gatenode = 3;
    c.setgatedischargedepth(heads, 1.0);
    // The second argument is added to the head, 5 + 1; left out, it adds nothing.
    EXPECT_EQ(c.gatedischargedepth, 6.0);
    c.setgatedischargedepth(heads);
    EXPECT_EQ(c.gatedischargedepth, 5.0);
    // The capacity table is now read at 5 instead of 9.8, giving 2.5 for the same volume that gave
    // 4.9 above.
    EXPECT_NEAR(res::gaterulecurve(0.0, 1.0, 100.0, c), 2.5, 1e-12);
}

// Loss, spillway and gate act in turn on what the previous ones left; the reported rates balance
// the change of volume.
TEST(Reservoir, StagesShareTheVolumeAndTheRatesBalance) {
    ReservoirContext c = basin();
    fill(c.losstable, {0.0}, {1000.0});
    fill(c.gatetable, {0.0}, {1000.0});
    double dvdt = 0, loss = 0, gate = 0, spill = 0, over = 0;
    // A single evaluation reports the loss as a positive magnitude and only dvdt carries the sign,
    // unlike the averaged rates of a full step. The loss is capped at 40 / 0.5 = 80.
    res::reservoirspillwayfunc(0.0, 0.5, 40.0, c, res::losstvtable, res::zeroreturn, res::gatetvtable, dvdt,
                               loss, gate, spill, over);
    EXPECT_EQ(loss, 80.0);  // the whole volume in one sub-step
    EXPECT_EQ(gate, 0.0);   // nothing left above the dead storage
    EXPECT_EQ(dvdt, -80.0);

    c.lossoption = 1;
    c.spillwayoption = 2;
    c.gateoption = 1;
    fill(c.losstable, {0.0, 1000.0}, {0.02, 0.05});
    fill(c.gatetable, {0.0, 500.0}, {0.3, 0.1});
    c.interploss = c.interpgate = true;
    c.spillwayfactor1 = c.spillwayfactor2 = 1.0;
    RateCallback l = nullptr, s = nullptr, g = nullptr;
    res::setlosscallback(c.lossoption, l);
    res::setspillwaycallback(c.spillwayoption, s);
    res::setgatecallback(c.gateoption, g);
    // Inflow well above loss and gate release lifts the volume from 100 past the crest at 110, so
    // the spillway has to run too.
    c.setinflowrate(2.0);
    const Result r = advance(0.0, 900.0, 100.0, c, l, s, g);
    EXPECT_LT(r.loss, 0.0);
    EXPECT_LT(r.gate, 0.0);
    EXPECT_LT(r.spill, 0.0);
    // The outflow rates are already negative, so they are added, not subtracted.
    EXPECT_NEAR(r.net, c.inflowrate + r.loss + r.gate + r.spill + r.over, 1e-12);
    EXPECT_NEAR(r.v, 100.0 + r.net * 900.0, 1e-9);
}

// Option numbers have gaps: 2 is the spillway's table rule, while 1 is refused for it in the death
// test below.
TEST(Reservoir, SelectorsMapOptionsToRules) {
    struct Case {
        void (*select)(int, RateCallback&);
        int option;
        RateCallback rule;
    } cases[] = {
        {res::setlosscallback, 0, res::zeroreturn},           {res::setlosscallback, 1, res::losstvtable},
        {res::setgatecallback, 0, res::zeroreturn},           {res::setgatecallback, 1, res::gatetvtable},
        {res::setgatecallback, 3, res::gaterulecurve},        {res::setspillwaycallback, 0, res::zeroreturn},
        {res::setspillwaycallback, 2, res::spillwayvol2elev},
    };
    for (const Case& c : cases) {
        RateCallback cb = nullptr;
        c.select(c.option, cb);
        EXPECT_EQ(cb, c.rule) << c.option;
    }
}

// Each statement runs in a child process, so the exit does not end the test program. The pattern
// lets other text, line breaks included, stand between the heading and the message.
TEST(ReservoirDeath, UnknownOptionsStopTheRun) {
    RateCallback cb = nullptr;
    EXPECT_EXIT(res::setlosscallback(2, cb), ::testing::ExitedWithCode(1),
                "INPUT ERROR(.|\n)*Invalid option for reservoir storage loss\\.");
    EXPECT_EXIT(res::setgatecallback(4, cb), ::testing::ExitedWithCode(1),
                "INPUT ERROR(.|\n)*Invalid option for reservoir gate operation\\.");
    EXPECT_EXIT(res::setspillwaycallback(1, cb), ::testing::ExitedWithCode(1),
                "INPUT ERROR(.|\n)*Invalid option for reservoir spillway operation\\.");
}

// Selects a rule of every kind and fills all seven tables. Values such as 1/3, 0.1 and 1.0e-7 have
// no exact binary form, so the formatted file must carry enough digits for the exact comparisons
// to hold.
ReservoirContext full_context() {
    ReservoirContext c = basin();
    c.interploss = true;
    c.interprulehigh = true;
    c.lossoption = 1;
    c.spillwayoption = 2;
    c.gateoption = 3;
    c.gatenode = 17;
    c.gatedischargedepth = 3.25;
    c.spillwayfactor1 = 0.6;
    c.spillwayfactor2 = 1.0 / 3.0;
    c.inflowrate = 1.0e-7;
    fill(c.storagetable, {0.0, 86400.0}, {50.0, 60.0});
    fill(c.losstable, {0.0}, {0.1});
    fill(c.gatetable, {0.0, 1.0, 2.0}, {1.0, 2.0, 3.0});
    fill(c.gatecapacitytable, {0.0, 30.0}, {0.0, 9.0});
    fill(c.rulecurvelow, {0.0}, {40.0});
    fill(c.rulecurvehigh, {0.0}, {90.0});
    // The table has its own interpolation flag besides the one in the context, and both must
    // survive the round trip.
    c.rulecurvehigh.setinterpolate(true);
    return c;
}

void expect_same_table(const TimeValueTable& a, const TimeValueTable& b) {
    // A differing length leaves this helper before the loop, so b is not read past its end; the
    // calling test still carries on with its remaining checks.
    ASSERT_EQ(b.n, a.n);
    EXPECT_EQ(b.interpolate, a.interpolate);
    for (int i = 1; i <= a.n; ++i) {
        EXPECT_EQ(b.gettime(i), a.gettime(i));
        EXPECT_EQ(b.value(i), a.value(i));
    }
}

// Starts from the first record wherever the unit stands and leaves it at the end, so a caller must
// rewind before reading again.
int count_records(int unit) {
    rt::rewind(unit);
    int n = 0;
    while (rt::skip_record(unit) == 0) ++n;
    return n;
}

TEST(Reservoir, SerialisedRecordsRoundTrip) {
    tnw::testing::TempDir dir;
    const ReservoirContext c = full_context();
    for (rt::Form form : {rt::Form::unformatted, rt::Form::formatted}) {
        SCOPED_TRACE(form == rt::Form::unformatted ? "unformatted" : "formatted");
        rt::OpenOptions o;
        o.status = rt::OpenStatus::replace;
        o.form = form;
        ASSERT_EQ(rt::open(kUnit, "res.dat", o), 0);
        c.serialize(kUnit);
        rt::close(kUnit);
        // Reopening as an existing file puts the reading at the first record and keeps what was
        // written; replace would discard it.
        o.status = rt::OpenStatus::old;
        ASSERT_EQ(rt::open(kUnit, "res.dat", o), 0);
        ReservoirContext b = basin();  // what it held must go
        b.floodstorage = 1.0;
        b.deserialize(kUnit);
        // Sixteen scalars, then seven tables of five records and one per pair.
        if (form == rt::Form::unformatted) {
            // The pairs are counted in the order storage, loss, elevation, gate, gate capacity,
            // lower and upper curve: 12 in all, so 16 + 35 + 12 = 63 records.
            EXPECT_EQ(count_records(kUnit), 16 + 7 * 5 + (2 + 1 + 2 + 3 + 2 + 1 + 1));
        }
        rt::close(kUnit);
        EXPECT_EQ(b.interploss, c.interploss);
        EXPECT_EQ(b.interpgate, c.interpgate);
        EXPECT_EQ(b.interpgatecap, c.interpgatecap);
        EXPECT_EQ(b.interprulelow, c.interprulelow);
        EXPECT_EQ(b.interprulehigh, c.interprulehigh);
        EXPECT_EQ(b.lossoption, 1);
        EXPECT_EQ(b.spillwayoption, 2);
        EXPECT_EQ(b.gateoption, 3);
        EXPECT_EQ(b.gatenode, 17);
        EXPECT_EQ(b.gatedischargedepth, c.gatedischargedepth);
        EXPECT_EQ(b.inactivestorage, c.inactivestorage);
        EXPECT_EQ(b.conservationstorage, c.conservationstorage);
        EXPECT_EQ(b.floodstorage, c.floodstorage);
        EXPECT_EQ(b.spillwayfactor1, c.spillwayfactor1);
        EXPECT_EQ(b.spillwayfactor2, c.spillwayfactor2);
        EXPECT_EQ(b.inflowrate, c.inflowrate);
        expect_same_table(c.storagetable, b.storagetable);
        expect_same_table(c.losstable, b.losstable);
        expect_same_table(c.elevationtable, b.elevationtable);
        expect_same_table(c.gatetable, b.gatetable);
        expect_same_table(c.gatecapacitytable, b.gatecapacitytable);
        expect_same_table(c.rulecurvelow, b.rulecurvelow);
        expect_same_table(c.rulecurvehigh, b.rulecurvehigh);
    }

    ReservoirContext none;
    ASSERT_EQ(rt::open(kUnit, "none.dat", {rt::OpenStatus::replace, rt::Form::unformatted}), 0);
    none.serialize(kUnit);
    // An empty table still writes its five leading records, so the total is 51 and the layout
    // stays readable.
    EXPECT_EQ(count_records(kUnit), 16 + 7 * 5);
    rt::close(kUnit);
}

// A selected rule reads its tables at every sub-step: a file that leaves one empty is refused
// when it is read rather than queried out of range later.
TEST(ReservoirDeath, SelectedRulesNeedTheirTables) {
    tnw::testing::TempDir dir;
    struct Case {
        void (*damage)(ReservoirContext&);
        const char* table;
    } cases[] = {
        {[](ReservoirContext& c) { c.losstable.destroy(); }, "storage loss"},
        {[](ReservoirContext& c) { c.elevationtable.destroy(); }, "volume to elevation"},
        {[](ReservoirContext& c) { c.gatetable.destroy(); }, "gate release"},
        {[](ReservoirContext& c) { c.rulecurvelow.destroy(); }, "lower rule curve"},
        {[](ReservoirContext& c) { c.gatecapacitytable.destroy(); }, "gate capacity"},
    };
    // Writing accepts the damaged context; the refusal comes only from reading. Emptying one table
    // at a time ties each message to its table.
    for (const Case& k : cases) {
        ReservoirContext c = full_context();
        k.damage(c);
        ASSERT_EQ(rt::open(kUnit, "res.dat", {rt::OpenStatus::replace, rt::Form::unformatted}), 0);
        c.serialize(kUnit);
        // The unit stands after the last record written, so it must go back to the start for the
        // read to reach the table check.
        rt::rewind(kUnit);
        ReservoirContext b;
        EXPECT_EXIT(b.deserialize(kUnit), ::testing::ExitedWithCode(1),
                    std::string("INPUT ERROR(.|\n)*ReservoirContext::deserialize: the ") + k.table +
                        " table is empty\\.");
        // The exit happened in the child, so the unit is still open here and has to be closed for
        // the next case.
        rt::close(kUnit);
    }
    // The loop has closed the unit, which is the condition both calls must detect.
    ReservoirContext c;
    EXPECT_EXIT(c.serialize(kUnit), ::testing::ExitedWithCode(1),
                "ReservoirContext::serialize: file unit must be associated a file\\.");
    EXPECT_EXIT(c.deserialize(kUnit), ::testing::ExitedWithCode(1),
                "ReservoirContext::deserialize: file unit must be associated a file\\.");
}

}  // namespace
