#pragma once
// Texts of 64-bit floats as they appear in messages.

#include <string>

namespace kelvora {

// Shortest round-trip digits, never in exponent notation ("2", "0.5", "1e-7" as
// "0.0000001"); "NaN", "inf", "-inf".
std::string display_float(double v);

// Shortest round-trip digits with at least one fractional digit ("2.0"); exponent
// notation ("1e16", "1.5e-5") for magnitudes >= 1e16 or below 1e-4 but not zero.
std::string debug_float(double v);

}  // namespace kelvora
