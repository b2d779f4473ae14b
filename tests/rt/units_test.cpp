#include "rt/units.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "rt/failure.h"
#include "rt/stop.h"
#include "support/tempdir.h"

namespace tnw::rt {
namespace {

using tnw::testing::TempDir;

OpenOptions opts(OpenStatus status, Form form = Form::formatted, Access access = Access::sequential) {
    OpenOptions o;
    o.status = status;
    o.form = form;
    o.access = access;
    return o;
}

std::vector<std::string> read_all_lines(int unit) {
    std::vector<std::string> lines;
    std::string line;
    while (read_line(unit, line) == 0) lines.push_back(line);
    return lines;
}

TEST(Units, FailedOpensReportTheirStatus) {
    TempDir dir;
    dir.write("there.txt", "x\n");
    std::filesystem::create_directory(dir.path() / "sub");
    OpenOptions read_unknown = opts(OpenStatus::unknown);
    read_unknown.action = Action::read;
    struct Case {
        const char* name;
        std::string file;
        OpenOptions opt;
        int status;
    } cases[] = {
        {"old on a missing file", "missing.txt", opts(OpenStatus::old), iostat::not_found},
        {"old in a missing folder", "nofolder/a.txt", opts(OpenStatus::old), iostat::not_found},
        {"new on an existing file", "there.txt", opts(OpenStatus::new_file), iostat::already_exists},
        {"empty name", "", opts(OpenStatus::unknown), iostat::bad_name},
        {"blank name", "    ", opts(OpenStatus::replace), iostat::bad_name},
        {"a folder", "sub", opts(OpenStatus::old), iostat::open_failed},
        {"reading a missing file does not create it", "never.txt", read_unknown, iostat::not_found},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(open(20, c.file, c.opt), c.status) << c.name;
        EXPECT_FALSE(is_open(20)) << c.name;
    }
    EXPECT_FALSE(file_exists("never.txt"));
    EXPECT_EQ(dir.read("there.txt"), "x\n");
}

TEST(Units, OperationsOnAnUnconnectedUnit) {
    std::string line;
    char b[4] = {};
    EXPECT_EQ(write_line(77, "x"), iostat::not_connected);
    EXPECT_EQ(write_partial(77, "x"), iostat::not_connected);
    EXPECT_EQ(read_line(77, line), iostat::not_connected);
    EXPECT_EQ(stream_read(77, b, 4), iostat::not_connected);
    EXPECT_EQ(stream_write(77, b, 4), iostat::not_connected);
    EXPECT_EQ(rewind(77), iostat::not_connected);
    EXPECT_EQ(backspace(77), iostat::not_connected);
    EXPECT_EQ(endfile(77), iostat::not_connected);
    EXPECT_EQ(seek(77, 0), iostat::not_connected);
    EXPECT_EQ(flush(77), iostat::not_connected);
    EXPECT_EQ(tell(77), -1);
    EXPECT_EQ(file_size(77), -1);
    EXPECT_EQ(file_name(77), "");
    EXPECT_EQ(close(77), 0);
}

// Runs in a child: opens a file that only its owner may read after giving up root's privileges.
[[noreturn]] void open_locked_file_as_ordinary_user() {
    TempDir dir;
    dir.write("locked.txt", "secret\n");
    using std::filesystem::perms;
    std::filesystem::permissions(dir.path() / "locked.txt",
                                 perms::owner_read | perms::group_read | perms::others_read);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(2);
    OpenOptions w = opts(OpenStatus::old);
    w.action = Action::write;
    const int st_write = open(21, (dir.path() / "locked.txt").string(), w);
    // Without an explicit action a file that may only be read opens for reading.
    const int st_default = open(22, (dir.path() / "locked.txt").string(), opts(OpenStatus::old));
    std::string line;
    const bool readable = st_default == 0 && read_line(22, line) == 0 && line == "secret";
    const bool not_writable = write_line(22, "x") == iostat::permission_denied;
    ::_exit(st_write == iostat::permission_denied && readable && not_writable ? 0 : 3);
}

[[noreturn]] void open_until_the_limit() {
    TempDir dir;
    struct rlimit rl = {32, 32};
    ::setrlimit(RLIMIT_NOFILE, &rl);
    int st = 0;
    for (int u = 100; u < 200 && st == 0; ++u)
        st = open(u, "f" + std::to_string(u), opts(OpenStatus::replace));
    ::_exit(st == iostat::too_many_files ? 0 : 3);
}

TEST(UnitsDeathTest, PermissionDenied) {
    EXPECT_EXIT(open_locked_file_as_ordinary_user(), ::testing::ExitedWithCode(0), "");
}

TEST(UnitsDeathTest, TooManyOpenFiles) {
    EXPECT_EXIT(open_until_the_limit(), ::testing::ExitedWithCode(0), "");
}

// Runs in a child: in a folder without write permission, a file that cannot be created is
// refused for that reason, whatever other way of opening it is tried after.
[[noreturn]] void create_in_a_read_only_folder() {
    TempDir dir;
    std::filesystem::create_directory("ro");
    using std::filesystem::perms;
    std::filesystem::permissions(dir.path(), perms::all);
    std::filesystem::permissions("ro", perms::owner_read | perms::owner_exec | perms::group_read |
                                           perms::group_exec | perms::others_read | perms::others_exec);
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(2);
    int bad = 0;
    for (OpenStatus status : {OpenStatus::unknown, OpenStatus::replace, OpenStatus::new_file}) {
        const int st = open(23, (dir.path() / "ro/new.txt").string(), opts(status));
        if (st != iostat::permission_denied || failure_reason(st) != "Permission denied") bad = 3;
    }
    ::_exit(bad);
}

TEST(UnitsDeathTest, ReadOnlyFolderIsPermissionDenied) {
    EXPECT_EXIT(create_in_a_read_only_folder(), ::testing::ExitedWithCode(0), "");
}

// Output the system refuses (a full device, here the test hook's; a size limit) is returned to
// the caller and then ends the run at the next open, close, flush or transfer of another file,
// naming the file; the last buffer's flush at close and at the stop included. The caller's own
// clean-up of the file that failed (closing it, writing it again) is left to report it.
TEST(UnitsDeathTest, RefusedOutputEndsTheRunNamingTheFile) {
    const std::string lines(200, 'x');
    struct Case {
        const char* name;
        std::function<void()> run;
        const char* file;
    } cases[] = {
        {"a write whose status is ignored, then an open of another file",
         [&] {
             open(30, "full.txt", opts(OpenStatus::replace));
             set_device_room(100);
             write_partial(30, std::string(100000, 'y'));
             open(31, "other.txt", opts(OpenStatus::replace));
         },
         "full.txt"},
        {"the flush of the last buffer at close, then a flush of every unit",
         [&] {
             open(30, "closed.txt", opts(OpenStatus::replace));
             if (write_line(30, lines) != 0) ::_exit(5);
             set_device_room(50);
             if (close(30) != iostat::write_error ||
                 failure_reason(iostat::write_error) != "No space left on device")
                 ::_exit(6);
             flush_all();
         },
         "closed.txt"},
        {"a normal stop after a failure nobody reported",
         [&] {
             open(30, "ignored.txt", opts(OpenStatus::replace));
             write_line(30, lines);
             set_device_room(0);
             close(30);
             stop(0);
         },
         "ignored.txt"},
        {"the flush of the stop itself",
         [&] {
             open(30, "last.txt", opts(OpenStatus::replace));
             write_line(30, lines);
             set_device_room(0);
             stop(0);
         },
         "last.txt"},
        {"closing and rewriting the failed file, then writing to another",
         [&] {
             open(30, "retried.txt", opts(OpenStatus::replace));
             write_line(30, lines);
             set_device_room(0);
             if (flush(30) != iostat::write_error || close(30) != 0 || close(30) != 0) ::_exit(5);
             if (open(30, "retried.txt", opts(OpenStatus::replace)) != 0) ::_exit(6);
             if (write_line(30, lines) != 0 || close(30) != iostat::write_error) ::_exit(7);
             write_line(stdout_unit, "something else");
         },
         "retried.txt"},
        {"a file size limit of the system",
         [&] {
             std::signal(SIGXFSZ, SIG_IGN);
             const struct rlimit limit = {4096, 4096};
             ::setrlimit(RLIMIT_FSIZE, &limit);
             open(30, "big.txt", opts(OpenStatus::replace));
             for (int i = 0; i < 40; ++i) write_line(30, lines);
             close(30);
             write_line(stdout_unit, "still going");
             rewind(31);
         },
         "big.txt"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), std::string("Error writing file: ") + c.file)
            << c.name;
    }
}

// What the stop's own flush finds is said with the system's reason.
TEST(UnitsDeathTest, AFailureAtTheStopGivesTheReason) {
    TempDir dir;
    EXPECT_EXIT(
        {
            open(30, "last.txt", opts(OpenStatus::replace));
            write_line(30, "pending");
            set_device_room(0);
            stop(0);
        },
        ::testing::ExitedWithCode(1), "Error writing file: last.txt\nReason: No space left on device\n");
}

// A file deleted at its close needs none of its pending output: nothing fails. The listener hears
// of a file that could not be created (as of one whose output fails), but not of its own failures.
TEST(UnitsDeathTest, DeletedFilesAndTheFailureListener) {
    TempDir dir;
    EXPECT_EXIT(
        {
            static std::vector<std::string> heard;
            set_write_failure_listener([](const std::string& file) {
                heard.push_back(file);
                // Its own output fails on the full device too, and raises nothing.
                write_line(32, "from the listener");
                flush(32);
            });
            open(30, "gone.txt", opts(OpenStatus::replace));
            open(32, "listener.txt", opts(OpenStatus::replace));
            write_line(30, "dropped");
            set_device_room(0);
            if (close(30, false) != 0 || file_exists("gone.txt")) ::_exit(3);
            flush_all();
            if (!heard.empty()) ::_exit(4);
            // The listener's flush fails inside it: that failure is the one the next call reports.
            open(33, "nofolder/x.txt", opts(OpenStatus::replace));
            std::fprintf(stderr, "%s\n",
                         heard == std::vector<std::string>{"nofolder/x.txt"} ? "told" : "not told");
            flush_all();
        },
        ::testing::ExitedWithCode(1), "told\nError writing file: listener.txt");
}

TEST(Units, LinesWrittenAndReadBack) {
    TempDir dir;
    ASSERT_EQ(open(10, "a.txt", opts(OpenStatus::replace)), 0);
    EXPECT_EQ(write_line(10, "first"), 0);
    EXPECT_EQ(write_line(10, "second\nthird"), 0);
    EXPECT_EQ(write_partial(10, "par"), 0);
    EXPECT_EQ(write_partial(10, "tial"), 0);
    EXPECT_EQ(write_line(10, ""), 0);
    EXPECT_EQ(write_line(10, ""), 0);
    ASSERT_EQ(close(10), 0);
    EXPECT_EQ(dir.read("a.txt"), "first\nsecond\nthird\npartial\n\n");

    // A last line without a line end is still a line; then the end of the file.
    dir.write("b.txt", "one\n\nlast");
    ASSERT_EQ(open(10, "b.txt", opts(OpenStatus::old)), 0);
    EXPECT_EQ(read_all_lines(10), (std::vector<std::string>{"one", "", "last"}));
    std::string line = "stale";
    EXPECT_EQ(read_line(10, line), iostat::end_of_file);
    EXPECT_EQ(line, "");
    close(10);
}

TEST(Units, CrLfLineEnds) {
    TempDir dir;
    OpenOptions o = opts(OpenStatus::replace);
    o.line_end = LineEnd::crlf;
    ASSERT_EQ(open(11, "t.csv", o), 0);
    write_line(11, "a,b");
    write_line(11, "1,2\n3,4");
    close(11);
    EXPECT_EQ(dir.read("t.csv"), "a,b\r\n1,2\r\n3,4\r\n");

    // Either line end reads back without it, on any formatted unit.
    dir.write("mixed.csv", "x\r\ny\nz\r\n");
    ASSERT_EQ(open(11, "mixed.csv", opts(OpenStatus::old)), 0);
    EXPECT_EQ(read_all_lines(11), (std::vector<std::string>{"x", "y", "z"}));
    close(11);
}

TEST(Units, LongLinesAndLargeBlocksCrossTheBuffer) {
    TempDir dir;
    const std::string long_line(200000, 'q');
    // Longer than two write calls, with no period that a repeated call would hide.
    std::vector<char> block(2 * write_call_bytes + 300000);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 7) ^ (i >> 16));
    ASSERT_EQ(open(12, "big.txt", opts(OpenStatus::replace)), 0);
    write_line(12, "head");
    write_line(12, long_line);
    write_line(12, "tail");
    rewind(12);
    EXPECT_EQ(read_all_lines(12), (std::vector<std::string>{"head", long_line, "tail"}));
    close(12);

    ASSERT_EQ(open(12, "big.bin", opts(OpenStatus::replace, Form::unformatted, Access::stream)), 0);
    const char small[3] = {'a', 'b', 'c'};
    stream_write(12, small, 3);
    stream_write(12, block.data(), block.size());
    stream_write(12, small, 3);
    EXPECT_EQ(file_size(12), static_cast<std::int64_t>(block.size()) + 6);
    ASSERT_EQ(seek(12, 0), 0);
    std::vector<char> back(block.size());
    char s[3];
    EXPECT_EQ(stream_read(12, s, 3), 0);
    EXPECT_EQ(stream_read(12, back.data(), back.size()), 0);
    EXPECT_EQ(back, block);
    EXPECT_EQ(stream_read(12, s, 3), 0);
    EXPECT_EQ(std::string(s, 3), "abc");
    EXPECT_EQ(stream_read(12, s, 1), iostat::end_of_file);
    close(12);
}

