// The example models of scripts/run-example: each runs to its end without a warning and its result
// files hold what its report reads from them; the pumped well is an open borehole, and the
// particles' paths and travel times are those of the uniform flow up their column; the reader
// script of the binary result files reads every one of them as the library does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/examplemodels.h"
#include "support/flowcase.h"
#include "support/tempdir.h"
#include "support/vtkreader.h"
#include "tnwcommon/arrayfile/tnwbinaryfilemod.h"

namespace tnw {
namespace {

using namespace testing;

// Writes the named example in the working folder in a child process (the writer leaves its model
// in the state, which the next example must not inherit) and runs the program on it.
ChildResult write_and_run(const std::string& name) {
    const ChildResult written = run_in_child([&] {
        if (!write_example(name)) std::exit(1);
    });
    EXPECT_TRUE(written.exited && written.status == 0) << written.out << written.err;
    return run_program(TNW_BINARY);
}

// The particles of the age example, released at t = 0 from four points spread over the column's
// plan and up its height, move straight up at v = q / n = 0.1 / 0.25 = 0.4 m/d and leave at the
// top, z = 20 m. The trace file of each output time, every 10 d, holds one line per particle from
// its start to where it is then, z0 + v t or the outlet: the lines stand apart in the plan and
// grow from one file to the next. Each leaves after (20 - z0) / v on a path of 20 - z0.
void expect_particle_paths() {
    struct Start {
        double x, y, z;
    };
    const std::vector<Start> starts = {{2, 2, 0.5}, {8, 3, 4.5}, {5, 8, 9.5}, {2, 7, 14.5}};
    constexpr double v = 0.4, top = 20.0, tolerance = 1e-4;
    for (int k = 1; k <= 5; ++k) {
        char file[40];
        std::snprintf(file, sizeof file, "ao.particle_trace.%04d.vtk", k);
        SCOPED_TRACE(file);
        const VtkFile trace = readvtk(file);
        ASSERT_EQ(trace.lines.size(), starts.size());
        for (std::size_t p = 0; p < starts.size(); ++p) {
            const std::vector<int>& line = trace.lines[p];
            ASSERT_GE(line.size(), 2u) << "particle " << p + 1;
            auto point = [&](int i, int c) { return trace.points[static_cast<std::size_t>(3 * i + c)]; };
            const Start& s = starts[p];
            const double end = std::min(s.z + v * 10.0 * k, top);
            for (int i : {line.front(), line.back()}) {
                EXPECT_NEAR(point(i, 0), s.x, tolerance) << "particle " << p + 1;
                EXPECT_NEAR(point(i, 1), s.y, tolerance) << "particle " << p + 1;
            }
            EXPECT_NEAR(point(line.front(), 2), s.z, tolerance) << "particle " << p + 1 << " start";
            EXPECT_NEAR(point(line.back(), 2), end, tolerance)
                << "particle " << p + 1 << " at t = " << 10 * k;
        }
    }
    // Particle ID,Status,Exit Type,Exit Name,Travel Time,Travel Length
    std::ifstream csv("ao.particle_travel_time.csv");
    std::string row;
    std::getline(csv, row);
    std::size_t rows = 0;
    for (; std::getline(csv, row); ++rows) {
        std::vector<std::string> field;
        std::istringstream in(row);
        for (std::string f; std::getline(in, f, ',');) field.push_back(f);
        ASSERT_EQ(field.size(), 6u) << row;
        const std::size_t p = static_cast<std::size_t>(std::stoi(field[0])) - 1;
        ASSERT_LT(p, starts.size()) << row;
        const double length = top - starts[p].z;
        EXPECT_NEAR(std::stod(field[4]), length / v, 1e-9 * length / v) << row;
        EXPECT_NEAR(std::stod(field[5]), length, 1e-9 * length) << row;
    }
    EXPECT_EQ(rows, starts.size());
}

// The V-catchment is left out: it runs for about 10 s, and the v_catchment case runs its model.
TEST(Examples, RunWithoutAWarningAndReportTheirFiles) {
    for (const char* name : {"column", "pumped-well", "solute-column", "heat-column", "particles-age"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const ChildResult r = write_and_run(name);
        ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
        EXPECT_EQ((r.out + r.err).find("WARNING"), std::string::npos) << r.out << r.err;
        const ChildResult report = run_in_child([&] {
            std::string out;
            if (!report_example(name, out)) std::exit(1);
            std::fputs(out.c_str(), stdout);
        });
        EXPECT_TRUE(report.exited && report.status == 0)
            << "a result file the example's report reads is missing";
        // Every example says what its files show.
        EXPECT_NE(report.out, "") << "the report is empty";
        if (std::string(name) == "particles-age") expect_particle_paths();
    }
}

// An open borehole holds one head along its 10 m screen (the pipe's loss at 100 m^3/d is about a
// millimetre), below the aquifer's head at the well.
TEST(Examples, PumpedWellHoldsOneHeadAlongItsScreen) {
    TempDir dir;
    const ChildResult r = write_and_run("pumped-well");
    ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    const std::vector<double> well = read_values("ao.head_well.0001"),
                              aquifer = read_values("ao.head_pm.0001");
    ASSERT_EQ(well.size(), 3u);
    ASSERT_FALSE(aquifer.empty());
    const auto [lo, hi] = std::minmax_element(well.begin(), well.end());
    EXPECT_LT(*hi - *lo, 0.01) << "head along the screen from " << *lo << " to " << *hi << " m";
    // Drawn down below the held 20 m, and below the aquifer at its foot (node 1).
    EXPECT_LT(*hi, aquifer.front());
    EXPECT_LT(aquifer.front(), 20.0);
}

namespace bf = tnwbinaryfilemod;

// A binary file of the run's catalogue: "name,binary,placement,type,components,count,unit".
struct CataloguedFile {
    std::string name, type;
    int components = 0, count = 0;
};

std::vector<CataloguedFile> catalogued_binary_files() {
    std::vector<CataloguedFile> files;
    std::ifstream in("ao.tnw_output_files.txt");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string s; std::getline(fields, s, ',');) f.push_back(s);
        if (f.size() >= 6 && f[1] == "binary")
            files.push_back({f[0], f[3], std::stoi(f[4]), std::stoi(f[5])});
    }
    return files;
}

// The library's reading of a binary array file: its header, and its values item by item, the
// components of an item side by side.
std::vector<double> library_values(const std::string& file, bf::BinaryFileHeader& h) {
    h = bf::parsetnwbinfileheader(bf::readtnwbinfileheader(file));
    const int n = h.numvalues, c = h.numcomponents;
    std::vector<double> items(static_cast<std::size_t>(n) * c);
    auto gather = [&](auto& columns) {
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < c; ++k)
                items[static_cast<std::size_t>(i) * c + k] = columns[static_cast<std::size_t>(k) * n + i];
    };
    if (h.datatype == "R04") {
        std::vector<float> columns(items.size());
        if (n > 0) bf::read_r4_2d(file, n, bf::Span2<float>(columns.data(), n, c, 1, n));
        gather(columns);
    } else if (h.datatype == "R08") {
        std::vector<double> columns(items.size());
        if (n > 0) bf::read_r8_2d(file, n, bf::Span2<double>(columns.data(), n, c, 1, n));
        gather(columns);
    } else {
        std::vector<std::int32_t> columns(items.size());
        if (n > 0) bf::read_i4_1d(file, n, bf::Span1<std::int32_t>(columns.data(), n));
        gather(columns);
    }
    return items;
}

