// Water-age output definitions: mean-age node selections, control volumes and control-volume
// reports. Node sets are bit sets over the porous-medium nodes, bitarraysize(nn) words each.
#include "velmora/water_age/trackwaterageoutputmod.h"

#include "rt/records.h"
#include "tnwcommon/bitarray/bitarraymod.h"
#include "tnwcommon/error/error.h"
#include "velmora/water_age/trackwateragemod.h"
#include "velmora/model/reader/subreaders_records.h"
#include "velmora/model/vr_data/vr_data.h"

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
}  // namespace

void trackwaterageoutputinit() {
    if (!trackwateragemod::trackwaterage) return;
    const int w = bitarraymod::bitarraysize(vd::nn);
    subreaders::AllocGroup g;

    wateragemeannum = subreaders::read1<int>(vd::igen);
    if (wateragemeannum > 0) {
        g(wateragemeanid, wateragemeannum)(wateragemeanunits, wateragemeannum)(wateragemeanchosen, w,
                                                                               wateragemeannum);
        check_alloc(g.status, "Water age mean age tracking arrays");
        wateragemeanunits.fill(0);
        readnames(wateragemeanid);
        subreaders::readwhole(vd::igen, wateragemeanchosen);
    }

    wateragecvnum = subreaders::read1<int>(vd::igen);
    if (wateragecvnum < 1) return;
    g(wateragecvid, wateragecvnum)(wateragecvlumptime, wateragecvnum)(wateragecvmask, vd::nn);
    check_alloc(g.status, "Water age control volume arrays");
    readflags(wateragecvlumptime);
    readnames(wateragecvid);
    subreaders::readwhole(vd::igen, wateragecvmask);

    wateragecvobsnum = subreaders::read1<int>(vd::igen);
    if (wateragecvobsnum < 1) return;
    g(wateragecvobschosen, w, wateragecvobsnum)(wateragecvobsid, wateragecvobsnum)(wateragecvobslumptime,
                                                                                   wateragecvobsnum);
    check_alloc(g.status, "Water age control volume reporting arrays");
    readflags(wateragecvobslumptime);
    readnames(wateragecvobsid);
    subreaders::readwhole(vd::igen, wateragecvobschosen);
}

void trackwaterageoutputdriver() {
    if (!trackwateragemod::trackwaterage) return;
}

}  // namespace tnw::trackwaterageoutputmod
