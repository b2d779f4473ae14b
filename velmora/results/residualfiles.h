// Result files written at output times besides the nodal groups: the friction of the overland
// elements, and the Newton residual of the porous-medium nodes with its sum over the accepted
// steps since the last output time.
#pragma once

namespace tnw {

// "o.friction_olf.": x and y friction of every overland element ("friction_olf").
void outputfrictionolf();
// "o.newton_residual_pm.": the residual the Newton solution left ("newton_residual_pm").
void outputnewtonresidual();
// Adds |gb| to the cumulative residual when its output is on and the flow is solved by Newton.
void updatecumulativenewtonresidual();
// "o.cumulative_newton_residual_pm.", then clears the sum ("cumulative_newton_residual_pm").
void outputcumulativenewtonresidual();

}  // namespace tnw
