/*
 * Tests the CSV output of heads and fluxes at chosen nodes. Heads go straight to a file named
 * after the nearest listed output time, and are skipped when that time is too far off. Fluxes go
 * through a buffer that keeps the rows of the latest step until it is flushed. The tests set up
 * three nodes in the global model state, call the writer and compare file names or whole file
 * contents.
 */
#include "velmora/balance/csv_series.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/file_units/newfileunitmod.h"
#include "velmora/bc/noflowconditions.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/results/output_services.h"

namespace tnw {
namespace {

namespace vd = vr_data;
using testing::TempDir;

// Three porous-medium nodes with heads; node 2 alone has an overland partner.
void three_nodes() {
    vd::nn = 3;
    // One unknown more than nodes: number 4 is kept for the overland partner of node 2.
    vd::nunk = 4;
    for (auto* a : {&vd::x, &vd::y, &vd::z, &vd::elev}) a->allocate(3);
    vd::hnew.allocate(4);
    for (int n = 1; n <= 3; ++n) {
        vd::x(n) = n;
        vd::y(n) = 0.5;
        vd::z(n) = vd::elev(n) = 2.0;
        // With elevation 2 the pressure head is 0.25 + n, so nodes 1 and 3 give 1.25 and 3.25.
        vd::hnew(n) = 2.25 + n;
    }
    vd::prefix = "run";
    vd::saturated = false;
    vd::steady_state = false;
    // An output time matches within half of this, 0.1: time 2.05 is 0.05 from 2 and is written.
    vd::deltamin = 0.2;
    // The porous medium alone unless a test adds a domain.
    vd::fractures = vd::dual_continuum = vd::overland_flow = false;
    vd::channelsexist = vd::wellsexist = vd::tilesexist = false;
}

void head_entry(std::vector<double> times, std::string dir = ".") {
    vd::numcsvheadoutput = 1;
    vd::csvheadoutput.allocate(1);
    auto& o = vd::csvheadoutput(1);
    o.name = "set";
    o.outdir = dir;
    o.nodes.allocate(2);
    // Node 2 is left out, so the second row belongs to node 3 and a mix-up of list position and
    // node number shows.
    o.nodes(1) = 1;
    o.nodes(2) = 3;
    o.times.allocate(static_cast<int>(times.size()));
    for (int i = 1; i <= o.times.size(); ++i) o.times(i) = times[i - 1];
}

TEST(CsvHeads, NearestOutputTimeNamesTheFile) {
    TempDir dir;
    three_nodes();
    struct Case {
        std::vector<double> times;
        double t;
        const char* file;  // empty: nothing written
    };
    std::vector<double> ten;
    // Ten output times make the index in the file name two digits wide, so time 2 gives 02.
    for (int i = 1; i <= 10; ++i) ten.push_back(i);
    const Case cases[] = {
        {{1.0, 2.0, 3.0}, 2.05, "runo.head_node.set.2.csv"},
        {{1.0, 2.0, 3.0}, 1.5, ""},                           // 0.5 from both: beyond deltamin / 2
        {{1.0, 1.1, 3.0}, 1.05, "runo.head_node.set.1.csv"},  // a tie takes the earlier time
        {{1.0, 2.0, 3.0}, 0.95, "runo.head_node.set.1.csv"},  // before the first time
        {{1.0, 2.0, 3.0}, 3.05, "runo.head_node.set.3.csv"},
        {ten, 2.0, "runo.head_node.set.02.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        // Empties the folder so that the file count below belongs to this case alone.
        for (const auto& f : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(f);
        head_entry(c.times);
        vd::sim_time = c.t;
        writecsvheadoutput(1);
        std::vector<std::string> names;
        for (const auto& f : std::filesystem::directory_iterator(dir.path()))
            names.push_back(f.path().filename());
        if (*c.file == 0) {
            EXPECT_TRUE(names.empty());
        } else {
            ASSERT_EQ(names.size(), 1u);
            EXPECT_EQ(names[0], c.file);
        }
    }
    // Steady state: index 1 whatever the times; pressure heads of a saturated run.
    for (const auto& f : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(f);
    head_entry(ten);
    vd::steady_state = true;
    vd::saturated = true;
    // Far from all ten listed times, yet a file is expected. Its index is a plain 1, without the
    // padding ten times would otherwise bring, and the rows carry 55 as their time.
    vd::sim_time = 55.0;
    writecsvheadoutput(1);
    vd::steady_state = vd::saturated = false;
    EXPECT_EQ(dir.read("runo.head_node.set.1.csv"),
              "time,x,y,z,pressure_head_pm\r\n55,1,0.5,2,1.25\r\n55,3,0.5,2,3.25\r\n");
}

TEST(CsvHeads, MissingDirectoryStopsTheRun) {
    TempDir dir;
    three_nodes();
    head_entry({1.0}, "nowhere");
    vd::sim_time = 1.0;
    // The writer ends the process when it cannot open its file, so it runs in a child whose exit
    // status and output can be examined.
    const auto r = testing::run_in_child([] { writecsvheadoutput(1); });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE((r.out + r.err).find("Failed to open file: nowhere/runo.head_node.set.1.csv"),
              std::string::npos)
        << r.out << r.err;
}

TEST(CsvFlux, BlockOfLinesWithAnEmptyFieldWhereADomainHasNoUnknown) {
    TempDir dir;
    three_nodes();
    testing::noflowconditions();
    vd::overland_flow = true;
    vd::olf_scheme = 1;
    vd::link_pm2olf.allocate(3);
    // Node 1 gets no overland unknown, so its row ends in an empty field after the last comma,
    // while node 2 prints a 0 there.
    vd::link_pm2olf(2) = 4;
    vd::numcsvfluxoutput = 1;
    vd::csvfluxoutput.allocate(1);
    vd::csvfluxoutput(1).init("pts");
    vd::csvfluxoutput(1).pushback(1);
    vd::csvfluxoutput(1).pushback(2);
    vd::csvfluxnodebuf.allocate(1);
    const int unit = newfileunitmod::getunit();
    // The line ending belongs to the unit, so it is chosen at opening; the buffered rows then end
    // in CR LF.
    rt::open(unit, "flux.csv", rt::OpenOptions{.line_end = rt::LineEnd::crlf});
    vd::csvfluxnodebuf(1).openfilebuf(unit);
    for (double t : {1.0, 2.5}) {
        vd::sim_time = t;
        // Each call replaces the rows still waiting, so after times 1 and 2.5 only the two rows of
        // 2.5 are flushed.
        writecsvfluxoutput();
    }
    flushmbalflowfilebuffers();
    newfileunitmod::freeunitall();
    vd::overland_flow = false;
    vd::olf_scheme = 0;
    vd::numcsvfluxoutput = 0;
    // No flow condition is present: every flux is 0.
    EXPECT_EQ(dir.read("flux.csv"), "2.5,1,1,0.5,2,0,\r\n2.5,2,2,0.5,2,0,0\r\n");
}

}  // namespace
}  // namespace tnw
