// The program's fixed console texts, written out as the user sees them.
#pragma once

#include <string>

namespace quelvint::support {

// Plain string constants with no logic, in which leading spaces, column alignment and newlines are
// part of the text. The parameter list is kept once and also forms the tail of the input error, so
// an edit to it changes both.
inline const std::string header =
    " This program computes the mechanical characteristics\n"
    " of a leaf-spring suspension and searches for a spring\n"
    " geometry with a long and constant free period.\n"
    "\n"
    " Files:     leaf.in ==> quelvint ==> leaf.out\n"
    "\n"
    " Program option controlled by the first input parameter:\n"
    " iopt = 0, all done\n"
    "      = 1, compute properties of given spring geometry\n"
    "      = 2, find astatic geometry with constant frequency\n"
    "      = 3, find same with circular spring (xo,yo ignored)\n";

// A blank column counts as 0 because a Fortran i1 field of blanks reads as zero.
inline const std::string stop = " Option iopt=0 or blank in col.1 - stop\n";

// "See above" points to the option list in header, so this text only makes sense printed after it.
inline const std::string parameter_help =
    " iopt:       program option, see above\n"
    " xu, yu, wu: coordinates and angle of one end of the spring\n"
    " xo, yo, wo: same for the other end of the spring. coordinates in\n"
    "             cm from the hinge. angles in degrees ccw from the\n"
    "             x axis. spring may be rotated around the hinge.\n"
    " fl, ax, fk: length of the spring, angle of the axis of sensitivity\n"
    "             against the vertical, initial curvature of the spring\n"
    "             (end-to-end, without load) in degrees.\n"
    " wi, th, em: width, thickness, elast. modulus of the spring\n"
    " xki,yki,di: estimated spring force and moment\n"
    "\n";

// Must stay below parameter_help, which has to be initialised before it is appended here. The
// format matches the list: iopt plus 15 reals make 16 values, in 1 + 1 + 15*5 = 77 columns.
inline const std::string input_error =
    " Input error. The file leaf.in must contain the following\n"
    " 16 parameters in one line in format (i1,1x,15f5.3):\n"
    "\n" +
    parameter_help;

}  // namespace quelvint::support
