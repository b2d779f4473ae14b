/*
 * Checks two descriptions of root density over depth: a table of rows interpolated linearly, and a
 * polynomial chosen by its order. Both are scaled to a total area of 1 and take depths relative to
 * a length passed with the query. Tables are built in memory or read from text, then written to a
 * unit and read back in the same order. Invalid input ends the process, so those cases run as exit
 * tests.
 */
#include <gtest/gtest.h>

#include <vector>

#include "rt/units.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/tables/rootdepthfunction.h"
#include "tnwcommon/tables/rootdepthtable.h"

namespace tnw {
namespace {

using rootdepthfunctionmod::RootDepthFunction;
using rootdepthtablemod::RootDepthTable;

// The row count is taken from the depths, so both vectors must have the same length.
RootDepthTable table(std::vector<double> d, std::vector<double> r) {
    RootDepthTable t;
    t.init(static_cast<int>(d.size()), d, r);
    return t;
}

TEST(RootDepthTableTest, DensityAndAreaOfATriangle) {
    RootDepthTable t = table({0.0, 1.0}, {2.0, 0.0});
    EXPECT_DOUBLE_EQ(t.getdensity(1), 2.0);  // area 1 already: unchanged
    EXPECT_DOUBLE_EQ(t.getvalue(0.25, 1.0), 1.5);
    // The density falls from 2 to 1 over this half, giving a mean of 1.5 times 0.5. Swapping the
    // limits below gives the same positive area.
    EXPECT_DOUBLE_EQ(t.area(0.0, 0.5, 1.0), 0.75);
    EXPECT_DOUBLE_EQ(t.area(0.5, 0.0, 1.0), 0.75);
    EXPECT_DOUBLE_EQ(t.area(0.3, 0.3, 1.0), 0.0);
    // Depth 2 divided by length 2 is 1, so this covers the whole table. A length of 0 in the next
    // query gives 0 instead of a division.
    EXPECT_DOUBLE_EQ(t.area(0.0, 2.0, 2.0), 1.0);
    EXPECT_DOUBLE_EQ(t.getvalue(0.25, 0.0), 0.0);
}

TEST(RootDepthTableTest, NormalisationAndLimits) {
    RootDepthTable t = table({0.2, 0.5, 0.8}, {1.0, 1.0, 1.0});
    EXPECT_DOUBLE_EQ(t.area(0.0, 1.0, 1.0), 1.0);  // only [0.2, 0.8] counts
    // The raw area is 1.0 times 0.6, so the densities are divided by 0.6.
    EXPECT_DOUBLE_EQ(t.getdensity(2), 1.0 / 0.6);
    EXPECT_DOUBLE_EQ(t.area(0.0, 0.5, 1.0), 0.5);
    EXPECT_DOUBLE_EQ(t.getvalue(0.2, 1.0), 1.0 / 0.6);
    EXPECT_DOUBLE_EQ(t.getvalue(0.8, 1.0), 1.0 / 0.6);
    EXPECT_EQ(t.getvalue(0.1999, 1.0), 0.0);
    EXPECT_EQ(t.getvalue(0.8001, 1.0), 0.0);
    // The search returns the upper row of the interval holding the depth. An inner row belongs to
    // the interval it starts, while the last depth falls back to the last interval, so row + 1
    // stays valid.
    EXPECT_EQ(rootdepthtablemod::binsearch(t, 0.5), 2);
    EXPECT_EQ(rootdepthtablemod::binsearch(t, 0.8), 2);
    // A table without area cannot be scaled, and its densities stay 0.
    RootDepthTable zero = table({0.0, 1.0}, {0.0, 0.0});
    EXPECT_EQ(zero.getdensity(1), 0.0);
}

struct BadTable {
    std::vector<double> d, r;
    // Used as a regular expression, which is why literal brackets are escaped in the cases.
    const char* message;
};

TEST(RootDepthTableTest, InvalidTablesStop) {
    const BadTable cases[] = {
        {{0.0}, {1.0}, "RootDepthTable: at least two rows are required"},
        {{0.0, 1.0}, {1.0, -1.0}, "RootDepthTable: density values must be positive"},
        {{0.0, 1.0000001}, {1.0, 1.0}, "RootDepthTable: depth values must belong to the interval \\[0,1\\]"},
        {{0.0, 0.5, 0.5}, {1.0, 1.0, 1.0}, "RootDepthTable: depth values must be strictly increasing"},
    };
    for (const auto& c : cases) EXPECT_EXIT(table(c.d, c.r), ::testing::ExitedWithCode(1), c.message);
}

TEST(RootDepthTableTest, TextFileAndRecordsInBothForms) {
    testing::TempDir dir;
    dir.write("roots.txt", "0.0 3\n  0.5, 1\n1.0 0\nEND of table\n");
    dir.write("noend.txt", "0.0 1\n1.0 1\n");
    dir.write("blank.txt", "0.0 1\n\n1.0 1\nend\n");
    RootDepthTable t;
    t.initfromfilebyname("roots.txt");
    ASSERT_EQ(t.tsize(), 3);
    EXPECT_DOUBLE_EQ(t.area(0.0, 1.0, 1.0), 1.0);
    // The raw area is 0.5 * (3 + 1) / 2 + 0.5 * (1 + 0) / 2 = 1.25, which divides the first
    // density.
    EXPECT_DOUBLE_EQ(t.getdensity(1), 3.0 / 1.25);
    EXPECT_EXIT(RootDepthTable().initfromfilebyname("noend.txt"), ::testing::ExitedWithCode(1),
                "RootDepthTable: error reading file noend.txt");
    EXPECT_EXIT(RootDepthTable().initfromfilebyname("blank.txt"), ::testing::ExitedWithCode(1),
                "RootDepthTable: conversion error reading file blank.txt");

    RootDepthFunction f;
    f.init(2);
    for (rt::Form form : {rt::Form::formatted, rt::Form::unformatted}) {
        int u = newfileunitmod::getunit();
        rt::OpenOptions opt;
        opt.status = rt::OpenStatus::replace;
        opt.form = form;
        ASSERT_EQ(rt::open(u, "rec", opt), 0);
        t.serialize(u);
        f.serialize(u);
        // Three objects follow one another in the file, and the reads below must keep this order,
        // since each continues where the last one stopped.
        RootDepthTable().serialize(u);
        rt::rewind(u);
        RootDepthTable back;
        back.deserialize(u);
        RootDepthFunction fback;
        fback.deserialize(u);
        // Starting from a filled copy shows that reading an empty table clears old rows.
        RootDepthTable empty = t;
        empty.deserialize(u);
        newfileunitmod::freeunit(u);
        ASSERT_EQ(back.tsize(), 3);
        for (int i = 1; i <= 3; ++i) {
            // Exact equality also holds for the formatted file, so its text must carry enough
            // digits to restore a double.
            EXPECT_EQ(back.getdepth(i), t.getdepth(i));
            EXPECT_EQ(back.getdensity(i), t.getdensity(i));
        }
        EXPECT_EQ(fback.rdforder(), 2);
        EXPECT_TRUE(empty.empty());
    }
    EXPECT_EXIT(t.serialize(1234), ::testing::ExitedWithCode(1),
                "RootDepthTable: serialize failed: unassociated file unit");
    EXPECT_EXIT(f.deserialize(1234), ::testing::ExitedWithCode(1),
                "RootDepthFunction: deserialize failed: unassociated file unit");
}

TEST(RootDepthFunctionTest, PolynomialDensities) {
    RootDepthFunction f;
    f.init(1);
    const double l = 2.0;
    // The area down to relative depth x is 1 - (1 - x)^(order + 1): here 1 - 0.5^2 = 0.75, and for
    // order 3 below 1 - 0.5^4.
    EXPECT_DOUBLE_EQ(f.area(0.0, l / 2, l), 0.75);
    // Limits outside the root zone are cut to it, so the total remains 1.
    EXPECT_DOUBLE_EQ(f.area(-1.0, 2 * l, l), 1.0);
    EXPECT_DOUBLE_EQ(f.getvalue(0.0, l), 2.0);
    EXPECT_DOUBLE_EQ(f.getvalue(l, l), 0.0);
    EXPECT_EQ(f.getvalue(l * 1.01, l), 0.0);
    for (int k = 0; k <= 3; ++k) {
        f.init(k);
        EXPECT_NEAR(f.area(0.0, l, l), 1.0, 1e-15) << k;
        EXPECT_DOUBLE_EQ(f.getvalue(0.0, l), k + 1.0);
    }
    f.init(3);
    EXPECT_DOUBLE_EQ(f.area(0.0, 1.0, 2.0), 1.0 - 0.0625);
    EXPECT_EQ(f.area(1.0, 1.0, 2.0), 0.0);
    EXPECT_EXIT(f.init(4), ::testing::ExitedWithCode(1), "RootDepthFunction: expected order between 0 and 3");
}

}  // namespace
}  // namespace tnw
