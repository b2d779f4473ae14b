// The kept head shifts of the control-volume pairs: one store of records per 3-D pass, opened by
// the assembly's scope, and the digest their inputs are recognised by.
#include "velmora/transport/control_volume_head_shift.h"

#include <bit>
#include <cstring>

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
// The digest of the switches and tables every element of the open pass reads.
std::uint64_t seed = 0;

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull, kPrime2 = 0xC2B2AE3D27D4EB4Full,
                        kPrime3 = 0x165667B19E3779F9ull;

}  // namespace

Digest::Digest() : h_(seed ^ kPrime3) {}

void Digest::add(double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    h_ = std::rotl(h_ + b * kPrime2, 31) * kPrime1;
}

void Digest::add(int v) {
    h_ = std::rotl(h_ + static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)) * kPrime2, 31) * kPrime1;
}

std::uint64_t Digest::value() const {
    std::uint64_t h = h_;
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    h ^= h >> 32;
    return h == 0 ? 1 : h;
}

Scope::Scope(int count, int n) {
    open_store = nullptr;
    if (use != Use::kept || !vd::cvolume || (n != 8 && n != 6) || vd::finite_diff || count < 1) return;
    Store& s = stores[vd::processing_3d == 3 ? 1 : 0];
    if (s.count != count || s.n != n) {
        std::vector<Record>(static_cast<std::size_t>(count)).swap(s.records);
        s.count = count;
        s.n = n;
    }
    seed = 0;
    Digest d;
    for (bool b : {vd::saturated, vd::upstream, vd::rem_neg_c, vd::tracecontsource, vd::kxterms})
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
    seed = d.value();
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
