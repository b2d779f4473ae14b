// Sparse row sets: growth, order through packing, the frozen index set and threaded accumulation.
#include "velmora/flow_interpreter/sparserowmod.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

namespace tnw::sparserowmod {
namespace {

// A full row grows to one and a half times its capacity, rounded up: 3 gives 4.5 and so 5, 27
// gives 40.5 and so 41. The 41 distinct indices fill the last step exactly, so rowsizemax, a count
// of entries, equals the final capacity.
TEST(SparseRow, RowCapacityGrowsByHalf) {
    sprowtype s;
    s.init(1);
    std::vector<int> caps;
    for (int k = 1; k <= 41; ++k) {
        s.accumvalue(1, 100 + k, 1.0);
        int cap = static_cast<int>(s.rows(1).indices.size());
        if (caps.empty() || caps.back() != cap) caps.push_back(cap);
        EXPECT_EQ(s.rows(1).values.size(), cap);
    }
    EXPECT_EQ(caps, (std::vector<int>{1, 2, 3, 5, 8, 12, 18, 27, 41}));
    EXPECT_EQ(s.rowsizemax(), 41);
}

TEST(SparseRow, EntriesKeepOrderAndValuesThroughCompress) {
    sprowtype s;
    s.init(3, 2);
    // setindex opens an entry with value 0, so index 7 holds first place in the row although
    // nothing is added to it.
    s.setindex(2, 7);
    s.accumvalue(2, 3, 1.5);
    s.setindex(2, 5);
    s.accumvalue(2, 3, 2.0);
    s.setindex(2, 3);  // present: value kept
    s.setvalue(3, 9, 4.0);
    EXPECT_EQ(s.rowsize(1), 0);
    EXPECT_EQ(s.rowsum(1), 0.0);
    // Run before packing, after it and after a second compress, so packing may change neither
    // order nor values. Zero entries count as nonzeros: 3 in row 2 and 1 in row 3 give 4.
    auto check = [&] {
        ASSERT_EQ(s.rowsize(2), 3);
        EXPECT_EQ(s.getindex(2, 1), 7);
        EXPECT_EQ(s.getindex(2, 2), 3);
        EXPECT_EQ(s.getindex(2, 3), 5);
        EXPECT_EQ(s.getvalue(2, 1), 0.0);
        EXPECT_EQ(s.getvalue(2, 2), 3.5);
        EXPECT_EQ(s.rowsum(2), 3.5);
        EXPECT_EQ(s.getvalue(3, 1), 4.0);
        EXPECT_EQ(s.numnonzeros(), 4);
        EXPECT_EQ(s.numrows(), 3);
        EXPECT_EQ(s.rowsizemax(), 3);
    };
    check();
    s.compress();
    EXPECT_TRUE(s.packed());
    check();
    s.compress();
    check();
    // Row starts count from 1, with one more start than rows: lengths 0, 3 and 1 give 1, 1, 4, 5,
    // the last being one past the final entry.
    EXPECT_EQ(s.rowstart(1), 1);
    EXPECT_EQ(s.rowstart(4), 5);

    // Packing freezes the indices but not the values, so entries already present still take
    // additions and overwrites.
    s.setindex(2, 5);
    s.accumvalue(2, 5, 2.5);
    s.setvalue(3, 9, 1.0);
    EXPECT_EQ(s.getvalue(2, 3), 2.5);
    EXPECT_EQ(s.getvalue(3, 1), 1.0);
    s.clearvalues();
    EXPECT_EQ(s.rowsum(2), 0.0);
    EXPECT_EQ(s.rowsize(2), 3);
    EXPECT_EQ(s.rowsizemax(), 3);
}

TEST(SparseRow, ClearValuesUnpackedKeepsIndices) {
    sprowtype s;
    s.init(1);
    s.accumvalue(1, 4, 2.0);
    s.clearvalues();
    EXPECT_EQ(s.rowsize(1), 1);
    EXPECT_EQ(s.getvalue(1, 1), 0.0);
    EXPECT_EQ(s.rowsizemax(), 1);
}

TEST(SparseRow, EmptySetPacksToOneRowStart) {
    sprowtype s;
    s.init(0);
    s.compress();
    EXPECT_TRUE(s.packed());
    EXPECT_EQ(s.rowstart.size(), 1);
    EXPECT_EQ(s.rowstart(1), 1);
    EXPECT_EQ(s.numrows(), 0);
    EXPECT_EQ(s.numnonzeros(), 0);
}

TEST(SparseRow, InitReleasesAndDestroyResets) {
    sprowtype s;
    s.init(2);
    s.accumvalue(1, 3, 1.0);
    s.compress();
    // init on a packed set must bring back the growing form with empty rows, or the frozen index
    // set would refuse new entries.
    s.init(4);
    EXPECT_FALSE(s.packed());
    EXPECT_EQ(s.numrows(), 4);
    EXPECT_EQ(s.rowsizemax(), 0);
    EXPECT_EQ(s.numnonzeros(), 0);
    s.destroy();
    EXPECT_EQ(s.numrows(), 0);
}

TEST(SparseRowDeathTest, NoNewIndexOnceCompressed) {
    for (int op = 0; op < 3; ++op) {
        sprowtype s;
        s.init(1);
        s.setindex(1, 2);
        s.compress();
        EXPECT_EXIT(
            {
                if (op == 0) s.setindex(1, 3);
                if (op == 1) s.setvalue(1, 3, 1.0);
                if (op == 2) s.accumvalue(1, 3, 1.0);
            },
            ::testing::ExitedWithCode(1), "Sparse row cannot add new index once compressed.")
            << "operation " << op;
    }
}

// Eight threads adding integer values into shared rows give the serial sums exactly.
TEST(SparseRow, ThreadedAccumulationMatchesSerial) {
    const int nrows = 5, nadd = 4000;
    // Small whole numbers add exactly in double, so the sums don't depend on the order of the
    // threads and can be compared for equality.
    auto value = [](int k) { return static_cast<double>(k % 17 + 1); };
    auto row = [](int k) { return k % 5 + 1; };
    auto col = [](int k) { return (k * 7) % 11 + 1; };
    sprowtype serial;
    serial.init(nrows);
    for (int k = 0; k < nadd; ++k) serial.accumvalue(row(k), col(k), value(k));
    // Unpacked, the threads also insert indices; packed, they add to entries that already exist.
    for (bool packfirst : {false, true}) {
        sprowtype s;
        s.init(nrows);
        if (packfirst) {
            for (int k = 0; k < nadd; ++k) s.setindex(row(k), col(k));
            s.compress();
        }
#pragma omp parallel for num_threads(8) schedule(static, 1)
        for (int k = 0; k < nadd; ++k) s.accumvalue(row(k), col(k), value(k));
        for (int i = 1; i <= nrows; ++i) {
            ASSERT_EQ(s.rowsize(i), serial.rowsize(i));
            for (int j = 1; j <= s.rowsize(i); ++j) {
                int ix = s.getindex(i, j);
                // Threads may insert indices in a different order from the serial run, so entries
                // are matched by index, not by position.
                int js = 1;
                while (serial.getindex(i, js) != ix) ++js;
                EXPECT_EQ(s.getvalue(i, j), serial.getvalue(i, js)) << "row " << i << " index " << ix;
            }
        }
    }
}

}  // namespace
}  // namespace tnw::sparserowmod
