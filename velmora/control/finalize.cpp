// The end of a run: final analysis results, the end-of-run head and concentration files, the
// processor-time file, the closing of files and the repeated transport warnings.
#include "velmora/control/finalize.h"

#include <string>

#include "rt/clock.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/control/open_files.h"
#include "velmora/control/run_reports.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/particle/trace_particle.h"
#include "velmora/results/output_services.h"
#include "velmora/transport/concstatefile.h"
#include "velmora/transport/courant_peclet.h"
#include "velmora/traveltime/travel_time_driver.h"

namespace tnw {

bool writes_final_heads() {
    return vr_data::kwrith == 1 && !vr_data::steady_state;
}

void finalize_program() {
    using namespace vr_data;
    if (travel_time) travel_time_driver(2, ntstep);
    if (writes_final_heads()) write_finalheads(ihen);
    // The files written at the end, or by the steady-state output, replace the old ones only now.
    commitlasttimefile(ihen);
    if (kwrithc == 1) saveconctofile(icen);
    commitlasttimefile(icen);
    time_end = rt::cpu_time();
    total_cpu_time = time_end - time_begin;

    const int unit = open_text_for_writing(rt::rtrim(prefix) + "o.time");
    rt::write_list(unit, total_cpu_time);
    newfileunitmod::freeunit(unit);

    close_files();
    writefiletimeaverage();
    if (pecletwarning)
        warningmsg("The maximum Peclet number was exceeded: " + stringhelpersmod::tostring_r8(pectol) +
                   peclet_warning_note() + "\nPlease review the .lst file");
    if (courantwarning)
        warningmsg("The maximum Courant number was exceeded: " + stringhelpersmod::tostring_r8(courtol) +
                   "\nPlease review the .lst file");
}

void close_files() {
    const int catalogue = outfilewriter_fileunit();
    trace_particle::plotioclosefile();
    trace_particle::closelog();
    for (int u = newfileunitmod::minunit; u <= newfileunitmod::maxunit; ++u) {
        if (u == vr_data::ilst || u == catalogue) continue;
        newfileunitmod::fileunitused(u) = false;
        rt::close(u);
    }
}

}  // namespace tnw
