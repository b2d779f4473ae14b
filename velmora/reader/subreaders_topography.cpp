// Reader of the time-varying topography file (prefix + "o.time_varying_topo").
#include "velmora/reader/subreaders_topography.h"

#include <string>

#include "rt/records.h"
#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/model/subreaders_records.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

// Takes the counts from the first record, sizes the arrays with them, then fills the arrays and
// switches in file order. Each read continues where the previous one stopped, so reads must not be
// reordered.
void readtimevaryingtopographyinfo() {
    namespace vd = vr_data;
    // The file must exist: a missing schedule is reported rather than created empty.
    const int unit = subreaders::openinput(rt::rtrim(vd::prefix) + "o.time_varying_topo");
    {
        rt::RecordReader r(unit);
        r.get(vd::ntvtopo);
        r.get(vd::tvtoponpanel);
        r.get(vd::ntopond);
    }
    subreaders::AllocGroup g;
    g(vd::tvtopoton, vd::tvtoponpanel)(vd::tvtopoval, vd::tvtoponpanel, vd::ntopond);
    // The index array has one entry more than ntvtopo: with ntvtopo = 3 it takes four values and
    // pmtopondstr three.
    g(vd::tvtopotonindx, vd::ntvtopo + 1)(vd::pmtopondstr, vd::ntvtopo);
    check_alloc(g.status, "time varying topography work arrays");
    subreaders::readwhole(unit, vd::tvtopotonindx);
    subreaders::readwhole(unit, vd::pmtopondstr);
    subreaders::readwhole(unit, vd::tvtopoton);
    subreaders::readwhole(unit, vd::tvtopoval);
    vd::tvtopominlyrthick = subreaders::read1<double>(unit);
    vd::gotvtopoupdatezone = subreaders::readl4(unit);
    vd::gotvtopoevenvertlyr = subreaders::readl4(unit);
    vd::gotvtopofixvertlyr = subreaders::readl4(unit);
    // These three values are read only when the switch just read is true; otherwise they keep
    // whatever they held before the call.
    if (vd::gotvtopofixvertlyr) {
        rt::RecordReader r(unit);
        r.get(vd::tvtopofixlyrbot);
        r.get(vd::tvtopofixlyrtop);
        r.get(vd::tvtopofixthick);
    }
    freeunit(unit);
}

}  // namespace tnw
