#pragma once
// Start-up of the player host: the main thread's event loop, the
// interception state, the content manager and the current code provider.
#include <string>

namespace rwt {

inline constexpr const char* kPlayerModuleResourceType = "BIN";
inline constexpr const char* kPlayerModuleResourceName = "PlayerModuleCode";

// Makes the carried player module (resource "BIN"/"PlayerModuleCode") the
// current code provider; without that resource, the installed module named
// by RWT_PLAYER_MODULE. Never raises: a module that cannot be mapped leaves
// a provider that creates no players, and every command that needs no
// player works as before. Returns an empty text when a module was mapped,
// else why not.
std::string StartPlayerHost();

}  // namespace rwt
