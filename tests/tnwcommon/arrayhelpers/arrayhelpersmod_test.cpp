/*
 * Exercises the helpers that size arrays (allocate, resize, grow, shrink) and those that keep
 * lists in them (insert, erase, push back, assign). A list is the first count elements of an array
 * that may be longer, so the tests check count and size separately, and compare data pointers
 * where the storage must stay in place. Helpers that need more room share one growth rule: the
 * larger of the size asked for and one and a half times the old size. The last test makes
 * allocations fail on purpose, in a child run, and compares the whole error report.
 */
#include "tnwcommon/arrayhelpers/arrayhelpersmod.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/childprocess.h"

namespace tnw::arrayhelpersmod {
namespace {

using tnw::testing::run_in_child;

template <class T>
rt::Array<T> make(std::initializer_list<T> v) {
    return rt::Array<T>(v);
}

// Copies the whole array, including elements past the count of a list; list() below stops at the
// count.
template <class T>
std::vector<T> contents(const rt::Array<T>& a) {
    return std::vector<T>(a.begin(), a.end());
}

// The first count elements of a list.
template <class T>
std::vector<T> list(const rt::Array<T>& a, int count) {
    return std::vector<T>(a.begin(), a.begin() + count);
}

// ---- sizing ----

TEST(Allocate, SameSizeKeepsStorageAndAppliesTheFill) {
    auto a = make<int>({1, 2, 3, 4, 5});
    // The address is kept to show that a request for the same size reuses the storage instead of
    // allocating again.
    const int* before = a.data();
    allocate_i4(5, a, 0);
    EXPECT_EQ(a.data(), before);
    EXPECT_EQ(contents(a), (std::vector<int>{0, 0, 0, 0, 0}));
    allocate_i4(5, a);  // without a fill nothing changes
    EXPECT_EQ(contents(a), (std::vector<int>{0, 0, 0, 0, 0}));
    allocate_i4(6, a, 0);
    EXPECT_EQ(contents(a), (std::vector<int>(6, 0)));
    // A negative size counts as zero, and the result is an allocated array of no elements rather
    // than an unallocated one.
    for (int n : {0, -3}) {
        rt::Array<double> b;
        allocate_r8(n, b);
        EXPECT_TRUE(b.allocated());
        EXPECT_EQ(b.size(), 0);
    }
}

TEST(Resize, KeepsTheLeadingElements) {
    struct Case {
        int n;
        std::optional<int> fill;
        std::vector<int> want;
    };
    // Growing 3 to 5 keeps 1, 2, 3 and puts the fill in the two new places only; cutting to 2, or
    // keeping 3, leaves the fill unused. Sizes 0 and -1 both give an empty, allocated array.
    for (const Case& c : {Case{5, 7, {1, 2, 3, 7, 7}}, Case{2, std::nullopt, {1, 2}}, Case{3, 7, {1, 2, 3}},
                          Case{0, 7, {}}, Case{-1, std::nullopt, {}}}) {
        auto a = make<int>({1, 2, 3});
        resize_i4(c.n, a, c.fill);
        EXPECT_TRUE(a.allocated());
        EXPECT_EQ(contents(a), c.want) << c.n;
    }
    // An unallocated array has nothing to keep, so the fill goes into every element.
    rt::Array<int> u;
    resize_i4(4, u, 9);
    EXPECT_EQ(contents(u), (std::vector<int>{9, 9, 9, 9}));
}

TEST(Grow, FollowsTheGrowthRule) {
    struct Case {
        int size;
        int n;
        std::int64_t want;
    };
    // From 4, one and a half times is 6, more than the 5 asked for; from 10, 15 is less than 40,
    // so 40 wins. From 3, 4.5 becomes 5. The last two cases show that the product is taken in
    // single precision: 16777217 is not a float and rounds to 16777216, which gives 25165824, and
    // 16777219 rounds to 16777220, which gives 25165830.
    for (const Case& c : {Case{4, 5, 6}, Case{10, 11, 15}, Case{10, 40, 40}, Case{8, 8, 8}, Case{0, 3, 3},
                          Case{1, 2, 2}, Case{2, 3, 3}, Case{3, 4, 5}, Case{16777217, 16777218, 25165824},
                          Case{16777219, 16777220, 25165830}}) {
        rt::Array<bool> a(c.size);
        a.fill(true);
        grow_l(c.n, a, false);
        ASSERT_EQ(a.size(), c.want) << c.size << " -> " << c.n;
        // Old values kept; the fill only in the part added.
        if (c.size > 0) {
            EXPECT_TRUE(a(c.size));
        }
        if (a.size() > c.size) {
            EXPECT_FALSE(a(a.size()));
        }
        // When the size already suffices, nothing is added and the fill must not touch the last
        // element.
        if (a.size() == c.size) {
            EXPECT_TRUE(a(a.size()));
        }
    }
    rt::Array<double> u;
    grow_r8(3, u, 0.5);
    EXPECT_EQ(contents(u), (std::vector<double>{0.5, 0.5, 0.5}));
}

TEST(Grow, SingleAndDoublePrecisionGrowthAtTheTopOfTheRange) {
    // Floats near this size are 128 apart. 1431655744 lies midway and rounds down to 1431655680,
    // whose product 2147483520 still fits an int; one more rounds up to 1431655808, whose product
    // passes INT_MAX, and INT_MIN marks that.
    EXPECT_EQ(detail::grown_sp(1431655744), 2147483520);
    EXPECT_EQ(detail::grown_sp(1431655745), INT_MIN);
    // In double precision the size itself is exact: 1431655764 gives 2147483646, and the next size
    // gives 2147483647.5, which no longer fits once rounded up.
    EXPECT_EQ(detail::grown_dp(1431655764), 2147483646);
    EXPECT_EQ(detail::grown_dp(1431655765), INT_MIN);
}

TEST(Grow, TwoDimensionalGrowsEachTooSmallExtent) {
    rt::Array2<double> a;
    allocate_r8_2d(4, 10, a);
    for (int j = 1; j <= 10; ++j)
        for (int i = 1; i <= 4; ++i) a(i, j) = 10 * i + j;
    // The extents are judged one by one: 5 rows exceed 4, so the rows grow to 6 by the usual rule,
    // while 3 columns are fewer than 10 and the 10 stay. The call never shrinks an extent.
    grow_r8_2d(5, 3, a, -1.0);
    ASSERT_EQ(a.size(1), 6);
    ASSERT_EQ(a.size(2), 10);
    for (int j = 1; j <= 10; ++j) {
        for (int i = 1; i <= 4; ++i) EXPECT_EQ(a(i, j), 10 * i + j);
        EXPECT_EQ(a(5, j), -1.0);
        EXPECT_EQ(a(6, j), -1.0);
    }
    grow_r8_2d(6, 10, a, 0.0);  // large enough: unchanged
    EXPECT_EQ(a(6, 10), -1.0);
}

TEST(Resize, TwoDimensionalKeepsTheLeadingBlock) {
    rt::Array2<int> a;
    allocate_i4_2d(3, 2, a, 1);
    a(3, 2) = 5;
    // One extent shrinks while the other grows: row 3 goes, and the 5 in it, and columns 3 and 4
    // are new and take the fill.
    resize_i4_2d(2, 4, a, 0);
    ASSERT_EQ(a.size(1), 2);
    ASSERT_EQ(a.size(2), 4);
    EXPECT_EQ(a(2, 2), 1);
    EXPECT_EQ(a(1, 3), 0);
    resize_i4_2d(3, 2, a);
    EXPECT_EQ(a.size(1), 3);
    EXPECT_EQ(a(2, 2), 1);
    deallocate_i4_2d(a);
    EXPECT_FALSE(a.allocated());
}

TEST(Shrink, CutsOnlyLongerArrays) {
    rt::Array<int> u;
    // Shrinking an unallocated array leaves it unallocated; it is not turned into an empty one.
    shrink_i4(2, u);
    EXPECT_FALSE(u.allocated());
    auto a = make<int>({4, 5, 6});
    const int* before = a.data();
    // A size equal to or above the present one is no reason to cut, so both calls must leave the
    // storage where it is.
    shrink_i4(3, a);
    shrink_i4(7, a);
    EXPECT_EQ(a.data(), before);
    shrink_i4(2, a);
    EXPECT_EQ(contents(a), (std::vector<int>{4, 5}));
    shrink_i4(0, a);
    EXPECT_TRUE(a.allocated());
    EXPECT_EQ(a.size(), 0);
    deallocate_i4(a);
    // A second release of the same array is allowed and does nothing.
    deallocate_i4(a);
    EXPECT_FALSE(a.allocated());
}

TEST(TextArrays, ElementsArePaddedOrCutToTheElementLength) {
    // The element length of 4 belongs to the array and holds through every later call: shorter
    // text is padded with blanks, longer text is cut, and a resize does not change it.
    TextArray t(4);
    allocate_s(2, t, "ab");
    EXPECT_EQ(contents(t), (std::vector<std::string>{"ab  ", "ab  "}));
    allocate_s(2, t, "abcdef");
    EXPECT_EQ(contents(t), (std::vector<std::string>{"abcd", "abcd"}));
    grow_s(3, t, "x");
    EXPECT_EQ(contents(t), (std::vector<std::string>{"abcd", "abcd", "x   "}));
    resize_s(1, t);
    EXPECT_EQ(t.len(), 4u);
    int count = 1;
    insertsingle_s(1, "abcdef", count, t);
    pushback_s("z", count, t);
    EXPECT_EQ(list(t, count), (std::vector<std::string>{"abcd", "abcd", "z   "}));
    assignsingle_s(5, "long text", t);
    EXPECT_EQ(t(5), "long");
}

// ---- list operations ----

TEST(Insert, IntoFullAndRoomyListsAndIntoNothing) {
    auto a = make<int>({1, 2, 3});
    int count = 3;
    // Position count + 1 appends. The array was full, so it grows from 3 to 5 elements, of which
    // the list uses 4.
    insertsingle_i4(4, 9, count, a);
    EXPECT_EQ(a.size(), 5);
    EXPECT_EQ(list(a, count), (std::vector<int>{1, 2, 3, 9}));

    rt::Array<int> b(5);
    b(1) = 1, b(2) = 2, b(3) = 3;
    count = 3;
    const int* before = b.data();
    // The 3 elements in use plus 2 new ones just fill the 5 places, so the tail moves up inside
    // the same storage.
    insertfill_i4(2, 2, 0, count, b);
    EXPECT_EQ(b.data(), before);
    EXPECT_EQ(list(b, count), (std::vector<int>{1, 0, 0, 2, 3}));

    rt::Array<int> u;
    count = 0;
    // Inserting no elements must not allocate the array as a side effect.
    insertfill_i4(1, 0, 4, count, u);
    EXPECT_FALSE(u.allocated());
    EXPECT_EQ(count, 0);
    insertfill_i4(1, 3, 4, count, u);
    EXPECT_EQ(contents(u), (std::vector<int>{4, 4, 4}));
    EXPECT_EQ(count, 3);

    auto c = make<int>({1, 2});
    count = 2;
    insertrange_i4(1, make<int>({7, 8}), count, c);
    // One and a half times 2 is 3, too few for the 4 elements, so the size becomes exactly 4.
    EXPECT_EQ(c.size(), 4);
    EXPECT_EQ(list(c, count), (std::vector<int>{7, 8, 1, 2}));
    insertrange_i4(3, rt::Array<int>(0), count, c);
    EXPECT_EQ(count, 4);
    // Source and destination are one array, which must also grow from 4 to 8 on the way. The
    // result holds the old values 7, 8, 1, 2 between the two halves, so the source has to be read
    // as it was before the insertion.
    insertrange_i4(3, c, count, c);  // a list into itself
    EXPECT_EQ(list(c, count), (std::vector<int>{7, 8, 7, 8, 1, 2, 1, 2}));

    rt::Array<double> v;
    count = 0;
    insertrange_r8(1, make<double>({5, 6, 7}), count, v);
    EXPECT_EQ(contents(v), (std::vector<double>{5, 6, 7}));
    EXPECT_EQ(count, 3);
}

TEST(Erase, MovesTheTailWithoutReallocating) {
    auto a = make<int>({1, 2, 3, 4, 5});
    int count = 5;
    eraserange_i4(2, 3, count, a);
    EXPECT_EQ(count, 3);
    // The elements 4 and 5 move down to places 2 and 3, and count falls to 3. The array keeps its
    // size of 5, and the old copies stay past the count, so only the first count elements mean
    // anything.
    EXPECT_EQ(contents(a), (std::vector<int>{1, 4, 5, 4, 5}));
    // A range whose last index is below its first is empty and erases nothing.
    eraserange_i4(3, 2, count, a);
    EXPECT_EQ(count, 3);

    auto b = make<std::int64_t>({1, 2, 3});
    count = 3;
    // Erasing the last element has no tail to move; only count changes.
    erasesingle_i8(3, count, b);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(contents(b), (std::vector<std::int64_t>{1, 2, 3}));
    erasesingle_i8(1, count, b);
    EXPECT_EQ(list(b, count), (std::vector<std::int64_t>{2}));
}

TEST(PushBack, GrowsOnlyWhenFull) {
    struct Case {
        int size;  // -1: unallocated
        int count;
        std::int64_t want;
    };
    // For an unallocated array the count passed in is ignored: 7 becomes 1 and the value goes to
    // place 1. A full array of 4 grows to 6, and one with room, 2 used out of 5, keeps its size.
    for (const Case& c : {Case{-1, 7, 1}, Case{0, 0, 1}, Case{1, 1, 2}, Case{4, 4, 6}, Case{5, 2, 5}}) {
        rt::Array<float> a;
        if (c.size >= 0) a.allocate(c.size);
        int count = c.count;
        pushback_r4(2.5f, count, a);
        EXPECT_EQ(a.size(), c.want) << c.size;
        EXPECT_EQ(count, c.size < 0 ? 1 : c.count + 1);
        EXPECT_EQ(a(count), 2.5f);
    }
    rt::Array<bool> flags;
    int count = 0;
    // The sizes on the way are 1, 2, 3, 5, 5, so the fifth push finds a free place.
    for (int k = 0; k < 5; ++k) pushback_l(k % 2 == 0, count, flags);
    EXPECT_EQ(list(flags, count), (std::vector<bool>{true, false, true, false, true}));
    EXPECT_EQ(flags.size(), 5);
}

TEST(AssignSingle, GrowsBeyondTheSize) {
    struct Case {
        int size;  // -1: unallocated
        int index;
        std::int64_t want;
    };
    // An index inside the array leaves its size alone; index 5 in an array of 4 gives 6, index 11
    // gives 11 since that is more than 6, and an unallocated array gets just the size that the
    // index needs.
    for (const Case& c : {Case{5, 3, 5}, Case{4, 5, 6}, Case{4, 11, 11}, Case{-1, 5, 5}}) {
        rt::Array<double> a;
        if (c.size >= 0) {
            a.allocate(c.size);
            a.fill(1.0);
        }
        assignsingle_r8(c.index, 3.0, a);
        EXPECT_EQ(a.size(), c.want) << c.size << " " << c.index;
        EXPECT_EQ(a(c.index), 3.0);
        if (c.size > 0) {
            EXPECT_EQ(a(c.size), c.size == c.index ? 3.0 : 1.0);
        }
    }
    struct Case2 {
        int r, k;  // -1: unallocated
        int i, j;
        std::int64_t wr, wk;
    };
    // Each extent follows the rule by itself: column 9 in a 4 by 4 array gives 4 by 9, and element
    // (5, 5) gives 6 by 6.
    for (const Case2& c : {Case2{4, 4, 3, 9, 4, 9}, Case2{4, 4, 5, 5, 6, 6}, Case2{-1, -1, 2, 3, 2, 3}}) {
        rt::Array2<int> a;
        if (c.r >= 0) {
            a.allocate(c.r, c.k);
            a.fill(1);
        }
        assignsingle_i4_2d(c.i, c.j, 8, a);
        EXPECT_EQ(a.size(1), c.wr);
        EXPECT_EQ(a.size(2), c.wk);
        EXPECT_EQ(a(c.i, c.j), 8);
        if (c.r > 0) {
            EXPECT_EQ(a(c.r, c.k), 1);
        }
    }
}

TEST(AssignSingle, LogicalTwoDimensional) {
    rt::Array2<bool> a;
    assignsingle_l_2d(2, 3, true, a);
    ASSERT_EQ(a.size(1), 2);
    ASSERT_EQ(a.size(2), 3);
    EXPECT_TRUE(a(2, 3));
    a(1, 1) = true;
    // Row 3 needs a larger first extent while column 1 is already there, so the array becomes 3 by
    // 3, and the values set before must keep their row and column.
    assignsingle_l_2d(3, 1, false, a);
    EXPECT_EQ(a.size(1), 3);
    EXPECT_EQ(a.size(2), 3);
    EXPECT_TRUE(a(1, 1));
    EXPECT_TRUE(a(2, 3));
    EXPECT_FALSE(a(3, 1));
}

// ---- failed allocations ----

TEST(FailedAllocation, ReportsTheCallersLabelOrTheDefault) {
    struct Case {
        std::function<void()> op;
        std::string label;
    };
    const std::vector<Case> cases = {
        {[] {
             rt::Array<int> a;
             allocate_i4(3, a);
         },
         "allocateArray: integer(4) array"},
        {[] {
             rt::Array2<double> a;
             resize_r8_2d(2, 2, a);
         },
         "resizeArray: 2D real(8) array"},
        {[] {
             TextArray a(8);
             resize_s(2, a);
         },
         "resizeArray: character string array"},
        {[] {
             auto a = make<bool>({true, false});
             shrink_l(1, a);
         },
         "shrinkArray: logical array"},
        {[] {
             rt::Array2<double> a(2, 2);
             grow_r8_2d(3, 1, a);
         },
         "growArray: 2D real(8) array"},
        {[] {
             rt::Array<std::int64_t> a;
             // nofill takes the place of the fill argument so that a label can follow it; the
             // caller's label then replaces the default text in the report.
             grow_i8(1, a, nofill, "node numbers (nn)");
         },
         "node numbers (nn)"},
        {[] {
             TextArray a(4);
             int count = 0;
             insertsingle_s(1, "x", count, a);
         },
         "insertSingle: character string array"},
        {[] {
             rt::Array<bool> a;
             int count = 0;
             insertrange_l(1, make<bool>({true}), count, a);
         },
         "insertRange: logical array"},
        {[] {
             rt::Array<float> a;
             int count = 0;
             insertfill_r4(1, 2, 1.0f, count, a);
         },
         "insertFill: real(4) array"},
        {[] {
             rt::Array<double> a;
             int count = 0;
             pushback_r8(1.0, count, a);
         },
         "pushback: real(8) array"},
        {[] {
             rt::Array<int> a;
             assignsingle_i4(2, 1, a, "Sparse row arrays");
         },
         "Sparse row arrays"},
        {[] {
             rt::Array2<int> a;
             assignsingle_i4_2d(1, 1, 1, a);
         },
         "assignSingle: 2D integer(4) array"},
        {[] {
             rt::Array2<bool> a;
             assignsingle_l_2d(1, 1, true, a);
         },
         "assignSingle: 2D logical array"},
    };
    const std::string stars(43, '*');
    for (const Case& c : cases) {
        const auto r = run_in_child([&] {
            // The switch is set inside the child run, before the operation, because the failure
            // ends the program; the status and the error text are examined afterwards.
            detail::simulate_allocation_failure = true;
            c.op();
        });
        EXPECT_EQ(r.status, 1) << c.label;
        // The whole text is compared, so a change to a line end or to the order of the parts fails
        // too. The 43 stars match the length of the banner line between them.
        EXPECT_EQ(r.err, "\nNo warnings were raised.\n\n\n" + stars +
                             "\n*** ALLOCATION ERROR, HALTING EXECUTION ***\n" + stars +
                             "\n\nAllocation failed: " + c.label +
                             "\nError detail: Insufficient virtual memory\nError number: 41\n\n");
    }
}

}  // namespace
}  // namespace tnw::arrayhelpersmod
