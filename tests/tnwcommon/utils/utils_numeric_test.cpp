/*
 * Checks numeric helpers against worked values and the standard library: table interpolation,
 * bisection, time-panel lookup, sorts of values and of index arrays, small in-place operations and
 * sums. The global allocation functions are replaced by counting ones built on malloc, so one test
 * can compare the count before and after the hot routines run. The sort tests feed the sets from
 * data_sets through tables of callable wrappers. Positions returned by the routines start at 1,
 * while the vectors here are indexed from 0.
 */
#include "tnwcommon/utils/utils_numeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "rt/array.h"

// Counts heap allocations so that the hot-path routines can be shown to make none. The pair below
// replaces the global operators, so their malloc and free match even where the compiler, seeing
// the call sites inlined, thinks otherwise.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Constant initialisation makes the counter usable by allocations that run before main, and being
// atomic lets any thread allocate.
std::atomic<long> allocations{0};
}
// Every plain form is replaced, so that whichever form allocates, the matching free releases.
void* operator new(std::size_t n) {
    ++allocations;
    // malloc(0) may return null, which would look like failure, so a zero size asks for one byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
void operator delete(void* p) noexcept {
    // Releases are not counted, so a routine that allocates and frees again still shows in the
    // counter.
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace tnw::utilsmod {
namespace {

// ---- interpolation and search ----

TEST(Interpolation, TableLookupHoldsEndValues) {
    const rt::Array<double> x{0.0, 1.0, 3.0};
    const rt::Array<double> y{10.0, 20.0, 40.0};
    struct Case {
        double xq, yq;
    };
    // Outside the table the end value holds, so -1 gives 10 and 5 gives 40. Between entries, 2
    // lies halfway from 1 to 3 and gives 20 + 0.5 * 20 = 30.
    for (const Case& c :
         {Case{-1, 10}, Case{0, 10}, Case{0.5, 15}, Case{1, 20}, Case{2, 30}, Case{3, 40}, Case{5, 40}}) {
        double yq = -1;
        interptabler8(3, x, y, c.xq, yq);
        EXPECT_DOUBLE_EQ(yq, c.yq) << c.xq;
    }
    // Only the first n entries take part.
    double yq = 0;
    // With two entries 2.0 is already past the end at 1.0 and gives 20; the whole table would give
    // 30.
    interptabler8(2, x, y, 2.0, yq);
    EXPECT_EQ(yq, 20.0);
    const rt::Array<double> x1{4.0};
    const rt::Array<double> y1{7.0};
    interptabler8(1, x1, y1, 3.0, yq);
    EXPECT_EQ(yq, 7.0);
}

TEST(Interpolation, LerpIsExactAtTheEndsAndMonotone) {
    EXPECT_EQ(lerpr8(1, 3, 1), 3.0);
    EXPECT_EQ(lerpr8(-1, 1, 0.5), 0.0);
    EXPECT_EQ(lerpr8(3, 1, 0.25), 2.5);
    // A parameter outside 0 to 1 extrapolates: 3 + 2 * (1 - 3) = -1.
    EXPECT_EQ(lerpr8(3, 1, 2), -1.0);
    EXPECT_EQ(lerpr8(1, 3, -1), -1.0);

    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> val(-1e3, 1e3);
    for (int k = 0; k < 2000; ++k) {
        const double a = val(gen);
        const double b = val(gen);
        EXPECT_EQ(lerpr8(a, b, 0.0), a);
        // A plain a + t * (b - a) can miss b by rounding at t = 1, so the end is compared exactly.
        EXPECT_EQ(lerpr8(a, b, 1.0), b);
        double prev = lerpr8(a, b, 0.0);
        for (int i = 1; i <= 64; ++i) {
            // Steps of 1/64 are exact in binary, so the last t is exactly 1.
            const double t = i / 64.0;
            const double v = lerpr8(a, b, t);
            EXPECT_TRUE(b >= a ? v >= prev && v <= b : v <= prev && v >= b) << a << " " << b << " " << t;
            prev = v;
        }
    }
}

TEST(Search, BisectionInSortedArrays) {
    const rt::Array<double> a{1, 2, 4, 8};
    struct Case {
        double value;
        int n, pos;
    };
    // The result is the 1-based position of the last entry not above the value, held to at least
    // 1. In {1, 2, 4, 8} the value 5 gives 3, while 0.5 lies below every entry and gives 1.
    for (const Case& c :
         {Case{5, 4, 3}, Case{8, 4, 4}, Case{9, 4, 4}, Case{0.5, 4, 1}, Case{1, 4, 1}, Case{2, 4, 2},
          Case{7.99, 4, 3}, Case{3, 2, 2}, Case{1.5, 2, 1}, Case{0, 1, 1}, Case{5, 1, 1}}) {
        EXPECT_EQ(binsearchr8(c.value, c.n, a), c.pos) << c.value << " n=" << c.n;
    }
    // Agrees with the standard library on sorted random data, on data with long runs of ties and
    // on all-equal data, for queries between, on and beyond the entries.
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> val(0, 100);
    std::vector<double> distinct(257), ties(300), equal(40, 50.0);
    for (auto& v : distinct) v = val(gen);
    for (auto& v : ties) v = std::floor(val(gen) / 10.0) * 10.0;
    for (auto* s : {&distinct, &ties, &equal}) {
        std::sort(s->begin(), s->end());
        std::vector<double> queries(s->begin(), s->end());
        for (int k = 0; k < 500; ++k) queries.push_back(val(gen) * 1.1 - 5.0);
        for (const double q : queries) {
            // The offset of upper_bound is the number of entries not above q, which is the 1-based
            // position of the last of them. In a run of ties that is the run's last entry, so 50
            // in the all-equal data gives 40.
            const int want =
                std::max<int>(1, static_cast<int>(std::upper_bound(s->begin(), s->end(), q) - s->begin()));
            ASSERT_EQ(binsearchr8(q, static_cast<int>(s->size()), *s), want) << q;
        }
    }
}

TEST(Search, TimePanels) {
    const rt::Array<double> start{0, 10};
    const rt::Array<double> end{10, 20};
    struct Case {
        double time;
        int exclusive, inclusive;
    };
    // At the shared time 10 the exclusive search takes panel 2, since panel 1 leaves out its own
    // end, and the inclusive search takes panel 1, the first that contains it. At 20 only the
    // inclusive search still finds a panel; 0 means none.
    for (const Case& c : {Case{10, 2, 1}, Case{20, 0, 2}, Case{0, 1, 1}, Case{-1, 0, 0}, Case{15, 2, 2}}) {
        EXPECT_EQ(gettimepanelrightexclusive(2, start, end, c.time), c.exclusive) << c.time;
        EXPECT_EQ(gettimepanelrightinclusive(2, start, end, c.time), c.inclusive) << c.time;
    }
    EXPECT_EQ(gettimepanelrightexclusive(0, start, end, 5), 0);
    EXPECT_EQ(gettimepanelrightinclusive(-1, start, end, 5), 0);
}

// ---- sorting ----

std::vector<std::vector<int>> data_sets() {
    std::mt19937 gen(11);
    std::vector<std::vector<int>> sets;
    for (int n : {0, 1, 2, 3, 16, 17, 100, 1000, 5000}) {
        std::vector<int> random(n);
        std::uniform_int_distribution<int> v(-50, 50);  // many ties
        for (auto& x : random) x = v(gen);
        std::vector<int> sorted = random;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> reversed(sorted.rbegin(), sorted.rend());
        std::vector<int> equal(n, 4);
        std::vector<int> organ(n);  // rises then falls
        for (int i = 0; i < n; ++i) organ[i] = std::min(i, n - i);
        // Five shapes follow for each size, so set k has size number k / 5 and shape k % 5, both
        // counted from 0: set 27 is the reversed one of size 17.
        for (auto* s : {&random, &sorted, &reversed, &equal, &organ}) sets.push_back(*s);
    }
    return sets;
}

// Exactly one of the two callables is set; an empty one tests false and selects the other type's
// branch.
struct ValueSort {
    const char* name;
    std::function<void(std::vector<int>&)> i4;     // sorts ints, or
    std::function<void(std::vector<double>&)> r8;  // sorts doubles
};

TEST(Sort, ValueSortsMatchTheStandardLibrary) {
    const std::vector<ValueSort> sorts{
        {"insertionsorti4", [](auto& a) { insertionsorti4(static_cast<int>(a.size()), a); }, nullptr},
        {"insertionsorti4nodim", [](auto& a) { insertionsorti4nodim(a); }, nullptr},
        {"quicksorti4", [](auto& a) { quicksorti4(static_cast<int>(a.size()), a); }, nullptr},
        {"quicksorti4nodim", [](auto& a) { quicksorti4nodim(a); }, nullptr},
        {"insertionsortr8", nullptr, [](auto& a) { insertionsortr8(static_cast<int>(a.size()), a); }},
        {"insertionsortr8nodim", nullptr, [](auto& a) { insertionsortr8nodim(a); }},
        {"shellsortr8", nullptr, [](auto& a) { shellsortr8(static_cast<int>(a.size()), a); }},
        {"shellsortr8nodim", nullptr, [](auto& a) { shellsortr8nodim(a); }},
        {"quicksortr8", nullptr, [](auto& a) { quicksortr8(static_cast<int>(a.size()), a); }},
        {"quicksortr8nodim", nullptr, [](auto& a) { quicksortr8nodim(a); }},
    };
    const auto sets = data_sets();
    for (const auto& s : sorts) {
        for (std::size_t k = 0; k < sets.size(); ++k) {
            // The choice goes by the first letter of the name, so a new entry starting with i also
            // skips the 5000-entry sets.
            if (s.name[0] == 'i' && sets[k].size() > 1000) continue;  // quadratic
            if (s.i4) {
                std::vector<int> a = sets[k];
                std::vector<int> want = a;
                std::sort(want.begin(), want.end());
                s.i4(a);
                EXPECT_EQ(a, want) << s.name << " set " << k;
            } else {
                std::vector<double> a(sets[k].begin(), sets[k].end());
                // Adding 0, 0.25 or 0.5 by position gives fractions that are exact in binary, and
                // also disturbs the sorted and all-equal sets.
                for (std::size_t i = 0; i < a.size(); ++i) a[i] += 0.25 * static_cast<double>(i % 3);
                std::vector<double> want = a;
                std::sort(want.begin(), want.end());
                s.r8(a);
                EXPECT_EQ(a, want) << s.name << " set " << k;
            }
        }
    }
}

struct IndexSort {
    const char* name;
    // Picks the strict comparison in check and also marks the quadratic sorts, which are spared
    // the largest sets.
    bool stable;
    std::function<void(const std::vector<int>&, std::vector<int>&)> i4;
    std::function<void(const std::vector<double>&, std::vector<int>&)> r8;
};

TEST(Sort, IndexSortsOrderTheIndexAndLeaveValuesAlone) {
    auto n = [](const auto& v) { return static_cast<int>(v.size()); };
    const std::vector<IndexSort> sorts{
        {"insertionsorti4index", true, [&](auto& v, auto& i) { insertionsorti4index(n(v), v, i); }, nullptr},
        {"insertionsorti4indexnodim", true, [](auto& v, auto& i) { insertionsorti4indexnodim(v, i); },
         nullptr},
        {"quicksorti4index", false, [&](auto& v, auto& i) { quicksorti4index(n(v), v, i); }, nullptr},
        {"quicksorti4indexnodim", false, [](auto& v, auto& i) { quicksorti4indexnodim(v, i); }, nullptr},
        {"heapsorti4index", false, [&](auto& v, auto& i) { heapsorti4index(n(v), v, i); }, nullptr},
        {"heapsorti4indexnodim", false, [](auto& v, auto& i) { heapsorti4indexnodim(v, i); }, nullptr},
        {"insertionsortr8index", true, nullptr, [&](auto& v, auto& i) { insertionsortr8index(n(v), v, i); }},
        {"insertionsortr8indexnodim", true, nullptr,
         [](auto& v, auto& i) { insertionsortr8indexnodim(v, i); }},
        {"shellsortr8index", false, nullptr, [&](auto& v, auto& i) { shellsortr8index(n(v), v, i); }},
        {"shellsortr8indexnodim", false, nullptr, [](auto& v, auto& i) { shellsortr8indexnodim(v, i); }},
        {"quicksortr8index", false, nullptr, [&](auto& v, auto& i) { quicksortr8index(n(v), v, i); }},
        {"quicksortr8indexnodim", false, nullptr, [](auto& v, auto& i) { quicksortr8indexnodim(v, i); }},
    };
    auto check = [](const auto& values, const auto& before, const std::vector<int>& index, const IndexSort& s,
                    std::size_t k) {
        EXPECT_EQ(values, before) << s.name << " moved values, set " << k;
        std::vector<int> ident(values.size());
        std::iota(ident.begin(), ident.end(), 1);
        if (s.stable) {
            // With ties kept in input order only one index is right, so it can be compared whole.
            std::stable_sort(ident.begin(), ident.end(),
                             [&](int a, int b) { return values[a - 1] < values[b - 1]; });
            EXPECT_EQ(index, ident) << s.name << " set " << k;
            return;
        }
        // Unstable sorts may order ties freely, so two properties are checked instead: the index
        // holds each position from 1 to n once, and the values read through it never decrease.
        std::vector<int> perm = index;
        std::sort(perm.begin(), perm.end());
        EXPECT_EQ(perm, ident) << s.name << " index is no permutation, set " << k;
        for (std::size_t i = 1; i < index.size(); ++i)
            ASSERT_LE(values[index[i - 1] - 1], values[index[i] - 1])
                << s.name << " set " << k << " at " << i;
    };
    const auto sets = data_sets();
    for (const auto& s : sorts) {
        for (std::size_t k = 0; k < sets.size(); ++k) {
            if (s.stable && sets[k].size() > 1000) continue;  // quadratic
            // The filler -9 is no valid position, so a sort that relied on a prepared index would
            // fail.
            std::vector<int> index(sets[k].size(), -9);
            if (s.i4) {
                const std::vector<int> values = sets[k];
                s.i4(values, index);
                check(values, sets[k], index, s, k);
            } else {
                const std::vector<double> values(sets[k].begin(), sets[k].end());
                s.r8(values, index);
                check(values, std::vector<double>(sets[k].begin(), sets[k].end()), index, s, k);
            }
        }
        // The small case every caller can check by hand.
        std::vector<int> index(3);
        if (s.i4)
            s.i4(std::vector<int>{3, 1, 2}, index);
        else
            s.r8(std::vector<double>{3, 1, 2}, index);
        // The smallest value, 1, sits at position 2, then 2 at 3 and 3 at 1. A list of ranks would
        // be {3, 1, 2} instead.
        EXPECT_EQ(index, (std::vector<int>{2, 3, 1})) << s.name;
    }
}

TEST(Sort, CountLimitsTheSortedPrefix) {
    std::vector<int> a{5, 4, 3, 2, 1};
    quicksorti4(3, a);
    EXPECT_EQ(a, (std::vector<int>{3, 4, 5, 2, 1}));
    std::vector<double> d{3, 2, 1, 0};
    shellsortr8(2, d);
    EXPECT_EQ(d, (std::vector<double>{2, 3, 1, 0}));
    std::vector<int> index(4, 0);
    heapsorti4index(2, std::vector<int>{9, 8, 7, 6}, index);
    EXPECT_EQ(index[0], 2);
    EXPECT_EQ(index[1], 1);
    EXPECT_EQ(index[2], 0);  // beyond n: untouched
}

TEST(Sort, QuickSortStaysWithinItsStackOnLargeInputs) {
    std::vector<int> desc(100000);
    std::iota(desc.rbegin(), desc.rend(), 0);
    quicksorti4nodim(desc);
    EXPECT_TRUE(std::is_sorted(desc.begin(), desc.end()));
    std::vector<int> equal(17, 3);
    quicksorti4nodim(equal);
    EXPECT_EQ(equal, std::vector<int>(17, 3));
    std::vector<double> saw(200000);
    for (std::size_t i = 0; i < saw.size(); ++i) saw[i] = static_cast<double>(i % 97);
    quicksortr8nodim(saw);
    EXPECT_TRUE(std::is_sorted(saw.begin(), saw.end()));
}

TEST(Sort, HotRoutinesDoNotAllocate) {
    std::vector<double> x(100), y(100), v(5000);
    std::vector<int> iv(5000), index(5000);
    for (int i = 0; i < 100; ++i) x[i] = i, y[i] = i * i;
    // The multipliers scatter the values: 7919 shares no factor with 5000, so v holds each of 0 to
    // 4999 once. The largest product, 4999 * 104729, still fits a 32-bit int.
    for (int i = 0; i < 5000; ++i) v[i] = (i * 7919) % 5000, iv[i] = (i * 104729) % 4999;
    // Taken after the vectors exist, so their own memory is not counted. Nothing else that
    // allocates, an assertion included, should stand before the second reading.
    const long before = allocations.load();
    double sum = 0;
    for (int k = 0; k < 1000; ++k) {
        double yq = 0;
        interptabler8(100, x, y, k * 0.1, yq);
        sum += yq + binsearchr8(k * 0.1, 100, x) + lerpr8(1, 2, k * 1e-3);
    }
    quicksortr8nodim(v);
    shellsortr8indexnodim(v, index);
    // The index sort leaves iv unsorted, so the value sort after it still has work to do.
    quicksorti4indexnodim(iv, index);
    quicksorti4nodim(iv);
    EXPECT_EQ(allocations.load(), before);
    EXPECT_GT(sum, 0);
}

// ---- small array operations ----

TEST(SmallOps, SortTwoAndThreeEveryPermutation) {
    std::vector<int> p{1, 2, 3};
    do {
        std::vector<int> a = p;
        sort3i4(a);
        EXPECT_EQ(a, (std::vector<int>{1, 2, 3}));
    } while (std::next_permutation(p.begin(), p.end()));
    std::vector<int> two{9, 4};
    sort2i4(two);
    EXPECT_EQ(two, (std::vector<int>{4, 9}));
    sort2i4(two);
    EXPECT_EQ(two, (std::vector<int>{4, 9}));
}

TEST(SmallOps, SwapsReverseAndRamp) {
    int a = 1, b = 2;
    swapi4mask(a, b, false);
    EXPECT_EQ(a, 1);
    swapi4mask(a, b, true);
    EXPECT_EQ(a, 2);
    swapi4(a, b);
    EXPECT_EQ(a, 1);
    double c = 1.5, d = 2.5;
    swapr8(c, d);
    EXPECT_EQ(c, 2.5);

    for (int n : {0, 1, 4, 5}) {
        std::vector<int> r(n);
        iotai4(-2, r);
        std::vector<int> want(n);
        std::iota(want.begin(), want.end(), -2);
        EXPECT_EQ(r, want);
        reversearrayi4(r);
        std::reverse(want.begin(), want.end());
        EXPECT_EQ(r, want) << n;
    }
}

TEST(SmallOps, UniqueRemovesConsecutiveDuplicates) {
    struct Case {
        std::vector<int> in;
        int n;
        std::vector<int> kept;
    };
    // n goes in as the count to look at and comes out as the count kept. Only neighbours are
    // compared, so the last 1 of the first case survives, and in the last case the 9 lies beyond n
    // and takes no part.
    for (const Case& c : {Case{{1, 1, 2, 2, 2, 3, 1}, 7, {1, 2, 3, 1}}, Case{{1, 1, 2}, 1, {1}},
                          Case{{5, 5}, 0, {}}, Case{{4, 4, 4, 9}, 3, {4}}}) {
        std::vector<int> a = c.in;
        int n = c.n;
        uniquei4(n, a);
        ASSERT_EQ(n, static_cast<int>(c.kept.size()));
        EXPECT_EQ(std::vector<int>(a.begin(), a.begin() + n), c.kept);
        if (c.n <= 1) {
            EXPECT_EQ(a, c.in);
        }
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN never equals NaN, so both are kept and six entries become four.
    std::vector<double> r{0.5, 0.5, nan, nan, 2.0, 2.0};
    int n = 6;
    uniquer8(n, r);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(r[0], 0.5);
    EXPECT_TRUE(std::isnan(r[1]) && std::isnan(r[2]));
    EXPECT_EQ(r[3], 2.0);

    std::vector<int> p{1, 2, 3, 5, 6, 9};
    n = 6;
    // Each candidate is compared with the last one kept, not with its neighbour: 2 is dropped next
    // to 1, then 3 is kept because it differs from 1 by 2.
    uniquei4pred(n, p, [](int kept, int cand) { return std::abs(cand - kept) <= 1; });
    EXPECT_EQ(n, 4);
    EXPECT_EQ(std::vector<int>(p.begin(), p.begin() + n), (std::vector<int>{1, 3, 5, 9}));
}

TEST(Sums, CompensatedAndWeighted) {
    std::vector<double> a{1.0};
    // Each 1e-16 is below half the spacing of doubles above 1, so the plain sum rounds every one
    // away. Together they make 1e-15, several spacings, which the compensated sum retains.
    a.insert(a.end(), 10, 1e-16);
    double plain = 0;
    for (double v : a) plain += v;
    EXPECT_EQ(plain, 1.0);
    EXPECT_GT(kahansumr8(a), 1.0);
    EXPECT_EQ(kahansumr8({}), 0.0);

    std::vector<float> f{1.0f};
    f.insert(f.end(), 10, 1e-8f);
    float plainf = 0;
    for (float v : f) plainf += v;
    EXPECT_EQ(plainf, 1.0f);
    EXPECT_GT(kahansumr4(f), 1.0f);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> v, w;
        double mean;
    };
    // Weights that are negative or NaN are left out, so {1, 100, 3} with {1, -4, 1} gives (1 + 3)
    // / 2 = 2. Without a positive weight the mean is 0, which avoids dividing by zero.
    for (const Case& c : {Case{{5, 7}, {0, 2}, 7}, Case{{5, 7}, {0, 0}, 0}, Case{{1, 3}, {1, 3}, 2.5},
                          Case{{1, 100, 3}, {1, -4, 1}, 2}, Case{{1, 100}, {2, nan}, 1}, Case{{}, {}, 0}}) {
        EXPECT_DOUBLE_EQ(weightedaverager8(c.v, c.w), c.mean);
    }
    EXPECT_FLOAT_EQ(weightedaverager4(std::vector<float>{2, 4}, std::vector<float>{1, 1}), 3.0f);
}

}  // namespace
}  // namespace tnw::utilsmod
