/*
 * Writes observation rows as text, one line per interpolated point or per node of an observation
 * well. A Row gathers the fixed-width columns in order, and the finished line goes to the unit of
 * its point or well. Points get their values by interpolation inside an element; wells read them
 * straight from the nodes and follow link tables into the coupled domains. Both share head_pair,
 * which hides whether the solution holds heads or pressure heads.
 */
#include "velmora/output/obspoints.h"

#include "rt/format.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/elementsearch/elementsearchmod.h"
#include "velmora/control/vr_mod.h"
#include "velmora/flow_interpreter/trackwateragemod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/interpolatedobspoint.h"

namespace tnw {

namespace obsrows {

// Assigns the line instead of appending to it, so it has to be the first call on a row; anything
// put there earlier is lost.
void Row::time(double t) {
    static const rt::Format f("(ES23.15E3)");
    line_ = rt::fmt(f, t);
}

// Trailing blanks are dropped before the 20 characters are added. The widest print, a negative
// number, takes 18 of them, so at least two blanks always separate neighbouring columns.
void Row::value(double v) {
    static const rt::Format f("(ES20.10E3)");
    line_ = rt::rtrim(line_) + rt::fmt(f, v);
}

}  // namespace obsrows

namespace {

namespace vd = vr_data;
namespace es = elementsearchmod;
using obsrows::missing;
using obsrows::Row;

// The head pair of solution value h at a node of elevation e: (head, pressure head).
void head_pair(Row& r, double h, double e) {
    // A saturated run solves for head, any other run for pressure head. With e = 10, a saturated h
    // = 12 and an unsaturated h = 2 both give the columns 12 and 2.
    if (vd::saturated) {
        r.value(h);
        r.value(h - e);
    } else {
        r.value(h + e);
        r.value(h);
    }
}
// Same conversion as head_pair, for the columns that report a head without its pressure head.
double head_of(double h, double e) { return vd::saturated ? h : h + e; }

double age(int u) { return trackwateragemod::agenew(u); }

}  // namespace

void updateinterpobspointflow() {
    using namespace interpolatedobspoint;
    if (nobs < 1) return;
    // A point just outside its element's vertical range takes the nearest face's value.
    es::usenearest = true;
    for (int p = 1; p <= nobs; ++p) {
        const InterpolatedObsPoint& pt = points(p);
        // Binds the point's element and coordinates, so every field below is interpolated at the
        // same place.
        const auto at = [&pt](const rt::Array<double>& v) {
            return es::interpelement3dindex(pt.element, pt.x, pt.y, pt.z, v);
        };
        Row r;
        if (!vd::steady_state) r.time(vd::sim_time);
        // Elevation is interpolated like the solution rather than taken from pt.z, so the two stay
        // consistent when a point outside its element takes the face value.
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
    // The flag is shared by all users of the element search and is set to false here, not put back
    // to an earlier value. The early return above comes before it is set.
    es::usenearest = false;
}

void writesteadystateobspoints() {
    if (vd::nobsw < 1) return;
    // Nodes per layer. Nodes are numbered layer by layer, which the search for the top node below
    // relies on.
    const int J = vd::nn / vd::nz;
    const bool ages = trackwateragemod::trackwaterage;
    for (int w = 1; w <= vd::nobsw; ++w) {
        const int unit = vd::iobs(w);
        // An appending run adds rows without a new zone line. I= announces as many rows as the
        // loop below writes.
        if (!vd::appendoutput)
            rt::write_line(unit, rt::fmt("(a,a,a,a,a,i0)", "ZONE T=", "\"", rt::rtrim(vd::obs_well_name(w)), "\"",
                                         ", I=", vd::nn_obsw(w)));
        for (int j = 1; j <= vd::nn_obsw(w); ++j) {
            const int n = vd::jobs(w, j);
            const double e = vd::elev(n);
            Row r;
            const auto put = [&r](double v) { r.value(v); };
            const auto pair_or_missing = [&](int u) {
                // Link value 0 means the node has no partner in that domain. Two missing values
                // still go out, because the columns may depend on the model switches but not on
                // the node; otherwise rows of one zone would differ in length.
                if (u == 0) {
                    put(missing);
                    put(missing);
                } else {
                    // e is the elevation of node n, even when u belongs to another domain.
                    head_pair(r, vd::hnew(u), e);
                }
            };
            const auto head_or_missing = [&](int u) { put(u == 0 ? missing : head_of(vd::hnew(u), e)); };
            const auto age_or_missing = [&](int u) { put(u == 0 ? missing : age(u)); };

            pair_or_missing(n);
            if (!vd::saturated) {
                put(vd::satpm_nod(n));
                put(vd::volwatercontentpm(n));
            }
            if (ages) put(age(n));
            if (vd::dual_continuum) {
                const int d = vd::link_pm2d(n);
                pair_or_missing(d);
                if (!vd::saturated) {
                    // A second index, separate from d: the dual saturation and water content are
                    // read through k, the head through d.
                    const int k = vd::pmduallinkloc(n);
                    put(k >= 1 ? vd::satpmd_nod(k) : missing);
                    put(k >= 1 ? vd::volwatercontentdual(k) : missing);
                }
                if (ages) age_or_missing(d);
            }
            if (vd::overland_flow) {
                // Under scheme 1 overland nodes have numbers of their own; otherwise they share n.
                // The age column below is therefore limited to scheme 1, as age(n) is already in
                // the row.
                const int o = vd::olf_scheme == 1 ? vd::link_pm2olf(n) : n;
                pair_or_missing(o);
                if (vd::existbc_rainsnowmelt) {
                    const int k = vd::pmolflinkloc(n);
                    put(k >= 1 ? vd::snowdepthswe(k) : missing);
                }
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
                // c is a global node number while the depth array counts from the first channel
                // node: with chanstartnunk = 101, c = 103 reads entry 3. The test for 0 must come
                // before that index is formed.
                if (vd::chanincisiondepthnodal.allocated())
                    put(c == 0 ? missing
                               : head_of(vd::hnew(c), e) - vd::chanincisiondepthnodal(c - vd::chanstartnunk + 1));
                if (ages) age_or_missing(c);
            }
            if (vd::nodelay_compaction) put(vd::compaction(n));
            // Climbs from n to the top layer of its column. With nn = 12 and nz = 3, J is 4; node
            // 6 lies in layer 2, one layer below the top, so top = 6 + 1 * 4 = 10.
            const int top = n + (vd::nz - 1 - (n - 1) / J) * J;
            for (double v : {vd::x(n), vd::y(n), vd::z(n), vd::z(top)}) put(v);
            r.text(rt::fmt("(1X,I0)", n));
            rt::write_line(unit, rt::rtrim(r.str()));

            // This extra line goes to one unit shared by all wells, hence the well number and name
            // at its end. It carries hnew as solved, which is a pressure head unless the run is
            // saturated.
            if (vd::pestfiles) {
                Row p;
                p.time(vd::sim_time);
                for (double v : {vd::hnew(n), vd::flux1d_pest(n), vd::x(n), vd::y(n), vd::z(n)}) p.value(v);
                p.text(rt::fmt("(1X,I0,1X,I0,1X,A)", w, n, rt::rtrim(vd::obs_well_name(w))));
                rt::write_line(vd::ipesth, rt::rtrim(p.str()));
            }
        }
    }
}

}  // namespace tnw
