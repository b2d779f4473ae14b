#include "support/tempdir.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace tnw::testing {

namespace {

namespace fs = std::filesystem;

// A folder is named "tnw-test-<parent>-<process>-<random>" after the process that made it and
// that process's parent.
std::string tempdir_name_start(pid_t parent) {
    return "tnw-test-" + std::to_string(parent) + "-";
}

// Removes the folders that children of this process made and left behind: a child that ends
// without unwinding its stack (a death test's child, a forked run ending with the program's stop)
// never reaches its folder's destructor. A folder whose maker has ended is no one's; the folders
// of children still running (or not yet waited for) stay.
void remove_folders_of_ended_children() {
    if (std::getenv("TNW_KEEP_CASES")) return;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) return;
    const std::string start = tempdir_name_start(::getpid());
    std::vector<fs::path> ended;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(start, 0) != 0) continue;
        const long child = std::strtol(name.c_str() + start.size(), nullptr, 10);
        if (child > 0 && ::kill(static_cast<pid_t>(child), 0) != 0 && errno == ESRCH)
            ended.push_back(it->path());
    }
    for (const fs::path& p : ended) fs::remove_all(p, ec);
}

// The folders the children left are also removed when the test program ends.
struct RemoveChildFoldersAtExit {
    ~RemoveChildFoldersAtExit() { remove_folders_of_ended_children(); }
} remove_child_folders_at_exit;

}  // namespace

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base /
                (tempdir_name_start(::getppid()) + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        if (std::filesystem::create_directory(path_)) break;
    }
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    // TNW_KEEP_CASES keeps the folders of the cases for a look at their files.
    if (std::getenv("TNW_KEEP_CASES")) {
        std::fprintf(stderr, "kept %s\n", path_.c_str());
        return;
    }
    std::filesystem::remove_all(path_, ec);
    remove_folders_of_ended_children();
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& text) const {
    auto p = path_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

std::string TempDir::read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace tnw::testing
