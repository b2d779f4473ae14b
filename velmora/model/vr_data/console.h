// Console pause of the debug stops, the case folding of key lines, the sound hook and a timed wait.
#pragma once

#include <string>
#include <string_view>

namespace tnw {

// Writes "PAUSE: " and the message on two lines of standard output and waits for one line of
// standard input (an end of input returns at once).
void pause(std::string_view message);
// Folds A-Z to a-z in the first 40 characters of text, in place.
void lcase(std::string& text);
// The sound hook: does nothing.
void make_sound(std::string_view name);
// Waits until duration / 100000 seconds of processor time have passed (busy loop).
void make_pause(double duration);

}  // namespace tnw
