// Shared set-up of the reporting tests: every test starts from the state of a fresh run (no error
// logging unit, no stop report made, typed warnings queued, an empty queue), and the expected
// texts of the report frames are built here once.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tnwcommon/error/error.h"
#include "tnwcommon/error/warningmessagemod.h"

namespace tnw::testing {

class ReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        errorfileunitmod::ierrlogunit = 0;
        errorfileunitmod::errorreported = false;
        warningmessagemod::warnlevel = 2;
        warningmessagemod::msgqueue.deallocate();
        warningmessagemod::sz = 0;
        warningmessagemod::currentcmd.clear();
    }
};

// The frame of a stop block with the given title and body lines (each body line ends in '\n').
inline std::string stop_block(const std::string& title, const std::string& body) {
    const std::string stars(title.size(), '*');
    return "\n" + stars + "\n" + title + "\n" + stars + "\n\n" + body;
}

inline std::string fatal_block(const std::string& message) {
    return stop_block("*** FATAL ERROR, HALTING EXECUTION ***", message + "\n\n");
}

inline std::string input_block(const std::string& message) {
    return stop_block("*** INPUT ERROR, HALTING EXECUTION ***", message + "\n\n");
}

inline std::string warning_box(const std::string& message) {
    return "\n*********************************\n***      WARNING MESSAGE      ***\n"
           "*********************************\n\n" +
           message + "\n\n";
}

// The queue summary that precedes a stop block while nothing was queued.
inline const std::string no_warnings = "\nNo warnings were raised.\n\n";

// Number of times needle occurs in hay.
inline int occurrences(const std::string& hay, const std::string& needle) {
    int n = 0;
    for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size()))
        ++n;
    return n;
}

}  // namespace tnw::testing
