// What every fuzz target shares: a scratch folder of its own that it works in, the files of an
// input written there, and one reading run whose stop (an input error, a short record, any report
// that ends a run) returns to the target instead of ending the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "fuzz/container.h"

namespace tnw::fuzz {

// Unit numbers the targets open files on themselves (above the pool's usual range in use).
inline constexpr int fixed_unit = 1200;
inline constexpr int fixed_input_unit = 1299;

// Makes a scratch folder under the system's temporary folder and works in it for the life of the
// process. Called once from LLVMFuzzerInitialize.
void enter_scratch_folder(const char* target);
// Removes every file of the scratch folder.
void clear_scratch_folder();
// Writes the files into the scratch folder.
void write_files(const fuzzcontainer::Files& files);
// Runs one reading step. A stop of the run returns here; the error report state, the queued
// warnings and the file units are reset for the next input. Returns the status of the stop, or -1
// when the step returned normally.
int run_reader(const std::function<void()>& step);
// Sets the model prefix of the targets' inputs, "a", in the state.
void use_model_prefix();
// After a reader ran over the files: stops the process (a finding of the fuzzer) when an input file
// changed or when the reader left a new empty file behind, which is how a reader that opens a
// missing input with a status that creates it shows itself. With outputs_expected (a target that
// sets up a whole run, which opens its output files) only the inputs are compared.
void check_inputs_unchanged(const fuzzcontainer::Files& files, bool outputs_expected = false);
// The files of a packed container kept in a committed file (the base model of a target).
fuzzcontainer::Files load_container(const std::string& path);

}  // namespace tnw::fuzz
