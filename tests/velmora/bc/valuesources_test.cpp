// Every value source of a condition as the flow conditions apply it: a nodal flux on two nodes and
// a face flux on a vertical side face take the value looked up for their node or face, the face
// shared among its four nodes; second values and the scale factors on the same road.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "flowbcfixture.h"
#include "tnwcommon/raster/rasterfixture.h"
#include "velmora/bc/setbc.h"

namespace tnw::testing {
namespace {

using namespace vr_data;

// A raster over -0.25..2.25 in both map coordinates with pixels of 0.5 whose centres fall on the
// nodes and face centres of the column; pixel value f(a, b).
void writegrid(const std::string& name, const std::function<double(double, double)>& f) {
    RasterSpec s;
    s.nx = s.ny = 5;
    s.gt = {-0.25, 0.5, 0.0, 2.25, 0.0, -0.5};
    s.nodata = -9999.0;
    fill_centres(s, f);
    write_geotiff(name, s);
}

double plane(double a, double b) {
    return a + 10.0 * b;
}

// Inverse distance (power 1) between the points (0, 0) of value 0 and (4, 0) of value 4.
double idw(double x, double y) {
    const double w1 = 1.0 / std::hypot(x, y), w2 = 1.0 / std::hypot(x - 4.0, y);
    return 4.0 * w2 / (w1 + w2);
}

// Nodal flux on the nodes 10 (1, 0, 2) and 11 (1, 1, 2) of a two-layer block column; face flux on
// the side x = 1 of element 2 (nodes 6, 7, 10, 11, centre (1, 0.5, 1.5), area 1).
class ValueSources : public FlowBcTest {
  protected:
    void SetUp() override {
        FlowBcTest::SetUp();
        writenodeset("run", "pair", {10, 11});
        writefaceset("run", "side", {{2, 6}});
        writegrid("plane.tif", plane);
    }
    static BcCondition nodal() {
        BcCondition c = flowcondition("nodal", 11, "pair", 0.0);
        c.parameters[0] = 1e30;   // injection runs below this old head
        c.parameters[3] = -1e30;  // extraction runs above this one
        c.parameters[4] = -10.0;  // no reduction at the column's pressure heads
        c.parameters[5] = -9.0;
        return c;
    }
    static BcCondition face() { return flowcondition("face", 10, "side", 0.0); }
};

struct SourceCase {
    const char* what;
    // Gives the condition (nodal: true) its value source.
    std::function<void(BcCondition&, bool nodal)> source;
    double node10, node11, face;
};

TEST_F(ValueSources, EachSourceFeedsANodeAndAFaceCondition) {
    auto times = [](BcCondition& c, std::vector<double> t) {
        c.times = std::move(t);
        c.values.clear();
    };
    auto raster = [&](int code) {
        return [=](BcCondition& c, bool) {
            times(c, {0.0, 10.0});
            c.source = code;
            c.rasters = {"plane.tif", "none"};
            c.bands = {1, 1};
        };
    };
    writebcdatafile("nodes.dat", {1.5, -2.5});
    writebcdatafile("face.dat", {4.0});
    writebcdatafile("nodes2.dat", {3.5, -0.5});
    writebcdatafile("face2.dat", {8.0});
    writefielddatafile("points.fd", {{{0.0, 0.0, 0.0}}, {{4.0, 0.0, 4.0}}});
    writemappingfile("nodes.map", 3, {{{1, 3}, {0.5, 2.0}}, {{2}, {1.0}}});
    // Mapping rows belong to the nodes of the condition's list (four for one face); a face asks
    // for the row at its own position.
    writemappingfile("face.map", 3, {{{2, 3}, {1.0, 1.0}}, {{1}, {9.0}}, {{1}, {9.0}}, {{1}, {9.0}}});
    writevaluelines("sources.dat", {{10.0}, {20.0}, {30.0}});
    writevaluelines("table.dat", {{0.0, 2.0}, {10.0, 4.0}});
    const SourceCase cases[] = {
        {"panel values interpolated in time",
         [&](BcCondition& c, bool) {
             c.times = {0.0, 10.0, 20.0};
             c.values = {2.0, 4.0, 6.0};
             c.interpolate = true;
         },
         3.0, 3.0, 3.0},
        {"data file, item by item",
         [&](BcCondition& c, bool n) {
             times(c, {0.0, 10.0});
             c.source = 2;
             c.files = {n ? "nodes.dat" : "face.dat", "none"};
         },
         1.5, -2.5, 4.0},
        {"data file panels interpolated (code 8)",
         [&](BcCondition& c, bool n) {
             times(c, {0.0, 10.0, 20.0});
             c.source = 8;
             c.files = {n ? "nodes.dat" : "face.dat", n ? "nodes2.dat" : "face2.dat", "none"};
             c.interpolate = true;
         },
         2.5, -1.5, 6.0},
        {"raster in x-y", raster(3), plane(1, 0), plane(1, 1), plane(1, 0.5)},
        {"raster in x-z", raster(4), plane(1, 2), plane(1, 2), plane(1, 1.5)},
        {"raster in y-z", raster(5), plane(0, 2), plane(1, 2), plane(0.5, 1.5)},
        {"field data",
         [&](BcCondition& c, bool) {
             times(c, {0.0, 10.0});
             c.source = 6;
             c.files = {"points.fd", "none"};
         },
         idw(1, 0), idw(1, 1), idw(1, 0.5)},
        {"mapping onto another run",
         [&](BcCondition& c, bool n) {
             times(c, {0.0, 10.0});
             c.source = 7;
             c.mapping = n ? "nodes.map" : "face.map";
             c.datain = "sources.dat";
         },
         65.0, 20.0, 50.0},
        {"time-value file",
         [&](BcCondition& c, bool) {
             times(c, {});
             c.source = 9;
             c.npanel = 3;
             c.tvfile = "table.dat";
             c.interpolate = true;
         },
         3.0, 3.0, 3.0},
        {"constant scale factor",
         [&](BcCondition& c, bool) {
             c.values = {3.0, 3.0};
             c.parameters[10] = 2.0;
         },
         6.0, 6.0, 6.0},
        {"scale table in time, replacing the constant",
         [&](BcCondition& c, bool) {
             c.values = {3.0, 3.0};
             c.parameters[10] = 2.0;
             c.tvscale.push(0.0, 1.5);
             c.tvscale.push(100.0, 1.5);
         },
         4.5, 4.5, 4.5},
        {"x-z raster scaled by a raster in x-y",
         [&](BcCondition& c, bool n) {
             raster(4)(c, n);
             c.charparam2 = "plane.tif";
         },
         plane(1, 2) * plane(1, 0), plane(1, 2) * plane(1, 1), plane(1, 1.5) * plane(1, 0.5)},
    };
    for (bool headform : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (headform ? " / head form" : " / update form"));
            BcCondition n = nodal(), f = face();
            c.source(n, true);
            c.source(f, false);
            build(ColumnKind::block, 2, {n, f}, headform);
            const Snapshot before = snapshot();
            setbc();
            EXPECT_NEAR(qbc_fluxnodal(10), c.node10, 1e-12);
            EXPECT_NEAR(qbc_fluxnodal(11), c.node11, 1e-12);
            for (int u : {6, 7, 10, 11}) EXPECT_NEAR(qbc_flux(u), 0.25 * c.face, 1e-12) << u;
            // The right-hand side takes both and nothing else.
            for (int u = 1; u <= nunk; ++u) {
                double add = (u == 6 || u == 7 || u == 10 || u == 11) ? 0.25 * c.face : 0.0;
                if (u == 10) add += c.node10;
                if (u == 11) add += c.node11;
                EXPECT_NEAR(gb(u) - before.arrays.at("gb")[u - 1], add, 1e-12) << u;
            }
        }
}

TEST_F(ValueSources, SecondValuesOfARiverFromDataFilesAndRasterPairs) {
    writegrid("half.tif", [](double, double) { return 0.5; });
    writebcdatafile("river.dat", {1.25, 2.0}, {0.5, 4.0});
    BcCondition file = flowcondition("fromfile", 14, "pair", 0.0);
    file.source = 2;
    file.values.clear();
    file.values2.clear();
    file.files = {"river.dat", "none"};
    BcCondition pair = flowcondition("rasters", 14, "pair", 0.0);
    pair.source = 3;
    pair.values.clear();
    pair.values2.clear();
    pair.rasters = {"plane.tif", "none"};
    pair.bands = {1, 1};
    pair.rasters2 = {"half.tif", "none"};
    pair.bands2 = {1, 1};
    pair.parameters[10] = 2.0;  // scales the stage, never the conductance
    struct Case {
        BcCondition c;
        double stage10, cond10, stage11, cond11;
    };
    const Case cases[] = {
        {file, 1.25, 0.5, 2.0, 4.0},
        {pair, 2.0 * plane(1, 0), 0.5, 2.0 * plane(1, 1), 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.c.name);
        build(ColumnKind::block, 2, {c.c}, true);
        setbc();
        EXPECT_NEAR(qbc_simpleriver(10), -c.cond10 * (hnew(10) - c.stage10), 1e-12);
        EXPECT_NEAR(qbc_simpleriver(11), -c.cond11 * (hnew(11) - c.stage11), 1e-12);
    }
}

}  // namespace
}  // namespace tnw::testing
