// Models with one damaged value each (a node, element or zone number out of range, a count the
// files cannot hold, a switch or start value no run can use, a real that is not a number or lies
// beyond what its kind can mean): the tnw binary, run on a copy of each, stops with an input error
// that names the file, the item and the value, exit status 1, leaves every input file as it was
// and stays within a small multiple of the program's own footprint.
//
// The models are in data/<case>/, each with the batch file naming it; every run works on a copy in
// a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/tempdir.h"

namespace tnw {
namespace {

namespace fs = std::filesystem;

struct TnwRun {
    bool exited = false;
    int status = -1;
    std::string out;
    long peak_kb = 0;  // largest resident set of the run
};

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs tnw in the current folder on one thread, standard input closed, both outputs to one file.
TnwRun run_tnw() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open("tnw_output.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::setenv("OMP_NUM_THREADS", "1", 1);
        ::execl(TNW_BINARY, "tnw", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    TnwRun r;
    int st = 0;
    rusage use{};
    if (pid < 0 || ::wait4(pid, &st, 0, &use) != pid) return r;
    r.exited = WIFEXITED(st);
    r.status = r.exited ? WEXITSTATUS(st) : WTERMSIG(st);
    r.peak_kb = use.ru_maxrss;
    r.out = slurp("tnw_output.txt");
    fs::remove("tnw_output.txt");
    return r;
}

// The resident set of the program when it stops at once (its model file is missing): every run
// of a model takes at least this.
long footprint_kb() {
    static const long kb = [] {
        testing::TempDir dir;
        dir.write("batch.pfx", "missing\n");
        return run_tnw().peak_kb;
    }();
    return kb;
}

std::map<std::string, std::string> contents(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = slurp(e.path());
    return files;
}

struct Damage {
    const char* model;    // folder under data/
    const char* message;  // the part of the input error that names file, item and value
};

class DamagedModel : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedModel, StopsWithAnInputErrorAndLeavesItsFiles) {
    const Damage& d = GetParam();
    const fs::path source = fs::path(TNW_TEST_DATA_DIR) / d.model;
    ASSERT_TRUE(fs::is_directory(source)) << source;
    const long base = footprint_kb();
    testing::TempDir dir;
    fs::copy(source, dir.path(), fs::copy_options::recursive);
    // The solute file is kept in the repository as "ao.solutes"; the model reads it as "ao.species".
    if (fs::exists(dir.path() / "ao.solutes"))
        fs::rename(dir.path() / "ao.solutes", dir.path() / "ao.species");
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
    const auto before = contents(dir.path());

    const TnwRun r = run_tnw();
    ASSERT_TRUE(r.exited) << "killed by signal " << r.status << "\n" << r.out;
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("*** INPUT ERROR, HALTING EXECUTION ***"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(d.message), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("NORMAL EXIT"), std::string::npos) << r.out;

