// Canopy interception: once per step the vegetation store of each surface element is filled by
// precipitation and emptied by evaporation, giving canopy evaporation and effective precipitation.
#include "velmora/bc/interception.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tnwcommon/error/error.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/bcvalues.h"
#include "velmora/bc/evapotranspiration.h"
#include "velmora/faces/faces.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Leaf-area index below which the canopy holds nothing.
constexpr double lai_none = 1.0e-8;

// Centre of local face `face` of element e.
std::array<double, 3> face_centre(int e, int face) {
    // getfaceinfo fills all these outputs together; the centre coordinates are the ones used here.
    int count = 0;
    std::array<int, 4> nodes{};
    double x = 0, y = 0, z = 0, a = 0, pa = 0;
    std::array<float, 4> w{};
    faces::getfaceinfo(e, face, count, nodes, x, y, z, a, pa, w);
    return {x, y, z};
}

}  // namespace

bool canopy_face(int e, int face) {
    using namespace vr_data;
    // The allocation test must stay ahead of the map lookup, which would otherwise index an
    // unallocated array.
    return canopy_stor && face == 2 && bcheck(elem_is(e), et) && ipm_olf_elem_map.allocated() &&
           ipm_olf_elem_map(e) != 0;
}

double canopy_share(int e, double q) {
    using namespace vr_data;
    const double p = precip_int_et.allocated() ? precip_int_et(e) : 0.0;
    // Shares add up to the effective precipitation: with P 5 and peff 4, values 3 and 2 receive
    // 2.4 and 1.6. This needs driver_interceptionstorage to have run for the step.
    if (p != 0.0) return q * peff_et(e) / p;
    // P can be 0 while peff is not, for instance when a shrinking leaf area releases stored water,
    // so the amount is split by face count instead of dividing by P.
    const int n = nprecip_int_et.allocated() ? nprecip_int_et(e) : 0;
    return n > 0 ? peff_et(e) / n : 0.0;
}

double applied_face_rate(int e, int face, double q, bool rain) {
    // The canopy test comes first, so the clamp on negative rain does not apply to a face that
    // feeds the canopy.
    if (canopy_face(e, face)) return canopy_share(e, q);
    return rain ? std::max(q, 0.0) : q;
}

void precipetbc(rt::Array<double>& p, rt::Array<int>& nfaces) {
    using namespace bc_data;
    for (int ibc = 1; ibc <= nbc; ++ibc) {
        const int type = bc_type(ibc);
        if (bc_equation(ibc) != 1 || (type != bct::flux && type != bct::rain && type != bct::rainsnowmelt))
            continue;
        const int panel = activebcpanel(ibc);
        if (panel == 0) continue;
        const auto& list = bc_facelist(ibc);
        for (int i = 1; i <= list.size; ++i) {
            const int e = list.element(i);
            if (!canopy_face(e, list.face(i))) continue;
            const auto c = face_centre(e, list.face(i));
            double v = 0.0;
            if (type == bct::rainsnowmelt) {
                double t = 0.0;
                getbc2pointvalue(ibc, panel, i, c[0], c[1], c[2], v, t);
                const double lapse = bc_parameters(13, ibc);
                // The value is shifted from the reference height in parameter 12 to the height of
                // the face centre. With t 2, lapse -0.006 and a centre 500 higher, t becomes -1
                // and the face is skipped, in the sum as well as in the count.
                if (std::abs(lapse) > 1.0e-5)
                    t += lapse * ((vd::yvert ? c[1] : c[2]) - bc_parameters(12, ibc));
                if (t < 0.0) continue;  // falls as snow
            } else {
                getbcpointvalue(ibc, panel, i, c[0], c[1], c[2], v);
            }
            // Several conditions may feed one element, so values add up; the count is the divisor
            // canopy_share uses when the sum is 0.
            p(e) += v;
            nfaces(e) += 1;
        }
    }
}

void evapetbc(rt::Array<double>& e) {
    using namespace bc_data;
    for (int ibc = 1; ibc <= nbc; ++ibc) {
        if (bc_equation(ibc) != 1 || bc_type(ibc) != bct::potentialet) continue;
        const int panel = activebcpanel(ibc);
        if (panel == 0) continue;
        const auto& list = bc_facelist(ibc);
        for (int i = 1; i <= list.size; ++i) {
            const int el = list.element(i);
            // Face 2, the top face, is used whatever face the list names.
            const auto c = face_centre(el, 2);
            double v = 0.0;
            getbcpointvalue(ibc, panel, i, c[0], c[1], c[2], v);
            e(el) += v;
        }
    }
}

