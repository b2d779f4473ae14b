// Readers of the interpolated observation points and the time-average requests of the general model
// file.
#include "rt/records.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/modelarchive.h"
#include "velmora/model/subreaders_records.h"
#include "velmora/model/vr_data/interpolatedobspoint.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/results/outputfiletimeaverage.h"

namespace tnw {

namespace {
void readtext(std::string& s, std::size_t n) {
    rt::RecordReader r(vr_data::igen);
    r.get(s, n);
}
}  // namespace

void readinterpolatedobspoints() {
    using namespace interpolatedobspoint;
    const int unit = vr_data::igen;
    nobs = subreaders::read1<int>(unit);
    if (nobs < 1) return;
    // Each point follows in records of a 40-character name, an element and four coordinates.
    modelarchive::check_count(unit, nobs, 1, 40 + 4 + 4 * 8, "Interpolated observation point count");
    subreaders::AllocGroup g;
    g(points, nobs);
    check_alloc(g.status, "readInterpolatedObsPoints: points array");
    for (InterpolatedObsPoint& p : points) {
        readtext(p.name, 40);
        p.element = subreaders::read1<int>(unit);
        // The point is interpolated in this element at every output.
        modelarchive::check_range(p.element, 1, vr_data::ne, "Element of interpolated observation point",
                                  modelarchive::model_file_name("o.gen"));
        p.x = subreaders::read1<double>(unit);
        p.y = subreaders::read1<double>(unit);
        p.z = subreaders::read1<double>(unit);
        p.zsurf = subreaders::read1<double>(unit);
    }
}

void readfiletimeaverage() {
    using namespace outputfiletimeaverage;
    const int unit = vr_data::igen;
    navg = subreaders::read1<int>(unit);
    if (navg < 1) return;
    // Each request follows in records of its label, file name, column and two times.
    modelarchive::check_count(unit, navg, 1, 40 + 256 + 40 + 2 * 8, "File time average count");
    subreaders::AllocGroup g;
    g(ftavg, navg);
    check_alloc(g.status, "File time average array");
    for (FileTimeAverageRequest& q : ftavg) {
        // The file order (label, file name, column) differs from the field order.
        readtext(q.id, 40);
        readtext(q.filename, 256);
        readtext(q.columnheader, 40);
        q.t_start = subreaders::read1<double>(unit);
        q.t_end = subreaders::read1<double>(unit);
    }
}

}  // namespace tnw