TEST(Units, TransfersOfTheWrongForm) {
    TempDir dir;
    ASSERT_EQ(open(13, "u.bin", opts(OpenStatus::replace, Form::unformatted)), 0);
    std::string line;
    EXPECT_EQ(write_line(13, "x"), iostat::wrong_access);
    EXPECT_EQ(read_line(13, line), iostat::wrong_access);
    EXPECT_EQ(unit_form(13), Form::unformatted);
    EXPECT_EQ(unit_access(13), Access::sequential);
    close(13);
}

TEST(Units, OpenPositionsAndStatuses) {
    TempDir dir;
    dir.write("log.txt", "a\n");
    OpenOptions app = opts(OpenStatus::old);
    app.position = Position::append;
    ASSERT_EQ(open(14, "log.txt", app), 0);
    EXPECT_EQ(tell(14), 2);
    write_line(14, "b");
    close(14);
    EXPECT_EQ(dir.read("log.txt"), "a\nb\n");

    // unknown keeps an existing file as it is; replace empties it; new creates it.
    ASSERT_EQ(open(14, "log.txt", opts(OpenStatus::unknown)), 0);
    std::string line;
    EXPECT_EQ(read_line(14, line), 0);
    EXPECT_EQ(line, "a");
    close(14);
    ASSERT_EQ(open(14, "log.txt", opts(OpenStatus::replace)), 0);
    EXPECT_EQ(file_size(14), 0);
    close(14);
    EXPECT_EQ(dir.read("log.txt"), "");
    ASSERT_EQ(open(14, "new.txt", opts(OpenStatus::new_file)), 0);
    close(14);
    EXPECT_TRUE(file_exists("new.txt"));
}

