// A storage reservoir attached to one surface-flow node. Each time step the boundary condition
// gives it an inflow rate, advances the stored volume from the start to the end of the step, and
// takes back the new volume and the step-averaged rates of storage loss, gate release, spillway
// discharge and overflow. The outflow rules are chosen per reservoir by option numbers and are
// evaluated through rate callbacks picked once by the three selectors. The volume advances by an
// explicit two-stage (trapezoidal predictor-corrector) integration in 20 to 100 sub-steps. The
// context keeps no volume: the caller stores it.
#pragma once

#include <optional>

#include "rt/array.h"
#include "tnwcommon/tables/timevaluetable.h"

namespace tnw::reservoirmod {

class ReservoirContext;

// A rate rule: (time, sub-step length, current volume, context) -> rate (volume per time).
using RateCallback = double (*)(double t, double h, double v, const ReservoirContext& ctx);

class ReservoirContext {
  public:
    // Interpolate in time (or volume) the loss, gate, gate-capacity and rule-curve tables.
    bool interploss = false;
    bool interpgate = false;
    bool interpgatecap = false;
    bool interprulelow = false;
    bool interprulehigh = false;
    // Storage-loss rule: 0 none, 1 time-value table.
    int lossoption = 0;
    // Spillway rule: 0 none, 2 volume-elevation relation.
    int spillwayoption = 0;
    // Gate rule: 0 none, 1 time-value table, 3 rule curve.
    int gateoption = 0;
    // Node whose head controls the gate; 0 = none (the reservoir elevation is used).
    int gatenode = 0;
    // Head at the gate node, set each step by setgatedischargedepth.
    double gatedischargedepth = 0.0;
    // V0: volume below which the gate releases nothing.
    double inactivestorage = 0.0;
    // V1: volume from V0 up to the spillway crest (crest volume V0 + V1).
    double conservationstorage = 0.0;
    // V2: volume above the crest (capacity V0 + V1 + V2).
    double floodstorage = 0.0;
    // The two factors of the spillway discharge (their product multiplies H^1.5).
    double spillwayfactor1 = 0.0;
    double spillwayfactor2 = 0.0;
    // Inflow rate (volume per time), set before each update.
    double inflowrate = 0.0;
    // Storage reset: time -> volume (used by the per-step update).
    timevaluetablemod::TimeValueTable storagetable;
    // Time -> storage-loss rate.
    timevaluetablemod::TimeValueTable losstable;
    // Volume -> water-surface elevation (always interpolated).
    timevaluetablemod::TimeValueTable elevationtable;
    // Time -> gate release rate.
    timevaluetablemod::TimeValueTable gatetable;
    // Elevation or head -> largest gate release rate.
    timevaluetablemod::TimeValueTable gatecapacitytable;
    // Time -> lower and upper rule-curve volumes.
    timevaluetablemod::TimeValueTable rulecurvelow;
    timevaluetablemod::TimeValueTable rulecurvehigh;

    void destroy();
    void serialize(int unit) const;
    // Resets the context and reads it; a selected rule whose tables are empty is an input error.
    void deserialize(int unit);
    void setinflowrate(double rate) { inflowrate = rate; }
    // When a gate node is set: gatedischargedepth = heads(gatenode) + offset.
    void setgatedischargedepth(const rt::Array<double>& heads, std::optional<double> offset = std::nullopt);
};

// Rate callbacks of the option numbers; an unknown option stops the run.
void setlosscallback(int option, RateCallback& cb);
void setgatecallback(int option, RateCallback& cb);
void setspillwaycallback(int option, RateCallback& cb);

// Advances the volume from t0 to t1 starting at v0. Results: the new volume, the net rate
// (change per time) and the time-averaged loss, gate, spillway and overflow rates, negative as
// outflows are.
void reservoirspillwayupdate(double t0, double t1, double v0, const ReservoirContext& ctx, RateCallback loss,
                             RateCallback spillway, RateCallback gate, double& vnew, double& netrate,
                             double& lossrate, double& gaterate, double& spillwayrate, double& overflowrate);

// Rates of one stage at time t, volume v and sub-step h: dV/dt and the four outflow rates.
void reservoirspillwayfunc(double t, double h, double v, const ReservoirContext& ctx, RateCallback loss,
                           RateCallback spillway, RateCallback gate, double& dvdt, double& lossrate,
                           double& gaterate, double& spillwayrate, double& overflowrate);

// The rules.
double zeroreturn(double t, double h, double v, const ReservoirContext& ctx);
double losstvtable(double t, double h, double v, const ReservoirContext& ctx);
double gatetvtable(double t, double h, double v, const ReservoirContext& ctx);
double gaterulecurve(double t, double h, double v, const ReservoirContext& ctx);
double spillwayvol2elev(double t, double h, double v, const ReservoirContext& ctx);

// Number of sub-steps for a step of length d: max(20, min(100, 2 * ceiling(sqrt(d)))).
int reservoirsubsteps(double d);

}  // namespace tnw::reservoirmod
