// Folding of names for movies before version 7, whose names match without regard to case.
#pragma once

#include <string>

namespace avm1 {

// The name in lower case: ASCII letters and the letters of the Basic Multilingual Plane that
// had a lower-case form in Unicode 3.2 (the table of the reference player; later letters such
// as U+023A keep their case).
std::string foldName(const std::string& name);

}  // namespace avm1
