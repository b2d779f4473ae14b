// The program entry. The simulator takes no command-line arguments: it runs on the model named by
// "batch.pfx" in the working directory and ends the process itself.
//
// Whatever the standard library throws (an index out of range in a text helper, memory exhausted,
// a length too large) ends the run as a fatal error with the library's text and exit status 1,
// through the same stop as every other error, instead of an abort without a message.
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "tnwcommon/error/error.h"
#include "velmora/control/velmora_driver.h"

int main(int, char**) {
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
