// The frame that every nodal result file of save_nprop follows, driven by one table row per file:
// switch, counter, index text, file name, screen message, fill, unit text, catalogue line, write.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "rt/array.h"

namespace tnw::save_nprop::frame {

enum class Kind { r8, r4, i4 };

// The values of one file: n values of the given kind at p (a work array or a model array).
struct Values {
    Kind kind = Kind::r8;
    const void* p = nullptr;
    int n = 0;
};

// n values of vr_data::dr_prop or vr_data::dprop.
Values dr(int n);
Values dp(int n);
// n values (the whole array when n < 0) of a model array, written directly.
Values direct(const rt::Array<double>& a, int n = -1);
Values direct(const rt::Array<int>& a, int n = -1);

// One row of a group table.
struct File {
    // Output variable asked before the file is written; empty: the file has no switch of its own.
    std::string_view variable;
    // Counter advanced once the switch and condition hold; nullptr: the index text handed in.
    int* counter = nullptr;
    // Stem, "o." ... "."; the name is the trimmed prefix, the stem, the infix and the index text.
    std::string_view stem;
    // Screen message (standard output only); empty: none.
    std::string_view message;
    // Message in steady state; empty: the same as message.
    std::string_view steady;
    // Dimension text of the unit; empty: the catalogue line carries no unit text.
    std::string_view dimension;
    // Catalogue value location: 4 nodal, 5 element values.
    int location = 4;
    // A catalogue line is made.
    bool catalogue = true;
    // Species whose transport units the unit text takes (vr_data::parseunitstrans); 0: parseunits.
    int species = 0;
};

// Runs the frame of one file when its switch is on and condition holds. index: the index text to
// use when f.counter is null, and on return the index text the file was named with. fill puts the
// values in place after the message. Returns true when the file was written.
bool write(const File& f, bool condition, std::string_view timetext, const std::function<Values()>& fill,
           std::string& index, std::string_view infix = {});

// Advances counter and returns its index text.
std::string advance(int& counter);
// The file name of stem, infix and index text behind the trimmed prefix (at most 300 characters).
std::string filename(std::string_view stem, std::string_view index, std::string_view infix = {});
// Prints a " Saving" line on standard output.
void announce(std::string_view message);
// Gives the work arrays room for n values.
void room(std::int64_t n);

}  // namespace tnw::save_nprop::frame

namespace tnw::save_nprop {

// The groups of the frame (save_nprop_heads.cpp, save_nprop_groups.cpp).
void head_group(std::string_view timetext);
void et_group(std::string_view timetext);
void saturation_group(std::string_view timetext);
void concentration_group(int first, std::string_view timetext, int species);
void chemical_group(int first, int last, std::string_view timetext, int component);
void property_group(int selector, std::string_view timetext);

}  // namespace tnw::save_nprop
