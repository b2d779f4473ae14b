// Binary trace plot file through the plot-file calls, and its closing.
#include "velmora/particle/particletraceplotbinary.h"

#include <algorithm>
#include <string>
#include <vector>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "tnwcommon/units/unitsparser.h"
#include "tnwcommon/utils/utils_system.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/particle/plotio.h"
#include "velmora/particle/trace_particle.h"
#include "velmora/particle/writeparticletrace.h"

namespace tnw {

namespace tp = trace_particle;

// The writer is closed and its handle cleared before the run is stopped, so nothing later closes
// it again. The result of that close is ignored, and the message reports the failed write.
void plotioerrorcheck(int status, std::string_view name) {
    if (status == 0) return;
    plotio::plotFileWriterClose(&tp::tr.filehandle);
    tp::tr.filehandle = nullptr;
    fatalerror("Error writing plot vtk file " + rt::rtrim(name));
}

void particletraceplotbinary(std::string_view name, double t) {
    auto& tr = tp::tr;
    const std::string file = rt::rtrim(name) + ".vtk";
    // Only the first nwrite particles get a zone, or all of them when nwrite is larger.
    const int w = std::min(tr.nwrite, tr.nparticles);
    int m = 0;
    // The buffers are sized once for the longest path and reused for every particle, so
    // particlezonepoints must not return more than the longest npoints.
    for (int p = 1; p <= w; ++p) m = std::max(m, tp::ptc(p).npoints);
    std::vector<double> x, y, z, tt, vel;
    std::vector<std::int32_t> gid;
    try {
        x.resize(m), y.resize(m), z.resize(m), tt.resize(m), vel.resize(m), gid.resize(m);
    } catch (const std::bad_alloc&) {
        // Turns the exception into the same allocation error that a failed status gives elsewhere.
        check_alloc(1, "particle trace location data arrays");
    }
    // A null handle means that no file is open. The title, variable list and auxiliary data are
    // therefore written once per file, and later calls on a single file only add zones.
    if (tr.filehandle == nullptr) {
        const int st =
            plotio::plotFileWriterOpen(file, "Particle Traces", "X,Y,Z,Trace Time,Group ID,Average Velocity",
                                       1, 0, 0, nullptr, &tr.filehandle);
        checkfileopen(st, file);
        std::string stamp;
        utilsmod::timestamputc(stamp);
        const std::pair<std::string, std::string> aux[] = {
            {"Source", "Tarnwell, Ostrane Inc."},
            {"TNW_Version", "3021"},
            {"Date_Created", rt::rtrim(stamp)},
            {"Model_Prefix", rt::rtrim(vr_data::prefix)},
            {"Length_Base_Unit", rt::rtrim(unitsparsermod::getderivedunit("L"))},
            {"Time_Base_Unit", rt::rtrim(unitsparsermod::getderivedunit("T"))},
        };
        for (const auto& [k, v] : aux)
            plotioerrorcheck(plotio::plotDataSetAddAuxData(tr.filehandle, k, v), file);
        // The numbers are positions in the variable list given at opening, counted from 1. Number
        // 5, the group ID, is left out because it has no unit.
        const std::pair<int, const char*> units[] = {{1, "L"}, {2, "L"}, {3, "L"}, {4, "T"}, {6, "L * T^-1"}};
        for (const auto& [v, d] : units)
            plotioerrorcheck(plotio::plotVarAddAuxData(tr.filehandle, v, "Units",
                                                       rt::rtrim(unitsparsermod::parseunits(d))),
                             file);
    }
    // One entry per variable, in the order of the list given at opening. The fifth differs because
    // the group IDs are integers and are written through the Int32 call below.
    static const int vartypes[6] = {1, 1, 1, 1, 3, 1};
    static const int locations[6] = {1, 1, 1, 1, 1, 1};
    static const int share[6] = {0, 0, 0, 0, 0, 0};
    static const int passive[6] = {0, 0, 0, 0, 0, 0};
    for (int p = 1; p <= w; ++p) {
        const auto& q = tp::ptc(p);
        // The number of points depends on t, so a particle's zone can differ in length from one
        // output to the next.
        const int d = particlezonepoints(q, t);
        for (int k = 1; k <= d; ++k) {
            particletrackerhelpers::Vec3 pt;
            // Points are counted from 1 and the buffers from 0, hence k - 1.
            particlelocationdata(k, q, t, pt, tt[k - 1], vel[k - 1]);
            x[k - 1] = pt[0], y[k - 1] = pt[1], z[k - 1] = pt[2];
            gid[k - 1] = q.groupid;
        }
        int zone = 0;
        // A zone of d by 1 by 1 points holds the path as a line. The call sets zone, which the
        // writes below need to address it.
        plotioerrorcheck(
            plotio::plotZoneCreateIJK(tr.filehandle, "Particle Trace " + stringhelpersmod::tostring_i4(p), d,
                                      1, 1, vartypes, share, locations, passive, 0, 0, 0, &zone),
            file);
        // Passing the particle number with the time gives the zones of one particle the same
        // number at every output.
        plotioerrorcheck(plotio::plotZoneSetUnsteadyOptions(tr.filehandle, zone, t, p), file);
        plotioerrorcheck(plotio::plotZoneVarWriteDoubleValues(tr.filehandle, zone, 1, 0, d, x.data()), file);
        plotioerrorcheck(plotio::plotZoneVarWriteDoubleValues(tr.filehandle, zone, 2, 0, d, y.data()), file);
        plotioerrorcheck(plotio::plotZoneVarWriteDoubleValues(tr.filehandle, zone, 3, 0, d, z.data()), file);
        plotioerrorcheck(plotio::plotZoneVarWriteDoubleValues(tr.filehandle, zone, 4, 0, d, tt.data()), file);
        plotioerrorcheck(plotio::plotZoneVarWriteInt32Values(tr.filehandle, zone, 5, 0, d, gid.data()), file);
        plotioerrorcheck(plotio::plotZoneVarWriteDoubleValues(tr.filehandle, zone, 6, 0, d, vel.data()),
                         file);
    }
    // A single file stays open between calls and is flushed after each output. It is closed once
    // the last output is reached: with 5 output times, the call made at index 5 closes it.
    if (tr.singlefile) {
        static const int retain[1] = {0};
        plotioerrorcheck(plotio::plotFileWriterFlush(tr.filehandle, 0, retain), file);
        if (tr.outputindex >= tr.noutputtimes) tp::plotioclosefile(tr, file);
    } else {
        // Closing clears the handle, so the next call opens a file of its own and writes the
        // header data again.
        tp::plotioclosefile(tr, file);
    }
}

namespace trace_particle {

// Does nothing without an open file, so it may be called again after a close. The name only makes
// the error message more exact.
void plotioclosefile(trace& t, std::optional<std::string_view> name) {
    if (t.filehandle == nullptr) return;
    const int st = plotio::plotFileWriterClose(&t.filehandle);
    // Cleared before the status is looked at, so that a failed close does not leave a stale handle
    // behind.
    t.filehandle = nullptr;
    if (st != 0) {
        if (name)
            fatalerror("Error closing particle trace plot vtk file " + rt::rtrim(*name));
        else
            fatalerror("Error closing particle trace plot vtk file.");
    }
}

}  // namespace trace_particle
}  // namespace tnw
