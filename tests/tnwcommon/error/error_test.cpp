/*
 * Checks the reporting routines by running them in child processes, since a stop report ends the
 * process that makes it. Each test compares the child's exit status and standard error with texts
 * put together by the fixture's block helpers, and where a listing is open, that file too. The
 * fixture puts the shared reporting state back to level 2 with an empty queue, which is why the
 * queue summary comes before most expected stop blocks. Tests that use files create them in a
 * temporary folder, and the parent reads them back only after the child has ended.
 */
#include "tnwcommon/error/error.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <functional>
#include <string>
#include <vector>

#include "reportfixture.h"
#include "rt/records.h"
#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"
#include "tnwcommon/error/warningmessagemod.h"
#include "tnwcommon/file_units/newfileunitmod.h"

namespace tnw {
namespace {

using testing::fatal_block;
using testing::input_block;
using testing::no_warnings;
using testing::occurrences;
using testing::run_in_child;
using testing::stop_block;
using testing::warning_box;

using ErrorReport = testing::ReportTest;

// Opens a new text file on a pool unit and makes it the error logging unit, as the output-file
// opener does with the listing file.
int open_log(const std::string& name) {
    // The unit is opened before it is registered, so that a report finds a connected file behind
    // the logging unit. With status replace the file starts empty, and the tests can compare its
    // whole content.
    const int u = newfileunitmod::getunit();
    rt::OpenOptions opt;
    opt.status = rt::OpenStatus::replace;
    rt::open(u, name, opt);
    errorfileunitmod::seterrorloggingfileunit(u);
    return u;
}

// ---- stop reports: the whole text on standard error ----

TEST_F(ErrorReport, EveryStopReportWritesItsBlockAfterTheQueueSummaryAndEndsWithStatusOne) {
    // report makes the one call under test and block is the text expected after the queue summary.
    // The name serves only to label a failed expectation.
    struct Case {
        const char* name;
        std::function<void()> report;
        std::string block;
    };
    // The cases fix the trimming rule: blanks at the very end of a text go, while leading blanks
    // and those before an inner line feed stay, so "second  " keeps its two. They also fix the
    // status lines: 41 has a known text and gets an "Error detail" line, whereas 12345 and 77 have
    // none and show the number alone. input_error_stat prints its block even for status 0, unlike
    // the check routines.
    const std::vector<Case> cases = {
        {"fatalerror", [] { fatalerror("Something broke   "); }, fatal_block("Something broke")},
        {"input_error", [] { input_error("Bad value in line 3"); }, input_block("Bad value in line 3")},
        {"line feeds, leading blanks kept", [] { fatalerror("  first\nsecond  \nthird   "); },
         fatal_block("  first\nsecond  \nthird")},
        {"check_alloc 41", [] { check_alloc(41, "hnew(nunk)  "); },
         stop_block("*** ALLOCATION ERROR, HALTING EXECUTION ***",
                    "Allocation failed: hnew(nunk)\nError detail: Insufficient virtual memory\nError number: "
                    "41\n\n")},
        {"check_alloc without a text", [] { check_alloc(12345, "work"); },
         stop_block("*** ALLOCATION ERROR, HALTING EXECUTION ***",
                    "Allocation failed: work\nError number: 12345\n\n")},
        {"user_size_check", [] { user_size_check(12, 10, "maximum nodes per element  "); },
         stop_block("*** DIMENSIONING ERROR, HALTING EXECUTION ***",
                    " Pre-processor request exceeds default array size\n\n maximum nodes per element\n"
                    "   Default value:   10\n   Requested value: 12\n\n"
                    " Increase the default value in file array_sizes.default\n\n")},
        {"user_size_check negative", [] { user_size_check(-1, -7, "n"); },
         stop_block("*** DIMENSIONING ERROR, HALTING EXECUTION ***",
                    " Pre-processor request exceeds default array size\n\n n\n"
                    "   Default value:   -7\n   Requested value: -1\n\n"
                    " Increase the default value in file array_sizes.default\n\n")},
        {"checkfileopen", [] { checkfileopen(29, "model.gen   "); },
         fatal_block(
             "Failed to open file: model.gen\nError detail: File with the specified name could not be "
             "found\nError number: 29")},
        {"checkfileread", [] { checkfileread(-1, "a.dat"); },
         fatal_block(
             "Error reading file: a.dat\nError detail: End-of-file encountered on read\nError number: -1")},
        {"checkfilewrite", [] { checkfilewrite(38, "b.dat"); },
         fatal_block("Error writing file: b.dat\nError detail: Error encountered during write statement\n"
                     "Error number: 38")},
        {"fatalerrorstat without a text", [] { fatalerrorstat(77, "Cannot go on"); },
         fatal_block("Cannot go on\nError number: 77")},
        {"input_error_stat of status 0", [] { input_error_stat(0, "Odd input  "); },
         input_block("Odd input\nError number: 0")},
    };
    // Every case needs a child of its own because the report does not return. The summary says
    // that no warnings were raised since the fixture leaves an empty queue at level 2, and
    // standard output must stay empty.
    for (const Case& c : cases) {
        const auto r = run_in_child(c.report);
        EXPECT_TRUE(r.exited) << c.name;
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, no_warnings + c.block) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
    }
}

// A status of 0 is no failure, and a requested size passes up to and including the limit: 10
// against 10 returns, as does -5 against 10, while 12 against 10 stops in the cases above. If one
// of these calls stopped, the child would end with status 1 instead of 0.
TEST_F(ErrorReport, ChecksWithNothingToReportReturn) {
    const auto r = run_in_child([] {
        check_alloc(0, "x");
        user_size_check(10, 10, "n");
        user_size_check(-5, 10, "n");
        checkfileopen(0, "a");
        checkfileread(0, "a");
        checkfilewrite(0, "a");
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(ErrorReport, OnceTheListingIsOpenTheBlockGoesThereTooAndEveryPoolUnitIsClosed) {
    testing::TempDir dir;
    const auto r = run_in_child([] {
        // The header goes in first, so the comparison below also shows that the block is appended
        // to the listing and does not replace what was there.
        rt::write_line(open_log("caseo.lst"), "listing header");
        warningmessagemod::warnnow();  // as the output-file opener does right after
        // This unit is neither flushed nor closed by the test. Its line can be expected in
        // other.dat afterwards because the stop report closes the units of the pool, not just the
        // listing.
        int other = newfileunitmod::getunit();
        rt::OpenOptions opt;
        opt.status = rt::OpenStatus::replace;
        rt::open(other, "other.dat", opt);
        rt::write_line(other, "buffered line");
        fatalerror("Solver diverged");
    });
    EXPECT_EQ(r.status, 1);
    // At level 1 no queue summary precedes the block.
    EXPECT_EQ(r.err, fatal_block("Solver diverged"));
    EXPECT_EQ(dir.read("caseo.lst"), "listing header\n" + fatal_block("Solver diverged"));
    EXPECT_EQ(dir.read("other.dat"), "buffered line\n");
}

TEST_F(ErrorReport, QueuedWarningsArePrintedOnEachUnitBeforeTheBlock) {
    testing::TempDir dir;
    const auto r = run_in_child([] {
        // Both warnings are queued before a listing exists. The summary is written when the stop
        // report is made, so it still reaches the log opened later.
        warningmessagemod::inputwarn("Raster has no projection");
        warningmessagemod::deprecationwarn("old_key");
        open_log("log.txt");
        input_error("Unknown key");
    });
    // Entries are numbered from 1 in the order they were queued, and the same summary is expected
    // on both units.
    const std::string summary =
        "\nThere were 2 warnings raised.\n\n"
        "1. Type: Input Warning\nMessage: Raster has no projection\n\n"
        "2. Type: Deprecation Warning\nIssuing command: old_key\nMessage: The command \"old_key\" has been "
        "deprecated and will be removed in a future release.\n\n";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, summary + input_block("Unknown key"));
    EXPECT_EQ(dir.read("log.txt"), summary + input_block("Unknown key"));
}

// ---- only the first stop report prints ----

TEST_F(ErrorReport, AReportAfterTheFirstPrintsNothingButStillEndsTheRun) {
    const auto r = run_in_child([] {
        // Setting the flag by hand puts the child in the state left by an earlier stop report. The
        // call must then skip its text, and the summary with it, but still end the run with status
        // 1.
        errorfileunitmod::errorreported = true;
        fatalerror("never shown");
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
}

TEST_F(ErrorReport, ThreadsFailingTogetherPrintOneWholeBlock) {
    testing::TempDir dir;
    const auto r = run_in_child([] {
        // The listing is opened ahead of the parallel region, so that all threads share one
        // logging unit and both outputs can be checked for mixed text.
        open_log("runo.lst");
#pragma omp parallel num_threads(8)
        {
#pragma omp barrier
            // The barrier above lets the eight threads go together, so their calls compete. The
            // thread number makes each message different, which would expose a block pieced
            // together from two threads.
            fatalerror("Thread " + std::to_string(omp_get_thread_num()) + " failed");
        }
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    const std::string title = "*** FATAL ERROR, HALTING EXECUTION ***";
    // The title and the word " failed" are counted separately, so a second message without its
    // frame would be noticed as well as a second full block.
    EXPECT_EQ(occurrences(r.err, title), 1) << r.err;
    EXPECT_EQ(occurrences(r.err, " failed"), 1) << r.err;
    const std::string lst = dir.read("runo.lst");
    EXPECT_EQ(occurrences(lst, title), 1) << lst;
    // Both units received the same report, and it is a whole block.
    const auto at = r.err.find("Thread ");
    // This has to be an ASSERT: with npos as the start, substr would throw instead of giving a
    // readable failure.
    ASSERT_NE(at, std::string::npos);
    // Which thread wins is not fixed, so the message is cut out of the output up to its line feed,
    // for example "Thread 3 failed", and the expected block is rebuilt around it.
    const std::string message = r.err.substr(at, r.err.find('\n', at) - at);
    EXPECT_EQ(r.err, no_warnings + fatal_block(message));
    EXPECT_EQ(lst, no_warnings + fatal_block(message));
}

// ---- warning boxes ----

TEST_F(ErrorReport, WarningBoxGoesToStandardErrorUntilTheListingIsOpenAndReturns) {
    testing::TempDir dir;
    const auto r = run_in_child([] {
        // No logging unit is set yet, so this box appears on standard error alone. Its leading
        // blanks are kept and the trailing ones dropped.
        warningmsg("  Step size below minimum   ");
        open_log("caseo.lst");
        warningmsgstat(29, "Optional file missing");
        warningmsg("two\nlines");
        // This line on standard output, together with exit status 0, shows that the warning calls
        // came back to the caller.
        rt::write_line(rt::stdout_unit, "still running");
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    const std::string stat_box = warning_box(
        "Optional file missing\nError detail: File with the specified name could not be found\nError number: "
        "29");
    // Standard error holds all three boxes, the listing just the two that came after it was
    // opened. The fixture's level 2 does not hold these boxes back, as it would a typed warning.
    EXPECT_EQ(r.err, warning_box("  Step size below minimum") + stat_box + warning_box("two\nlines"));
    EXPECT_EQ(dir.read("caseo.lst"), stat_box + warning_box("two\nlines"));
    EXPECT_EQ(r.out, "still running\n");
}

TEST_F(ErrorReport, WarningsDoNotBlockALaterStopReport) {
    // warningmsg must leave the flag for a made stop report alone, or the second text would be
    // missing. It does not add to the queue either, so the summary still counts no warnings.
    const auto r = run_in_child([] {
        warningmsg("first");
        fatalerror("then the stop");
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, warning_box("first") + no_warnings + fatal_block("then the stop"));
}

// ---- status texts ----

TEST(IoStatErrorMsg, TextsOfTheKnownNumbersAndEmptyOtherwise) {
    // The last four rows lie between or next to known numbers and must give an empty text. The
    // status reports rely on that to leave out the "Error detail" line.
    const std::vector<std::pair<int, std::string>> table = {
        {-2, "End-of-record encountered on read"},
        {-1, "End-of-file encountered on read"},
        {9, "Permission to access file denied"},
        {24, "End-of-file encountered during execution of read"},
        {29, "File with the specified name could not be found"},
        {30, "Unknown error encountered opening file"},
        {38, "Error encountered during write statement"},
        {39, "Error encountered during read statement"},
        {41, "Insufficient virtual memory"},
        {43, "Invalid file name or pathname"},
        {59, "Invalid data format during list-directed input"},
        {64, "Invalid character during formatted input"},
        {603, "Number of open files allowed by OS exceeded"},
        {0, ""},
        {-3, ""},
        {1, ""},
        {604, ""},
    };
    for (const auto& [status, text] : table)
        EXPECT_EQ(iostaterrormod::iostaterrormsg(status), text) << status;
}

// ---- the system's reason for a failed file operation ----

TEST_F(ErrorReport, AFailedOpenOrWriteNamesTheFileAndTheSystemsReason) {
    testing::TempDir dir;
    dir.write("plain.txt", "x");
    // message and status are joined by a line feed to form the body of the fatal block, with the
    // system's reason as the last line of message where there is one.
    struct Case {
        const char* name;
        std::function<void()> fail;
        std::string message;  // up to the status lines
        std::string status;
    };
    // The status is returned rather than checked here, so that each case can hand it to the check
    // routine directly after the failed open.
    const auto open_on = [](const std::string& file, rt::OpenStatus status) {
        rt::OpenOptions opt;
        opt.status = status;
        return rt::open(newfileunitmod::getunit(), file, opt);
    };
    // The first two cases both end in number 29, so only the reason line tells a path through a
    // regular file from a file that does not exist.
    const std::vector<Case> cases = {
        {"path under a regular file",
         [&] { checkfileopen(open_on("plain.txt/a.dat", rt::OpenStatus::replace), "plain.txt/a.dat"); },
         "Failed to open file: plain.txt/a.dat\nReason: Not a directory",
         "Error detail: File with the specified name could not be found\nError number: 29"},
        {"missing file", [&] { checkfileopen(open_on("none.dat", rt::OpenStatus::old), "none.dat"); },
         "Failed to open file: none.dat\nReason: No such file or directory",
         "Error detail: File with the specified name could not be found\nError number: 29"},
        {"a folder", [&] { checkfileopen(open_on(".", rt::OpenStatus::old), "."); },
         "Failed to open file: .\nReason: Is a directory",
         "Error detail: Unknown error encountered opening file\nError number: 30"},
        {"full device",
         [&] {
             // /dev/full can be opened, but a write to it fails for lack of space. The result of
             // the line itself is ignored and the failure is taken from the flush, so the open
             // check must pass and the write check must stop.
             const int u = newfileunitmod::getunit();
             checkfileopen(rt::open(u, "/dev/full", {.status = rt::OpenStatus::old}), "/dev/full");
             rt::write_line(u, "a line");
             checkfilewrite(rt::flush(u), "/dev/full");
         },
         "Error writing file: /dev/full\nReason: No space left on device",
         "Error detail: Error encountered during write statement\nError number: 38"},
        {"any status report of the failure",
         [&] {
             // Here the failure comes out of the close, and fatalerrorstat is given no file name.
             // The reason must be printed all the same, since it belongs to the failed operation
             // and not to one particular check routine.
             const int u = newfileunitmod::getunit();
             rt::open(u, "/dev/full", {.status = rt::OpenStatus::old});
             rt::write_line(u, "a line");
             fatalerrorstat(rt::close(u), "Cannot save the state");
         },
         "Cannot save the state\nReason: No space left on device",
         "Error detail: Error encountered during write statement\nError number: 38"},
        {"a failure of this layer after one of the system",
         [&] {
             // The first open leaves a system reason behind. The second fails with number 43, and
             // its block must have no reason line, which shows that the older reason is not
             // carried over to a later failure.
             open_on("none.dat", rt::OpenStatus::old);
             checkfileopen(open_on("", rt::OpenStatus::old), "");
         },
         "Failed to open file:", "Error detail: Invalid file name or pathname\nError number: 43"},
    };
    for (const Case& c : cases) {
        const auto r = run_in_child([&] { c.fail(); });
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, no_warnings + fatal_block(c.message + "\n" + c.status)) << c.name;
    }
}

// ---- runtime I/O failures end the run as fatal errors ----

TEST_F(ErrorReport, ARuntimeRecordFailureBecomesAFatalErrorNamingTheFile) {
    testing::TempDir dir;
    // The length is passed explicitly because a string built from the bare pointer would end at
    // the first zero byte. The leading length word announces 8 bytes but only two follow, so the
    // record is cut short.
    dir.write("short.bin", std::string("\x08\x00\x00\x00\x01\x02", 6));
    const auto r = run_in_child([] {
        // The child installs the handler itself, before any file operation. It is what turns a
        // failure inside the runtime into a fatal error report.
        install_io_error_handler();
        rt::OpenOptions opt;
        opt.status = rt::OpenStatus::old;
        opt.form = rt::Form::unformatted;
        const int u = newfileunitmod::getunit();
        rt::open(u, "short.bin", opt);
        // No status is asked for: constructing the reader on the truncated record has to be enough
        // to end the run.
        rt::RecordReader rec(u);
    });
    EXPECT_EQ(r.status, 1);
    // Only the title, the file name and the number are looked for, which leaves the rest of the
    // runtime's wording free.
    EXPECT_NE(r.err.find("*** FATAL ERROR, HALTING EXECUTION ***"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("short.bin"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Error number: 39"), std::string::npos) << r.err;
}

// A write the system refused and its caller let pass ends the run at the next file operation as
// a fatal error naming the file and the reason, before a warning that would follow it; the
// listing ends with the block standard error shows.
TEST_F(ErrorReport, ARefusedWriteNoCallerReportedEndsTheRunInTheListingToo) {
    testing::TempDir dir;
    const auto r = run_in_child([] {
        install_io_error_handler();
        rt::write_line(open_log("caseo.lst"), "listing header");
        // Level 1 suppresses the queue summary, so the expected block below stands without one.
        warningmessagemod::warnnow();
        const int u = newfileunitmod::getunit();
        rt::open(u, "/dev/full", {.status = rt::OpenStatus::old});
        // Neither this result nor that of freeing the unit is looked at, so the refusal can
        // surface only through the handler installed above.
        rt::write_line(u, "lost line");
        newfileunitmod::freeunit(u);
        warningmsg("A warning after the failure");
    });
    const std::string block = fatal_block(
        "Error writing file: /dev/full\nReason: No space left on device\n"
        "Error detail: Error encountered during write statement\nError number: 38");
    EXPECT_EQ(r.status, 1);
    // An exact match on the block alone also proves that the text of the later warningmsg call was
    // never printed.
    EXPECT_EQ(r.err, block);
    EXPECT_EQ(dir.read("caseo.lst"), "listing header\n" + block);
}

}  // namespace
}  // namespace tnw
