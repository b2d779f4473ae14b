/*
 * Checks two console helpers: lower-casing a command string in place, and a pause that prints its
 * message and consumes one line of standard input. The pause runs in a child process whose
 * descriptor 0 is redirected to a file, which leaves the input of the test program itself
 * untouched.
 */
#include "velmora/model/vr_data/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "rt/units.h"
#include "support/childprocess.h"
#include "support/tempdir.h"

namespace tnw {
namespace {

using testing::run_in_child;
using testing::TempDir;

TEST(Console, LcaseFoldsOnlyTheFirstFortyCharacters) {
    std::string s = "PAUSE TIMESTEP_1 Ab";
    lcase(s);
    EXPECT_EQ(s, "pause timestep_1 ab");
    // Five characters more than the limit of 40, so the last five must keep their case.
    std::string longer(45, 'Q');
    lcase(longer);
    EXPECT_EQ(longer, std::string(40, 'q') + "QQQQQ");
}

TEST(Console, PauseWaitsForOneLine) {
    TempDir dir;
    dir.write("keys.txt", "anything typed\nnext line\n");
    auto r = run_in_child([&] {
        int fd = ::open((dir.path() / "keys.txt").c_str(), O_RDONLY);
        ::dup2(fd, 0);
        pause("DEBUG CONTROL: pause timestep, press a key to continue");
        std::string rest;
        // The pause has to take the first line and no more, so this read must get the second one.
        rt::read_line(rt::stdin_unit, rest);
        rt::write_line(rt::stdout_unit, "after: " + rest);
    });
    EXPECT_EQ(r.out, "PAUSE: \nDEBUG CONTROL: pause timestep, press a key to continue\nafter: next line\n");

    // At the end of input the pause returns at once.
    r = run_in_child([] {
        int fd = ::open("/dev/null", O_RDONLY);
        ::dup2(fd, 0);
        pause("more than 100% done ???");
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "PAUSE: \nmore than 100% done ???\n");
}

}  // namespace
}  // namespace tnw