TEST(Units, CloseKeepsOrDeletesAndScratchLeavesNothing) {
    TempDir dir;
    ASSERT_EQ(open(15, "keep.txt", opts(OpenStatus::replace)), 0);
    write_line(15, "kept");
    ASSERT_EQ(close(15, true), 0);
    EXPECT_EQ(dir.read("keep.txt"), "kept\n");
    ASSERT_EQ(open(15, "gone.txt", opts(OpenStatus::replace)), 0);
    write_line(15, "x");
    ASSERT_EQ(close(15, false), 0);
    EXPECT_FALSE(file_exists("gone.txt"));

    ::setenv("TMPDIR", dir.path().c_str(), 1);
    ASSERT_EQ(open(15, "", opts(OpenStatus::scratch)), 0);
    ::unsetenv("TMPDIR");
    write_line(15, "temporary");
    ASSERT_EQ(rewind(15), 0);
    std::string line;
    EXPECT_EQ(read_line(15, line), 0);
    EXPECT_EQ(line, "temporary");
    // The scratch file never shows in the folder: keep.txt is all there is.
    auto entries = [&] { return std::distance(std::filesystem::directory_iterator(dir.path()), {}); };
    EXPECT_EQ(entries(), 1);
    close(15, true);
    EXPECT_EQ(entries(), 1);

    // A named scratch file is removed at close even when asked to keep it.
    ASSERT_EQ(open(15, "scratch.tmp", opts(OpenStatus::scratch)), 0);
    write_line(15, "x");
    close(15, true);
    EXPECT_FALSE(file_exists("scratch.tmp"));
}

