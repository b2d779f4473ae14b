// Runs started without waiting, with a bounded wait for their end.
#include "support/concurrentrun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "rt/stop.h"
#include "rt/units.h"

namespace tnw::testing {

namespace {
using Clock = std::chrono::steady_clock;

void flush_parent() {
    rt::flush_all();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}
}  // namespace

// The child exits with 3 when it cannot enter the folder and with 4 when the program cannot be
// started, so finish can return these codes too.
ProgramRun::ProgramRun(const char* program, const std::filesystem::path& f,
                       const std::vector<std::pair<std::string, std::string>>& env)
    : folder(f) {
    flush_parent();
    pid = ::fork();
    if (pid == 0) {
        const int null_in = ::open("/dev/null", O_RDONLY);
        // Opened before the chdir, so a relative folder is still resolved from the parent's
        // directory. A relative program path is resolved after it, from the new folder.
        const int log = ::open((f / "run.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(null_in, 0), ::dup2(log, 1), ::dup2(log, 2);
        if (::chdir(f.c_str()) != 0) ::_exit(3);
        for (const auto& [k, v] : env) {
            if (v.empty())
                ::unsetenv(k.c_str());
            else
                ::setenv(k.c_str(), v.c_str(), 1);
        }
        ::execl(program, program, static_cast<char*>(nullptr));
        ::_exit(4);
    }
}

ProgramRun::ProgramRun(const std::function<void()>& body, const std::filesystem::path& out_file)
    : folder(std::filesystem::current_path()) {
    flush_parent();
    pid = ::fork();
    if (pid == 0) {
        const int null_in = ::open("/dev/null", O_RDONLY);
        const int log = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(null_in, 0), ::dup2(log, 1), ::dup2(log, 2);
        body();
        rt::stop(0);
    }
}

ProgramRun::~ProgramRun() {
    if (pid > 0 && !ended()) {
        ::kill(pid, SIGKILL);
        int ws = 0;
        ::waitpid(pid, &ws, 0);
    }
}

// A child can be reaped only once, so the result is kept in status and later calls do not wait
// again. Death by signal is stored as -2, because -1 means still running.
bool ProgramRun::ended() {
    int ws = 0;
    if (status == -1 && pid > 0 && ::waitpid(pid, &ws, WNOHANG) == pid)
        status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -2;
    return status != -1;
}

int ProgramRun::finish(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (ended()) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ended()) return status;
    ::kill(pid, SIGKILL);
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    // The object remembers a killed run as -2, so ended() holds from now on, while this call
    // reports the timeout as -1.
    status = -2;
    return -1;
}

// Once the child has been reaped its pid may belong to another process, hence the check first.
void ProgramRun::kill(int sig) {
    if (pid > 0 && !ended()) ::kill(pid, sig);
}

bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A last look after the deadline: pred is tested at least once, even with a limit of 0.
    return pred();
}

}  // namespace tnw::testing
