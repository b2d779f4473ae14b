// Concentration state files ("o.conc.asv", "o.cen", restart and given-flow concentrations): the
// concentration of every species at every unknown by domain block, the colloid solid phase and
// the immobile-zone concentrations, one unformatted record per block with no header.
#include "velmora/transport/concstatefile.h"

#include <cstdint>

#include "rt/check.h"
#include "rt/records.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

namespace vd = vr_data;

// One walk over the records of the layout, shared by writing and reading so that both agree on
// which records exist. record(p, n, k) is one record of k pieces of n values, piece i starting at
// p + i * nunk.
template <class Record>
void walk(rt::Array<double>& c, rt::Array2<double>& csol, rt::Array2<double>& csoldual,
          rt::Array<double>& cim, Record&& record) {
    const std::int64_t nunk = vd::nunk, nn = vd::nn;
    TNW_CHECK(c.size() >= nunk * vd::nsptot, "concentration array smaller than nunk * nsptot");
    for (int s = 1; s <= vd::nsptot; ++s) {
        double* block = c.data() + (s - 1) * nunk;
        record(block + vd::pm_s - 1, nn, 1);
        const struct {
            int count, first, last;
        } domains[] = {{vd::nndual, vd::dual_s, vd::dual_e},
                       {vd::nnolf, vd::olf_s, vd::olf_e},
                       {vd::nnfrac, vd::frac_s, vd::frac_e},
                       {vd::channn, vd::chanstartnunk, vd::chanendnunk},
                       {vd::wellnn, vd::wellstartnunk, vd::wellendnunk},
                       {vd::tilenn, vd::tilestartnunk, vd::tileendnunk}};
        for (const auto& d : domains)
            if (d.count > 0) record(block + d.first - 1, std::int64_t(d.last - d.first + 1), 1);
        if (s <= vd::nspeciesmob && vd::is_colloid(s)) {
            TNW_CHECK(csol.size() >= nn * s, "colloid solid-phase array too small");
            record(csol.data() + (s - 1) * nn, nn, 1);
            if (vd::dual_continuum) {
                TNW_CHECK(csoldual.size() >= nn * s, "dual colloid solid-phase array too small");
                record(csoldual.data() + (s - 1) * nn, nn, 1);
            }
        }
    }
    if (vd::dual_porosity || vd::isotope_fractionation) {
        TNW_CHECK(cim.size() >= nunk * vd::nsptot, "immobile-zone array smaller than nunk * nsptot");
        record(cim.data(), nn, vd::nsptot);
    }
}

}  // namespace

void saveconctofile(int unit) {
    walk(vd::cnew, vd::csolid, vd::csolid_dual, vd::cimnew, [unit](const double* p, std::int64_t n, int k) {
        rt::RecordWriter w(unit);
        for (int i = 0; i < k; ++i) w.put_n(p + i * std::int64_t(vd::nunk), n);
        w.end();
    });
}

void readconcfromfile(int unit) {
    walk(vd::cold, vd::csolid_old, vd::csolid_dual_old, vd::cimold, [unit](double* p, std::int64_t n, int k) {
        rt::RecordReader r(unit);
        for (int i = 0; i < k; ++i) r.get_n(p + i * std::int64_t(vd::nunk), n);
    });
}

}  // namespace tnw
