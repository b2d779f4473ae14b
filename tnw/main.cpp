// The program entry. The simulator runs on the model named by "batch.pfx" in the working directory
// and ends the process itself; "--help" or "-h" prints its usage instead, and any other argument
// is ignored.
//
// Whatever the standard library throws (an index out of range in a text helper, memory exhausted,
// a length too large) ends the run as a fatal error with the library's text and exit status 1,
// through the same stop as every other error, instead of an abort without a message.
#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tnwcommon/error/error.h"
#include "velmora/control/velmora_driver.h"

namespace {

constexpr const char* kUsage =
    "Usage: tnw [--help | -h]\n"
    "\n"
    "Runs the model of the working directory: the file \"batch.pfx\" there names the model's prefix\n"
    "(say \"a\"), the program reads the model files written for that prefix (\"a.zelk\", \"ao.gen\",\n"
    "the mesh, property and boundary-condition files) and writes the listing \"ao.lst\" and the\n"
    "result files \"ao.*\" in the same folder. Without a usable \"batch.pfx\" it asks for the prefix\n"
    "on standard input.\n"
    "\n"
    "The run control file \"parallelindx.dat\" in that folder (written with its defaults when missing)\n"
    "gives the number of threads, a wall-clock budget in seconds (-1 for none) and the restart index:\n"
    "1 starts the run afresh, a higher one continues it from \"restart_file_info.dat\" and\n"
    "\"restart_state.dat\".\n"
    "\n"
    "Exit status:\n"
    "  0    the run ended normally, or stopped at its wall-clock budget (the next start continues it)\n"
    "  1    an input error or any other error; the message is on standard error and in the listing\n"
    "  130  stopped by SIGINT (Ctrl-C) after the step it was solving; the next start continues it\n"
    "  143  the same for SIGTERM\n";

bool asks_for_usage(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help" || a == "-h") return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (asks_for_usage(argc, argv)) {
        std::fputs(kUsage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    tnw::install_io_error_handler();
    try {
        tnw::velmora();
    } catch (const std::bad_alloc& e) {
        tnw::fatalerror(std::string("Out of memory: ") + e.what());
    } catch (const std::exception& e) {
        tnw::fatalerror(std::string("Unexpected error: ") + e.what());
    } catch (...) {
        tnw::fatalerror("Unexpected error of an unknown kind");
    }
}
