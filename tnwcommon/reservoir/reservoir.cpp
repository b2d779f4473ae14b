// The storage reservoir's step: stored volume, losses, gate release, spillway and overflow rates.

#include "tnwcommon/reservoir/reservoir.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "tnwcommon/error/error.h"
#include "tnwcommon/serial/serialrecords.h"

namespace tnw::reservoirmod {

namespace sr = serialrecords;

// ---------------------------------------------------------------------------------------------
// Context

void ReservoirContext::destroy() {
    // These are the values of the member initialisers in the header; deserialize calls this before
    // reading. A new member belongs here, in serialize and in deserialize.
    interploss = interpgate = interpgatecap = interprulelow = interprulehigh = false;
    lossoption = spillwayoption = gateoption = gatenode = 0;
    gatedischargedepth = inactivestorage = conservationstorage = floodstorage = 0.0;
    spillwayfactor1 = spillwayfactor2 = inflowrate = 0.0;
    storagetable.destroy();
    losstable.destroy();
    elevationtable.destroy();
    gatetable.destroy();
    gatecapacitytable.destroy();
    rulecurvelow.destroy();
    rulecurvehigh.destroy();
}

void ReservoirContext::serialize(int unit) const {
    const sr::FileForm form =
        sr::checkedform(unit, "ReservoirContext::serialize: file unit must be associated a file.");
    // The order of records is the file format: one record per value, first logicals, then
    // integers, reals and tables. deserialize reads in this same order, so both must change
    // together.
    for (bool b : {interploss, interpgate, interpgatecap, interprulelow, interprulehigh})
        sr::write_record(unit, form, sr::L4c{b});
    for (int i : {lossoption, spillwayoption, gateoption, gatenode})
        sr::write_record(unit, form, static_cast<std::int32_t>(i));
    for (double r : {gatedischargedepth, inactivestorage, conservationstorage, floodstorage, spillwayfactor1,
                     spillwayfactor2, inflowrate})
        sr::write_record(unit, form, r);
    storagetable.serialize(unit);
    losstable.serialize(unit);
    elevationtable.serialize(unit);
    gatetable.serialize(unit);
    gatecapacitytable.serialize(unit);
    rulecurvelow.serialize(unit);
    rulecurvehigh.serialize(unit);
}

void ReservoirContext::deserialize(int unit) {
    const sr::FileForm form =
        sr::checkedform(unit, "ReservoirContext::deserialize: file unit must be associated a file.");
    destroy();
    for (bool* b : {&interploss, &interpgate, &interpgatecap, &interprulelow, &interprulehigh})
        sr::read_record(unit, form, sr::L4{*b});
    for (int* i : {&lossoption, &spillwayoption, &gateoption, &gatenode}) {
        std::int32_t v = 0;
        sr::read_record(unit, form, v);
        *i = v;
    }
    for (double* r : {&gatedischargedepth, &inactivestorage, &conservationstorage, &floodstorage,
                      &spillwayfactor1, &spillwayfactor2, &inflowrate})
        sr::read_record(unit, form, *r);
    storagetable.deserialize(unit);
    losstable.deserialize(unit);
    elevationtable.deserialize(unit);
    gatetable.deserialize(unit);
    gatecapacitytable.deserialize(unit);
    rulecurvelow.deserialize(unit);
    rulecurvehigh.deserialize(unit);

    // A selected rule queries its tables at every sub-step: an empty one has no value to give.
    auto need = [](const timevaluetablemod::TimeValueTable& t, const char* what) {
        if (t.empty())
            input_error(std::string("ReservoirContext::deserialize: the ") + what + " table is empty.");
    };
    // Only the tables that the selected rules query are checked. The option numbers pass unchecked
    // here; the selectors refuse unknown ones.
    if (lossoption == 1) need(losstable, "storage loss");
    if (spillwayoption == 2) need(elevationtable, "volume to elevation");
    if (gateoption == 1 || gateoption == 3) need(gatetable, "gate release");
    if (gateoption == 3) {
        need(rulecurvelow, "lower rule curve");
        need(rulecurvehigh, "upper rule curve");
        need(gatecapacitytable, "gate capacity");
        // Without a gate node gaterulecurve looks up the gate capacity by reservoir elevation, so
        // it needs this table even when the spillway rule is off.
        if (gatenode == 0) need(elevationtable, "volume to elevation");
    }
}

void ReservoirContext::setgatedischargedepth(const rt::Array<double>& heads, std::optional<double> offset) {
    if (gatenode > 0) gatedischargedepth = heads(gatenode) + offset.value_or(0.0);
}

// ---------------------------------------------------------------------------------------------
// Selectors and rules

void setlosscallback(int option, RateCallback& cb) {
    switch (option) {
        case 0:
            cb = zeroreturn;
            break;
        case 1:
            cb = losstvtable;
            break;
        default:
            input_error("Invalid option for reservoir storage loss.");
    }
}

void setgatecallback(int option, RateCallback& cb) {
    switch (option) {
        case 0:
            cb = zeroreturn;
            break;
        case 1:
            cb = gatetvtable;
            break;
        case 3:
            cb = gaterulecurve;
            break;
        default:
            input_error("Invalid option for reservoir gate operation.");
    }
}

void setspillwaycallback(int option, RateCallback& cb) {
    switch (option) {
        case 0:
            cb = zeroreturn;
            break;
        case 2:
            cb = spillwayvol2elev;
            break;
        default:
            input_error("Invalid option for reservoir spillway operation.");
    }
}

double zeroreturn(double, double, double, const ReservoirContext&) {
    return 0.0;
}

double losstvtable(double t, double h, double v, const ReservoirContext& ctx) {
    if (v <= 0.0) return 0.0;
    // v / h is the rate that would empty the reservoir within the sub-step, so the loss cannot
    // take more than is stored. With v = 50 and h = 100 a table value of 2 is cut to 0.5. The sign
    // of the table value is ignored.
    return std::min(v / h, std::fabs(ctx.losstable.queryvalue(t, ctx.interploss)));
}

double gatetvtable(double t, double h, double v, const ReservoirContext& ctx) {
    const double v0 = ctx.inactivestorage;
    if (v <= v0) return 0.0;
    // Only the volume above the inactive storage can be released: with v = 120, v0 = 100 and h =
    // 10 the limit is 2, whatever the table gives.
    return std::min((v - v0) / h, std::fabs(ctx.gatetable.queryvalue(t, ctx.interpgate)));
}

double spillwayvol2elev(double t, double h, double v, const ReservoirContext& ctx) {
    const double vc = ctx.inactivestorage + ctx.conservationstorage;
    if (v <= vc) return 0.0;
    // Depth of water over the crest: the elevation at v less the elevation at the crest volume.
    // The square root below needs a table whose elevations do not fall with volume.
    const double head = ctx.elevationtable.queryvalue(v, true) - ctx.elevationtable.queryvalue(vc, true);
    const double weir = ctx.spillwayfactor1 * ctx.spillwayfactor2 * std::sqrt(head) * head;
    // The spill of one sub-step is limited to the volume above the crest and to the flood storage:
    // vc = 500, floodstorage = 200, v = 800 and h = 10 allow min(200, 300) / 10 = 20.
    return std::min(std::min(ctx.floodstorage, v - vc) / h, weir);
}

double gaterulecurve(double t, double h, double v, const ReservoirContext& ctx) {
    const double v0 = ctx.inactivestorage;
    const double vcrest = ctx.inactivestorage + ctx.conservationstorage;
    if (v <= v0) return 0.0;
    double q = ctx.gatetable.queryvalue(t, ctx.interpgate);
    const double vlow = ctx.rulecurvelow.queryvalue(t, ctx.interprulelow);
    const double vhigh = ctx.rulecurvehigh.queryvalue(t, ctx.interprulehigh);
    // Volume at the end of the sub-step if the scheduled release q held. The branches below choose
    // by this projected volume, not by the current v.
    const double vp = (ctx.inflowrate - q) * h + v;
    if (vp <= v0) {
        q = 0.0;
    } else if (vlow > v0 && vp <= vlow) {
        // Below the lower rule curve the release shrinks with the volume above the dead storage.
        q = q * (vp - v0) / (vlow - v0);
    } else if (vp <= vhigh) {
        // Between the rule curves the scheduled release holds.
    } else if (vp > vcrest) {
        // Here the excess over the crest volume is added without the gate-capacity limit: q = 5,
        // vp = 530, vcrest = 500 and h = 10 give 8.
        q = q + (vp - vcrest) / h;
    } else {
        const double e = ctx.gatenode != 0 ? ctx.gatedischargedepth : ctx.elevationtable.queryvalue(vp, true);
        // The release rises to bring the volume back to the upper curve, within the gate capacity:
        // q = 5, vp = 460, vhigh = 400 and h = 10 ask for 11, and a capacity of 8 holds it to 8.
        q = std::min(ctx.gatecapacitytable.queryvalue(e, ctx.interpgatecap), q + (vp - vhigh) / h);
    }
    // In every branch the release may not draw the current volume below the inactive storage.
    return std::min((v - v0) / h, q);
}

// ---------------------------------------------------------------------------------------------
// Integration

int reservoirsubsteps(double d) {
    // A step of 400 gives 2 * 20 = 40 sub-steps. Steps up to 100 long get the minimum of 20, steps
    // longer than 2401 the maximum of 100.
    const double twice = 2.0 * std::ceil(std::sqrt(std::max(d, 0.0)));
    return static_cast<int>(std::max(20.0, std::min(100.0, twice)));
}

void reservoirspillwayfunc(double t, double h, double v, const ReservoirContext& ctx, RateCallback loss,
                           RateCallback spillway, RateCallback gate, double& dvdt, double& lossrate,
                           double& gaterate, double& spillwayrate, double& overflowrate) {
    // Loss, spillway and gate act in this order, each on the volume the previous ones left.
    double w = v;
    lossrate = loss(t, h, w, ctx);
    w -= lossrate * h;
    spillwayrate = spillway(t, h, w, ctx);
    w -= spillwayrate * h;
    gaterate = gate(t, h, w, ctx);
    w -= gaterate * h;
    w += ctx.inflowrate * h;
    const double vmax = ctx.inactivestorage + ctx.conservationstorage + ctx.floodstorage;
    // What exceeds the capacity overflows within the same sub-step: v = 950, h = 10, inflow 20, no
    // other outflow and vmax = 1000 give w = 1150 and an overflow of 15. dvdt is then 5, which
    // ends the stage at 1000.
    overflowrate = w > vmax ? (w - vmax) / h : 0.0;
    dvdt = ctx.inflowrate - lossrate - spillwayrate - gaterate - overflowrate;
}

void reservoirspillwayupdate(double t0, double t1, double v0, const ReservoirContext& ctx, RateCallback loss,
                             RateCallback spillway, RateCallback gate, double& vnew, double& netrate,
                             double& lossrate, double& gaterate, double& spillwayrate, double& overflowrate) {
    const double d = t1 - t0;
    vnew = v0;
    netrate = lossrate = gaterate = spillwayrate = overflowrate = 0.0;
    // A step without length moves nothing (and must not divide by its length).
    if (!(d > 0.0)) return;
    const int nsub = reservoirsubsteps(d);
    const double h = d / nsub;
    double sloss = 0.0, sgate = 0.0, sspill = 0.0, sover = 0.0;
    double v = v0;
    for (int k = 0; k < nsub; ++k) {
        const double ta = t0 + k * h;
        double k1 = 0.0, l1 = 0.0, g1 = 0.0, s1 = 0.0, o1 = 0.0;
        reservoirspillwayfunc(ta, h, v, ctx, loss, spillway, gate, k1, l1, g1, s1, o1);
        // The slope of the first stage predicts the volume at the end of the sub-step. The second
        // stage is evaluated there, and the mean of both slopes moves v.
        const double vp = v + h * k1;
        double k2 = 0.0, l2 = 0.0, g2 = 0.0, s2 = 0.0, o2 = 0.0;
        reservoirspillwayfunc(ta + h, h, vp, ctx, loss, spillway, gate, k2, l2, g2, s2, o2);
        v += 0.5 * h * (k1 + k2);
        sloss += l1 + l2;
        sgate += g1 + g2;
        sspill += s1 + s2;
        sover += o1 + o2;
    }
    vnew = v;
    netrate = (v - v0) / d;
    // The sums hold two stage rates per sub-step, so 0.5 * h / d equals 1 / (2 * nsub): a constant
    // loss of 3 over 20 sub-steps sums to 120 and comes back as -3. netrate equals the inflow rate
    // plus these four signed rates, up to rounding.
    lossrate = -(0.5 * h) * sloss / d;
    gaterate = -(0.5 * h) * sgate / d;
    spillwayrate = -(0.5 * h) * sspill / d;
    overflowrate = -(0.5 * h) * sover / d;
}

}  // namespace tnw::reservoirmod