void interceptionstorage(double cint, double lai, double s, double p, double e, double dt, double& s_new,
                         double& ecan, double& peff) {
    // Without leaves the whole store is released: s 2, p 0 and dt 1 give peff 2 through the
    // balance below.
    if (lai <= lai_none) {
        s_new = 0.0;
        ecan = 0.0;
    } else {
        // Evaporation never turns into condensation, also under a negative precipitation or rate.
        ecan = std::max(0.0, std::min(e, s / dt + p));
        // The store is capped at cint * lai and the rest reaches the ground. With capacity 2, s 1,
        // p 4, e 1 and dt 1: ecan is 1, s_new 2 and peff 2.
        s_new = std::min(cint * lai, std::max(0.0, s + (p - ecan) * dt));
    }
    // Water balance of the step: precipitation less the gain in storage and the canopy
    // evaporation.
    peff = std::max(0.0, p - (s_new - s) / dt - ecan);
}

void interceptionstoragecycle(int element, double cint, double lai, double s, double p, double e, double dt,
                              double& s_new, double& ecan, double& peff) {
    using namespace vr_data;
    if (lai <= lai_none) {
        interceptionstorage(cint, lai, s, p, e, dt, s_new, ecan, peff);
        return;
    }
    const double interval = canopyevapinterval;
    const double cap = cint * lai;
    // State and clock are references into per-element arrays and persist between steps. State 0 is
    // idle, 1 filling, 2 evaporating; the clock is the time spent in the current interval.
    int& state = canopystate(element);
    double& clock = canopyintervalsz(element);
    ecan = 0.0;
    s_new = s;
    if (state == 0) {
        if (p > 0.0)
            state = 1;
        else if (s > 0.0)
            state = 2;
    }
    double reached = clock;
    if (state == 1 || state == 2) {
        const double t = clock + dt;
        // The factor absorbs rounding in the summed steps. A step that would pass the end, such as
        // clock 8 and dt 3 with interval 10, leaves the store alone and lets precipitation
        // through.
        if (t <= interval * 1.000000000001) {
            if (state == 1) {
                s_new = std::min(cap, std::max(0.0, s + p * dt));
                // min returns cap itself when the store is full, so the exact comparison holds.
                // Evaporation then starts with the next step.
                if (s_new == cap) state = 2;
            } else {
                // Evaporation spreads the store over the rest of the interval: s 2 with 4 left
                // allows at most 0.5. Using at least dt avoids a zero divisor and drawing more
                // than s. Precipitation in this state is not stored.
                ecan = std::max(0.0, std::min(e, s / std::max(dt, interval - clock)));
                s_new = std::max(0.0, s - ecan * dt);
            }
            clock = t;
            reached = t;
        } else {
            // The interval is over: nothing happens in this step.
            state = 0;
            clock = 0.0;
            reached = 0.0;
        }
    }
    // An interval completed within rounding goes back to idle, so the next step chooses filling or
    // evaporating afresh.
    if (reached >= interval * 0.999999999999) {
        state = 0;
        clock = 0.0;
    }
    peff = std::max(0.0, p - (s_new - s) / dt - ecan);
}

void driver_interceptionstorage() {
    using namespace vr_data;
    if (!canopy_stor) return;
    rt::Array<double> p, e;
    int st = p.allocate(ne);
    if (st == 0) st = e.allocate(ne);
    check_alloc(st, "interception storage precip and potential evap arrays");
    p.fill(0.0);
    e.fill(0.0);
    if (!precip_int_et.allocated()) {
        st = precip_int_et.allocate(ne);
        if (st == 0) st = nprecip_int_et.allocate(ne);
        check_alloc(st, "interception storage precip and potential evap arrays");
    }
    nprecip_int_et.fill(0);
    precipetbc(p, nprecip_int_et);
    evapetbc(e);
    // Keeps the sums beyond this call, as canopy_share divides by them.
    for (int el = 1; el <= ne; ++el) precip_int_et(el) = p(el);
    if (!ipm_olf_elem_map.allocated()) return;
    for (int el = 1; el <= ne; ++el) {
        if (!bcheck(elem_is(el), et) || ipm_olf_elem_map(el) == 0) continue;
        const double cint = cint_et(ipm_et_id_elem(el));
        const double lai = getlaivalue(el);
        const double s = storint_et(el);
        double s_new = 0.0, ecan = 0.0, peff = 0.0;
        if (canopyevapinterval > 0.0)
            interceptionstoragecycle(el, cint, lai, s, p(el), e(el), delta, s_new, ecan, peff);
        else
            interceptionstorage(cint, lai, s, p(el), e(el), delta, s_new, ecan, peff);
        peff_et(el) = peff;
        ecan_et(el) = ecan;
        del_storint_et(el) = s_new - s;
        // The store is advanced in place, so a second call in the same step would fill or empty it
        // again.
        storint_et(el) = s_new;
    }
}

}  // namespace tnw
