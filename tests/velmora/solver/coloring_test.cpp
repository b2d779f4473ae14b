// Colouring of the unknowns into subdomains: the colour file, the slab sweep of a layered mesh,
// the grid-line sweep of a brick grid, the closing of a colour after whole columns, incomplete
// sweeps, and the colouring dump.
#include "velmora/solver/coloring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/solver/mesh_fixtures.h"

namespace tnw {
namespace {

using testing::run_in_child;
using testing::TempDir;

// Pattern of a 7-point stencil on an nx x ny x nz grid of unknowns (x fastest), each row sorted
// and then its diagonal and first entry exchanged, as the global pattern is stored; extra
// unknowns after the grid couple only with themselves.
struct Grid {
    int nunk = 0;
    rt::Array<int> ia, ja;
    Grid(int nx, int ny, int nz, int extra = 0) {
        const int n = nx * ny * nz;
        nunk = n + extra;
        std::vector<std::vector<int>> rows(static_cast<std::size_t>(nunk));
        for (int k = 0; k < nz; ++k)
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i) {
                    const int p = 1 + i + j * nx + k * nx * ny;
                    auto& r = rows[p - 1];
                    r.push_back(p);
                    if (i > 0) r.push_back(p - 1);
                    if (i + 1 < nx) r.push_back(p + 1);
                    if (j > 0) r.push_back(p - nx);
                    if (j + 1 < ny) r.push_back(p + nx);
                    if (k > 0) r.push_back(p - nx * ny);
                    if (k + 1 < nz) r.push_back(p + nx * ny);
                }
        for (int u = n + 1; u <= nunk; ++u) rows[u - 1].push_back(u);
        int nnz = 0;
        for (auto& r : rows) nnz += static_cast<int>(r.size());
        ia.allocate(nunk + 1);
        ja.allocate(nnz);
        int pos = 1;
        for (int u = 1; u <= nunk; ++u) {
            auto r = rows[u - 1];
            std::sort(r.begin(), r.end());
            auto d = std::find(r.begin(), r.end(), u);
            std::iter_swap(r.begin(), d);
            ia(u) = pos;
            for (int c : r) ja(pos++) = c;
        }
        ia(nunk + 1) = pos;
    }
};

class Coloring : public testing::SolverState {
  protected:
    void SetUp() override {
        SolverState::SetUp();
        using namespace vr_data;
        fractures = channelsexist = wellsexist = tilesexist = false;
        wallelemidmaxpm = 0;
    }
    // Arrays of one colouring of nunk unknowns into nb subdomains.
    void arrays(int nunk, int nb) {
        color.allocate(nunk);
        temporder.allocate(nunk);
        tid_start.allocate(nb + 1, nb + 1);
        tid_end.allocate(nb + 1, nb + 1);
        tid_start.fill(0);
        tid_end.fill(-1);
    }
    // Every unknown has one colour in 1..nb and appears once in temporder; subdomain c holds the
    // contiguous range tid_start(c, 1) .. tid_end(c, 1) and the ranges tile 1..nunk in order.
    void expect_valid(int nunk, int nb) {
        std::vector<int> seen(static_cast<std::size_t>(nunk) + 1, 0);
        int next = 1;
        for (int c = 1; c <= nb; ++c) {
            EXPECT_EQ(tid_start(c, 1), next) << "subdomain " << c;
            for (int p = tid_start(c, 1); p <= tid_end(c, 1); ++p) {
                const int u = temporder(p);
                ASSERT_GE(u, 1);
                ASSERT_LE(u, nunk);
                ++seen[u];
                EXPECT_EQ(color(u), c) << "unknown " << u;
            }
            next = tid_end(c, 1) + 1;
        }
        EXPECT_EQ(next, nunk + 1);
        for (int u = 1; u <= nunk; ++u) EXPECT_EQ(seen[u], 1) << "unknown " << u;
    }
    rt::Array<int> color, temporder;
    rt::Array2<int> tid_start, tid_end;
};

TEST_F(Coloring, GridLinesRunAlongTheShortestDirection) {
    // 10 x 20 x 5: y outer, x middle, z lines; 10 x 10 x 10: x outer, y middle, z lines. The
    // first row's column heads are 1, 2 and 11 in both; the next head tells the sweep order.
    for (auto [nx, ny, nz, fourth] : {std::tuple{10, 20, 5, 3}, {10, 10, 10, 12}}) {
        Grid g(nx, ny, nz);
        const int nb = 4;
        arrays(g.nunk, nb);
        bool failed = false;
        w2blockel_coloring(g.nunk, g.ia, g.ja, nb, g.nunk / nb, nx, ny, nz, color, tid_start, tid_end,
                           temporder, failed);
        EXPECT_FALSE(failed);
        expect_valid(g.nunk, nb);
        std::vector<int> heads;
        for (int p = 1; p <= g.nunk; p += nz) {
            // Whole lines along z, one after the other.
            for (int k = 1; k < nz; ++k) EXPECT_EQ(temporder(p + k), temporder(p) + k * nx * ny);
            heads.push_back(temporder(p));
        }
        EXPECT_EQ((std::vector<int>(heads.begin(), heads.begin() + 4)), (std::vector<int>{1, 2, 11, fourth}));
    }
}

TEST_F(Coloring, SlabColoursCloseOnlyAfterWholeColumns) {
    // Ten columns of 30 unknowns along x, 300 unknowns into three subdomains of 100: the counter
    // reaches 121 after the fourth column, so the first two colours hold four columns each and
    // the last takes the remaining two.
    Grid g(10, 1, 30);
    vr_data::nn = g.nunk;
    vr_data::nz = 30;
    vr_data::x.allocate(g.nunk);
    vr_data::y.allocate(g.nunk);
    for (int u = 1; u <= g.nunk; ++u) {
        vr_data::x(u) = (u - 1) % 10;
        vr_data::y(u) = 0.0;
    }
    arrays(g.nunk, 3);
    bool failed = false;
    w2prismel_coloring(g.nunk, g.ia, g.ja, g.nunk, 30, vr_data::x, vr_data::y, 3, 100, temporder, color,
                       tid_start, tid_end, failed);
    EXPECT_FALSE(failed);
    expect_valid(g.nunk, 3);
    EXPECT_EQ(tid_end(1, 1), 120);
    EXPECT_EQ(tid_end(2, 1), 240);
    EXPECT_EQ(tid_end(3, 1), 300);
}

TEST_F(Coloring, EqualExtentsSweepInOrderOfX) {
    // Two columns of two unknowns; node 2 has the smaller x, node 1 the smaller y.
    Grid g(2, 1, 2);
    vr_data::x.allocate(4);
    vr_data::y.allocate(4);
    const double xy[4][2] = {{1.0, 0.0}, {0.0, 1.0}, {1.0, 0.0}, {0.0, 1.0}};
    for (int u = 1; u <= 4; ++u) {
        vr_data::x(u) = xy[u - 1][0];
        vr_data::y(u) = xy[u - 1][1];
    }
    arrays(4, 2);
    bool failed = false;
    w2prismel_coloring(4, g.ia, g.ja, 4, 2, vr_data::x, vr_data::y, 2, 2, temporder, color, tid_start,
                       tid_end, failed);
    EXPECT_FALSE(failed);
    expect_valid(4, 2);
    EXPECT_EQ(temporder.vec(), (std::vector<int>{2, 4, 1, 3}));
}

TEST_F(Coloring, AnUnreachableUnknownFailsTheAttemptWithAWarning) {
    auto r = run_in_child([&] {
        Grid g(4, 4, 2, 1);
        arrays(g.nunk, 2);
        bool failed = false;
        w2blockel_coloring(g.nunk, g.ia, g.ja, 2, g.nunk / 2, 4, 4, 2, color, tid_start, tid_end, temporder,
                           failed);
        if (!failed) std::exit(3);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_NE((r.out + r.err)
                  .find("w2BLOCKEL_coloring::Domain decomposition partitioning failed to color all unknowns, "
                        "subdomains=2."),
              std::string::npos)
        << r.out;
}

TEST_F(Coloring, ColourFileCarriesEachValueDownItsColumn) {
    TempDir dir;
    dir.write("colors.txt", "2\n0 9 9\n1\n3\n");
    arrays(12, 3);
    read_color_input(12, 12, 3, 3, "colors.txt", color, temporder, tid_start, tid_end);
    expect_valid(12, 3);
    // Node 2's 0 stands for subdomain 3.
    EXPECT_EQ(color.vec(), (std::vector<int>{2, 3, 1, 3, 2, 3, 1, 3, 2, 3, 1, 3}));
    EXPECT_EQ(temporder.vec(), (std::vector<int>{3, 7, 11, 1, 5, 9, 2, 6, 10, 4, 8, 12}));
}

TEST_F(Coloring, ColourFileProblemsStopTheRunNamingTheFile) {
    struct Case {
        const char* text;  // nullptr: no file
        int nunk;
        std::string message;
    };
    const Case cases[] = {
        {"1\n4\n1\n", 6, "Error reading color input file: colors.txt\nColor input out of range at 2 = 3"},
        {"1\n-1\n1\n", 6, "Error reading color input file: colors.txt\nColor input out of range at 2 = -2"},
        {"1\n2\n", 6, "Error reading color input file: colors.txt\nThe file ends after 2 of 3 values."},
        {"1\nx\n1\n", 6, "Error reading color input file: colors.txt\nValue 2 is not an integer."},
        {"1\n2\n1\n", 7,
         "Error reading color input file: colors.txt\nThe file colours 6 of 7 unknowns (3 per layer)."},
        {nullptr, 6, "Error reading color input file: colors.txt\nThe file cannot be opened."},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (c.text) dir.write("colors.txt", c.text);
        auto r = run_in_child([&] {
            arrays(c.nunk, 3);
            read_color_input(c.nunk, 6, 2, 3, "colors.txt", color, temporder, tid_start, tid_end);
        });
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
        // A missing file is not created.
        if (!c.text) {
            EXPECT_FALSE(std::filesystem::exists("colors.txt"));
        }
    }
}

TEST_F(Coloring, DumpOfAOnePrismMeshEndsTheRun) {
    TempDir dir;
    auto r = run_in_child([] {
        using namespace vr_data;
        nn = 6;
        ne = 1;
        blockel = false;
        x.allocate(6);
        y.allocate(6);
        z.allocate(6);
        in.allocate(8, 1);
        for (int i = 1; i <= 6; ++i) {
            x(i) = i;
            y(i) = 0.5 * i;
            z(i) = i > 3 ? 1.0 : 0.0;
            in(i, 1) = i;
        }
        rt::Array<int> color(6);
        for (int i = 1; i <= 6; ++i) color(i) = 1 + i % 2;
        write_color(color, "color.dat");
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Writing coloring to file and terminating..."), std::string::npos) << r.out;
    const std::string text = dir.read("color.dat");
    const std::string head =
        "Title = COLOR ONLY\n"
        "VARIABLES = \"X\", \"Y\", \"Z\", \"Color\"\n"
        "ZONE F=FEPOINT, N= 6 , E= 1 , ET=BRICK\n"
        "      0.10000000E+01      0.50000000E+00      0.00000000E+00       2\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("      0.60000000E+01      0.30000000E+01      0.10000000E+01       1\n"),
              std::string::npos);
    // Nodes 3 and 6 of the prism close the degenerate brick; a trailing blank is not written.
    const std::string element = "\n 1  2  3  3  4  5  6  6\n";
    EXPECT_TRUE(text.size() > element.size() && text.substr(text.size() - element.size()) == element) << text;
}

}  // namespace
}  // namespace tnw
