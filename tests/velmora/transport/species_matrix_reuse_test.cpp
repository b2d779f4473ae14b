// Runs of a box with a decay chain, with and without the kept species matrices: the right-hand side
// built alone on a kept matrix gives every concentration of every step bit for bit as the full
// assembly does, and a changed step or flow assembles in full again.
#include "velmora/transport/species_matrix_reuse.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rt/stop.h"
#include "support/childprocess.h"
#include "support/flowcase.h"
#include "support/tempdir.h"
#include "support/transportcase.h"
#include "velmora/control/velmora_driver.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/quenlo/quenlo12.h"
#include "velmora/solver/precondmod.h"
#include "velmora/transport/assemble_solve_trans.h"

namespace tnw {
namespace {

using namespace testing;
namespace vd = vr_data;

const char* const kNames[2] = {"parent", "daughter"};

// The box of 4^3 bricks of the flow-speed comparison (flow along x, unsaturated above the water
// table) with a chain of two solutes of their own dispersivities, decay and sorption, the parent
// held at 1 on the inflow face; steps of 10, then of 25 from the fifth on; a result every step.
// steady: the flow is solved once and the transport runs on that field; same: the daughter takes
// the parent's coefficients, so that both share one matrix.
void write_box(bool steady, bool same) {
    write_case([steady, same] {
        CaseModel m = flow_speed_box(4);
        vd::iaccel = 3;
        vd::resreltol = 1e-2;
        vd::steady_state = steady;
        vd::tcontrol = false;
        if (steady) vd::maxfit = 2000;
        const std::vector<double> dt{10, 10, 10, 10, 25, 25, 25};
        vd::nts = static_cast<int>(dt.size());
        vd::target_time.deallocate();
        vd::target_time.allocate(vd::nts);
        double t = 0.0;
        for (int i = 1; i <= vd::nts; ++i) vd::target_time(i) = t += dt[static_cast<std::size_t>(i - 1)];
        vd::nts_out = vd::nts;
        vd::output_time.deallocate();
        vd::output_time.allocate(vd::nts_out);
        for (int k = 1; k <= vd::nts_out; ++k) vd::output_time(k) = vd::target_time(k);
        std::vector<int> inflow;
        const double side = 20.0, h = side / 4;
        for (int i = 1; i <= vd::nn; ++i)
            if (vd::x(i) > side - 0.5 * h) inflow.push_back(i);
        Solute parent, daughter;
        parent.name = kNames[0];
        parent.al = 0.5, parent.at = 0.05, parent.decay = 0.01, parent.kd = 0.1;
        daughter.name = kNames[1];
        daughter.al = 1.0, daughter.at = 0.2, daughter.diffusion = 1e-3, daughter.decay = 0.002;
        if (same) daughter = parent, daughter.name = kNames[1];
        daughter.parents = {{1, 0.7}};
        add_transport({parent, daughter}, 0.0, {{inflow, 1, 1.0}}, 0.5);
        return m;
    });
}

struct ModelRun {
    bool ok = false;
    long full = 0, rhs = 0, factorisations = 0;
    int threaded = 0;                    // the species factor was made on the threads
    std::vector<std::vector<double>> c;  // species after species, step after step
};

// The run itself, in a fresh process of this program (the state the other tests of the process
// left would be the model's): the model in the working folder, its stop as an exception so that
// the counts are written once it has ended. Skipped unless asked for by run_model.
TEST(SpeciesMatrixReuseRun, Model) {
    const char* job = std::getenv("TNW_SPECIES_MATRIX_REUSE_RUN");
    if (!job) GTEST_SKIP() << "run by the test of the kept matrices";
    // "write <steady> <same>" writes the model, "run" runs it.
    int steady = 0, same = 0;
    if (std::sscanf(job, "write %d %d", &steady, &same) == 2) {
        write_box(steady != 0, same != 0);
        std::fflush(nullptr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    rt::set_stop_by_exception(true);
    int status = 0;
    try {
        velmora();
    } catch (const rt::Stopped& stopped) {
        status = stopped.status;
    }
    if (std::FILE* f = std::fopen("assemblies.txt", "w")) {
        std::fprintf(f, "%ld %ld %ld %d\n", species_matrix_reuse::full_assemblies,
                     species_matrix_reuse::rhs_assemblies, quenlo12::factorisations,
                     precondmod::factorises_on_threads() ? 1 : 0);
        std::fclose(f);
    }
    std::fflush(nullptr);
    std::_Exit(status);
}

// Runs job in a fresh process of this program, with the kept matrices on or off (the switch is
// read when the program starts).
ChildResult fresh_process(const std::string& job, bool reuse) {
    return run_in_child([job, reuse] {
        ::setenv("TNW_SPECIES_FACTOR_REUSE", reuse ? "1" : "0", 1);
        ::setenv("TNW_SPECIES_MATRIX_REUSE_RUN", job.c_str(), 1);
        ::execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=SpeciesMatrixReuseRun.Model", nullptr);
        std::_Exit(127);
    });
}

void write_model(bool steady, bool same) {
    const ChildResult child =
        fresh_process("write " + std::to_string(steady ? 1 : 0) + " " + std::to_string(same ? 1 : 0), true);
    EXPECT_TRUE(child.exited && child.status == 0) << child.out << child.err;
}

// One run of the model in the working folder with the kept matrices on or off.
ModelRun run_model(bool reuse) {
    const ChildResult child = fresh_process("run", reuse);
    ModelRun r;
    r.ok = child.exited && child.status == 0;
    EXPECT_TRUE(r.ok) << child.out.substr(child.out.size() > 3000 ? child.out.size() - 3000 : 0) << child.err;
    std::FILE* f = std::fopen("assemblies.txt", "r");
    EXPECT_NE(f, nullptr) << "no counts of the run";
    if (!f || std::fscanf(f, "%ld %ld %ld %d", &r.full, &r.rhs, &r.factorisations, &r.threaded) != 4)
        r.ok = false;
    if (f) std::fclose(f);
    for (const char* s : kNames)
        for (int k = 1; k <= 7; ++k) r.c.push_back(read_concentrations(s, k));
    return r;
}

// Every concentration of every step the same bits.
void expect_same_bits(const ModelRun& fresh, const ModelRun& kept) {
    ASSERT_EQ(fresh.c.size(), kept.c.size());
    for (std::size_t k = 0; k < fresh.c.size(); ++k) {
        SCOPED_TRACE(std::string(kNames[k / 7]) + ", step " + std::to_string(k % 7 + 1));
        ASSERT_FALSE(fresh.c[k].empty());
        ASSERT_EQ(fresh.c[k].size(), kept.c[k].size());
        for (std::size_t i = 0; i < fresh.c[k].size(); ++i)
            EXPECT_EQ(fresh.c[k][i], kept.c[k][i]) << "node " << i + 1;
        EXPECT_EQ(std::memcmp(fresh.c[k].data(), kept.c[k].data(), fresh.c[k].size() * sizeof(double)), 0);
    }
}

TEST(SpeciesMatrixReuse, KeptMatricesGiveTheBitsOfTheFullAssembly) {
    struct Case {
        const char* what;
        bool steady, same;
        int threads;
    };
    const Case cases[] = {
        {"flow steady, species of their own", true, false, 1},
        {"flow changing", false, false, 1},
        {"flow steady, both species of one matrix, 2 threads", true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_model(c.steady, c.same);
        use_threads(c.threads);
        const ModelRun fresh = run_model(false), kept = run_model(true);
        ASSERT_TRUE(fresh.ok && kept.ok);
        expect_same_bits(fresh, kept);
        // The full assembly path never builds a right-hand side alone.
        EXPECT_EQ(fresh.rhs, 0);
        EXPECT_EQ(fresh.full, 14);
        EXPECT_EQ(kept.full + kept.rhs, 14);
        if (c.steady) {
            // Both species in full on the first step and on the first step of 25; alone on the
            // other ten.
            EXPECT_EQ(kept.full, 4);
            EXPECT_EQ(kept.rhs, 10);
        } else {
            // The velocities and saturations change in every step: every assembly is full.
            EXPECT_EQ(kept.rhs, 0);
        }
        EXPECT_EQ(kept.threaded, c.threads > 1 ? 1 : 0);
        // One matrix for both species: one factor on each step size instead of one every solve.
        if (c.same) {
            EXPECT_EQ(fresh.factorisations - kept.factorisations, 12);
        }
    }
}

}  // namespace
}  // namespace tnw
