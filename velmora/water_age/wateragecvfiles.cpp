// Control-volume age files: per control volume the storage and age of its nodes and the outflow
// and age of its boundary nodes, and per report the outflow and age of its chosen nodes, as CSV.
#include <cstdlib>
#include <string>

#include "rt/text.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/balance/csv_series.h"
#include "velmora/flow_interpreter/interface_flow_model_mod.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/procedures.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/openers.h"
#include "velmora/output/openfiles_common.h"
#include "velmora/output/seriesfiles.h"
#include "velmora/water_age/trackwateragemod.h"
#include "velmora/water_age/trackwaterageoutputmod.h"

namespace tnw::trackwaterageoutputmod {

namespace {
namespace vd = vr_data;
namespace ifm = interface_flow_model_mod;

constexpr const char* nodestem = "o.water_age_cv.";
constexpr const char* boundarystem = "o.water_age_cv_boundary.";
constexpr const char* reportstem = "o.water_age_cv_report.";
constexpr const char* nodeheader = "Node,X,Y,Z,Storage,Age";
constexpr const char* fluxheader = "Node,X,Y,Z,FluxOut,Age";

bool outputtime() {
    return vd::do_output || vd::debug_do_output;
}

const tnwdomainmod::tnwdomaintype& pmdomain() {
    return ifm::model.domains(ifm::model.domainmap(ifm::kind_pm));
}

std::string lumpedname(const char* stem, const std::string& id) {
    return openfilesmod::prefixname() + stem + rt::rtrim(id) + ".csv";
}

std::string timename(const char* stem, const std::string& id) {
    return openfilesmod::prefixname() + stem + rt::rtrim(id) + "." + vd::outputtimeindex(vd::ipwage) + ".csv";
}

// The lumped files of one family: cut back to the restart time on a continuation run, otherwise
// created with their header.
void preparelumped(const rt::Array<std::string>& ids, const rt::Array<std::uint8_t>& lump, int num,
                   const char* stem, const char* header) {
    for (int k = 1; k <= num; ++k) {
        if (!lump(k)) continue;
        const std::string name = lumpedname(stem, ids(k));
        if (vd::appendoutput) {
            if (!seriesfilesmod::cutbacktorecord(name))
                prunecsvfiletotime(name, vd::re_simtime + 0.5 * vd::delta);
            continue;
        }
        const int unit = newfileunitmod::getunit();
        opencsvfile(unit, name, "rewind");
        openfilesmod::writeline(unit, std::string("Time,") + header);
        newfileunitmod::freeunit(unit);
    }
}

// Opens the file of definition k for this output time: the lumped file at its end, or a new file
// of this output time with its header.
int openforoutput(const std::string& id, bool lumped, const char* stem, const char* header) {
    const int unit = newfileunitmod::getunit();
    if (lumped) {
        opencsvfile(unit, lumpedname(stem, id), "append");
    } else {
        opencsvfile(unit, timename(stem, id), "rewind");
        openfilesmod::writeline(unit, header);
    }
    return unit;
}

void writerow(int unit, bool lumped, int n, double value) {
    std::string row;
    if (lumped) row = csvreal(vd::sim_time) + ",";
    row += std::to_string(n) + "," + csvreal(vd::x(n)) + "," + csvreal(vd::y(n)) + "," + csvreal(vd::z(n)) +
           "," + csvreal(value) + "," + csvreal(trackwateragemod::agenew(n));
    openfilesmod::writeline(unit, row);
}

// The control volume of a porous-medium neighbour: a cut-off-wall duplicate (numbered after the
// nn nodes) lies where the node it duplicates lies.
int maskof(int m) {
    if (m > vd::nn && m >= vd::wallnodestartpm && m <= vd::wallnodeendpm)
        m = vd::linkwallnodepm(m - vd::wallnodestartpm + 1);
    return m >= 1 && m <= vd::nn ? wateragecvmask(m) : 0;
}

// Node and boundary files of every control volume, all open at once for one pass over the nodes.
void writecvfamily(const char* message, const char* stem, const char* header, bool boundary) {
    if (wateragecvnum < 1 || !outputtime()) return;
    screen(message);
    static rt::Array<int> units;
    if (units.size() != wateragecvnum) units.allocate(1, wateragecvnum);
    for (int k = 1; k <= wateragecvnum; ++k)
        units(k) = openforoutput(wateragecvid(k), wateragecvlumptime(k), stem, header);
    const auto& D = pmdomain();
    for (int n = 1; n <= vd::nn; ++n) {
        const int code = wateragecvmask(n);
        if (code == 0 || (boundary && code > 0)) continue;
        const int k = std::abs(code);
        writerow(units(k), wateragecvlumptime(k), n, boundary ? cvfluxout(n, code) : D.getstoragenew(n));
    }
    for (int k = 1; k <= wateragecvnum; ++k) newfileunitmod::freeunit(units(k));
}

}  // namespace

void opencvagefiles() {
    preparelumped(wateragecvid, wateragecvlumptime, wateragecvnum, nodestem, nodeheader);
}

void opencvageboundaryfiles() {
    preparelumped(wateragecvid, wateragecvlumptime, wateragecvnum, boundarystem, fluxheader);
}

void opencvobsfiles() {
    preparelumped(wateragecvobsid, wateragecvobslumptime, wateragecvobsnum, reportstem, fluxheader);
}

void writecvagefiles() {
    writecvfamily(" Writing control volume node files", nodestem, nodeheader, false);
}

void writecvageboundaryfiles() {
    writecvfamily(" Writing control volume boundary node files", boundarystem, fluxheader, true);
}

void writecvobsfiles() {
    if (wateragecvobsnum < 1 || !outputtime()) return;
    screen(" Writing control volume reports");
    const int words = static_cast<int>(wateragecvobschosen.size(1));
    for (int r = 1; r <= wateragecvobsnum; ++r) {
        const int unit = openforoutput(wateragecvobsid(r), wateragecvobslumptime(r), reportstem, fluxheader);
        const bitarraymod::ConstBitWords chosen{wateragecvobschosen.column(r), words};
        for (int n = 1; n <= vd::nn; ++n)
            if (bitarraymod::bitarraytest(chosen, n))
                writerow(unit, wateragecvobslumptime(r), n, cvfluxout(n, wateragecvmask(n)));
        newfileunitmod::freeunit(unit);
    }
}

double cvfluxout(int node, int code) {
    auto& D = ifm::model.domains(ifm::model.domainmap(ifm::kind_pm));
    D.indexbcs();
    double q = 0.0;
    // The conditions acting at the node; the others have flux 0 there.
    for (int j = 1; j <= D.getnumbcs(node); ++j) {
        const double v = D.getbcflux(node, D.getbc(node, j));
        if (v < 0.0) q -= v;
    }
    if (code != 0) {
        for (int j = 1; j <= D.getnumneighbors(node); ++j) {
            const double v = D.getneighborflux(node, j);
            if (v >= 0.0) continue;
            if (code > 0 || std::abs(maskof(D.getneighbor(node, j))) != -code) q -= v;
        }
    }
    for (int j = 1; j <= D.getnumexchconnections(node); ++j) {
        const double v = D.getexchflux(node, j);
        if (D.getexchconnection(node, j) != 0 && v < 0.0) q -= v;
    }
    return q;
}

}  // namespace tnw::trackwaterageoutputmod
