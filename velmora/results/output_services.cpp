// Output services the time loop and the end of a run call: the bookkeeping of an accepted step,
// the flushing of buffered balances, the end-of-run head file, time averages, saturations and
// the unit of the output-file catalogue.
#include "velmora/results/output_services.h"

#include <algorithm>

#include "tnwcommon/error/error.h"
#include "velmora/balance/fluidvolumemod.h"
#include "velmora/balance/flux_fields.h"
#include "velmora/model/vr_data/polygontrackingmod.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

// Writes every held balance row of the accepted step to its file. The spillway storage of the
// step becomes its accepted storage, also for a reservoir whose buffer held no row.
void flushmbalflowfilebuffers() {
    namespace vd = vr_data;
    auto flush_all = [](rt::Array<filebuffermod::FileBuffer>& bufs) {
        if (!bufs.allocated()) return;
        for (auto& b : bufs) b.flushfilebuf();
    };
    flush_all(vd::slicefluxbuf);
    flush_all(vd::zonedmbalbuf);
    flush_all(vd::areambalbuf);
    flush_all(vd::hydrographbuf);
    flush_all(vd::reservoirbuf);
    const int nspill = vd::resspilldata.allocated() ? static_cast<int>(vd::resspilldata.size()) : 0;
    const int nspillbuf = vd::resspillbuf.allocated() ? static_cast<int>(vd::resspillbuf.size()) : 0;
    for (int i = 1; i <= std::max(nspill, nspillbuf); ++i) {
        if (i <= nspillbuf) vd::resspillbuf(i).flushfilebuf();
        if (i <= nspill) vd::resspilldata(i).storage_init = vd::resspilldata(i).storage_end;
    }
    flush_all(vd::exchchanbuf);
    flush_all(vd::excholfbuf);
    flush_all(vd::detailedetbuf);
    flush_all(vd::wallleakbuf);
    flush_all(vd::csvfluxnodebuf);
    vd::fluxnodebuf.flushfilebuf();
    vd::fluxnodebinbuf.flushfilebufb();
    for (auto* b : {&vd::fluxnodeswgwbuf, &vd::waterbalbuf, &vd::snowbalbuf, &vd::rainsnowbalbuf,
                    &vd::soilbalbuf, &vd::watervolzonepmbuf, &vd::watervolzoneolfbuf, &vd::watervolareapmbuf,
                    &vd::watervolareaolfbuf, &vd::fluidexcholfbuf})
        b->flushfilebuf();
    polygontrackingmod::flushpolygontracking();
    fluidvolumemod::flushfluidvolume();
    // The well, tile and channel velocity lines of the accepted solution.
    flush_1d_velocity_buffers();
}

int outfilewriter_fileunit() {
    return vr_data::outfilewriter.fileunit();
}

}  // namespace tnw
