// The ring buffer of the time-value deque: growth, the pushes and the listing.
#include "velmora/self_coupler/deque.h"

#include <cmath>
#include <string>

#include "rt/units.h"

namespace tnw::dequemod {

// Leaves one slot and capacity 0, the same state as a default-built deque, so a later push still
// works: the deque then counts as full and grows first.
void deque::destroydeque() {
    values.assign(1, timevalue{});
    ifront = iback = 1;
    cap = 0;
}

void deque::push_front_tv(double t, double v) {
    grow(*this);
    // The front steps back before the write, wrapping from slot 1 to slot cap + 1; push_back_tv
    // writes first and then moves iback, which points at the free slot.
    ifront = ifront == 1 ? cap + 1 : ifront - 1;
    values[ifront - 1] = {t, v};
}

void deque::push_back_tv(double t, double v) {
    grow(*this);
    values[iback - 1] = {t, v};
    iback = iback == cap + 1 ? 1 : iback + 1;
}

void deque::printdeque() const {
    rt::write_line(rt::stdout_unit, "capacity: " + std::to_string(cap));
    rt::write_line(rt::stdout_unit, "size: " + std::to_string(sz()));
    if (empty()) return;
    rt::write_line(rt::stdout_unit, "contents (front -> back order):");
    for (int i = 1; i <= sz(); ++i) selfcouplertypesmod::printtimevalueconsole(at(i));
}

deque makedeque(int n) {
    deque q;
    q.cap = n > 0 ? n : 0;
    q.values.assign(static_cast<std::size_t>(q.cap) + 1, timevalue{});
    return q;
}

bool full(const deque& q) {
    return q.sz() == q.cap;
}

void grow(deque& q) {
    if (!full(q)) return;
    // The growth factor is applied in single precision.
    int ncap = static_cast<int>(std::ceil(1.5f * static_cast<float>(q.cap)));
    // Capacity 0 would stay 0 under the factor; the sizes run 0, 1, 2, 3, 5.
    if (ncap < 1) ncap = 1;
    const int n = q.sz();
    std::vector<timevalue> nv(static_cast<std::size_t>(ncap) + 1);
    // The copy unrolls the ring through at(), which wraps by the old cap, so q.cap may change only
    // afterwards.
    for (int i = 1; i <= n; ++i) nv[i - 1] = q.at(i);
    q.values.swap(nv);
    q.ifront = 1;
    q.iback = n + 1;
    q.cap = ncap;
}

}  // namespace tnw::dequemod
