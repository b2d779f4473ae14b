// The program entry. The simulator takes no command-line arguments: it runs on the model named by
// "batch.pfx" in the working directory and ends the process itself.
#include "tnwcommon/error/error.h"
#include "velmora/control/velmora_driver.h"

int main(int, char**) {
    tnw::install_io_error_handler();
    tnw::velmora();
}
