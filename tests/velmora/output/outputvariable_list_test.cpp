/*
 * Exercises the start-up path that fills the output variable registry and settles each on/off
 * switch from a control file, and the lookups that file writers make by name. Each test begins
 * with an emptied registry. Those using a control file work in a temporary directory, call
 * checkoutputvarcontrolfile and then compare the file text with the registry. The registry and the
 * run prefix are global state, so the fixture must reset them before the call. Calls that may end
 * the process run in a child, whose exit status and error text are checked.
 */
#include "velmora/output/outputvariable_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/output/outputvariable_registry.h"

namespace {

using tnw::testing::run_in_child;
using tnw::testing::TempDir;
namespace ov = tnw::outputvariablecontrolmod;
namespace vd = tnw::vr_data;

// The cast to unsigned char is needed because std::tolower has undefined behaviour for negative
// char values.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The (name, state) pairs of a control file.
std::vector<std::pair<std::string, std::string>> pairs_of(const std::string& text) {
    // Extraction skips runs of blanks, so column alignment does not matter here. A last name
    // without a state would be dropped silently.
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(text);
    std::string name, state;
    while (in >> name >> state) out.emplace_back(name, state);
    return out;
}

class OutputSwitches : public ::testing::Test {
  protected:
    void SetUp() override {
        ov::vars.deallocate();
        ov::nvars = 0;
        ov::sorted = false;
        // The trailing blanks are deliberate: the tests expect "ab.output_variable.control", so
        // the prefix has to be trimmed before the suffix is joined on.
        vd::prefix = "ab  ";
    }
};

TEST_F(OutputSwitches, WithoutAControlFileTheDefaultsAreWrittenSortedAndKept) {
    TempDir dir;
    tnw::checkoutputvarcontrolfile();
    ASSERT_TRUE(std::filesystem::exists("ab.output_variable.control"));
    const auto listed = pairs_of(dir.read("ab.output_variable.control"));
    // 89 of the 99 registered entries reach the file; the other ten are internal names, which are
    // registered but not written.
    ASSERT_EQ(listed.size(), 89u);
    EXPECT_EQ(ov::nvars, 99);
    // Order is compared without case. The strict comparison also rules out two names that differ
    // only in case.
    for (std::size_t i = 1; i < listed.size(); ++i)
        EXPECT_LT(lower(listed[i - 1].first), lower(listed[i].first)) << i;
    for (const auto& [name, state] : listed) {
        const bool off = name == "newton_residual_pm" || name == "cumulative_newton_residual_pm";
        EXPECT_EQ(state, off ? "no" : "yes") << name;
        // Searching backwards from position 0 can match only at the start, so this is a "does not
        // begin with" test.
        EXPECT_NE(name.rfind("water_age_", 0), 0u) << name;
        EXPECT_NE(name, "mine_advance");
        EXPECT_NE(name, "wall_k_pm");
    }
    const auto has = [&](const std::string& n) {
        return std::any_of(listed.begin(), listed.end(), [&](const auto& p) { return p.first == n; });
    };
    // The comparison is exact, so these check that the file keeps the mixed-case spelling of the
    // names.
    EXPECT_TRUE(has("conc_pm_Redox"));
    EXPECT_TRUE(has("ETPmEvap_3D"));
    EXPECT_TRUE(has("deltaZ_pm"));
    // The run keeps the defaults; internal names are registered on.
    EXPECT_TRUE(ov::outputenabled("head_pm"));
    EXPECT_FALSE(ov::outputenabled("Newton_Residual_PM"));
    EXPECT_TRUE(ov::outputenabled("water_age_chan"));
    EXPECT_EQ(ov::vars(ov::findvar("mine_advance")).kind, ov::kind_internal);

    // A second registration keeps one entry per name.
    tnw::setdefaultoutputcontrol();
    EXPECT_EQ(ov::nvars, 99);
}

TEST_F(OutputSwitches, AControlFileOverridesOnlyTheNamesItHolds) {
    TempDir dir;
    const std::string text = "HEAD_PM no\nconc_pm_redox no\netactual_OLF no\nnewton_residual_pm yes\n";
    dir.write("ab.output_variable.control", text);
    tnw::checkoutputvarcontrolfile();
    // An existing control file is read and left as it was, not rewritten with the full list.
    EXPECT_EQ(dir.read("ab.output_variable.control"), text);
    EXPECT_FALSE(ov::outputenabled("head_pm"));
    EXPECT_FALSE(ov::outputenabled("conc_pm_Redox"));
    EXPECT_FALSE(ov::outputenabled("ETActual_olf"));
    EXPECT_TRUE(ov::outputenabled("newton_residual_pm"));
    // The file names only newton_residual_pm, so this longer name containing it keeps its default
    // of off.
    EXPECT_FALSE(ov::outputenabled("cumulative_newton_residual_pm"));
    EXPECT_TRUE(ov::outputenabled("pressure_head_pm"));
}

TEST_F(OutputSwitches, ABadLineIsAnInputErrorNamingTheFile) {
    TempDir dir;
    dir.write("ab.output_variable.control", "head_pm maybe\n");
    // The bad state ends the process with status 1, which would end the test program too if it
    // were called directly.
    auto r = run_in_child([] { tnw::checkoutputvarcontrolfile(); });
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE((r.out + r.err).find("ab.output_variable.control"), std::string::npos) << r.out << r.err;
}

// A writer asks the list for its switch and its counter by the variable's name: an unlisted name,
// or a counter asked of a variable whose files take another file's index, is a writer's fault.
TEST_F(OutputSwitches, AWriterAsksOnlyListedNamesAndOnlyTheirOwnCounters) {
    struct Case {
        std::function<void()> ask;
        // Text expected in the error output, or null when the child must finish normally with
        // status 0.
        const char* stop;
    };
    const std::vector<Case> cases = {
        {[] { tnw::listedenabled("no_such_variable"); }, "no_such_variable is written but not in the"},
        {[] { tnw::outputcounter("no_such_variable"); }, "no_such_variable is written but not in the"},
        {[] { tnw::outputcounter("rain_olf"); }, "rain_olf has no counter of its own"},
        {[] { ++tnw::outputcounter("v_pm"), tnw::listedenabled("water_age_pm  "); }, nullptr},
    };
    for (const Case& c : cases) {
        // One child per case also keeps the counter increment of the last case out of this
        // process.
        auto r = run_in_child(c.ask);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, c.stop ? 1 : 0) << r.err;
        if (c.stop) {
            EXPECT_NE(r.err.find(c.stop), std::string::npos) << r.err;
        }
    }
}

}  // namespace
