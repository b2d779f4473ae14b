/*
 * Checks how typed warnings are composed, queued, printed or dropped according to the warning
 * level, and how command language errors end the run. The routines share the level, the current
 * command, the queue and its count, all of which the fixture resets before each test. Composition
 * and growth are checked in the test process by reading the queue directly. Whatever prints or
 * stops runs in a child, whose standard error is then compared.
 */
#include "tnwcommon/error/warningmessagemod.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "reportfixture.h"
#include "rt/stop.h"
#include "support/childprocess.h"
#include "tnwcommon/arrayhelpers/arrayhelpersmod.h"

namespace tnw::warningmessagemod {
namespace {

using testing::input_block;
using testing::no_warnings;
using testing::run_in_child;
using testing::warning_box;

using WarningQueue = testing::ReportTest;

TEST_F(WarningQueue, ComposedTextsByLevel) {
    // Level 2 (the start): queued, nothing printed.
    setcurrentcmd("read raster   ");
    // Trailing blanks are cut when the command is stored, so the texts composed from it need no
    // further trimming.
    EXPECT_EQ(currentcmd, "read raster");
    inputwarn("No data value missing  ");
    genericwarn("Something odd");
    clearcurrentcmd();
    inputwarn("Without a command");
    // A command of blanks counts as none, and the "Issuing command" line is left out.
    addwarning("Custom", "   ", "blank command");
    deprecationwarn("__old_key  ");
    deprecationwarn("__older", "__new_a __new_b  ");
    // A replacement that is given but blank still adds the line of suggestions, with empty quotes.
    // Only leaving the argument out, as in the first deprecation call, omits that line.
    deprecationwarn("__oldest", "   ");
    const std::vector<std::string> want = {
        "Type: Input Warning\nIssuing command: read raster\nMessage: No data value missing",
        "Type: Generic Warning\nIssuing command: read raster\nMessage: Something odd",
        "Type: Input Warning\nMessage: Without a command",
        "Type: Custom\nMessage: blank command",
        "Type: Deprecation Warning\nIssuing command: __old_key\nMessage: The command \"__old_key\" has been "
        "deprecated and will be removed in a future release.",
        "Type: Deprecation Warning\nIssuing command: __older\nMessage: The command \"__older\" has been "
        "deprecated "
        "and will be removed in a future release.\n         Please consider the command(s): \"__new_a "
        "__new_b\"",
        "Type: Deprecation Warning\nIssuing command: __oldest\nMessage: The command \"__oldest\" has been "
        "deprecated and will be removed in a future release.\n         Please consider the command(s): \"\"",
    };
    // The count must match before the loop, which uses sz to index want. The queue counts from 1
    // and the vector from 0.
    ASSERT_EQ(sz, static_cast<int>(want.size()));
    for (int i = 1; i <= sz; ++i) EXPECT_EQ(msgqueue(i).str, want[static_cast<std::size_t>(i - 1)]) << i;
}

TEST_F(WarningQueue, LevelZeroDropsAndLevelOnePrintsAtOnce) {
    const auto r = run_in_child([] {
        warnoff();
        inputwarn("dropped");
        deprecationwarn("gone");
        // A child reports back through its exit status, so each check stops with a number of its
        // own: 3, 4 or 5 tells which step failed. At level 0 the queue must not even be allocated.
        if (sz != 0 || msgqueue.allocated()) rt::stop(3);
        warnnow();
        inputwarn("shown now");
        if (sz != 0) rt::stop(4);
        warnlater();
        inputwarn("queued again");
        if (sz != 1) rt::stop(5);
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, warning_box("Type: Input Warning\nMessage: shown now"));
}

TEST_F(WarningQueue, GrowsByHalfWithoutLosingOrReordering) {
    // Capacity grows only when the queue is full, by half and rounded up: 3 becomes 5, 5 becomes 8
    // and 8 becomes 12. The fourth and fifth entries therefore share capacity 5.
    const std::vector<int> capacities = {1, 2, 3, 5, 5, 8, 8, 8, 12};
    for (int k = 1; k <= static_cast<int>(capacities.size()); ++k) {
        push(string{"w" + std::to_string(k)});
        EXPECT_EQ(sz, k);
        EXPECT_EQ(msgqueue.size(), capacities[static_cast<std::size_t>(k - 1)]) << k;
    }
    // Read after the last growth, so every entry has to have survived the copies made on the way,
    // in its original order.
    for (int k = 1; k <= sz; ++k) EXPECT_EQ(msgqueue(k).str, "w" + std::to_string(k));
}

TEST_F(WarningQueue, SummaryForNoneOneAndSeveral) {
    struct Case {
        int n;
        std::string summary;
    };
    // The three counts cover the three wordings: a sentence of its own for none, "was 1 warning"
    // for one, and "were" with the plural beyond that.
    const std::vector<Case> cases = {
        {0, no_warnings},
        {1, "\nThere was 1 warning raised.\n\n1. Type: Input Warning\nMessage: m1\n\n"},
        {3,
         "\nThere were 3 warnings raised.\n\n1. Type: Input Warning\nMessage: m1\n\n"
         "2. Type: Input Warning\nMessage: m2\n\n3. Type: Input Warning\nMessage: m3\n\n"},
    };
    for (const Case& c : cases) {
        const auto r = run_in_child([&] {
            for (int i = 1; i <= c.n; ++i) inputwarn("m" + std::to_string(i));
            printwarnings();
            printwarnings();  // printing does not empty the queue
        });
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.summary + c.summary) << c.n;
    }
}

TEST_F(WarningQueue, TextsStillQueuedAtTheSwitchAreNeverPrinted) {
    const auto r = run_in_child([] {
        inputwarn("before the listing");
        // The switch to level 1 leaves the queued text where it is, but printwarnings and the stop
        // report then print no summary, so only the input block is expected.
        warnnow();
        printwarnings();
        input_error("Stop after the switch");
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, input_block("Stop after the switch"));
}

TEST_F(WarningQueue, AFailedGrowthStopsWithTheQueueAsItStood) {
    const auto r = run_in_child([] {
        inputwarn("kept");
        // The first warning gives the queue capacity 1, so the second must grow it, and that is
        // the allocation made to fail. Setting the flag any earlier would hit the first warning
        // instead.
        arrayhelpersmod::detail::simulate_allocation_failure = true;
        inputwarn("lost");
    });
    EXPECT_EQ(r.status, 1);
    // The summary lists "kept" alone: the old queue is still whole when the stop report prints it,
    // and the warning that needed the room is not in it.
    EXPECT_EQ(r.err,
              "\nThere was 1 warning raised.\n\n1. Type: Input Warning\nMessage: kept\n\n" +
                  testing::stop_block("*** ALLOCATION ERROR, HALTING EXECUTION ***",
                                      "Allocation failed: Warning message queue\nError detail: Insufficient "
                                      "virtual memory\nError number: 41\n\n"));
}

TEST_F(WarningQueue, CommandLanguageErrorsAreInputErrors) {
    struct Case {
        std::function<void()> raise;
        std::string message;
    };
    // Each argument loses its trailing blanks before it is put into the sentence. A blank
    // replacement selects the other ending, which asks for the command to be removed.
    const std::vector<Case> cases = {
        {[] { instruction_domain_error("Overland flow   "); },
         "Instruction is not valid for the Overland flow domain."},
        {[] { unknowncommanderror("Reading grid  ", "make bricks  "); },
         "Reading grid: Unrecognized instruction.\nInstruction: make bricks"},
        {[] { commandconflicterror("use a  ", "use b"); }, "Command conflict: \"use a\" \"use b\""},
        {[] { obsoletecommanderror("new command  "); },
         "This command is obsolete and no longer supported.\nPlease use this command instead: new command"},
        {[] { obsoletecommanderror("    "); },
         "This command is obsolete and no longer supported.\nPlease remove this command and rerun zelk."},
    };
    for (const Case& c : cases) {
        const auto r = run_in_child(c.raise);
        EXPECT_EQ(r.status, 1) << c.message;
        EXPECT_EQ(r.err, no_warnings + input_block(c.message));
    }
}

}  // namespace
}  // namespace tnw::warningmessagemod
