// The unit family under one name: dimensions, the unit system and the unit-text parser. It holds
// nothing of its own; every name here is the one of its home module.
#pragma once

#include "tnwcommon/units/siunits.h"
#include "tnwcommon/units/unitsparser.h"
#include "tnwcommon/units/unitsystem.h"

namespace tnw::tnwunitsmod {

using siunitsmod::dgc;
using siunitsmod::divide;
using siunitsmod::joule;
using siunitsmod::kelvin;
using siunitsmod::kg;
using siunitsmod::meter;
using siunitsmod::mol;
using siunitsmod::multiply;
using siunitsmod::newton;
using siunitsmod::one;
using siunitsmod::pascal;
using siunitsmod::power_int;
using siunitsmod::power_real;
using siunitsmod::power_real_dr;
using siunitsmod::sec;
using siunitsmod::SIUnit;
using siunitsmod::watt;

using unitsystemmod::equalscomp;
using unitsystemmod::kilogram_centimeter_day;
using unitsystemmod::kilogram_centimeter_hour;
using unitsystemmod::kilogram_centimeter_minute;
using unitsystemmod::kilogram_centimeter_second;
using unitsystemmod::kilogram_centimeter_year;
using unitsystemmod::kilogram_meter_day;
using unitsystemmod::kilogram_meter_hour;
using unitsystemmod::kilogram_meter_minute;
using unitsystemmod::kilogram_meter_second;
using unitsystemmod::kilogram_meter_year;
using unitsystemmod::notequalscomp;
using unitsystemmod::UnitSystem;

using unitsparsermod::getderivedunit;
using unitsparsermod::parseunits;
using unitsparsermod::parseunitsappend;
using unitsparsermod::setbaseunits;
using unitsparsermod::settempunitstoc;
using unitsparsermod::settempunitstok;

}  // namespace tnw::tnwunitsmod
