// Concentration state files: the walk over the records of the layout shared by writer and
// reader, and the reader of an age run's restart file in either of its two layouts.
#include "velmora/transport/concstatefile.h"

#include <cstdint>

#include "rt/check.h"
#include "rt/records.h"
#include "rt/units.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace {

namespace vd = vr_data;

// Number of subsurface cut-off wall duplicate unknowns.
std::int64_t wallcount() {
    return vd::cutoffwallpm && vd::wallnodeendpm >= vd::wallnodestartpm && vd::wallnodestartpm >= 1
               ? std::int64_t(vd::wallnodeendpm - vd::wallnodestartpm + 1)
               : 0;
}

// One walk over the records of the layout for species 1..nspecies, shared by writing and reading
// so that both agree on which records exist. record(p, n, k) is one record of k pieces of n
// values, piece i starting at p + i * nunk. With full, the immobile-zone record and the wall
// duplicates' record follow the species.
template <class Record>
void walk(rt::Array<double>& c, rt::Array2<double>& csol, rt::Array2<double>& csoldual,
          rt::Array<double>& cim, int nspecies, bool full, Record&& record) {
    const std::int64_t nunk = vd::nunk, nn = vd::nn;
    TNW_CHECK(c.size() >= nunk * vd::nsptot, "concentration array smaller than nunk * nsptot");
    for (int s = 1; s <= nspecies; ++s) {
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
    if (!full) return;
    if (vd::dual_porosity || vd::isotope_fractionation) {
        TNW_CHECK(cim.size() >= nunk * vd::nsptot, "immobile-zone array smaller than nunk * nsptot");
        record(cim.data(), nn, vd::nsptot);
    }
    // The wall duplicates of every species in one last record, so that the layout of a model
    // without walls stays as it was.
    if (const std::int64_t nw = wallcount(); nw > 0)
        record(c.data() + vd::wallnodestartpm - 1, nw, vd::nsptot);
}

void readrecords(int unit, int nspecies, bool full) {
    walk(vd::cold, vd::csolid_old, vd::csolid_dual_old, vd::cimold, nspecies, full,
         [unit](double* p, std::int64_t n, int k) {
             rt::RecordReader r(unit);
             for (int i = 0; i < k; ++i) r.get_n(p + i * std::int64_t(vd::nunk), n);
         });
}

}  // namespace

void saveconctofile(int unit) {
    walk(vd::cnew, vd::csolid, vd::csolid_dual, vd::cimnew, vd::nsptot, true,
         [unit](const double* p, std::int64_t n, int k) {
             rt::RecordWriter w(unit);
             for (int i = 0; i < k; ++i) w.put_n(p + i * std::int64_t(vd::nunk), n);
             w.end();
         });
}

void readconcfromfile(int unit) {
    readrecords(unit, vd::nsptot, true);
}

void readageconcfromfile(int unit) {
    const std::int64_t nunk = vd::nunk, nn = vd::nn;
    const int T = vd::nsptot;
    TNW_CHECK(T >= 2 && vd::cold.size() >= nunk * T,
              "age restart needs two species and nunk * nsptot values");
    std::int64_t first = 0;
    {
        rt::RecordReader r(unit);
        first = r.length();
    }
    rt::rewind(unit);
    const std::int64_t onerecord = (T - 1) * nunk * std::int64_t(sizeof(double));
    // Both layouts start with the porous medium of species 1; they differ from the first record's
    // length on, except where the two lengths coincide (nunk = nn, two species), when the one
    // record is the first species' block of the state layout as well.
    if (first == onerecord || first != nn * std::int64_t(sizeof(double))) {
        rt::RecordReader r(unit);
        r.get_n(vd::cold.data(), (T - 1) * nunk);
    } else {
        readrecords(unit, T - 1, false);
    }
    for (std::int64_t i = 1; i <= nunk; ++i) vd::cold((T - 1) * nunk + i) = 0.0;
}

}  // namespace tnw
