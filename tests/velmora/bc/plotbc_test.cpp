// Plot zones and CSV files of the conditions at output times.
#include "velmora/bc/plotbc.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "flowbcfixture.h"
#include "rt/format.h"
#include "rt/listio.h"
#include "rt/units.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "tnwcommon/strings/stringhelpersmod.h"

namespace tnw::testing {
namespace {

using namespace vr_data;

// The expected text goes through the rt formatting, so the comparisons pin down which value stands
// where and not how its digits are laid out. Plot files have one value to a line.
std::string ff(double v) {
    return rt::list_text(v) + "\n";
}
// The CSV counterpart of ff: no line end, since the values are joined by commas.
std::string g0(double v) {
    return rt::fmt("(G0)", v);
}

class PlotBc : public FlowBcTest {
  protected:
    // Two species, the second the temperature; concentrations 10 u and 100 u.
    void species() {
        transport = true;
        nspeciesmob = 2;
        spname.allocate(2);
        spname(1) = "Tracer";
        spname(2) = "Heat";
        is_temperature.allocate(2);
        is_temperature(1) = 0;
        is_temperature(2) = 1;
        // The size depends on nunk, so the column must be built before this is called. The second
        // species follows the first as a block: unknown 5 has 50 at index 5 and 500 at nunk + 5.
        cnew.allocate(2 * nunk);
        for (int u = 1; u <= nunk; ++u) {
            cnew(u) = 10.0 * u;
            cnew(nunk + u) = 100.0 * u;
        }
    }
    // A two-layer block column in the given form with the conditions; nodes 5 and 6 carry
    // overland unknowns at set-up, and node 6 loses its own afterwards.
    void surfacecolumn(const std::vector<BcCondition>& cs, bool headform) {
        overland_flow = true;
        olf_scheme = 1;
        makecolumn(ColumnKind::block, 2);
        // Both links must stand while the conditions are read, so that the surface set is set up
        // with two nodes.
        link_pm2olf(5) = 5;
        link_pm2olf(6) = 6;
        BcFile f;
        f.conditions = cs;
        writebcfileforprefix("run", f);
        read_bc();
        fillsystem(headform);
        // Removed only after the reading. The condition still lists node 6, but the output finds
        // no unknown for it.
        link_pm2olf(6) = 0;
    }
    // The index is the condition's place in the list given to surfacecolumn, counted from 1. The
    // caller closes the unit before reading the file.
    int openplot(int ibc, const std::string& file) {
        const int unit = newfileunitmod::getunit();
        rt::open(unit, file);
        bc_data::plotbc_unit(ibc) = unit;
        return unit;
    }
};

TEST_F(PlotBc, ZonesCarryTheCoordinatesOnceAndEveryBlockHoldsEachNode) {
    writenodeset("run", "pair", {1, 5});
    writenodeset("run", "surf", {5, 6});
    BcCondition h = flowcondition("held", 1, "pair", 1.0);
    h.plot = true;
    BcCondition s = flowcondition("surf", 11, "surf", 1.0);  // overland nodes; 6 loses its unknown
    s.domain = 4;
    s.plot = true;
    BcCondition c = flowcondition("mass", 34, "pair", 1.0);
    // Makes this a transport condition: the flow output passes it over and the transport output
    // writes it.
    c.equation = 2;
    c.plot = true;
    surfacecolumn({h, s, c}, false);
    species();
    if (!qbc_nodalmassflux.allocated()) qbc_nodalmassflux.allocate(nunk);
    // Each array gets its own pattern, so a block taken from the wrong one shows: node 5 has 5.5,
    // -5 and 15.
    for (int u = 1; u <= nunk; ++u) {
        qbc_head(u) = u + 0.5;
        qbc_fluxnodal(u) = -u;
        qbc_nodalmassflux(u) = 3.0 * u;
    }
    const int u1 = openplot(1, "held.dat");
    const int u2 = openplot(2, "surf.dat");
    const int u3 = openplot(3, "mass.dat");
    sim_time = 5.0;
    plotflowbcattime();
    plottransportbcattime();
    // A second flow output without a transport output: the first two files get a second zone,
    // while mass.dat keeps one.
    sim_time = 7.5;
    plotflowbcattime();
    for (int u : {u1, u2, u3}) rt::close(u);

    // Later zones take variables 1 to 3, the coordinates, from the first zone and therefore must
    // not repeat them.
    auto zone = [](const std::string& name, double t, int n, bool first) {
        return "ZONE T=\"" + name + "\", SOLUTIONTIME=" + stringhelpersmod::tostring_r8(t) +
               ", I=" + std::to_string(n) +
               (first ? ", DATAPACKING=BLOCK\n" : ", DATAPACKING=BLOCK, VARSHARELIST=([1,2,3])\n");
    };
    // Block packing lists one variable for all nodes before the next, so the loop over the nodes
    // is the inner one.
    auto coords = [&](std::initializer_list<int> nodes) {
        std::string t;
        for (const auto& [title, a] : {std::pair{"# X\n", &x}, {"# Y\n", &y}, {"# Z\n", &z}}) {
            t += title;
            for (int n : nodes) t += ff((*a)(n));
        }
        return t;
    };
    // Update form: the head is the pressure head plus the elevation.
    auto heldzone = [&](double t, bool first) {
        std::string z = zone("held", t, 2, first) + (first ? coords({1, 5}) : "") + "# Head\n" +
                        ff(hnew(1) + elev(1)) + ff(hnew(5) + elev(5)) + "# Flux\n" + ff(1.5) + ff(5.5) +
                        "# Conc Tracer\n" + ff(10.0) + ff(50.0) + "# Temperature Heat\n" + ff(100.0) +
                        ff(500.0);
        return z;
    };
    EXPECT_EQ(dir.read("held.dat"), heldzone(5.0, true) + heldzone(7.5, false));
    const double nd = -99999.0;  // the condition's no-data value stands for node 6
    // Node 6 keeps its place in each block with the no-data value, because the zone header
    // announces two nodes.
    auto surfzone = [&](double t, bool first) {
        return zone("surf", t, 2, first) + (first ? coords({5, 6}) : "") + "# Head\n" +
               ff(hnew(5) + elev(5)) + ff(nd) + "# Flux\n" + ff(-5.0) + ff(nd) + "# Conc Tracer\n" +
               ff(50.0) + ff(nd) + "# Temperature Heat\n" + ff(500.0) + ff(nd);
    };
    EXPECT_EQ(dir.read("surf.dat"), surfzone(5.0, true) + surfzone(7.5, false));
    // A transport condition: its first species as "# Conc" and no species blocks.
    EXPECT_EQ(dir.read("mass.dat"), zone("mass", 5.0, 2, true) + coords({1, 5}) + "# Conc\n" + ff(10.0) +
                                        ff(50.0) + "# Flux\n" + ff(3.0) + ff(15.0));
}

TEST_F(PlotBc, CsvFilesAreNumberedAcrossConditionsAndSkipNodesWithoutUnknowns) {
    writenodeset("run", "pair", {1, 5});
    writenodeset("run", "surf", {5, 6});
    BcCondition a = flowcondition("a", 1, "pair", 1.0);
    BcCondition b = flowcondition("b", 11, "surf", 1.0);
    b.domain = 4;
    BcCondition c = flowcondition("c", 1, "pair", 1.0);
    for (auto* k : {&a, &b, &c}) k->csv = true;
    surfacecolumn({a, b, c}, true);
    outputtimeindexwidth = 4;
    // One counter serves all conditions: three files per call give 1 to 3, then 4 to 6, so the
    // second file of condition a is 0004.
    ipbccsv = 0;
    for (int u = 1; u <= nunk; ++u) qbc_head(u) = 0.25 * u;
    plotflowbcattime();
    plotflowbcattime();
    for (const char* name : {"runo.Bc.a.0001.csv", "runo.Bc.b.0002.csv", "runo.Bc.c.0003.csv",
                             "runo.Bc.a.0004.csv", "runo.Bc.b.0005.csv", "runo.Bc.c.0006.csv"})
        EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
    // Head form: the stored value is the head. Lines end in CR-LF.
    auto line = [&](int n) {
        return g0(x(n)) + "," + g0(y(n)) + "," + g0(z(n)) + "," + g0(0.25 * n) + "," + g0(hnew(n)) + "\r\n";
    };
    EXPECT_EQ(dir.read("runo.Bc.a.0004.csv"), "X,Y,Z,Flux,Total_Head\r\n" + line(1) + line(5));
    // Node 6 has no line at all here, whereas the plot zone fills its place with the no-data
    // value.
    EXPECT_EQ(dir.read("runo.Bc.b.0002.csv"), "X,Y,Z,Flux,Total_Head\r\n" + g0(x(5)) + "," + g0(y(5)) + "," +
                                                  g0(z(5)) + "," + g0(qbc_fluxnodal(5)) + "," + g0(hnew(5)) +
                                                  "\r\n");
    // Species columns in transport runs.
    species();
    // Writes a single condition directly with the flux array passed in, and takes the next number,
    // 7, from the same counter.
    plotbcnodelistcsv(1, qbc_head);
    // The last two characters of each earlier line are its CR-LF; they are cut off so that the
    // species values can be appended before the line end.
    EXPECT_EQ(dir.read("runo.Bc.a.0007.csv"),
              "X,Y,Z,Flux,Total_Head,Concentration_Tracer,Temperature_Heat\r\n" +
                  line(1).substr(0, line(1).size() - 2) + "," + g0(10.0) + "," + g0(100.0) + "\r\n" +
                  line(5).substr(0, line(5).size() - 2) + "," + g0(50.0) + "," + g0(500.0) + "\r\n");
}

}  // namespace
}  // namespace tnw::testing