TEST(Units, ReopeningAndInquiries) {
    TempDir dir;
    ASSERT_EQ(open(16, "one.txt", opts(OpenStatus::replace)), 0);
    write_line(16, "l1");
    // The same file again keeps the connection and its position.
    ASSERT_EQ(open(16, "./one.txt", opts(OpenStatus::old)), 0);
    EXPECT_EQ(tell(16), 3);
    EXPECT_EQ(unit_of_file(dir.path() / "one.txt"), 16);
    EXPECT_EQ(file_name(16), "one.txt");
    // Another file closes the first one, which keeps what was written.
    ASSERT_EQ(open(16, "two.txt", opts(OpenStatus::replace)), 0);
    EXPECT_EQ(dir.read("one.txt"), "l1\n");
    EXPECT_EQ(unit_of_file("one.txt"), 0);
    EXPECT_EQ(unit_of_file("two.txt"), 16);
    EXPECT_EQ(unit_of_file("missing.txt"), 0);
    close(16);

    // Unit numbers outside the directly indexed range, negative ones included.
    for (int u : {-12, 20000, 20001, 123456}) {
        ASSERT_EQ(open(u, "n.txt", opts(OpenStatus::replace)), 0) << u;
        EXPECT_TRUE(is_open(u));
        write_line(u, std::to_string(u));
        close(u);
        EXPECT_FALSE(is_open(u));
        EXPECT_EQ(dir.read("n.txt"), std::to_string(u) + "\n");
    }
}

