// The effects of a mine plan on the model: the set-up of its features once the plan is read.
#pragma once

#include "tnwcommon/mineplan/mineplanbase.h"

namespace tnw {

// Run in this order on a plan with at least one feature, right after it is read: the overland
// elements of the features, their boundary nodes, the default conductivity of excavated
// elements, and the advance state of every feature.
void minefeatureolfelems(mineplanbasemod::MinePlanBaseType& plan);
void minefeatureboundarynodes(mineplanbasemod::MinePlanBaseType& plan);
void setdefaultexcavatehk(mineplanbasemod::MinePlanBaseType& plan);
void initmineadvstate(mineplanbasemod::MinePlanBaseType& plan);

}  // namespace tnw
