// Tests of the output variable registry and of the output control file that switches its entries.
#include "velmora/output/outputvariable_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/childprocess.h"
#include "support/tempdir.h"

namespace {

using tnw::testing::run_in_child;
using tnw::testing::TempDir;
namespace ov = tnw::outputvariablecontrolmod;

// Every test starts from an empty registry.
class OutputVariableRegistry : public ::testing::Test {
  protected:
    // These globals outlive a test, so all three are reset together: a count or sorted flag left
    // over would not match an empty array.
    void SetUp() override {
        ov::vars.deallocate();
        ov::nvars = 0;
        ov::sorted = false;
    }
};
class OutputControlFile : public OutputVariableRegistry {};

TEST_F(OutputVariableRegistry, RegistersUpdatesAndGrows) {
    // A name that was never registered counts as enabled, and asking about it must not allocate
    // the array.
    EXPECT_TRUE(ov::outputenabled("never_registered"));
    EXPECT_FALSE(ov::vars.allocated());

    ov::setpublicoutputvar("Head_PM", false);
    // The size is the capacity, not the number of entries in use, which nvars holds. The first
    // registration allocates 20 slots.
    EXPECT_EQ(ov::vars.size(), 20);
    // Names are stored blank-padded to 40 characters, here 7 + 33. The key is the lower-case form
    // that lookups match, while the name keeps its spelling.
    EXPECT_EQ(ov::vars(1).name, "Head_PM" + std::string(33, ' '));
    EXPECT_EQ(ov::vars(1).key, "head_pm" + std::string(33, ' '));
    EXPECT_FALSE(ov::outputenabled("HEAD_pm"));

    // Registering again changes only the state and the kind; the name stays as first given.
    ov::sortoutputcontrol();
    ov::setinternaloutputvar("head_pm", true);
    EXPECT_EQ(ov::nvars, 1);
    // Updating an entry leaves its key alone, so the order still holds and the flag stays set.
    // Adding a new entry clears it, as checked further down.
    EXPECT_TRUE(ov::sorted);
    EXPECT_EQ(ov::vars(1).kind, ov::kind_internal);
    EXPECT_TRUE(ov::outputenabled("head_pm"));
    EXPECT_EQ(ov::vars(1).name.substr(0, 7), "Head_PM");

    // One entry exists already, so v2 to v21 bring the count to 21. The 21st does not fit in 20
    // slots, and the array grows by ten to 30.
    for (int i = 2; i <= 21; ++i) ov::setpublicoutputvar("v" + std::to_string(i));
    EXPECT_EQ(ov::nvars, 21);
    EXPECT_EQ(ov::vars.size(), 30);
    EXPECT_FALSE(ov::sorted);

    // A name longer than 40 characters is cut; only its first 40 characters identify it.
    const std::string longname(45, 'q');
    // Registration cuts the 45 characters to 40, and the entry lands at position 22, after the 21
    // before it. Lookup does not cut, so asking with all 45 finds nothing and returns 0.
    ov::setpublicoutputvar(longname, false);
    EXPECT_EQ(ov::findvar(longname.substr(0, 40)), 22);
    EXPECT_EQ(ov::findvar(longname), 0);
}

TEST_F(OutputVariableRegistry, LookupAgreesBeforeAndAfterSorting) {
    const char* names[] = {"zeta", "Alpha", "conc_pm", "b", "conc_olf", "Head_olf", "a_b", "q"};
    // Only "q" is registered as off, which the last check reads back as "Q".
    for (const char* n : names) ov::setpublicoutputvar(n, n[0] != 'q');
    // Positions count from 1, and 0 means not found. This first round searches the unsorted array.
    std::vector<int> before;
    for (const char* n : names) before.push_back(ov::findvar(n));
    for (int i : before) EXPECT_GT(i, 0);

    ov::sortoutputcontrol();
    EXPECT_TRUE(ov::sorted);
    // Strictly rising keys are what a search of the sorted array depends on, and they also show
    // that no key occurs twice.
    for (int i = 2; i <= ov::nvars; ++i) EXPECT_LT(ov::vars(i - 1).key, ov::vars(i).key);
    for (const char* n : names) {
        // Sorting moves entries, so positions found earlier no longer hold. The name at the new
        // position is compared instead of the old index.
        const int i = ov::findvar(n);
        ASSERT_GT(i, 0) << n;
        EXPECT_EQ(ov::vars(i).name.substr(0, std::string(n).size()), n);
    }
    EXPECT_EQ(ov::findvar("absent"), 0);
    EXPECT_FALSE(ov::outputenabled("Q"));
}

TEST_F(OutputControlFile, WritesPublicEntriesInOrderWithAlignedStates) {
    TempDir dir;
    ov::setpublicoutputvar("ccc", true);
    ov::setpublicoutputvar("a", false);
    ov::setinternaloutputvar("internal_name", false);  // widens the column but is not listed
    ov::setpublicoutputvar("bb", true);
    // The old content is much longer than the new, so anything left behind by a write that did not
    // replace the file would show up.
    dir.write("abc.output_variable.control", std::string(300, 'x') + "\n");
    // The entries were registered out of order and the test does not sort them, so the ordering
    // has to come from the write itself.
    ov::writeoutputcontrolfile("abc.output_variable.control");
    // "internal_name" has 13 characters, so states start after 15. The helper below follows "a"
    // with 14 blanks and "ccc" with 12.
    const std::string pad(std::string("internal_name").size() + 2, ' ');
    auto line = [&](const std::string& n, const char* state) {
        return n + pad.substr(n.size()) + state + "\n";
    };
    EXPECT_EQ(dir.read("abc.output_variable.control"),
              line("a", "no") + line("bb", "yes") + line("ccc", "yes"));
}

TEST_F(OutputControlFile, StatesColumnFollowsTheLongestName) {
    TempDir dir;
    for (const char* n : {"a", "bb", "ccc"}) ov::setpublicoutputvar(n);
    ov::writeoutputcontrolfile("f");
    // The longest name has 3 characters, so each name is filled to 5 before its state.
    EXPECT_EQ(dir.read("f"), "a    yes\nbb   yes\nccc  yes\n");
}

TEST_F(OutputControlFile, ReadingSwitchesVariablesInAnyCase) {
    TempDir dir;
    ov::setpublicoutputvar("conc_pm");
    ov::setpublicoutputvar("head_pm", false);
    ov::setinternaloutputvar("secret", true);
    ov::sortoutputcontrol();
    // Empty and blank-only lines are skipped, tabs separate like blanks, states match in any case
    // and a name may be repeated. An internal entry such as "secret" can be switched from the file
    // too.
    dir.write("c", "\n   \t\n  Conc_PM \t   NO\t\nhead_pm yes\nhead_pm Yes\nsecret no\n");
    ov::readoutputcontrolfile("c");
    EXPECT_FALSE(ov::outputenabled("conc_pm"));
    EXPECT_TRUE(ov::outputenabled("head_pm"));
    EXPECT_FALSE(ov::outputenabled("secret"));
}

TEST_F(OutputControlFile, UnknownNamesAreListedInOneWarning) {
    TempDir dir;
    ov::setpublicoutputvar("conc_pm");
    dir.write("c", "foo no\nconc_pm no\nBar_X yes\n");
    auto r = run_in_child([] {
        ov::readoutputcontrolfile("c");
        // A failed expectation inside the child would not reach this process, so the result
        // travels as exit status 3. The known name between two unknown ones must still be
        // switched, and the unknown ones must not be added.
        if (ov::outputenabled("conc_pm") || ov::nvars != 1) std::_Exit(3);
    });
    ASSERT_EQ(r.status, 0) << r.err;
    // Unknown names are reported in file order and with their original spelling.
    EXPECT_NE(r.err.find("Unrecognized output options in file c\n  - foo\n  - Bar_X\n"), std::string::npos)
        << r.err;
}

TEST_F(OutputControlFile, BadLinesStopTheRun) {
    struct Case {
        const char* text;
        const char* message;
    };
    // The messages show how a line is prepared before it is checked. Leading blanks move to the
    // end, so "  a b c  " is quoted as "a b c" with four blanks after it, still nine characters.
    // The state is put in lower case, so "On" is quoted as "on".
    const Case cases[] = {
        {"conc_pm\n", "Invalid line in file c\nExpected two tokens but found: \"conc_pm\"\n"},
        {"  a b c  \n", "Invalid line in file c\nExpected two tokens but found: \"a b c    \"\n"},
        {"conc_pm On\n", "Invalid line in file c\nExpected \"yes\" or \"no\" but found: \"on\"\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // The registry is not reset between cases; registering the name again simply updates its
        // one entry.
        ov::setpublicoutputvar("conc_pm");
        dir.write("c", c.text);
        auto r = run_in_child([] { ov::readoutputcontrolfile("c"); });
        EXPECT_EQ(r.status, 1) << c.text;
        EXPECT_NE(r.err.find("*** INPUT ERROR, HALTING EXECUTION ***"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    TempDir dir;
    auto r = run_in_child([] { ov::readoutputcontrolfile("missing.control"); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Failed to open file: missing.control\n"), std::string::npos) << r.err;
    // The failed open must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists("missing.control"));
}

}  // namespace
