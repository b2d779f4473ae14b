// A tracer column under flow solved once (steady) and carried over sixteen equal steps: the run that keeps
// the species factor between steps writes every file byte for byte as the run that makes it anew
// at every step (TNW_SPECIES_FACTOR_REUSE=0).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/childprocess.h"
#include "support/flowcase.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

// The file without the clock readings, which differ between any two runs: the time report, the
// lines " ... time (s) = " closing the listing and the creation stamps of the series files.
std::string without_clock_readings(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (file.extension() == ".time") return "";
    std::string kept, line;
    while (std::getline(in, line))
        if (line.find(" time (s) = ") == std::string::npos &&
            line.find("Date_Created=\"") == std::string::npos)
            kept += line + '\n';
    return kept;
}

// Every file of the run in the working folder by its name within the folder, without the clock
// readings.
std::map<std::string, std::string> run_tracer_column(bool reuse, bool limiter) {
    TempDir dir;
    write_case([=] {
        // Steps of 1/8 that the clock adds without rounding: every step the same size.
        constexpr int cells = 40, steps = 16;
        column_model({{10.0, cells, 1.0, 1.0e-6, 0.3f}}, 0.0);
        vd::nts = steps;
        vd::target_time.allocate(steps);
        for (int i = 1; i <= steps; ++i) vd::target_time(i) = 0.125 * i;
        vd::nts_out = 2;
        vd::output_time.allocate(2);
        vd::output_time(1) = 1.0;
        vd::output_time(2) = 2.0;
        Solute s;
        s.al = 0.1;
        add_transport({s}, 0.0, {{sheet_nodes(1), 1, 1.0}}, 0.5);
        vd::steady_state = true;
        if (limiter) {
            vd::cvolume = vd::flux_limiter = true;
            vd::maxiter_flim = 50, vd::resmax_flim = 1.0e-10, vd::delmax_flim = 1.0e-8;
        }
        CaseModel m;
        m.nodesets = {{"bottom", sheet_nodes(1)}, {"top", sheet_nodes(cells + 1)}};
        m.conditions = {held_condition("inlet", 1, "bottom", 3.0), held_condition("outlet", 1, "top", 0.0)};
        return m;
    });
    if (reuse) {
        ::unsetenv("TNW_SPECIES_FACTOR_REUSE");
    } else {
        ::setenv("TNW_SPECIES_FACTOR_REUSE", "0", 1);
    }
    const ChildResult r = run_program(TNW_BINARY);
    ::unsetenv("TNW_SPECIES_FACTOR_REUSE");
    EXPECT_TRUE(r.exited && r.status == 0) << r.out << r.err;
    std::map<std::string, std::string> files;
    for (const auto& f : std::filesystem::recursive_directory_iterator(dir.path())) {
        if (!f.is_regular_file()) continue;
        files[std::filesystem::relative(f.path(), dir.path()).string()] = without_clock_readings(f.path());
    }
    return files;
}

// Galerkin elements with one solve per step, and control volumes whose flux-limiter rounds solve
// with the step's one factor against a rebuilt right-hand side.
TEST(TransportColumnFactorReuse, EveryFileTheSameByteForByteAsFactorisingEveryStep) {
    for (const bool limiter : {false, true}) {
        SCOPED_TRACE(limiter ? "flux limiter" : "Galerkin");
        const auto fresh = run_tracer_column(false, limiter);
        const auto kept = run_tracer_column(true, limiter);
        ASSERT_FALSE(fresh.empty());
        for (const auto& [name, bytes] : fresh) {
            const auto k = kept.find(name);
            ASSERT_NE(k, kept.end()) << name << " missing from the run that keeps the factor";
            EXPECT_TRUE(k->second == bytes) << name << " differs";
        }
        EXPECT_EQ(kept.size(), fresh.size());
    }
}

}  // namespace
}  // namespace tnw
