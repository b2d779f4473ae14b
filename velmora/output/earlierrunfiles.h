// The numbered result files an earlier run left in the folder: a run started afresh where a run of
// more output times ran before it leaves that run's later files ("ao.head_pm.0007" and on) beside
// its own, and says so at its end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tnw::earlierrunfilesmod {

// A numbered file name: the stem up to and with the dot before the number, the number's digits,
// and what follows them (empty, or an extension such as ".csv").
struct NumberedName {
    std::string stem;
    std::string digits;
    std::string tail;
};

// Splits name as stem, number of at least min_digits digits and tail ("ao.head_pm." "0007" "",
// "ao.water_age_cv.column." "0003" ".csv"); false when the name carries no such number.
bool splitnumberedname(std::string_view name, int min_digits, NumberedName& parts);

// From now on notes, for every numbered file behind the run's prefix that the run opens for
// writing, the highest number it writes of that stem and tail.
void notenumberedfiles();

// The files in the folders of the noted files whose stem and tail the run wrote, with a number
// beyond the highest it wrote of them, sorted; stops the noting.
std::vector<std::string> earlierrunfiles();

// Warns (on standard error and in the listing) naming how many such files there are and the
// first of them; nothing when there are none or the run did not note its files.
void warnearlierrunfiles();

}  // namespace tnw::earlierrunfilesmod
