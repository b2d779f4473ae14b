// The unit-text parser: turns a dimension text such as "L^3 * T^-1" into the unit text of the
// current model, "(m^3 d^-1)". The base symbols live at module level, start as the SI symbols, are
// set from the model's unit system once by the model file reader, and serve one thread at a time.
#pragma once

#include <string>
#include <string_view>

namespace tnw::unitsparsermod {

// Symbol of mass; never changed.
inline std::string massbase = "kg";
// Symbol of length; set by setbaseunits.
inline std::string lengthbase = "m";
// Symbol of time; set by setbaseunits.
inline std::string timebase = "s";
// Symbol of temperature; set by settempunitstoc / settempunitstok.
inline std::string tempbase = "K";
// Symbol of amount of substance; never changed.
inline std::string amountbase = "mol";

// Sets the length and time symbols for a unit-system code; a code outside 0-9 stops the run.
void setbaseunits(int code);
// Temperature in degrees Celsius ("deg C") or back in kelvin ("K").
void settempunitstoc();
void settempunitstok();

// The unit text of a dimension text: "" for a blank text, "(-)" for a dimensionless one, otherwise
// the symbols of the factors in parentheses, e.g. "(kg m^-3)".
std::string parseunits(std::string_view text);
// The symbol of one dimension letter (L, M, T, K, N in either case); a backslash before one of
// them gives the letter itself; any other text comes back without trailing blanks.
std::string getderivedunit(std::string_view text);
// Appends the unit of one factor ("L^3", "T", "Nc") to a unit text under construction.
void parseunitsappend(std::string_view token, std::string& result);

}  // namespace tnw::unitsparsermod
