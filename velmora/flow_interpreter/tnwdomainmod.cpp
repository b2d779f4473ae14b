// One interface domain: building, boundary-flux columns, atomic updates and the nodal balance.
#include "velmora/flow_interpreter/tnwdomainmod.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <limits>

#include "rt/atomic.h"
#include "rt/text.h"
#include "tnwcommon/error/error.h"

namespace tnw::tnwdomainmod {

namespace {
// Only trailing blanks go: "well  " becomes "well", leading blanks stay, and a text of blanks
// alone gives an empty string.
std::string trimmed(std::string_view s) {
    auto e = s.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}
}  // namespace

// Starts from destroy, so a domain can be built again over an earlier one. Negative sizes count as
// 0. The first failing allocation leaves its status in st, which skips the later ones and reaches
// the single check at the end.
void tnwdomaintype::init(std::string_view nm, std::string_view tg, int code, int localindex, int n, int nunk,
                         int exchcapacity, int nbc) {
    destroy();
    name = trimmed(nm);
    tag = trimmed(tg);
    domainid = code;
    domainidloc = localindex;
    numnodes = n;
    exchconnections.init(n, exchcapacity);
    neighbors.init(n, 0);
    int nn = std::max(n, 0), nb = std::max(nbc, 0);
    int st = nodeunknown.allocate(nn);
    if (st == 0) st = unknownnode.allocate(std::max(nunk, 0));
    if (st == 0) st = bcflux.allocate(nn, nb);
    if (st == 0) st = bccolumn.allocate(nb);
    if (st == 0) st = storageold.allocate(nn);
    if (st == 0) st = storagenew.allocate(nn);
    if (st == 0) st = storagechange.allocate(nn);
    if (st == 0) st = balance.allocate(nn);
    check_alloc(st, name + " domain arrays");
    // Each condition starts with a column of its own number; usebccolumns may renumber them later.
    for (int k = 1; k <= nb; ++k) bccolumn(k) = k;
    resetbcindex();
}

void tnwdomaintype::destroy() {
    name.clear();
    tag.clear();
    domainid = 0;
    domainidloc = 0;
    numnodes = 0;
    exchconnections.destroy();
    neighbors.destroy();
    nodeunknown.deallocate();
    unknownnode.deallocate();
    bcflux.deallocate();
    bccolumn.deallocate();
    storageold.deallocate();
    storagenew.deallocate();
    storagechange.deallocate();
    balance.deallocate();
    bcseen.clear();
    bcfirst.clear();
    bcacting.clear();
    bcstale = 0;
}

void tnwdomaintype::clearstorage(int threads) {
    for (rt::Array<double>* a : {&storagenew, &storageold, &storagechange})
        sparserowmod::zerovalues(a->data(), a->size(), threads);
}

// Recording into a condition without a column ends in a fatal error, whereas getbcflux reads the
// same condition as 0.
int tnwdomaintype::column(int k) const {
    int c = bccolumn(k);
    if (c == 0)
        fatalerror("Boundary condition " + std::to_string(k) + " has no flux column in the " + name +
                   " domain.");
    return c;
}

void tnwdomaintype::updatebcflux(int u, int k, double q) {
    const int i = unknownnode(u);
    const int c = column(k);
    // The entry must be marked as well as added to: updatebalance sums listed conditions only, and
    // clearbcflux zeroes marked entries only.
    noteflux(i, c);
    rt::atomic_add(bcflux(i, c), q);
}

// s is the old volume and r the rate of change. With s = 10, r = 0.5 and dt = 4, the old storage
// gains 10, the new one 12 and the change 0.5.
void tnwdomaintype::updatestorage(int u, double s, double r, double dt) {
    int i = unknownnode(u);
    rt::atomic_add(storageold(i), s);
    rt::atomic_add(storagenew(i), dt * r + s);
    rt::atomic_add(storagechange(i), r);
}

// With no nodes the sum is 0, and minimum and maximum keep their starting values, the largest
// double and its negative.
void tnwdomaintype::updatebalance(double& minimum, double& maximum, double& sum) {
    minimum = std::numeric_limits<double>::max();
    maximum = -std::numeric_limits<double>::max();
    sum = 0.0;
    indexbcs();
    for (int i = 1; i <= numnodes; ++i) {
        // Unlisted conditions hold 0 and the listed ones come in column order: the sum of the
        // whole row.
        double bc = 0.0;
        for (int p = bcfirst[static_cast<std::size_t>(i - 1)]; p < bcfirst[static_cast<std::size_t>(i)]; ++p)
            bc += bcflux(i, bccolumn(bcacting[static_cast<std::size_t>(p)]));
        // Net inflow less the rate of storage change: neighbours 3, conditions -1, exchange 0.5
        // and storage change 2 leave 0.5.
        double b = ((neighbors.rowsum(i) + bc) + exchconnections.rowsum(i)) - storagechange(i);
        balance(i) = b;
        minimum = std::min(minimum, b);
        maximum = std::max(maximum, b);
        sum += b;
    }
}

// Kept conditions are numbered in ascending order: used = true, false, true gives columns 1, 0, 2.
// The marks must be reset too, since an entry's bit depends on its column number.
void tnwdomaintype::usebccolumns(const rt::Array<bool>& used) {
    int nb = static_cast<int>(bccolumn.size());
    int ncol = 0;
    for (int k = 1; k <= nb; ++k) bccolumn(k) = used(k) ? ++ncol : 0;
    check_alloc(bcflux.allocate(std::max(numnodes, 0), ncol), name + " domain arrays");
    resetbcindex();
}

// ---- Conditions acting at each node ----

void tnwdomaintype::resetbcindex() {
    const std::int64_t entries = bcflux.size();
    // Rounds up to whole words: 65 entries take 2.
    bcseen.assign(static_cast<std::size_t>((entries + 63) / 64), 0);
    bcfirst.assign(static_cast<std::size_t>(std::max(numnodes, 0)) + 1, 0);
    bcacting.clear();
    bcstale = 0;
}

// Bits run down the nodes of a column, then on to the next: with 100 nodes, node 3 of column 2 is
// bit 102, held as bit 38 of word 1. The plain load spares repeated recordings an atomic write,
// and only the thread that first sets a bit marks the lists stale.
void tnwdomaintype::noteflux(int i, int c) {
    const std::int64_t b = (i - 1) + static_cast<std::int64_t>(c - 1) * numnodes;
    const std::uint64_t bit = std::uint64_t{1} << (b & 63);
    std::atomic_ref<std::uint64_t> word(bcseen[static_cast<std::size_t>(b >> 6)]);
    if (word.load(std::memory_order_relaxed) & bit) return;
    if (!(word.fetch_or(bit, std::memory_order_relaxed) & bit))
        std::atomic_ref<int>(bcstale).store(1, std::memory_order_relaxed);
}

// Builds the lists in two passes over the marks: one counts the conditions per node, the other
// places them.
void tnwdomaintype::indexbcs() {
    if (!bcstale) return;
    bcstale = 0;
    const int nb = static_cast<int>(bccolumn.size());
    const std::int64_t ncol = bcflux.size(2);
    const std::int64_t nwords = static_cast<std::int64_t>(bcseen.size());
    // Visits the written entries column by column, so that every node meets its conditions in
    // ascending order: visit(local node, column).
    auto entries = [&](auto&& visit) {
        for (std::int64_t w = 0; w < nwords; ++w)
            for (std::uint64_t bits = bcseen[static_cast<std::size_t>(w)]; bits != 0; bits &= bits - 1) {
                const std::int64_t b = w * 64 + std::countr_zero(bits);
                visit(static_cast<int>(b % numnodes) + 1, static_cast<int>(b / numnodes) + 1);
            }
    };
    std::fill(bcfirst.begin(), bcfirst.end(), 0);
    std::int64_t total = 0;
    entries([&](int i, int) {
        ++bcfirst[static_cast<std::size_t>(i)];
        ++total;
    });
    // Turns counts into start positions: counts 2, 0, 1 give bcfirst 0, 2, 2, 3, so node 2 has an
    // empty list.
    for (int i = 1; i <= numnodes; ++i)
        bcfirst[static_cast<std::size_t>(i)] += bcfirst[static_cast<std::size_t>(i - 1)];
    bcacting.resize(static_cast<std::size_t>(total));
    // The condition of every column.
    std::vector<int> condition(static_cast<std::size_t>(ncol) + 1, 0);
    // Inverts bccolumn. As columns ascend with their conditions, visiting by column yields
    // ascending condition numbers.
    for (int k = 1; k <= nb; ++k)
        if (bccolumn(k) != 0) condition[static_cast<std::size_t>(bccolumn(k))] = k;
    // Each list fills forwards from its first position.
    std::vector<int> cursor(bcfirst.begin(), bcfirst.end() - 1);
    entries([&](int i, int c) {
        bcacting[static_cast<std::size_t>(cursor[static_cast<std::size_t>(i - 1)]++)] =
            condition[static_cast<std::size_t>(c)];
    });
}

// The marks stay set, so the lists remain valid and recording the same entries again needs no
// rebuild.
void tnwdomaintype::clearbcflux() {
    // Only written entries can hold a flux: their bits, a word for 64 entries, are read instead of
    // every node's list.
    double* const flux = bcflux.data();
    for (std::size_t w = 0; w < bcseen.size(); ++w)
        for (std::uint64_t bits = bcseen[w]; bits != 0; bits &= bits - 1)
            flux[w * 64 + static_cast<std::size_t>(std::countr_zero(bits))] = 0.0;
}

}  // namespace tnw::tnwdomainmod
