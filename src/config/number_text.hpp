// Floating-point numbers as the settings texts show them: the shortest
// decimal digits that read back as the same double, never in exponent form.
#pragma once

#include <string>

namespace brivet {

// The shortest plain decimal of a finite value: "50", "0.5", "-0",
// "0.000001", "100000000000000000000".
std::string shortest_plain_decimal(double value);

// The same with ".0" added when the digits hold no decimal point ("50.0",
// "-0.0"). Only for finite values.
std::string float_with_point(double value);

}  // namespace brivet
