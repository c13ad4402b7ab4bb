// UTF-8 text seen as the UTF-16 units that script string operations count.
#pragma once

#include <string>

namespace avm1 {

std::u16string toUtf16(const std::string& s);
std::string fromUtf16(const std::u16string& s);
size_t utf16Length(const std::string& s);
std::string toLowerAscii(std::string s);
// Case mapping of one UTF-16 unit by the player's table, independent of the process locale.
char16_t toLowerUnit(char16_t c);
char16_t toUpperUnit(char16_t c);
// Lower case by that table over the whole text (names of movies before version 7, sorting).
std::string foldCase(const std::string& s);

}  // namespace avm1