TEST(Units, SequentialWriteEndsTheFile) {
    TempDir dir;
    ASSERT_EQ(open(17, "s.txt", opts(OpenStatus::replace)), 0);
    for (const char* l : {"l1", "l2", "l3"}) write_line(17, l);
    rewind(17);
    std::string line;
    read_line(17, line);
    // Writing after a read replaces everything that followed.
    write_line(17, "X");
    rewind(17);
    EXPECT_EQ(read_all_lines(17), (std::vector<std::string>{"l1", "X"}));
    close(17);
    EXPECT_EQ(dir.read("s.txt"), "l1\nX\n");

    // An existing file opened at its start is rewritten from there.
    ASSERT_EQ(open(17, "s.txt", opts(OpenStatus::old)), 0);
    write_line(17, "new");
    close(17);
    EXPECT_EQ(dir.read("s.txt"), "new\n");
}

TEST(Units, TellAndSeekRewrite) {
    TempDir dir;
    // A stream unit overwrites in place and keeps what follows.
    ASSERT_EQ(open(18, "st.bin", opts(OpenStatus::replace, Form::unformatted, Access::stream)), 0);
    stream_write(18, "0123456789", 10);
    EXPECT_EQ(tell(18), 10);
    ASSERT_EQ(seek(18, 3), 0);
    stream_write(18, "ab", 2);
    EXPECT_EQ(tell(18), 5);
    EXPECT_EQ(file_size(18), 10);
    close(18);
    EXPECT_EQ(dir.read("st.bin"), "012ab56789");

    // A sequential unit rolled back to a remembered position ends after the new output.
    ASSERT_EQ(open(18, "sq.txt", opts(OpenStatus::replace)), 0);
    write_line(18, "keep");
    const std::int64_t mark = tell(18);
    write_line(18, "draft 1");
    write_line(18, "draft 2");
    ASSERT_EQ(seek(18, mark), 0);
    write_line(18, "final");
    EXPECT_EQ(file_size(18), mark + 6);
    close(18);
    EXPECT_EQ(dir.read("sq.txt"), "keep\nfinal\n");

    ASSERT_EQ(open(18, "sq.txt", opts(OpenStatus::old)), 0);
    EXPECT_EQ(seek(18, -1), iostat::wrong_access);
    close(18);
}

