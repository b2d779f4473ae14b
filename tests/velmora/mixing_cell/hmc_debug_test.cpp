// The run-time settings file of the mixing cells: written when missing, applied when switched on,
// read up to the first bad value, and retried with growing pauses when it cannot be opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "hmc_fixture.h"
#include "tnwcommon/strings/stringhelpersmod.h"

namespace tnw::hmc_mod {
namespace {

using namespace testfix;

// These values differ from the matching ones in new_values, so a test can tell an entry that was
// applied from one that was left alone.
hydraulicmixingcell settings() {
    hydraulicmixingcell h;
    h.error_cutoff = 1e-6;
    h.ratio_cutoff = 100.0;
    h.rel_error_volume = 1e-3;
    h.min_volume = 0.5;
    return h;
}

// The value lines of a file that switches everything on and sets new values.
const std::vector<std::string> new_values = {"T", "0.25", "50", "T",     "F", "T", "1.0D-2", "2", "0.5",
                                             "T", "0.75", "F",  "0.125", "T", "T", "T",      "T"};

// The limit counts comment and value lines alike. The 17 values make 34 lines, the default; a
// limit of 10 keeps five pairs and so ends after entry 5.
std::string file_of(const std::vector<std::string>& values, std::size_t lines = 34) {
    std::string t;
    std::size_t n = 0;
    for (const auto& v : values) {
        if (n++ < lines) t += "! comment\n";
        if (n++ < lines) t += v + "\n";
    }
    return t;
}

TEST(HmcDebug, MissingFileIsWrittenFromTheSettings) {
    tnw::testing::TempDir dir;
    newfileunitmod::freeunitall();
    auto h = settings();
    // With no file present, the call writes one from the current settings. Its first value is F,
    // so reading it back must not apply anything.
    hmc_debug(h);
    auto l = lines_of("hmc_debug.control");
    ASSERT_EQ(l.size(), 34u);
    EXPECT_EQ(l[0], "! Read hmc_debug file (T/F)");
    EXPECT_EQ(l[1], "F");
    EXPECT_EQ(l[2], "! HMC error cutoff");
    EXPECT_EQ(l[3], stringhelpersmod::tostring_r8(1e-6));
    EXPECT_EQ(l[8], "! Deprecated: HMC Modified Mixing Cell (T/F)");
    EXPECT_EQ(l[9], "T");
    EXPECT_EQ(l[32], "! HMC output domain exchange flux (T/F)");
    EXPECT_EQ(l[33], "F");
    // Read back with the switch off: nothing changes and the file stays as it is.
    std::ofstream("hmc_debug.control", std::ios::app) << "extra\n";
    // The extra line makes the file 35 lines long; a rewrite would bring it back to 34.
    std::string out = stdout_of([&] { hmc_debug(h); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(lines_of("hmc_debug.control").size(), 35u);
    EXPECT_EQ(h.ratio_cutoff, 100.0);
}

TEST(HmcDebug, ReadsUpToTheFirstBadValue) {
    struct Case {
        const char* what;
        std::string text;
        double ratio_cutoff;  // entry 3
        bool frac_reset_on;   // entry 4
        bool exchange_flux;   // entry 17
        const char* warning;  // "" = none
    };
    auto bad4 = new_values;
    // Entry 4 expects a logical. Entries 2 and 3 come before it and stay applied, while entry 4
    // and those after it keep their old values.
    bad4[3] = "0.5";
    auto remark = new_values;
    remark[16] = "T  the last switch";
    remark[2] = "50, as before";
    auto blank = new_values;
    // An empty value line counts as a bad value. It stands at entry 6, so entry 4 is already
    // applied and entry 17 is never reached.
    blank[5] = "";
    const Case cases[] = {
        {"all values", file_of(new_values), 50, true, true, ""},
        {"remarks after values", file_of(remark), 50, true, true, ""},
        {"ten lines only", file_of(new_values, 10), 50, true, false, "error code -"},
        {"a real for a logical", file_of(bad4), 50, false, false, "error code "},
        {"a blank value line", file_of(blank), 50, true, false, "error code "},
    };
    for (const auto& c : cases) {
        tnw::testing::TempDir dir;
        // Unit numbers are shared between tests, so they are given back before each case opens its
        // own file.
        newfileunitmod::freeunitall();
        dir.write("hmc_debug.control", c.text);
        auto h = settings();
        std::string out;
        ::testing::internal::CaptureStderr();
        out = stdout_of([&] { hmc_debug(h); });
        std::string err = ::testing::internal::GetCapturedStderr();
        // The message depends only on the switch in entry 1, so it appears even when a later entry
        // fails.
        EXPECT_EQ(out, " User HMC debug parameters used\n") << c.what;
        EXPECT_EQ(h.error_cutoff, 0.25) << c.what;
        EXPECT_EQ(h.ratio_cutoff, c.ratio_cutoff) << c.what;
        EXPECT_EQ(h.frac_reset_on, c.frac_reset_on) << c.what;
        EXPECT_EQ(h.output_exchange_flux, c.exchange_flux) << c.what;
        // The text "error code " matches a code of either sign. Only the file that ends too early
        // asks for a minus sign as well.
        if (*c.warning) {
            EXPECT_NE(err.find(std::string("Error reading file hmc_debug.control with ") + c.warning),
                      std::string::npos)
                << c.what << err;
            EXPECT_NE(err.find("Your hmc_debug.control file may be out of date."), std::string::npos)
                << c.what;
        } else {
            EXPECT_EQ(err, "") << c.what;
            EXPECT_FALSE(h.modified_mixing_cell);
            EXPECT_EQ(h.rel_error_volume, 1e-2);
            EXPECT_EQ(h.min_volume, 2.0);
            EXPECT_EQ(h.saturation_cutoff, 0.5);
            EXPECT_TRUE(h.large_bc_flux_override);
            EXPECT_EQ(h.large_bc_flux_override_ratio, 0.75);
            EXPECT_FALSE(h.outflow_only_flux_override);
            EXPECT_EQ(h.outflow_only_flux_override_ratio, 0.125);
            EXPECT_TRUE(h.output_fractions_only);
        }
    }
}

TEST(HmcDebug, UnreadableFileIsRetriedWithGrowingPauses) {
    tnw::testing::TempDir dir;
    newfileunitmod::freeunitall();
    // A directory of this name exists but cannot be read as a settings file, which forces the
    // retries.
    std::filesystem::create_directory("hmc_debug.control");
    // The lambda below captures nothing, so the list it fills must have static storage; it is
    // cleared in case the test runs again in the same process.
    static std::vector<int> pauses;
    pauses.clear();
    hmc_debug_sleep = [](int s) { pauses.push_back(s); };
    auto h = settings();
    ::testing::internal::CaptureStderr();
    hmc_debug(h);
    std::string err = ::testing::internal::GetCapturedStderr();
    // The hook outlives the test, so it is taken out before the checks. The recorded pauses add up
    // to 63 seconds that the test does not spend waiting.
    hmc_debug_sleep = nullptr;
    EXPECT_EQ(pauses, (std::vector<int>{1, 2, 4, 8, 16, 32}));
    EXPECT_NE(err.find("Unable to read hmc_debug.control file - access is locked."), std::string::npos)
        << err;
    // After the last failed try the run goes on with the settings it had.
    EXPECT_EQ(h.ratio_cutoff, 100.0);
}

}  // namespace
}  // namespace tnw::hmc_mod
