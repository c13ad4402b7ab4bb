#pragma once
// Prints action records as one line per action: offset, name and operands.
// Function bodies and try blocks are listed inline where they stand in the
// byte stream; jump and branch targets are given as offsets.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

void listActions(std::ostream& out, const std::vector<std::uint8_t>& code, const std::string& indent);