    auto after = contents(dir.path());
    for (const auto& [name, bytes] : before) {
        ASSERT_TRUE(after.count(name)) << name << " is gone";
        EXPECT_TRUE(after[name] == bytes) << name << " changed";
    }
    EXPECT_LE(r.peak_kb, 4 * base) << "peak " << r.peak_kb << " kB, the program alone " << base << " kB";
}

const Damage damages[] = {
    // Zone numbers of the elements of every domain.
    {"B01-has-nlterms", "Zone of element 1 is 100000000, outside 1..1, in file ao.elements_pm"},
    {"B02-conductance-form", "Zone of element 2 is 2147483640, outside 1..1, in file ao.elements_pm"},
    {"B03-nodal-volumes", "Zone of element 1 is 3, outside 1..1, in file ao.elements_pm"},
    {"B04-welltileprop", "Zone of well element 1 is 2, outside 1..1, in file ao.elements_well"},
    {"B08-computefriction",
     "Zone of overland element 1 is 2147483640, outside 1..2, in file ao.elements_olf"},
    {"P01-computefriction-overland-zone",
     "Zone of overland element 1 is 100000000, outside 1..2, in file ao.elements_olf"},
    {"P06-chanprop-channel-zone",
     "Zone of channel element 2 is 2147483647, outside 1..2, in file ao.elements_chan"},
    // Element incidences, and a record shaped by a damaged count.
    {"B05-mark-overland-nodes", "Node of overland element 2 is 52, outside 1..27, in file ao.elements_olf"},
    {"B06-mark-overland-nodes-count",
     "Input error reading file ao.elements_olf: Overland element incidences (record 3) holds 2720 bytes, not "
     "the "
     "2040 of its counts"},
    {"B09-mark-well-nodes", "Node of well element 2 is 131082, outside 1..45, in file ao.elements_well"},
    // Node links between the domains, both ways.
    {"B07-mark-inactive-nodes",
     "Unknown of the dual-continuum node at porous-medium node 3 is -2147483648, outside 28..54, in file "
     "ao.coordinates_dual"},
    {"B10-add-to-clist",
     "Unknown of the overland node at porous-medium node 14 is 1048576, outside 37..48, in file "
     "ao.coordinates_olf"},
    {"P08-mark-overland-nodes-mapping",
     "Unknown of the overland node at porous-medium node 21 is -2, outside 28..36, in file "
     "ao.coordinates_olf"},
    {"P05-mark-well-nodes-count",
     "Unknown of the well node at porous-medium node 1 is 364, outside 364..363, in file "
     "ao.coordinates_well"},
    {"B11-save-nprop-heads",
     "Porous-medium node of well node 4 is -2, outside 1..492, in file ao.coordinates_well"},
    {"B12-initial-heads",
     "Porous-medium node of dual-continuum node 42 is 2147483640, outside 1..45, in file "
     "ao.coordinates_dual"},
    {"B14-global-assembly-dual",
     "Porous-medium node of dual-continuum node 25 is 2139029529, outside 1..27, in file "
     "ao.coordinates_dual"},
    {"B13-exchfluxnodes",
     "Porous-medium node of overland node 5 is 1000000, outside 1..27, in file ao.coordinates_olf"},
    {"P02-initial-heads-overland-mapping",
     "Porous-medium node of overland node 1 is 67108881, outside 1..20, in file ao.coordinates_olf"},
    // Counts of the general model file and its side files, before they size anything.
    {"M01-exchfluxnodes-count",
     "Input error reading file ao.gen: Exchange flux node set count = 2147483647 needs 231928233876 bytes "
     "but 632 "
     "remain in the file"},
    {"M02-exchfluxnodes-count-1e8",
     "Input error reading file ao.gen: Exchange flux node set count = 100000000 needs"},
    {"M03-iaja-size", "Input error reading file ao.siz: nja = 2147483647 is more than 3968"},
    {"M05-fluid-volume-elements",
     "Input error reading file ao.gen: Fluid volume set count = 2147483640 needs"},
    {"Q01-fluidvolume-count", "Input error reading file ao.gen: Fluid volume set count = 1073741824 needs"},
    {"Q02-timevaryingmask-count",
     "Input error reading file ao.gen: TimeVaryingMask index count = 1073741824 needs"},
    {"Q03-nodalmassstorage-count",
     "Input error reading file ao.gen: Nodal mass storage set count = 100000000 needs"},
    {"Q04-mixing-cell-count", "Input error reading file ao.hmc: number of output zones = 1073741824 needs"},
    {"Q05-polygontracking-count", "Input error reading file ao.gen: Tracked area count = 1073741824 needs"},
    {"Q06-temperature-raster-count",
     "Input error reading file ao.gen: Conductivity-from-temperature raster count = 1073741824 (record 185) "
     "needs"},
    {"P04-setup-iaja-gen-count",
     "Input error reading file ao.gen: Fracture element count of a model without fractures = 1 (record 125) "
     "is "
     "outside 0..0"},
    // Species numbers, format codes, switches and solver counts of the general model file; start values.
    {"M04-fluid-property-tables", "Species number imagnesium is 11957356, outside 0..1, in file ao.gen"},
    {"P07-perturbconcentrations-gen-switch",
     "Concentration noise (apply_cnoise) is on in a model without transport, in file ao.gen"},
    {"P09-format-internal-check",
     "Balance number format (mass_balance_format) is 7, outside 1..3, in file ao.gen"},
    {"P03-particle-trace-nan-start",
     "release time of the particle start on line 4 is nan, not a finite number, in file starts.txt"},
    {"V01-plume-moments-switch-without-transport",
     "Plume statistics (gostatplumeprops) is on in a model without transport, in file ao.gen"},
    {"V02-water-age-cv-mask-code-out-of-range",
     "Water age control volume mask of porous-medium node 37 is 9, outside -1..1, in file ao.gen"},
    {"V03-solver-vector-count-allocates",
     "Krylov vector count of the solver (north) is 1073741824, outside 1..1000, in file ao.gen"},
    // The damaged bytes are a single-precision NaN in the upper half of a double: 2.2e307.
    {"V04-nan-initial-head-accepted-in-a-defined-flow-model",
     "Initial head of unknown 3 is 2.24711642e+307, outside -1e+20..1e+20, in file ao.hi."},
    // A NaN in any record, where it is read.
    {"W02-output-time-nan",
     "Input error reading file ao.gen: the real at byte 40 of record 133 (at byte offset 1964, 80 bytes) is "
     "nan, not a finite number"},
    // Finite values outside what their kind can mean.
    {"W01-last-target-time-1e300",
     "Target time 48 in ao.gen is 1e+300: it must lie from the start time 0 on and below 1e+20."},
    {"W04-first-target-time-minus-1e300",
     "Target time 1 in ao.gen is -1e+300: it must lie from the start time 0 on and below 1e+20."},
    {"W03-water-age-fixed-age-minus-1e306",
     "Input error reading file ao.gen: the water age fixed age 4 (unknown 44) is -1.404447761611184E+306; it "
     "must be 0 or more."},
    {"W05-saturation-table-value-1e300",
     "Saturation of row 185 of the pressure-saturation table of zone 1 is 1e+300 in file ao.gen: it must be "
     "between 0 and 1."},
    {"W06-maximum-density-zero",
     "Maximum fluid density (rhomax) in ao.gen is 0: it must be greater than 0 and at most 1e+20."},
    {"W07-element-storage-1e300",
     "Specific storage of element 4 is 1e+300 in file ao.ElemStor_pm.0001: it must be at least 0 and at most "
     "1e+20."},
    {"W08-element-conductivity-1e306",
     "Hydraulic conductivity kxx of element 10 is 1.40444899e+306 in file ao.ElemK_pm.0001: it must be at "
     "least 0 and at most 1e+20."},
    {"W09-freundlich-coefficient-1e300",
     "Freundlich coefficient of species 1 (tracer) in zone 1 is 1e+300 in file ao.species: it must be at "
     "least "
     "0 and at most 1e+20."},
    {"W11-first-type-zone-node-count-minus-1",
     "Unknown of first-type transport zone 1, entry 3 is -1, outside 0..404, in file ao.gen"},
    {"W12-density-march-tolerance-minus-5",
     "Input error in file denmarch.in, line 6: ssd_dhdt_tolerance is -5; it must be a number greater than "
     "0."},
};

INSTANTIATE_TEST_SUITE_P(Models, DamagedModel, ::testing::ValuesIn(damages),
                         [](const ::testing::TestParamInfo<Damage>& i) {
                             std::string n = i.param.model;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

}  // namespace
}  // namespace tnw
