// Binary water-age files: the age and the mixing ratio of every node of each switched-on interface
// domain at output times, entered in the output-file catalogue.
#include <string>

#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/outputfiles/outfiletrackermod.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "tnwcommon/units/unitsparser.h"
#include "velmora/flow_interpreter/interface_flow_model_mod.h"
#include "velmora/model/subreaders_records.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openfiles_common.h"
#include "velmora/output/outputvariable_list.h"
#include "velmora/water_age/trackwateragemod.h"
#include "velmora/water_age/trackwaterageoutputmod.h"

namespace tnw::trackwaterageoutputmod {

namespace {
namespace vd = vr_data;
namespace ifm = interface_flow_model_mod;

// Shared by the age and ratio files. The values come indexed by unknown, while the file lists them
// by the domain's own nodes 1..n, so getunknown maps each node before its value is gathered into
// binbuf. binbuf must already hold n entries; writebinaryoutputfiles allocates it before its loop
// over the domains.
void writebydomain(int i, const std::string& name, const std::string& timetext,
                   const rt::Array<double>& values, const char* dimension) {
    const auto& D = ifm::model.domains(i);
    // The porous medium's cut-off-wall duplicates follow its nn nodes and are not written.
    const int n = ifm::model.domainis(i, ifm::kind_pm) ? vd::nn : D.getnumnodes();
    for (int j = 1; j <= n; ++j) binbuf(j) = values(D.getunknown(j));
    // The catalogue entry and the data below use the same name and the same n, so a change to the
    // nodes written has to reach both.
    vd::outfilewriter.binaryfilereal8(name, outfiletrackermod::var_location_nodal, 0.0, 1, n,
                                      unitsparsermod::parseunits(dimension));
    tnwbinaryfilemod::write_r8_1d(name, timetext, 1, n, tnwbinaryfilemod::View1<double>(binbuf.data(), n));
}

}  // namespace

// One switch per domain governs both its age file and its ratio file.
bool plotdomain(int i) {
    return listedenabled("water_age_" + ifm::model.domaintagname(i));
}

void writeagebydomain(int i, const std::string& name, const std::string& timetext) {
    writebydomain(i, name, timetext, trackwateragemod::agenew, "T");
}

void writeratiobydomain(int i, const std::string& name, const std::string& timetext) {
    writebydomain(i, name, timetext, trackwateragemod::mratio, "1");
}

void writebinaryoutputfiles() {
    if (!vd::do_output && !vd::debug_do_output) return;
    echo(" Writing water age output at time " + stringhelpersmod::tostring_r8(vd::sim_time));
    // The buffer outlives the call, so later output times skip this block.
    if (!binbuf.allocated()) {
        subreaders::AllocGroup g;
        g(binbuf, ifm::model.getnumnodesmax());
        check_alloc(g.status, "Water age binary output data buffer");
    }
    int& counter = outputcounter("water_age_pm");
    // Counts output times, not files: it advances once here even when every domain is switched
    // off. It must precede the index, so that a counter at 0 passes 1 to outputtimeindex and all
    // age and ratio files of this time share that index.
    ++counter;
    const std::string index = vd::outputtimeindex(counter);
    const std::string timetext = vr_data::timetext(false);
    const std::string prefix = openfilesmod::prefixname();
    for (int i = 1; i <= ifm::model.numdomains; ++i) {
        if (!plotdomain(i)) continue;
        const std::string tag = ifm::model.domaintagname(i);
        screen(" Saving water age " + ifm::model.domainname(i));
        writeagebydomain(i, prefix + "o.water_age_" + tag + "." + index, timetext);
        screen(" Saving water age ratio " + ifm::model.domainname(i));
        writeratiobydomain(i, prefix + "o.water_age_ratio_" + tag + "." + index, timetext);
    }
}

}  // namespace tnw::trackwaterageoutputmod
