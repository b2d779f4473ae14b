// The head file: the hydraulic head of every unknown, readable as the initial heads of a later run.

#include "rt/records.h"
#include "rt/text.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/results/output_services.h"

namespace tnw {

namespace {

// Fills dr_prop(first..last) with hnew plus f times the elevation of each unknown's porous-medium
// node, link(k) for the k-th unknown of the block.
void fill_block(int first, int last, const rt::Array<int>* link, double f) {
    namespace vd = vr_data;
    for (int i = first; i <= last; ++i) {
        const int p = link ? (*link)(i - first + 1) : i;
        vd::dr_prop(i) = vd::hnew(i) + f * vd::elev(p);
    }
}

}  // namespace

void write_finalheads(int unit) {
    namespace vd = vr_data;
    vd::dr_prop.fill(0.0);
    const double f = vd::saturated ? 0.0 : 1.0;

    fill_block(vd::pm_s, vd::pm_e, nullptr, f);
    if (vd::nndual > 0) fill_block(vd::dual_s, vd::dual_e, &vd::link_d2pm, f);
    if (vd::nnolf > 0) fill_block(vd::olf_s, vd::olf_e, &vd::link_olf2pm, f);
    if (vd::nnfrac > 0) fill_block(vd::frac_s, vd::frac_e, &vd::link_frac2pm, f);
    if (vd::channn > 0) fill_block(vd::chanstartnunk, vd::chanendnunk, &vd::chanpmlink, f);
    if (vd::wellnn > 0) fill_block(vd::wellstartnunk, vd::wellendnunk, &vd::wellpmlink, f);
    if (vd::tilenn > 0) fill_block(vd::tilestartnunk, vd::tileendnunk, &vd::tilepmlink, f);
    fill_block(vd::wallnodestartpm, vd::wallnodeendpm, &vd::linkwallnodepm, f);

    // The initial-head reader takes the file's first record, so the file holds one record: the
    // latest heads replace those of an earlier call.
    int status = rt::rewind(unit);
    if (status == 0) {
        rt::RecordWriter w(unit);
        if (vd::nunk > 0) w.put_n(vd::dr_prop.data(), vd::nunk);
        w.end(&status);
    }
    if (status == 0) status = rt::endfile(unit);
    if (status != 0)
        fatalerrorstat(status, "Error writing head restart file " + rt::rtrim(vd::prefix) + "o.hen.");
}

}  // namespace tnw