// The script's "--values" output: per file a comment line "# FILE: ..." and then its values, as
// the text of each file's rows.
std::map<std::string, std::string> values_by_file(const std::string& out) {
    std::map<std::string, std::string> by_file;
    std::string* current = nullptr;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# ", 0) == 0) {
            current = &by_file[line.substr(2, line.find(':') - 2)];
        } else if (current) {
            *current += line + "\n";
        }
    }
    return by_file;
}

// The reader script of the binary result files, scripts/tnwresult.py.
std::string reader_script() {
    return (std::filesystem::path(TNW_TEST_DATA_DIR).parent_path().parent_path().parent_path() / "scripts" /
            "tnwresult.py")
        .string();
}

ChildResult run_reader_script(std::vector<std::string> args) {
    args.insert(args.begin(), reader_script());
    return run_in_child([&] {
        std::vector<char*> a;
        for (std::string& s : args) a.push_back(s.data());
        a.push_back(nullptr);
        execv(a[0], a.data());
        std::_Exit(127);
    });
}

// The script in scripts/ run on every binary file that a run of each small example writes (as its
// catalogue lists them, the 4-byte and the multi-component ones among them) gives each file's values,
// exactly, as the library's reader does, in the type, components and count of the catalogue.
TEST(Examples, TheResultReaderScriptReadsEveryBinaryFileAsTheLibraryDoes) {
    ASSERT_TRUE(std::filesystem::exists(reader_script())) << reader_script();
    std::map<std::string, int> kinds_seen;  // "type x components" -> files
    for (const char* name : {"column", "pumped-well", "solute-column", "heat-column", "particles-age"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const ChildResult r = write_and_run(name);
        ASSERT_TRUE(r.exited && r.status == 0) << r.out << r.err;
        const std::vector<CataloguedFile> files = catalogued_binary_files();
        ASSERT_FALSE(files.empty());
        std::vector<std::string> args = {"--values"};
        for (const CataloguedFile& f : files) args.push_back(f.name);
        const ChildResult read = run_reader_script(args);
        ASSERT_TRUE(read.exited && read.status == 0) << "status " << read.status << ": " << read.err;
        const std::map<std::string, std::string> by_file = values_by_file(read.out);
        for (const CataloguedFile& f : files) {
            SCOPED_TRACE(f.name);
            bf::BinaryFileHeader h;
            const std::vector<double> expected = library_values(f.name, h);
            EXPECT_EQ(h.datatype, f.type == "real4" ? "R04" : f.type == "real8" ? "R08" : "I04");
            EXPECT_EQ(h.numcomponents, f.components);
            EXPECT_EQ(h.numvalues, f.count);
            ++kinds_seen[h.datatype + " x " + std::to_string(h.numcomponents)];
            ASSERT_TRUE(by_file.count(f.name)) << "the script printed nothing for it";
            std::istringstream rows(by_file.at(f.name));
            std::vector<double> got;
            for (std::string row; std::getline(rows, row);) {
                std::istringstream values(row);
                int in_row = 0;
                for (std::string v; values >> v; ++in_row) got.push_back(std::strtod(v.c_str(), nullptr));
                EXPECT_EQ(in_row, f.components) << "a row of the script's: " << row;
            }
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                // The script's decimal forms give back the stored value exactly.
                const double value = h.datatype == "R04" ? static_cast<float>(got[i]) : got[i];
                ASSERT_EQ(value, expected[i])
                    << "value " << i % f.components + 1 << " of item " << i / f.components + 1;
            }
        }
    }
    // The kinds that a reader by a fixed type misreads are among them.
    EXPECT_TRUE(kinds_seen.count("R04 x 1")) << "no 4-byte file";
    EXPECT_TRUE(kinds_seen.count("R04 x 3")) << "no 4-byte file of three components";
    EXPECT_TRUE(kinds_seen.count("R08 x 3")) << "no 8-byte file of three components";
}

// A file of the legacy layout, whose header is the description alone, does not say its value type
// or components: the script refuses it, naming the file and the layout, and prints no values.
TEST(Examples, TheResultReaderScriptRefusesTheLegacyLayout) {
    TempDir dir;
    const std::vector<double> heads = {1.0, 2.0, 3.0};
    bf::writelegacybinformat = true;
    bf::write_r8_1d("ao.head_pm.0001", "1.0", 1, 3, bf::View1<double>(heads));
    bf::writelegacybinformat = false;
    const ChildResult r = run_reader_script({"--values", "ao.head_pm.0001"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("ao.head_pm.0001: the legacy layout"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tnw
