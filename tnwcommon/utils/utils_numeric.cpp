// Table lookup and interpolation, bisection, sorts, duplicate removal and compensated sums.

#include "tnwcommon/utils/utils_numeric.h"

#include "rt/check.h"
#include "tnwcommon/error/error.h"

namespace tnw::utilsmod {

namespace {

// The sorts are written once over a view that holds the items being moved (the values
// themselves, or the entries of an index) and gives the key of an item. Positions are 1-based.
template <class T>
struct DirectView {
    // Points at storage the caller still owns, so a view must not outlive the array it was built
    // from. Position k maps to a[k - 1], so position 0 must never be read.
    T* a;
    using Item = T;
    Item& at(int k) const { return a[k - 1]; }
    const T& key(const Item& v) const { return v; }
};

// Only index entries move here, and each comparison looks the value up through the entry. Every
// entry must therefore be a valid 1-based position in values.
template <class T>
struct IndexView {
    const T* values;
    std::int32_t* index;
    using Item = std::int32_t;
    Item& at(int k) const { return index[k - 1]; }
    const T& key(Item i) const { return values[i - 1]; }
};

// The comparison is strict, so equal keys are not less in either direction. The insertion sort
// relies on this to leave ties in their original order.
template <class View>
bool less(const View& v, const typename View::Item& x, const typename View::Item& y) {
    return v.key(x) < v.key(y);
}

template <class View>
void swap_at(const View& v, int i, int j) {
    auto t = v.at(i);
    v.at(i) = v.at(j);
    v.at(j) = t;
}

// Insertion sort of positions l..r: an item moves down while the item before it is greater.
template <class View>
void insertion(const View& v, int l, int r) {
    // Positions l..j-1 are already in order when item j is taken out. With r <= l the loop does
    // not run, so empty and one-element ranges are left alone.
    for (int j = l + 1; j <= r; ++j) {
        const auto item = v.at(j);
        int i = j - 1;
        // The bound is tested first, so the position before l is never read.
        while (i >= l && less(v, item, v.at(i))) {
            v.at(i + 1) = v.at(i);
            --i;
        }
        v.at(i + 1) = item;
    }
}

// Tokuda's gaps, ceiling((9 (9/4)^k - 4) / 5) for k = 25 down to 0.
constexpr int shell_gaps[] = {1147718700, 510097200, 226709866, 100759940, 44782196, 19903198, 8845866,
                              3931496,    1747331,   776591,    345152,    153401,   68178,    30301,
                              13467,      5985,      2660,      1182,      525,      233,      103,
                              46,         20,        9,         4,         1};

template <class View>
void shell(const View& v, int n) {
    for (const int g : shell_gaps) {
        // A gap of n or more has no pair to compare. For n = 10 the gaps used are 9, 4 and 1, and
        // the final gap of 1 is a full insertion sort that guarantees the order.
        if (g >= n) continue;
        for (int i = g + 1; i <= n; ++i) {
            const auto item = v.at(i);
            int j = i;
            // j > g keeps j - g at position 1 or above. Items move in steps of g, so equal keys
            // can pass each other and the sort is not stable.
            while (j > g && less(v, item, v.at(j - g))) {
                v.at(j) = v.at(j - g);
                j -= g;
            }
            v.at(j) = item;
        }
    }
}

template <class View>
void quick(const View& v, int n) {
    // Each pending range takes two entries, which leaves room for 32 ranges. The part worked on
    // next has less than half the items of the range just split, and 16 items or fewer are not
    // split, so an int count stays below that limit.
    constexpr int stack_size = 64;
    int stack[stack_size];
    int top = 0;
    int l = 1;
    int r = n;
    for (;;) {
        // This also ends ranges that came out empty after a split, and n = 0, where r - l is
        // negative.
        if (r - l <= 15) {
            insertion(v, l, r);
            if (top == 0) return;
            // The bounds come off in the reverse of the order they were pushed, r before l.
            r = stack[--top];
            l = stack[--top];
            continue;
        }
        // Median of three: a(l) <= a(l + 1) <= a(r), the pivot in l + 1 and sentinels at both ends.
        swap_at(v, l + (r - l) / 2, l + 1);
        // Keys 9, 5, 7 at l, l + 1, r become 7, 5, 9 with this exchange, stay so at the next test,
        // and become 5, 7, 9 with the last one, which leaves 7 as the pivot.
        if (less(v, v.at(r), v.at(l))) swap_at(v, l, r);
        if (less(v, v.at(r), v.at(l + 1))) swap_at(v, l + 1, r);
        if (less(v, v.at(l + 1), v.at(l))) swap_at(v, l, l + 1);
        int i = l + 1;
        int j = r;
        const auto pivot = v.at(l + 1);
        for (;;) {
            // Both scans stop on keys equal to the pivot. The item at r therefore halts i and the
            // pivot's own slot at l + 1 halts j, so neither scan needs a bounds test.
            do ++i;
            while (less(v, v.at(i), pivot));
            do --j;
            while (less(v, pivot, v.at(j)));
            if (i >= j) break;
            swap_at(v, i, j);
        }
        // Once the scans have met, j marks the last item not greater than the pivot. Exchanging
        // the two puts the pivot in its final place, and j is left out of both remaining ranges.
        v.at(l + 1) = v.at(j);
        v.at(j) = pivot;
        if (top + 2 > stack_size) fatalerror("QuickSort stack size exceeded.");
        // Push the larger part and go on with the smaller one, so few ranges are ever pending.
        if (r - j >= j - l) {
            stack[top++] = j + 1;
            stack[top++] = r;
            r = j - 1;
        } else {
            stack[top++] = l;
            stack[top++] = j - 1;
            l = j + 1;
        }
    }
}

template <class View>
void sift_down(const View& v, int root, int end) {
    // Both subtrees below root must already be heaps. The item is held aside while larger children
    // move up, and is written once at the end. The children of position p are 2p and 2p + 1, which
    // depends on counting from 1.
    const auto item = v.at(root);
    int child = 2 * root;
    while (child <= end) {
        // Picks the larger child, since moving up the smaller one would leave it above a greater
        // sibling. The test child < end protects the read of child + 1.
        if (child < end && less(v, v.at(child), v.at(child + 1))) ++child;
        if (!less(v, item, v.at(child))) break;
        v.at(root) = v.at(child);
        root = child;
        child = 2 * root;
    }
    v.at(root) = item;
}

template <class View>
void heap(const View& v, int n) {
    // Positions above n / 2 have no children, so they are heaps already; going downwards makes
    // both subtrees ready before their parent is sifted.
    for (int i = n / 2; i >= 1; --i) sift_down(v, i, n);
    // The root holds the largest remaining key. It is moved behind the shrinking heap, so the tail
    // fills in ascending order from the end.
    for (int end = n; end > 1; --end) {
        swap_at(v, 1, end);
        sift_down(v, 1, end - 1);
    }
}

template <class T>
DirectView<T> direct(int n, std::span<T> values) {
    // The size is compared in 64 bits so that it is not narrowed first. A count of zero passes,
    // and the sorts then do nothing.
    TNW_CHECK(n <= static_cast<std::int64_t>(values.size()), "sort count exceeds the array size");
    return {values.data()};
}

template <class T>
IndexView<T> indexed(int n, std::span<const T> values, std::span<std::int32_t> index) {
    TNW_CHECK(n <= static_cast<std::int64_t>(values.size()) && n <= static_cast<std::int64_t>(index.size()),
              "index sort count exceeds an array size");
    // Previous contents of index(1..n) are overwritten, so an earlier ordering cannot be passed
    // in; entries after n are not touched.
    for (int k = 1; k <= n; ++k) index[static_cast<std::size_t>(k - 1)] = k;
    return {values.data(), index.data()};
}

template <class T>
int whole(std::span<T> a) {
    return static_cast<int>(a.size());
}

template <class T>
void unique_exact(int& n, std::span<T> a) {
    if (n <= 1) return;
    int k = 1;
    for (int i = 2; i <= n; ++i) {
        // The comparison is with the last kept element, so only neighbouring repeats go: 3, 3, 5,
        // 3 becomes 3, 5, 3 with n = 3. Sort first if every value should appear once.
        if (!(a[static_cast<std::size_t>(i - 1)] == a[static_cast<std::size_t>(k - 1)])) {
            ++k;
            a[static_cast<std::size_t>(k - 1)] = a[static_cast<std::size_t>(i - 1)];
        }
    }
    // Entries after the new n keep whatever they held before.
    n = k;
}

template <class T>
T kahan(std::span<const T> a) {
    T sum = 0;
    T c = 0;
    for (const T v : a) {
        // c carries the rounding error of the previous addition. In float, summing 16777216, 1, 1
        // loses the first 1 but leaves c = -1, so the next y is 2 and the result is 16777218.
        // Compiler options that reassociate arithmetic would reduce c to zero.
        const T y = v - c;
        const T t = sum + y;
        c = (t - sum) - y;
        sum = t;
    }
    return sum;
}

template <class T>
T weighted(std::span<const T> values, std::span<const T> weights) {
    T total = 0;
    T mean = 0;
    // With unequal lengths the surplus entries of the longer array are ignored.
    const std::size_t n = values.size() < weights.size() ? values.size() : weights.size();
    for (std::size_t k = 0; k < n; ++k) {
        const T w = weights[k];
        // Written as a negation so that a NaN weight is skipped too; total is then above 0 at the
        // division.
        if (!(w > 0)) continue;
        total += w;
        // Updates the mean in place of keeping a weighted sum. Values 2, 5 with weights 1, 3 give
        // 2, then 2 + 3 * 3 / 4 = 4.25.
        mean += w * (values[k] - mean) / total;
    }
    return mean;
}

// Scans from the front, so panels need no order and the lowest number wins where they overlap. The
// inside argument decides only the test at the end of a panel.
template <class P>
int first_panel(int n, std::span<const double> start, std::span<const double> end, double time, P inside) {
    for (int i = 1; i <= n; ++i)
        if (start[static_cast<std::size_t>(i - 1)] <= time &&
            inside(time, end[static_cast<std::size_t>(i - 1)]))
            return i;
    return 0;
}

}  // namespace

int gettimepanelrightexclusive(int n, std::span<const double> start, std::span<const double> end,
                               double time) {
    // With panels 0 to 10 and 10 to 20, time 10 gives panel 2 and time 20 gives 0.
    return first_panel(n, start, end, time, [](double t, double e) { return t < e; });
}

int gettimepanelrightinclusive(int n, std::span<const double> start, std::span<const double> end,
                               double time) {
    // With the same two panels, time 10 gives panel 1, because the first match wins, and time 20
    // gives panel 2.
    return first_panel(n, start, end, time, [](double t, double e) { return t <= e; });
}

void insertionsortr8(int n, std::span<double> values) {
    insertion(direct(n, values), 1, n);
}
void insertionsortr8nodim(std::span<double> values) {
    insertionsortr8(whole(values), values);
}
// Values 30, 10, 20 leave the index as 2, 3, 1.
void insertionsortr8index(int n, std::span<const double> values, std::span<std::int32_t> index) {
    insertion(indexed(n, values, index), 1, n);
}
void insertionsortr8indexnodim(std::span<const double> values, std::span<std::int32_t> index) {
    insertionsortr8index(whole(values), values, index);
}
void insertionsorti4(int n, std::span<std::int32_t> values) {
    insertion(direct(n, values), 1, n);
}
void insertionsorti4nodim(std::span<std::int32_t> values) {
    insertionsorti4(whole(values), values);
}
void insertionsorti4index(int n, std::span<const std::int32_t> values, std::span<std::int32_t> index) {
    insertion(indexed(n, values, index), 1, n);
}
void insertionsorti4indexnodim(std::span<const std::int32_t> values, std::span<std::int32_t> index) {
    insertionsorti4index(whole(values), values, index);
}

void shellsortr8(int n, std::span<double> values) {
    shell(direct(n, values), n);
}
void shellsortr8nodim(std::span<double> values) {
    shellsortr8(whole(values), values);
}
void shellsortr8index(int n, std::span<const double> values, std::span<std::int32_t> index) {
    shell(indexed(n, values, index), n);
}
void shellsortr8indexnodim(std::span<const double> values, std::span<std::int32_t> index) {
    shellsortr8index(whole(values), values, index);
}

void quicksorti4(int n, std::span<std::int32_t> values) {
    quick(direct(n, values), n);
}
void quicksorti4nodim(std::span<std::int32_t> values) {
    quicksorti4(whole(values), values);
}
// Equal values may be listed in any order; use the insertion index sort where ties must keep
// theirs.
void quicksorti4index(int n, std::span<const std::int32_t> values, std::span<std::int32_t> index) {
    quick(indexed(n, values, index), n);
}
void quicksorti4indexnodim(std::span<const std::int32_t> values, std::span<std::int32_t> index) {
    quicksorti4index(whole(values), values, index);
}
void quicksortr8(int n, std::span<double> values) {
    quick(direct(n, values), n);
}
void quicksortr8nodim(std::span<double> values) {
    quicksortr8(whole(values), values);
}
void quicksortr8index(int n, std::span<const double> values, std::span<std::int32_t> index) {
    quick(indexed(n, values, index), n);
}
void quicksortr8indexnodim(std::span<const double> values, std::span<std::int32_t> index) {
    quicksortr8index(whole(values), values, index);
}

// Works without a stack, and its time grows as n log n even for the worst input order. Ties are
// not kept in order.
void heapsorti4index(int n, std::span<const std::int32_t> values, std::span<std::int32_t> index) {
    heap(indexed(n, values, index), n);
}
void heapsorti4indexnodim(std::span<const std::int32_t> values, std::span<std::int32_t> index) {
    heapsorti4index(whole(values), values, index);
}

void sort2i4(std::span<std::int32_t> a) {
    if (a[1] < a[0]) swapi4(a[0], a[1]);
}

void sort3i4(std::span<std::int32_t> a) {
    if (a[1] < a[0]) swapi4(a[0], a[1]);
    if (a[2] < a[1]) swapi4(a[1], a[2]);
    // The second exchange can bring the smallest value to the middle, so the first pair is tested
    // again: 3, 2, 1 goes to 2, 3, 1, then 2, 1, 3, then 1, 2, 3.
    if (a[1] < a[0]) swapi4(a[0], a[1]);
}

void reversearrayi4(std::span<std::int32_t> a) {
    std::size_t i = 0;
    std::size_t j = a.size();
    // j is one past the next item to exchange. Testing before the decrement keeps the unsigned j
    // from wrapping on an empty array, and a middle element stays in place.
    while (j > i + 1) {
        --j;
        swapi4(a[i], a[j]);
        ++i;
    }
}

void iotai4(std::int32_t start, std::span<std::int32_t> a) {
    // The last value, start + size - 1, must fit in 32 bits.
    for (std::size_t k = 0; k < a.size(); ++k) a[k] = start + static_cast<std::int32_t>(k);
}

void uniquei4(int& n, std::span<std::int32_t> a) {
    unique_exact(n, a);
}
void uniquer8(int& n, std::span<double> a) {
    unique_exact(n, a);
}

double kahansumr8(std::span<const double> a) {
    return kahan(a);
}
float kahansumr4(std::span<const float> a) {
    return kahan(a);
}

double weightedaverager8(std::span<const double> values, std::span<const double> weights) {
    return weighted(values, weights);
}
float weightedaverager4(std::span<const float> values, std::span<const float> weights) {
    return weighted(values, weights);
}

}  // namespace tnw::utilsmod
