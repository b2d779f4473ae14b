// A test run again in a fresh process of the test binary, selected by its full name.
#include "support/freshprocess.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace tnw::testing {

namespace {
constexpr const char* kMarker = "TNW_FRESH_TEST";
}

bool in_fresh_process() {
    if (std::getenv(kMarker) != nullptr) return true;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const std::string marker = std::string(kMarker) + "=1";
    // Everything the child needs is built before the fork: between fork and exec it only execs.
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
    env.push_back(const_cast<char*>(marker.c_str()));
    env.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, const_cast<char*>(filter.c_str()), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execve(self, argv, env.data());
        ::_exit(127);
    }
    int status = 0;
    const bool waited = pid > 0 && ::waitpid(pid, &status, 0) == pid;
    EXPECT_TRUE(waited && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the test failed in a process of its own (its output is above)";
    return false;
}

}  // namespace tnw::testing
