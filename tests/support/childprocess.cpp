/*
 * Forks a child whose output goes to two unlinked temporary files, waits for it and reads both
 * back. Files rather than pipes mean that a child with much output cannot block while the parent
 * is still waiting. run_program uses the same path, with a body that replaces the child by another
 * program.
 */
#include "support/childprocess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "rt/stop.h"
#include "rt/units.h"

namespace tnw::testing {

namespace {

// The child wrote through the same open file, so the shared offset stands at the end and must go
// back to 0 before reading.
std::string slurp_fd(int fd) {
    std::string s;
    ::lseek(fd, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
    return s;
}

// An anonymous temporary file (removed as soon as it is created).
int temp_fd() {
    char name[] = "/tmp/tnw_child_XXXXXX";
    int fd = ::mkstemp(name);
    if (fd >= 0) ::unlink(name);
    return fd;
}

}  // namespace

ChildResult run_in_child(const std::function<void()>& body) {
    ChildResult r;
    // Nothing buffered in the parent may be written a second time by the child.
    rt::flush_all();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);

    int ofd = temp_fd();
    int efd = temp_fd();
    // Without files or a child the result keeps its defaults: exited false and status -1.
    if (ofd < 0 || efd < 0) return r;
    pid_t pid = ::fork();
    if (pid < 0) return r;
    if (pid == 0) {
        ::dup2(ofd, 1);
        ::dup2(efd, 2);
        body();
        rt::stop(0);
    }
    int ws = 0;
    ::waitpid(pid, &ws, 0);
    if (WIFEXITED(ws)) {
        r.exited = true;
        r.status = WEXITSTATUS(ws);
    } else if (WIFSIGNALED(ws)) {
        r.status = WTERMSIG(ws);
    }
    r.out = slurp_fd(ofd);
    r.err = slurp_fd(efd);
    ::close(ofd);
    ::close(efd);
    return r;
}

ChildResult run_program(const char* path) {
    return run_in_child([path] {
        int fd = ::open("/dev/null", O_RDONLY);
        if (fd >= 0) ::dup2(fd, 0);
        ::execl(path, path, static_cast<char*>(nullptr));
        ::_exit(127);
    });
}

}  // namespace tnw::testing
