#pragma once
// The browser build's quick path for decimal numbers (decimal.cpp), in place of strtod's where it
// gives the same double.

namespace gs::web_front {

/// Reads a decimal number at `text` as strtod would, when it has at most 15 significant digits
/// and a power of ten within 22 of them: `value` and `end` (just past what was read) are set and
/// true is returned. False (nothing set) for anything else, which strtod itself must read.
bool exact_decimal(const char* text, double& value, const char*& end);

}  // namespace gs::web_front
