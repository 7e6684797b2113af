#pragma once

// Single-precision sine, cosine, tangent, exponential and power as the C
// library of Debian 12 (glibc 2.36) computes them, for every input, on every
// platform the plug-ins are built for. The engines call these instead of
// std::sin, std::cos, std::tan, std::exp and std::pow on floats.
//
// The engines were voiced with these functions of the Linux C library. The
// Windows C library rounds some results differently, and a voice whose pitch
// or decay coefficient moves by one float ulp renders other samples from then
// on (an own, correctly rounded set moved a modulated Ride by up to 5e-3).
//
// The build puts the form for its target system on the include path:
// - libm/linux: inline calls of the C library's own functions, exactly what
//   the engines called before these names existed;
// - libm/windows: glibc's own code for these functions, taken from Debian's
//   glibc source package when the Windows build runs (libm/README), compiled
//   in the two forms glibc builds for x86-64 and chosen as glibc chooses.
// Both forms declare, in namespace libm_float:
//   float sin (float), cos (float), tan (float), exp (float),
//   float pow (float, float)
#include <LibmFloatForm.h>
