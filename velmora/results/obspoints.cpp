// Rows of the observation points: the interpolated points after every accepted step and at steady
// state, and the observation wells at steady state with the parameter-estimation head file.
#include "velmora/results/obspoints.h"

#include <array>

#include "rt/format.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/elementsearch/elementsearchmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/model/vr_data/interpolatedobspoint.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/water_age/trackwateragemod.h"

namespace tnw {

namespace vd = vr_data;

namespace obsrows {

// Replaces whatever the row holds instead of appending, so it has to come before the first value;
// called later it would wipe the columns already built.
void Row::time(double t) {
    static const rt::Format f("(ES23.15E3)");
    line_ = rt::fmt(f, t);
}

void Row::value(double v) {
    static const rt::Format f("(ES20.10E3)");
    // Only blanks at the end of the text so far are trimmed; the number's own leading blanks stay
    // and part the columns. The missing value -999.0 prints as -9.9900000000E+002, 18 characters
    // in a field of 20, so two blanks precede it.
    line_ = rt::rtrim(line_) + rt::fmt(f, v);
}

int top_node(int n) {
    const int J = vd::nn / vd::nz;
    // J is the number of nodes in a sheet and (n - 1) / J the sheet of n counted from 0. With nn =
    // 12 and nz = 3, J is 4; node 6 lies in sheet 1, one sheet is left above it, and the result is
    // 6 + 1 * 4 = 10. A node of the top sheet returns itself. This needs nn to be a multiple of
    // nz.
    return n + (vd::nz - 1 - (n - 1) / J) * J;
}

void zone_line(int unit, int w) {
    const std::string name = rt::rtrim(vd::obs_well_name(w));
    const int count = vd::nn_obsw(w);
    // Rows of a well with several nodes carry no time, so the zone line must give it at each step.
    // A one-node well has the time in its rows, and they all extend a single zone. A well without
    // nodes gets no line.
    if (count > 1)
        rt::write_line(unit, "ZONE T=\"" + name +
                                 "\", SOLUTIONTIME=" + stringhelpersmod::tostring_r8(vd::sim_time) +
                                 ", I=" + std::to_string(count));
    else if (count == 1 && vd::first_timestep && !vd::appendoutput)
        rt::write_line(unit, "ZONE T=\"" + name + "\"");
}

}  // namespace obsrows

namespace {

namespace es = elementsearchmod;
using obsrows::missing;
using obsrows::Row;

// The head pair of solution value h at a node of elevation e: (head, pressure head).
void head_pair(Row& r, double h, double e) {
    // The solution value is the head in a saturated run and the pressure head otherwise, yet both
    // branches give the same two columns. At e = 100, a saturated h = 103 and an unsaturated h = 3
    // both print 103 and 3.
    if (vd::saturated) {
        r.value(h);
        r.value(h - e);
    } else {
        r.value(h + e);
        r.value(h);
    }
}
// The first value of head_pair alone, for partners that have one head column.
double head_of(double h, double e) {
    return vd::saturated ? h : h + e;
}

double age(int u) {
    return trackwateragemod::getwaterage(u);
}

}  // namespace

void updateinterpobspointflow() {
    using namespace interpolatedobspoint;
    if (nobs < 1) return;
    // A point just outside its element's vertical range takes the nearest face's value.
    es::usenearest = true;
    for (int p = 1; p <= nobs; ++p) {
        const InterpolatedObsPoint& pt = points(p);
        // Interpolates one nodal array at the point within its stored element; the element is not
        // searched for again here.
        const auto at = [&pt](const rt::Array<double>& v) {
            return es::interpelement3dindex(pt.element, pt.x, pt.y, pt.z, v);
        };
        Row r;
        // A steady-state row has no time column and begins with the head.
        if (!vd::steady_state) r.time(vd::sim_time);
        // The elevation is interpolated from the nodal elevations in the same way as the solution,
        // so the pair is consistent with it; pt.z is not used for the conversion.
        head_pair(r, at(vd::hnew), at(vd::elev));
        if (!vd::saturated) {
            r.value(at(vd::satpm_nod));
            r.value(at(vd::volwatercontentpm));
        }
        if (vd::freezing_thawing) {
            r.value(at(vd::temperature_pm));
            r.value(at(vd::nodal_ice_sat));
        }
        if (trackwateragemod::trackwaterage) r.value(at(trackwateragemod::agenew));
        if (!vd::steady_state && vd::evapotranspiration) {
            r.value(at(vd::pm_trans_3d));
            r.value(at(vd::pm_evap_3d));
        }
        for (double v : {pt.x, pt.y, pt.z, pt.zsurf}) r.value(v);
        r.text(rt::fmt("(2X,I0)", pt.element));
        rt::write_line(pt.flowunit, rt::rtrim(r.str()));
    }
    // The concentration rows use the same switch, so it must not stay on. A return added inside
    // the loop would have to turn it off too.
    es::usenearest = false;
}

namespace {

// The columns of observation-well node n after the time, in the order the opener names them; the
// state columns of a transient run (temperature and ice, evapotranspiration) only when `transient`.
void well_flow_columns(Row& r, int n, bool transient) {
    const bool ages = trackwateragemod::trackwaterage;
    const bool ice = transient && vd::freezing_thawing;
    // The elevation of n also converts the solution values of its partner nodes below.
    const double e = vd::elev(n);
    const auto put = [&r](double v) { r.value(v); };
    // A partner number of 0 means that n has no such partner; two values are put so that the pair
    // keeps its width.
    const auto pair_or_missing = [&](int u) {
        if (u == 0) {
            put(missing);
            put(missing);
        } else {
            head_pair(r, vd::hnew(u), e);
        }
    };
    const auto head_or_missing = [&](int u) { put(u == 0 ? missing : head_of(vd::hnew(u), e)); };
    const auto age_or_missing = [&](int u) { put(u == 0 ? missing : age(u)); };

    head_pair(r, vd::hnew(n), e);
    if (!vd::saturated) {
        put(vd::satpm_nod(n));
        put(vd::volwatercontentpm(n));
    }
    if (ice) {
        put(vd::temperature_pm(n));
        put(vd::nodal_ice_sat(n));
    }
    if (ages) put(age(n));
    if (vd::dual_continuum) {
        const int d = vd::link_pm2d(n);
        // Two different numbers lead to the dual continuum: d is an unknown, used for head and
        // age, while k is a position in the arrays held for dual nodes only. They are not
        // interchangeable, and k below 1 means no entry.
        const int k = vd::pmduallinkloc(n);
        pair_or_missing(d);
        if (!vd::saturated) {
            put(k >= 1 ? vd::satpmd_nod(k) : missing);
            put(k >= 1 ? vd::volwatercontentdual(k) : missing);
        }
        if (ice && !vd::no_freezing_dual && vd::dual_freezing_by_pm_temperature)
            put(k >= 1 ? vd::nodal_ice_sat_dual(k) : missing);
        if (ages) age_or_missing(d);
    }
    if (vd::overland_flow) {
        // Overland nodes of the other schemes share the porous-medium unknown.
        const int o = vd::olf_scheme == 1 ? vd::link_pm2olf(n) : n;
        pair_or_missing(o);
        if (vd::existbc_rainsnowmelt) {
            // Snow depth has its own position too, separate from the unknown o.
            const int k = vd::pmolflinkloc(n);
            put(k >= 1 ? vd::snowdepthswe(k) : missing);
        }
        // Under the other schemes o is n itself, whose age is already in the row.
        if (ages && vd::olf_scheme == 1) age_or_missing(o);
    }
    if (vd::fractures && vd::frac_scheme == 1) {
        pair_or_missing(vd::link_pm2frac(n));
        if (ages) age_or_missing(vd::link_pm2frac(n));
    }
    if (vd::wellsexist && vd::wellcplscheme == 1) {
        head_or_missing(vd::pmwelllink(n));
        if (ages) age_or_missing(vd::pmwelllink(n));
    }
    if (vd::tilesexist && vd::tilecplscheme == 1) {
        head_or_missing(vd::pmtilelink(n));
        if (ages) age_or_missing(vd::pmtilelink(n));
    }
    if (vd::channelsexist && vd::chancplscheme == 1) {
        const int c = vd::pmchanlink(n);
        head_or_missing(c);
        // c counts over all unknowns, whereas the incision array starts at 1 with the first
        // channel unknown. With chanstartnunk = 501, c = 503 reads entry 3. The column exists
        // whenever the array is allocated, also for a node without a channel.
        if (vd::chanincisiondepthnodal.allocated())
            put(c == 0 ? missing
                       : head_of(vd::hnew(c), e) - vd::chanincisiondepthnodal(c - vd::chanstartnunk + 1));
        if (ages) age_or_missing(c);
    }
    if (transient && vd::evapotranspiration) {
        put(vd::pm_trans_3d(n));
        put(vd::pm_evap_3d(n));
    }
    if (vd::nodelay_compaction) put(vd::compaction(n));
    // The fourth coordinate is the z of the top node in the column of n, which for a node of the
    // top sheet equals its own z.
    for (double v : {vd::x(n), vd::y(n), vd::z(n), vd::z(obsrows::top_node(n))}) put(v);
    r.text(rt::fmt("(1X,I0)", n));
}

// The "o.obs" line of node n of well w: the head as held, not the head pair.
void estimation_head_line(int w, int n) {
    Row p;
    p.time(vd::sim_time);
    // In a run that is not saturated the first value is therefore a pressure head. The time is
    // written even at steady state, unlike in the well's own file.
    for (double v : {vd::hnew(n), vd::flux1d_pest(n), vd::x(n), vd::y(n), vd::z(n)}) p.value(v);
    // The lines of all wells go to one unit, so each one names its well and node.
    p.text(rt::fmt("(1X,I0,1X,I0,1X,A)", w, n, rt::rtrim(vd::obs_well_name(w))));
    rt::write_line(vd::ipesth, rt::rtrim(p.str()));
}

// Elevations at which the heads of well w cross tiso(w), the first two crossings between
// neighbouring nodes; 1000.0 where there is none. A head equal to the value is no crossing.
std::array<double, 2> isotherm_crossings(int w) {
    std::array<double, 2> depth{1000.0, 1000.0};
    std::size_t found = 0;
    // Stops after the second crossing, counted in the order of jobs; a one-node well has no
    // neighbouring pair and keeps both defaults.
    for (int k = 1; k < vd::nn_obsw(w) && found < depth.size(); ++k) {
        const int a = vd::jobs(w, k);
        const int b = vd::jobs(w, k + 1);
        const double da = vd::hnew(a) - vd::tiso(w);
        const double db = vd::hnew(b) - vd::tiso(w);
        // A negative product means the value lies strictly between the two heads, so db - da
        // cannot be 0. With tiso = 0, head 2 at z = 10 (a) and head -1 at z = 7 (b), the fraction
        // is -1 / -3 = 1/3 and the crossing is 7 + 3 * 1/3 = 8.
        if (da * db < 0.0) depth[found++] = vd::z(b) + (vd::z(a) - vd::z(b)) * db / (db - da);
    }
    return depth;
}

}  // namespace

void writesteadystateobspoints() {
    if (vd::nobsw < 1) return;
    for (int w = 1; w <= vd::nobsw; ++w) {
        const int unit = vd::iobs(w);
        // Here a one-node well gets its node count in the zone line as well, and appendoutput
        // drops the line for wells of any size; obsrows::zone_line follows other rules.
        if (!vd::appendoutput)
            rt::write_line(unit, rt::fmt("(a,a,a,a,a,i0)", "ZONE T=", "\"", rt::rtrim(vd::obs_well_name(w)),
                                         "\"", ", I=", vd::nn_obsw(w)));
        for (int j = 1; j <= vd::nn_obsw(w); ++j) {
            const int n = vd::jobs(w, j);
            Row r;
            // False leaves out temperature, ice and evapotranspiration, so these rows are shorter
            // than transient ones when those processes are active.
            well_flow_columns(r, n, false);
            rt::write_line(unit, rt::rtrim(r.str()));
            if (vd::pestfiles) estimation_head_line(w, n);
        }
    }
}

void writetransientobspoints() {
    if (vd::nobsw < 1) return;
    for (int w = 1; w <= vd::nobsw; ++w) {
        const int unit = vd::iobs(w);
        const int count = vd::nn_obsw(w);
        obsrows::zone_line(unit, w);
        for (int j = 1; j <= count; ++j) {
            const int n = vd::jobs(w, j);
            Row r;
            // Must mirror zone_line: the time stands either in the zone line or in the row,
            // depending on the node count.
            if (count == 1) r.time(vd::sim_time);
            well_flow_columns(r, n, true);
            rt::write_line(unit, rt::rtrim(r.str()));
            if (vd::pestfiles) estimation_head_line(w, n);
        }
        // One row per well and step in a file of its own: time, tiso and the two elevations. It is
        // written without a crossing too, with 1000.0 in both places.
        if (vd::isotherm) {
            const std::array<double, 2> depth = isotherm_crossings(w);
            Row r;
            r.time(vd::sim_time);
            for (double v : {vd::tiso(w), depth[0], depth[1]}) r.value(v);
            rt::write_line(vd::iiso(w), rt::rtrim(r.str()));
        }
    }
}

}  // namespace tnw
