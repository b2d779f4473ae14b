// Overland friction: the x and y friction of an overland element at the current time from its
// zone's constants, time table, the freezing rule of the temperature rasters and the zone's scale
// table; the stored pair the flow terms read; and the depth exponent of the overland conductance.
#include "velmora/flow/overland_friction.h"

#include "tnwcommon/elementsearch/elementsearchmod.h"
#include "velmora/model/vr_data/timevaryingfrictionfromtempraster.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;
namespace tf = timevaryingfrictionfromtempraster;

void computefriction(int e, int z, double& fx, double& fy) {
    fx = vd::xfrictn(z);
    fy = vd::yfrictn(z);
    const double t = vd::sim_time;
    if (vd::is_manning_t(z)) {
        const int nt = vd::ntime_manning(z);
        for (int i = 1; i <= nt - 1; ++i) {
            const double t0 = vd::ton_manning_t(z, i), t1 = vd::ton_manning_t(z, i + 1);
            if (t0 <= t && t < t1) {
                double v = vd::manning_t(z, i);
                if (vd::interp_manning_t(z))
                    v += (t - t0) / (t1 - t0) * (vd::manning_t(z, i + 1) - vd::manning_t(z, i));
                fx = v;
                fy = v;
                break;
            }
        }
    } else if (tf::scalefactor != 1.0 && tf::chosenelems(e)) {
        // The rule samples the temperature under the centroid of 3-D element e, which is the
        // overland element's own place where overland element e lies over 3-D column e.
        double xc = 0.0, yc = 0.0, zc = 0.0;
        elementsearchmod::elementcentroid3d(e, xc, yc, zc);
        const double temp = tf::table.getvalue(xc, yc, t, true);
        if (temp < tf::freezingtemp) {
            fx *= tf::scalefactor;
            fy *= tf::scalefactor;
        }
    }
    auto& scale = vd::timefrictionscale(z);
    if (!scale.empty()) {
        scale.cachetimepanel(t);
        const double s = scale.queryvalue(t, vd::timefrictionscaleinterp);
        fx *= s;
        fy *= s;
    }
}

void get_friction(int e, double& fx, double& fy) {
    fx = vd::xyfrictionsave(e, 1);
    fy = vd::xyfrictionsave(e, 2);
}

double roughp(double) {
    return 2.0 / 3.0;
}

double roughn(double n) {
    return 1.0 / n;
}

}  // namespace tnw
