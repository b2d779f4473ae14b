#include "rt/array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tnw::rt {
namespace {

TEST(Array, AllocatedStateIsDistinctFromSizeZero) {
    Array<int> a;
    EXPECT_FALSE(a.allocated());
    a.allocate(0);
    EXPECT_TRUE(a.allocated());
    EXPECT_EQ(a.size(), 0);
    a.deallocate();
    EXPECT_FALSE(a.allocated());
}

TEST(Array, LowerBoundsAndColumnMajorLayout) {
    Array<double> a(-2, 2);
    for (std::int64_t i = -2; i <= 2; ++i) a(i) = static_cast<double>(i);
    EXPECT_EQ(a.data()[0], -2.0);
    EXPECT_EQ(a.ubound(), 2);

    Array2<int> b(3, 2);
    b(2, 1) = 21;
    b(1, 2) = 12;
    EXPECT_EQ(b.data()[1], 21);
    EXPECT_EQ(b.data()[3], 12);
    EXPECT_EQ(b.column(2)[0], 12);

    Array3<int> c(2, 3, 4);
    c(2, 3, 4) = 7;
    EXPECT_EQ(c.data()[23], 7);
    c(1, 2, 1) = 5;
    EXPECT_EQ(c.data()[2], 5);
}

TEST(Array, ResizeKeepsContent) {
    Array<int> a{1, 2, 3};
    a.resize(5);
    EXPECT_EQ(a(3), 3);
    EXPECT_EQ(a(5), 0);
    a.resize(2);
    EXPECT_EQ(a.size(), 2);
    EXPECT_EQ(a(2), 2);
}

// Rows added one at a time keep every column's values; the rows double up to the most asked for,
// never past it, and new elements take the value given.
TEST(Array, RowsReservedOneByOneKeepEachColumn) {
    Array2<int> a;
    a.allocate(1, 1, 1, 3);
    for (int j = 1; j <= 3; ++j) a(1, j) = 10 * j;
    struct Step {
        int row, most, rows;
    };
    const Step steps[] = {{1, 9, 1}, {2, 9, 2}, {3, 9, 4}, {4, 9, 4}, {5, 9, 8}, {9, 9, 9}, {12, 20, 18}};
    for (const Step& s : steps) {
        ASSERT_EQ(a.reserve_row(s.row, s.most, -1), 0);
        a(s.row, 3) = 3 * s.row;
        EXPECT_EQ(a.size(1), s.rows) << "row " << s.row;
    }
    EXPECT_EQ(a.size(2), 3);
    EXPECT_EQ(a(1, 1), 10);
    EXPECT_EQ(a(1, 2), 20);
    EXPECT_EQ(a(2, 1), -1);
    EXPECT_EQ(a(5, 3), 15);
    EXPECT_EQ(a(18, 2), -1);
}

#if defined(TNW_BOUNDS_CHECK)
TEST(ArrayDeathTest, OutOfBoundsAccessStops) {
    Array<int> a(3);
    EXPECT_EXIT(a(4) = 1, testing::ExitedWithCode(1), "outside bounds 1:3");
    Array2<int> b(2, 2);
    EXPECT_EXIT(b(0, 1) = 1, testing::ExitedWithCode(1), "outside bounds 1:2");
}
#endif

}  // namespace
}  // namespace tnw::rt

namespace tnw::rt {
namespace {

TEST(Array, LogicalArraysHoldOneBoolPerElement) {
    Array<bool> a(0, 3);
    a(2) = true;
    bool& r = a(3);
    r = true;
    EXPECT_FALSE(a(0));
    EXPECT_TRUE(a(2));
    EXPECT_EQ(std::count(a.begin(), a.end(), true), 2);
    EXPECT_TRUE(a.data()[3]);
    Array2<bool> m(2, 2);
    m(2, 1) = true;
    EXPECT_TRUE(m.data()[1]);
    m.fill(true);
    EXPECT_TRUE(m(1, 2));
}

// The flags of the mapping of this process that holds p ("" where none is found).
std::string mapping_flags(const void* p) {
    std::ifstream in("/proc/self/smaps");
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        std::uintptr_t lo = 0, hi = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> lo >> dash >> hi && dash == '-' && line.find(':') > line.find(' ')) {
            inside = a >= lo && a < hi;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line.substr(8) + " ";
        }
    }
    return "";
}

TEST(Array, LargeArraysAreAskedOntoLargePagesAndStartAtZero) {
    // Where the system takes no such request, there is nothing to see.
    std::vector<char> probe(std::size_t{8} << 20);
    if (!ask_large_pages(probe.data(), probe.size())) GTEST_SKIP() << "no 2 MB pages on request here";

    // Of every shape, 16 MB: the mapping under the middle of the elements is marked, and every
    // element is zero.
    Array<double> a(std::int64_t{2} << 20);
    Array2<int> b(1024, 4096);
    Array3<double> c(128, 128, 128);
    const double* mid_a = a.data() + a.size() / 2;
    const int* mid_b = b.data() + 2 * 1024 * 1024;
    const double* mid_c = c.data() + 1024 * 1024;
    EXPECT_NE(mapping_flags(mid_a).find(" hg "), std::string::npos) << mapping_flags(mid_a);
    EXPECT_NE(mapping_flags(mid_b).find(" hg "), std::string::npos) << mapping_flags(mid_b);
    EXPECT_NE(mapping_flags(mid_c).find(" hg "), std::string::npos) << mapping_flags(mid_c);
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](double v) { return v == 0.0; }));
    EXPECT_TRUE(std::all_of(b.data(), b.data() + b.size(), [](int v) { return v == 0; }));

    // Allocated again within what it holds, an array keeps its storage and is cleared.
    a(7) = 3.0;
    const double* at = a.data();
    a.allocate(std::int64_t{1} << 20);
    EXPECT_EQ(a.data(), at);
    EXPECT_EQ(a(7), 0.0);
}

}  // namespace
}  // namespace tnw::rt
