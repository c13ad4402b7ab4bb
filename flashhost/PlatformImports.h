#pragma once
// The platform function of an import name: what the player module is bound to
// when the interception does not replace the name.
#include <string>

namespace rwt {

// nullptr when the platform has no function of that name.
void* FindPlatformFunction(const std::string& name);

}  // namespace rwt