TEST(Units, BackspaceAndEndfile) {
    TempDir dir;
    dir.write("b.txt", "l1\nl2\nl3\n");
    ASSERT_EQ(open(19, "b.txt", opts(OpenStatus::old)), 0);
    std::string line;
    read_line(19, line);
    read_line(19, line);
    ASSERT_EQ(backspace(19), 0);
    read_line(19, line);
    EXPECT_EQ(line, "l2");
    backspace(19);
    backspace(19);
    EXPECT_EQ(tell(19), 0);
    EXPECT_EQ(backspace(19), 0);  // at the start: nothing to do
    // Read to the end, step back over the end and append: the usual way to add to a file.
    while (read_line(19, line) == 0) {
    }
    ASSERT_EQ(backspace(19), 0);
    write_line(19, "l4");
    rewind(19);
    EXPECT_EQ(read_all_lines(19), (std::vector<std::string>{"l1", "l2", "l3", "l4"}));
    rewind(19);
    read_line(19, line);
    ASSERT_EQ(endfile(19), 0);
    EXPECT_EQ(file_size(19), 3);
    close(19);
    EXPECT_EQ(dir.read("b.txt"), "l1\n");

    // Backspace right after writing steps over the line just written.
    ASSERT_EQ(open(19, "w.txt", opts(OpenStatus::replace)), 0);
    write_line(19, "a");
    write_line(19, "b");
    backspace(19);
    read_line(19, line);
    EXPECT_EQ(line, "b");
    close(19);
    EXPECT_EQ(dir.read("b.txt"), "l1\n");
    EXPECT_EQ(dir.read("w.txt"), "a\nb\n");
}

TEST(Units, ReadAfterWriteWithoutClosing) {
    TempDir dir;
    ASSERT_EQ(open(23, "rw.txt", opts(OpenStatus::replace)), 0);
    write_line(23, "x");
    // Another connection sees the output only after a flush.
    ASSERT_EQ(open(24, "rw.txt", opts(OpenStatus::old)), 0);
    std::string line;
    EXPECT_EQ(read_line(24, line), iostat::end_of_file);
    ASSERT_EQ(flush(23), 0);
    rewind(24);
    EXPECT_EQ(read_line(24, line), 0);
    EXPECT_EQ(line, "x");
    close(24);
    // The writing unit reads its own output back at once.
    write_line(23, "y");
    rewind(23);
    EXPECT_EQ(read_all_lines(23), (std::vector<std::string>{"x", "y"}));
    write_line(23, "z");
    rewind(23);
    EXPECT_EQ(read_all_lines(23), (std::vector<std::string>{"x", "y", "z"}));
    close(23);
}

TEST(UnitsDeathTest, StandardErrorIsWrittenAtOnce) {
    // _exit skips every flush: the line must already be out.
    EXPECT_EXIT(
        {
            write_line(stderr_unit, "error line");
            ::_exit(4);
        },
        ::testing::ExitedWithCode(4), "error line");
}

TEST(UnitsDeathTest, StopFlushesBufferedFiles) {
    TempDir dir;
    EXPECT_EXIT(
        {
            open(25, "out.txt", opts(OpenStatus::replace));
            write_line(25, "written before the stop");
            stop(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(dir.read("out.txt"), "written before the stop\n");
}

TEST(UnitsDeathTest, DefaultErrorHandlerStops) {
    EXPECT_EXIT(io_error(iostat::read_error, "Read error on unit 3, file 'x.dat'"),
                ::testing::ExitedWithCode(1), "Read error on unit 3, file 'x.dat'");
}

}  // namespace
}  // namespace tnw::rt
