// Water-age output definitions: mean-age node selections, control volumes and control-volume
// reports. Node sets are bit sets over the porous-medium nodes, bitarraysize(nn) words each.
#include "velmora/water_age/trackwaterageoutputmod.h"

#include <algorithm>

#include "rt/records.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/error/error.h"
#include "tnwcommon/serial/serialrecords.h"
#include "velmora/model/modelarchive.h"
#include "velmora/model/subreaders_records.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/water_age/trackwateragemod.h"

namespace tnw::trackwaterageoutputmod {

namespace {
namespace vd = vr_data;

void readnames(rt::Array<std::string>& a) {
    rt::RecordReader r(vd::igen);
    subreaders::gettexts(r, a, 40);
}
void readflags(rt::Array<std::uint8_t>& a) {
    rt::RecordReader r(vd::igen);
    subreaders::getl4s(r, a);
}

// The names become parts of output file names: one that could lead out of the working folder or
// that holds characters no file name should hold is refused before any file is written.
void checknames(const rt::Array<std::string>& names, const char* kind) {
    for (int k = 1; k <= names.size(); ++k) {
        const std::string n = rt::rtrim(names(k));
        bool bad = n.find('/') != std::string::npos || n.find("..") != std::string::npos;
        std::string shown;
        for (unsigned char c : n) {
            const bool control = c < 0x20 || c == 0x7f;
            bad = bad || control;
            shown += control ? '?' : static_cast<char>(c);
        }
        if (bad)
            input_error("Input error reading file " + rt::file_name(vd::igen) + ": the water age " + kind +
                        " " + std::to_string(k) + " is named \"" + shown +
                        "\"; names that become part of file names may not hold \"/\", \"..\", NUL or control "
                        "characters.");
    }
}
}  // namespace

void trackwaterageoutputinit() {
    if (!trackwateragemod::trackwaterage) return;
    const int w = bitarraymod::bitarraysize(vd::nn);
    subreaders::AllocGroup g;

    wateragemeannum = subreaders::read1<int>(vd::igen);
    // Each selection, control volume or report takes a 40-character name of the names record.
    serialrecords::check_count(vd::igen, serialrecords::FileForm::unformatted, std::max(wateragemeannum, 0),
                               40, 0, "Water age mean age selection count");
    if (wateragemeannum > 0) {
        g(wateragemeanid, wateragemeannum)(wateragemeanunits, wateragemeannum)(wateragemeanchosen, w,
                                                                               wateragemeannum);
        check_alloc(g.status, "Water age mean age tracking arrays");
        wateragemeanunits.fill(0);
        readnames(wateragemeanid);
        checknames(wateragemeanid, "mean age selection");
        subreaders::readwhole(vd::igen, wateragemeanchosen);
    }

    wateragecvnum = subreaders::read1<int>(vd::igen);
    serialrecords::check_count(vd::igen, serialrecords::FileForm::unformatted, std::max(wateragecvnum, 0), 44,
                               0, "Water age control volume count");
    if (wateragecvnum < 1) return;
    g(wateragecvid, wateragecvnum)(wateragecvlumptime, wateragecvnum)(wateragecvmask, vd::nn);
    check_alloc(g.status, "Water age control volume arrays");
    readflags(wateragecvlumptime);
    readnames(wateragecvid);
    checknames(wateragecvid, "control volume");
    subreaders::readwhole(vd::igen, wateragecvmask);
    // A code names the volume the node is inside (c) or on the boundary of (-c); the volume's
    // fluxes and files are indexed by it.
    for (int n = 1; n <= vd::nn; ++n)
        modelarchive::check_range(wateragecvmask(n), -wateragecvnum, wateragecvnum,
                                  "Water age control volume mask of porous-medium node " + std::to_string(n),
                                  rt::file_name(vd::igen));

    wateragecvobsnum = subreaders::read1<int>(vd::igen);
    serialrecords::check_count(vd::igen, serialrecords::FileForm::unformatted, std::max(wateragecvobsnum, 0),
                               44, 0, "Water age control volume report count");
    if (wateragecvobsnum < 1) return;
    g(wateragecvobschosen, w, wateragecvobsnum)(wateragecvobsid, wateragecvobsnum)(wateragecvobslumptime,
                                                                                   wateragecvobsnum);
    check_alloc(g.status, "Water age control volume reporting arrays");
    readflags(wateragecvobslumptime);
    readnames(wateragecvobsid);
    checknames(wateragecvobsid, "control volume report");
    subreaders::readwhole(vd::igen, wateragecvobschosen);
}

void trackwaterageoutputdriver() {
    if (!trackwateragemod::trackwaterage) return;
    if (!filesopened) {
        filesopened = true;
        openmeanageoutputfiles();
        opencvagefiles();
        opencvageboundaryfiles();
        opencvobsfiles();
    }
    if (vd::solution_failed) return;
    writebinaryoutputfiles();
    writemeanageoutputfiles();
    writecvagefiles();
    writecvageboundaryfiles();
    writecvobsfiles();
    waterageappendhydrograph();
    screen("");
    listing("");
}

}  // namespace tnw::trackwaterageoutputmod
