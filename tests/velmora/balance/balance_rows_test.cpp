/*
 * Tests two outputs: snow depths averaged onto nodes, and the series rows that the balance code
 * holds in file buffers until a step is accepted. The series tests switch a series on in the
 * global vr_data state, bind its buffer to a unit, write rows, flush, and only then read the file
 * back. That state outlasts a test, so the fixture switches the series off again afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "rt/units.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/balance/balance_series.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/results/output_services.h"

namespace tnw {
namespace {

namespace vd = vr_data;
using filebuffermod::FileBuffer;
using testing::TempDir;

// Two surface elements of plan areas 1 and 3 side by side: x from 0 to 1 and from 1 to 4, y from 0
// to 1. Porous-medium nodes 1..6 on one sheet, each with its own overland node 1..6.
void two_surface_elements() {
    vd::nln = 8;
    vd::nn = 6;
    vd::nnolf = 6;
    vd::nolfe = 2;
    const double xs[] = {0, 1, 4, 0, 1, 4};
    const double ys[] = {0, 0, 0, 1, 1, 1};
    for (auto* a : {&vd::x, &vd::y, &vd::z, &vd::elev}) a->allocate(6);
    vd::link_pm2olf.allocate(6);
    vd::link_olf2pm.allocate(6);
    for (int n = 1; n <= 6; ++n) {
        vd::x(n) = xs[n - 1];
        vd::y(n) = ys[n - 1];
        // Elevations differ from node to node (11 to 16), so a result built on another node's
        // ground level fails the later subtraction of elev(k).
        vd::z(n) = vd::elev(n) = 10.0 + n;
        vd::link_pm2olf(n) = 100 + n;
        vd::link_olf2pm(n) = n;
    }
    // Agrees with link_pm2olf: unknown 100 + n, less 101, plus 1, is overland node n, the index
    // link_olf2pm takes.
    vd::olf_s = 101;
    vd::inolf.allocate(4, 2);
    const int el[2][4] = {{1, 2, 5, 4}, {2, 3, 6, 5}};
    for (int e = 1; e <= 2; ++e)
        for (int j = 1; j <= 4; ++j) vd::inolf(j, e) = el[e - 1][j - 1];
    vd::iolf_id_elem.allocate(2);
    vd::iolf_id_elem(1) = 1;
    vd::iolf_id_elem(2) = 2;
    vd::snowdensity.allocate(2);
    vd::snowdensity(1) = 500.0;
    vd::snowdensity(2) = 250.0;
    vd::rho = 1000.0;
    vd::snowdepth.allocate(2);
    vd::snowcoverelev.allocate(6);
    vd::snowdepthswe.allocate(6);
    // With no array left over, the call under test has to build the nodal weights itself; node 2
    // must then hold 1 + 3 = 4.
    vd::rsnodearea.deallocate();
}

TEST(NodalSnow, AreaWeightedDepthsOverTheElementsAroundANode) {
    two_surface_elements();
    vd::snowdepth(1) = 0.4;
    vd::snowdepth(2) = 0.8;
    computerainandsnowmeltnodaloutputs();
    // Shared nodes 2 and 5: (1 x 0.4 + 3 x 0.8) / 4; water equivalent (0.5 x 0.4 + 3 x 0.25 x 0.8) / 4.
    for (int k : {2, 5}) {
        EXPECT_NEAR(vd::snowcoverelev(k) - vd::elev(k), 0.7, 1e-12);
        EXPECT_NEAR(vd::snowdepthswe(k), (0.2 + 0.6) / 4.0, 1e-12);
    }
    // A node on one element only takes that element's depth.
    EXPECT_NEAR(vd::snowcoverelev(1) - vd::elev(1), 0.4, 1e-12);
    EXPECT_NEAR(vd::snowcoverelev(3) - vd::elev(3), 0.8, 1e-12);
    EXPECT_NEAR(vd::snowdepthswe(6), 0.2, 1e-12);
    EXPECT_NEAR(vd::rsnodearea(2), 4.0, 1e-12);

    // No snow: the ground elevation and no water equivalent, the weights kept.
    vd::snowdepth.fill(0.0);
    computerainandsnowmeltnodaloutputs();
    for (int k = 1; k <= 6; ++k) {
        EXPECT_EQ(vd::snowcoverelev(k), vd::elev(k));
        EXPECT_EQ(vd::snowdepthswe(k), 0.0);
    }
}

// A buffer bound to a file of the temporary folder.
struct BoundFile {
    int unit = 0;
    std::string name;
    // Order matters: a unit number is reserved, the file is opened on it, and only then is the
    // buffer tied to that unit.
    void bind(FileBuffer& b, const std::string& file) {
        name = file;
        unit = newfileunitmod::getunit();
        rt::open(unit, file);
        b.openfilebuf(unit);
    }
};

struct SeriesFixture : ::testing::Test {
    TempDir dir;
    // Switches and arrays are reset together, since a series left on would find its arrays gone in
    // a later test. gtest runs this after a failed assertion too, so the reset does not depend on
    // a test reaching its end.
    void TearDown() override {
        vd::existbc_snowmelt = vd::existbc_rainsnowmelt = vd::existbc_reservoir = false;
        vd::existbc_reservoirspillway = vd::soil_water_balance = vd::exchange_for_olf_zones = false;
        vd::gowatervolumezone = vd::gowatervolumeselectarea = false;
        vd::numwallleakageoutput = 0;
        vd::swb_ndepths = 0;
        vd::resspilldata.deallocate();
        vd::resspillbuf.deallocate();
        vd::reservoirbuf.deallocate();
        vd::wallleakbuf.deallocate();
        vd::wallleakageoutput.deallocate();
        bc_data::nbc = 0;
        newfileunitmod::freeunitall();
    }
    // Units are released before the read, so all rows must be flushed before the first call.
    std::string file(const std::string& name) {
        newfileunitmod::freeunitall();
        return dir.read(name);
    }
};

TEST_F(SeriesFixture, EverySeriesKeepsOneRowPerAcceptedStep) {
    BoundFile snow, soil, wall, spill, res, exch;
    vd::existbc_snowmelt = true;
    snow.bind(vd::snowbalbuf, "snow.dat");
    vd::soil_water_balance = true;
    vd::swb_ndepths = 2;
    vd::stor_depth.allocate(2);
    vd::stor_depth(1) = 7.0;
    vd::stor_depth(2) = 8.0;
    soil.bind(vd::soilbalbuf, "soil.dat");
    vd::exchange_for_olf_zones = true;
    vd::nzones_oprop = 2;
    vd::exchange_fluid_olfz.allocate(2);
    vd::exchange_fluid_olfz(1) = 0.5;
    vd::exchange_fluid_olfz(2) = -0.25;
    exch.bind(vd::fluidexcholfbuf, "exch.dat");
    // A wall output over nodes 1 and 3, and an empty one.
    vd::numwallleakageoutput = 2;
    vd::wallleakageoutput.allocate(2);
    vd::wallleakageoutput(1).init("w1");
    vd::wallleakageoutput(1).pushback(1);
    vd::wallleakageoutput(1).pushback(3);
    vd::wallleakageoutput(2).init("w2");
    vd::wallleakagein.allocate(3);
    vd::wallleakageout.allocate(3);
    vd::wallleakagein(1) = 1.0;
    vd::wallleakagein(3) = 2.0;
    // Outflow is stored negative and printed positive. Entry 3 is not set and counts as 0, so
    // nodes 1 and 3 give 1 + 2 = 3 in and 0.5 out.
    vd::wallleakageout(1) = -0.5;
    vd::wallleakbuf.allocate(2);
    wall.bind(vd::wallleakbuf(1), "wall1.dat");
    BoundFile wall2;
    wall2.bind(vd::wallleakbuf(2), "wall2.dat");
    // The second condition is the only reservoir: it writes to the first reservoir buffer.
    vd::existbc_reservoir = true;
    bc_data::nbc = 2;
    bc_data::bc_type.allocate(2);
    bc_data::bc_type(1) = 1;
    // Type 28 marks the reservoir. The value arrays are indexed by condition, hence size 2 and
    // entry 2 below, while the buffers are indexed by counting reservoirs, hence size 1.
    bc_data::bc_type(2) = 28;
    for (auto* a : {&vd::reservoir_head, &vd::reservoir_dsdt, &vd::reservoir_storage,
                    &vd::reservoir_schedule_dsdt, &vd::reservoir_schedule_s}) {
        a->allocate(2);
        a->fill(0.0);
    }
    vd::reservoir_head(2) = 1.5;
    vd::reservoir_storage(2) = 20.0;
    vd::reservoirbuf.allocate(1);
    res.bind(vd::reservoirbuf(1), "res.dat");
    vd::existbc_reservoirspillway = true;
    vd::resspilldata.allocate(1);
    vd::resspillbuf.allocate(1);
    spill.bind(vd::resspillbuf(1), "spill.dat");
    auto& r = vd::resspilldata(1);
    // Clears the record before filling it. The last three flows give D = 1 + 0.5 + 0.25 = 1.75,
    // and O = -0.5 + 1.75 = 1.25, so the divisor of the relative error is 4 + 1.25 = 5.25.
    r = {};
    r.filled = true;
    r.inflow = 4.0;
    r.dsdt = 1.0;
    r.loss = -0.5;
    r.gate = 1.0;
    r.spillway = 0.5;
    r.overflow = 0.25;
    r.storage_init = 10.0;
    r.storage_end = 11.0;

    // The step is balanced twice (the first try was redone), then accepted and flushed.
    for (double t : {1.0, 2.0}) {
        vd::sim_time = t;
        vd::snow_depth = t;
        r.filled = true;
        // The second write has to replace the row of time 1 instead of following it: the files
        // below hold time 2 alone.
        writebalanceseriesrows();
    }
    // The first flush writes the pending rows and carries storage_end into storage_init for the
    // next step. The second must find nothing pending and add no row.
    flushmbalflowfilebuffers();
    flushmbalflowfilebuffers();
    EXPECT_EQ(r.storage_init, 11.0);
    EXPECT_FALSE(r.filled);

    // The time field takes 23 characters, the length cut from the spillway row below, and each
    // value column takes 20.
    const std::string t2 = " 2.000000000000000E+000";
    EXPECT_EQ(file("snow.dat"), t2 + "   2.0000000000E+000   0.0000000000E+000   0.0000000000E+000"
                                     "   0.0000000000E+000   0.0000000000E+000\n");
    EXPECT_EQ(file("soil.dat"), t2 + "   0.0000000000E+000   0.0000000000E+000   7.0000000000E+000"
                                     "   8.0000000000E+000   0.0000000000E+000   0.0000000000E+000"
                                     "   0.0000000000E+000\n");
    EXPECT_EQ(file("exch.dat"), t2 + "   5.0000000000E-001  -2.5000000000E-001\n");
    // Inflow 3, outflow 0.5, net 2.5; the empty list 0, 0, 0.
    EXPECT_EQ(file("wall1.dat"), t2 + "   3.0000000000E+000   5.0000000000E-001   2.5000000000E+000\n");
    EXPECT_EQ(file("wall2.dat"), t2 + "   0.0000000000E+000   0.0000000000E+000   0.0000000000E+000\n");
    EXPECT_EQ(file("res.dat"), t2 + "   1.5000000000E+000   0.0000000000E+000   2.0000000000E+001"
                                    "   0.0000000000E+000   0.0000000000E+000\n");
    // D = 1.75, E = 4 - 1 - 0.5 + 1.75 = 4.25, O = 1.25, relative 2 x 4.25 / 5.25, percent 4.25 / 4.
    const std::string sp = file("spill.dat");
    EXPECT_EQ(sp.substr(0, 23), t2);
    // Compares the last four columns up to the line end: 8.5 / 5.25 = 1.619047619 and 100 x 4.25 /
    // 4 = 106.25.
    EXPECT_NE(sp.find("   1.7500000000E+000   4.2500000000E+000   1.6190476190E+000   1.0625000000E+002\n"),
              std::string::npos);
}

TEST_F(SeriesFixture, SpillwayWithoutNewValuesAndStoragesWithoutRows) {
    vd::existbc_reservoirspillway = true;
    vd::resspilldata.allocate(1);
    vd::resspillbuf.allocate(1);
    BoundFile spill;
    spill.bind(vd::resspillbuf(1), "spill.dat");
    vd::sim_time = 5.0;
    // The new record is not marked as filled, so its row consists of placeholders.
    writereservoirspillwayoutput();
    // A second record whose buffer holds nothing has its storage committed as well.
    vd::resspilldata.deallocate();
    vd::resspilldata.allocate(2);
    vd::resspilldata(1).storage_end = 3.0;
    vd::resspilldata(2).storage_end = 4.0;
    // Brings the row still pending from the write above to spill.dat, and commits the storage of
    // both records although only one spillway buffer exists.
    flushmbalflowfilebuffers();
    EXPECT_EQ(vd::resspilldata(1).storage_init, 3.0);
    EXPECT_EQ(vd::resspilldata(2).storage_init, 4.0);
    std::string expect = " 5.000000000000000E+000";
    // Sixteen columns of width 20: 13 blanks and the 7 characters of -9999.0.
    for (int k = 0; k < 16; ++k) expect += std::string(13, ' ') + "-9999.0";
    EXPECT_EQ(file("spill.dat"), expect + "\n");
}

}  // namespace
}  // namespace tnw
