// The table of I/O and allocation status texts and its lookup.

#include "tnwcommon/error/iostaterrormod.h"

namespace tnw::iostaterrormod {

// Maps a status to fixed text by exact match, touching no shared state, so the report builders can
// call it before they enter the tnwerror critical section. For example, check_alloc with status 41
// gets "Insufficient virtual memory" and prints it after "Error detail: ", followed by "Error
// number: 41".
std::string iostaterrormsg(int status) {
    switch (status) {
        case -2:
            return "End-of-record encountered on read";
        case -1:
            return "End-of-file encountered on read";
        case 9:
            return "Permission to access file denied";
        case 24:
            return "End-of-file encountered during execution of read";
        case 29:
            return "File with the specified name could not be found";
        case 30:
            return "Unknown error encountered opening file";
        case 38:
            return "Error encountered during write statement";
        case 39:
            return "Error encountered during read statement";
        case 41:
            return "Insufficient virtual memory";
        case 43:
            return "Invalid file name or pathname";
        case 59:
            return "Invalid data format during list-directed input";
        case 64:
            return "Invalid character during formatted input";
        case 603:
            return "Number of open files allowed by OS exceeded";
        default:
            // withstatus and check_alloc test for this empty result to leave out the "Error
            // detail: " line; a placeholder text here would be printed for every unlisted status.
            return "";
    }
}

}  // namespace tnw::iostaterrormod
