// Numeric utilities: piecewise-linear table lookup and exact monotone interpolation, bisection in
// sorted arrays, time panels, in-place and index sorts, removal of consecutive duplicates,
// compensated and weighted sums and a few tiny helpers.
//
// Arrays are passed as spans and read with 1-based positions: element k is a[k - 1]. A count n,
// where present, tells how many leading elements take part; the "nodim" sorts use the whole
// array. An index sort fills index(1..n) with 1..n and reorders only the index so that
// values(index(1)) <= values(index(2)) <= ...; the values are not moved.
//
// Nothing here allocates or keeps state, so every routine may run inside threaded assembly.
#pragma once

#include <cstdint>
#include <span>

namespace tnw::utilsmod {

// ---- interpolation and search ----

// Linear interpolation between a (t = 0) and b (t = 1), exact at both ends, monotone in t, and for
// 0 <= t <= 1 never beyond b.
inline double lerpr8(double a, double b, double t) {
    if ((a <= 0.0 && b >= 0.0) || (a >= 0.0 && b <= 0.0)) return t * b + (1.0 - t) * a;
    if (t == 1.0) return b;
    const double x = a + t * (b - a);
    if ((t > 1.0) == (b > a)) return b > x ? b : x;
    return b < x ? b : x;
}

// The piecewise-linear value at xq of the table x(1..n) (increasing), y(1..n), held constant
// outside [x(1), x(n)]. n must be at least 1.
inline void interptabler8(int n, std::span<const double> x, std::span<const double> y, double xq,
                          double& yq) {
    if (xq >= x[n - 1]) {
        yq = y[n - 1];
        return;
    }
    if (xq <= x[0]) {
        yq = y[0];
        return;
    }
    int lo = 1;
    int hi = n;
    while (hi - lo >= 2) {
        const int mid = lo + (hi - lo) / 2;
        if (xq < x[mid - 1])
            hi = mid;
        else
            lo = mid;
    }
    const double t = (xq - x[lo - 1]) / (x[lo] - x[lo - 1]);
    yq = lerpr8(y[lo - 1], y[lo], t);
}

// The position i with array(i) <= value < array(i + 1) in the sorted array(1..n): 1 below
// array(2), n at or above array(n). n must be at least 1.
inline int binsearchr8(double value, int n, std::span<const double> array) {
    if (value >= array[n - 1]) return n;
    if (n < 3) return 1;
    int lo = 1;
    int hi = n;
    while (hi - lo >= 2) {
        const int mid = lo + (hi - lo) / 2;
        if (value < array[mid - 1])
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

// The first panel i of 1..n with start(i) <= time < end(i); 0 when none or n < 1.
int gettimepanelrightexclusive(int n, std::span<const double> start, std::span<const double> end,
                               double time);
// The first panel i of 1..n with start(i) <= time <= end(i); 0 when none or n < 1.
int gettimepanelrightinclusive(int n, std::span<const double> start, std::span<const double> end,
                               double time);

// ---- sorting (ascending, in place) ----

// Insertion sorts: stable.
void insertionsortr8(int n, std::span<double> values);
void insertionsortr8nodim(std::span<double> values);
void insertionsortr8index(int n, std::span<const double> values, std::span<std::int32_t> index);
void insertionsortr8indexnodim(std::span<const double> values, std::span<std::int32_t> index);
void insertionsorti4(int n, std::span<std::int32_t> values);
void insertionsorti4nodim(std::span<std::int32_t> values);
void insertionsorti4index(int n, std::span<const std::int32_t> values, std::span<std::int32_t> index);
void insertionsorti4indexnodim(std::span<const std::int32_t> values, std::span<std::int32_t> index);

// Shell sorts with the gaps of Tokuda's sequence.
void shellsortr8(int n, std::span<double> values);
void shellsortr8nodim(std::span<double> values);
void shellsortr8index(int n, std::span<const double> values, std::span<std::int32_t> index);
void shellsortr8indexnodim(std::span<const double> values, std::span<std::int32_t> index);

// Quick sorts: median of three, insertion sort of ranges of at most 16 elements, an explicit
// stack of 64 entries with the smaller part always sorted first.
void quicksorti4(int n, std::span<std::int32_t> values);
void quicksorti4nodim(std::span<std::int32_t> values);
void quicksorti4index(int n, std::span<const std::int32_t> values, std::span<std::int32_t> index);
void quicksorti4indexnodim(std::span<const std::int32_t> values, std::span<std::int32_t> index);
void quicksortr8(int n, std::span<double> values);
void quicksortr8nodim(std::span<double> values);
void quicksortr8index(int n, std::span<const double> values, std::span<std::int32_t> index);
void quicksortr8indexnodim(std::span<const double> values, std::span<std::int32_t> index);

// Heap sort of an index.
void heapsorti4index(int n, std::span<const std::int32_t> values, std::span<std::int32_t> index);
void heapsorti4indexnodim(std::span<const std::int32_t> values, std::span<std::int32_t> index);

// ---- small array operations ----

// Swaps a(1) and a(2) when a(2) < a(1).
void sort2i4(std::span<std::int32_t> a);
// Sorts a(1..3) with the exchanges (1,2), (2,3), (1,2), each when the second is smaller.
void sort3i4(std::span<std::int32_t> a);
inline void swapi4mask(std::int32_t& a, std::int32_t& b, bool flag) {
    if (flag) {
        const std::int32_t t = a;
        a = b;
        b = t;
    }
}
inline void swapi4(std::int32_t& a, std::int32_t& b) {
    const std::int32_t t = a;
    a = b;
    b = t;
}
inline void swapr8(double& a, double& b) {
    const double t = a;
    a = b;
    b = t;
}
void reversearrayi4(std::span<std::int32_t> a);
// a(k) = start + k - 1 for every element.
void iotai4(std::int32_t start, std::span<std::int32_t> a);

// Removes each of the first n elements that equals the element kept before it; n becomes the
// number kept, which are moved to the front in their order.
void uniquei4(int& n, std::span<std::int32_t> a);
// The same with exact equality: a NaN never equals anything and is always kept.
void uniquer8(int& n, std::span<double> a);
// Keeps a(1); every later element is dropped when pred(last kept, element) is true.
template <class Pred>
void uniquei4pred(int& n, std::span<std::int32_t> a, Pred pred) {
    if (n <= 1) return;
    int k = 1;
    for (int i = 2; i <= n; ++i) {
        if (!pred(a[k - 1], a[i - 1])) {
            ++k;
            a[k - 1] = a[i - 1];
        }
    }
    n = k;
}

// Compensated sum of all elements in the precision of the array; 0 for an empty array.
double kahansumr8(std::span<const double> a);
float kahansumr4(std::span<const float> a);

// Weighted mean of the values whose weight is above 0; 0 when no weight is positive.
double weightedaverager8(std::span<const double> values, std::span<const double> weights);
float weightedaverager4(std::span<const float> values, std::span<const float> weights);

// Combination rules for passing as an argument.
inline bool andfunc(bool a, bool b) {
    return a && b;
}
inline bool orfunc(bool a, bool b) {
    return a || b;
}
inline bool andnotfunc(bool a, bool b) {
    return a && !b;
}
inline bool xorfunc(bool a, bool b) {
    return a != b;
}

}  // namespace tnw::utilsmod
