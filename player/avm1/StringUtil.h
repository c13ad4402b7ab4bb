// UTF-8 text seen as the UTF-16 units that script string operations count.
#pragma once

#include <string>

namespace avm1 {

std::u16string toUtf16(const std::string& s);
std::string fromUtf16(const std::u16string& s);
size_t utf16Length(const std::string& s);
std::string toLowerAscii(std::string s);

}  // namespace avm1
