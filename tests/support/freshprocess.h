// Runs the current test again in a process of its own, for a test whose forked children start
// threads: a child forked after the parent has run a parallel region cannot.
#pragma once

namespace tnw::testing {

// True in a process started for the current test alone (the test body runs there). Elsewhere
// starts the test binary afresh on this test, reports its failure as this test's, and returns
// false: the caller returns without running the body.
bool in_fresh_process();

}  // namespace tnw::testing
