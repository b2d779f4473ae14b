// Runs started without waiting for them: the program in a folder of its own, or a piece of code in
// a forked child. Each must end by itself within the limit given to finish; past it the run is
// killed and finish reports -1. A run still going when its object is destroyed is killed too.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tnw::testing {

struct ProgramRun {
    pid_t pid = -1;
    std::filesystem::path folder;
    int status = -1;  // once ended: the exit status (-2 killed by a signal)

    // Runs the program at path in folder with standard input closed to it, its standard output and
    // error going to folder/run.out, and the environment variables given set (an empty value unsets).
    ProgramRun(const char* program, const std::filesystem::path& f,
               const std::vector<std::pair<std::string, std::string>>& env = {});
    // Runs body in a forked child in the current folder; its output goes to out_file. The child
    // exits with status 0 when body returns.
    ProgramRun(const std::function<void()>& body, const std::filesystem::path& out_file);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool ended();
    // The exit status, or -1 when the run did not end within the limit (it is then killed).
    int finish(std::chrono::milliseconds limit);
    // Sends the run a signal (SIGKILL by default) without waiting for it.
    void kill(int sig = 9);
};

// Waits up to limit for pred to hold, checking every few milliseconds; returns whether it held.
bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit);

}  // namespace tnw::testing
