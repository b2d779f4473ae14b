// The kept head shifts of the control-volume pairs: one store of records per 3-D pass, opened by
// the assembly's scope, and the digest their inputs are recognised by.
#include "velmora/transport/control_volume_head_shift.h"

#include "velmora/model/vr_data/vr_data.h"

namespace tnw::head_shift {

namespace {

namespace vd = vr_data;

struct Store {
    std::vector<Record> records;
    int count = 0, n = 0;
};
// The porous medium's and the dual continuum's.
Store stores[2];
Store* open_store = nullptr;
// Adds the m values at p: four digests over every fourth value, which do not wait on each other,
// then the four.
template <class T>
void add_all(Digest& d, const T* p, std::int64_t m) {
    Digest lane[4];
    std::int64_t k = 0;
    for (; k + 4 <= m; k += 4)
        for (int l = 0; l < 4; ++l) lane[l].add(p[k + l]);
    for (; k < m; ++k) lane[0].add(p[k]);
    for (const Digest& l : lane) {
        const std::uint64_t v = l.value();
        d.add(static_cast<int>(v));
        d.add(static_cast<int>(v >> 32));
    }
}

}  // namespace

Scope::Scope(int count, int n) {
    open_store = nullptr;
    if (use != Use::kept || !vd::cvolume || (n != 8 && n != 6) || vd::finite_diff || count < 1) return;
    Store& s = stores[vd::processing_3d == 3 ? 1 : 0];
    if (s.count != count || s.n != n) {
        std::vector<Record>(static_cast<std::size_t>(count)).swap(s.records);
        s.count = count;
        s.n = n;
    }
    scope_seed = 0;
    Digest d;
    for (bool b :
         {vd::saturated, vd::upstream, vd::uwharmonic, vd::rem_neg_c, vd::tracecontsource, vd::kxterms})
        d.add(b ? 1 : 0);
    d.add(vd::upwfactor);
    d.add(vd::processing_3d);
    d.add(n);
    d.add(vd::nlnj);
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= vd::nlnj; ++k) d.add(vd::jloop(i, k));
    // The block's fixed reference tables of the conductances.
    if (n == 8)
        for (const rt::Array2<double>* t : {&vd::edxx, &vd::edyy, &vd::edzz, &vd::edxy, &vd::edxz, &vd::edyz})
            if (t->size(1) >= 8 && t->size(2) >= 8)
                for (int j = 1; j <= 8; ++j)
                    for (int i = 1; i <= 8; ++i) d.add((*t)(i, j));
    // The flow state every element reads: the node numbers and coordinates (by their version), the
    // heads and elevations, and with density the fluid's density and viscosity.
    d.add(static_cast<int>(vd::coordinate_version));
    d.add(static_cast<int>(vd::coordinate_version >> 32));
    if (vd::in.allocated()) add_all(d, vd::in.data(), vd::in.size());
    for (const rt::Array<double>* a : {&vd::hnew, &vd::elev, &vd::rhof, &vd::viscf}) {
        if ((a == &vd::rhof || a == &vd::viscf) && !vd::density) continue;
        d.add(a->allocated() ? static_cast<int>(a->size()) : -1);
        if (a->allocated()) add_all(d, a->data(), a->size());
    }
    scope_seed = d.value();
    open_store = &s;
}

Scope::~Scope() {
    open_store = nullptr;
}

Record* record(int j) {
    Store* s = open_store;
    if (!s || j < 1 || j > s->count) return nullptr;
    return &s->records[static_cast<std::size_t>(j - 1)];
}

}  // namespace tnw::head_shift
