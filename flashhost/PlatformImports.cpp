/*
 * Maps an import name to the platform function the player module is bound to when no replacement
 * exists. TPlayerModuleLoader asks FindImportReplacement first, while the base TDLLLoader resolves
 * every name here.
 */
#include "flashhost/PlatformImports.h"

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Timers.h"
#include "platform/UrlMoniker.h"
#include "platform/WaveOut.h"

namespace rwt {

void* FindPlatformFunction(const std::string& name) {
  struct Entry {
    const char* name;
    void* function;
  };
  // Also lists names with no replacement, such as KillTimer, waveOutPrepareHeader, waveOutPause
  // and waveOutReset, so the player's calls to them go straight to the platform. A name missing
  // from both tables leaves its slot null and is listed as unbound.
  static const Entry kFunctions[] = {
      {"timeGetTime", reinterpret_cast<void*>(&sys::timeGetTime)},
      {"GetTickCount", reinterpret_cast<void*>(&sys::GetTickCount)},
      {"GetLocalTime", reinterpret_cast<void*>(&sys::GetLocalTime)},
      {"GetSystemTime", reinterpret_cast<void*>(&sys::GetSystemTime)},
      {"SetTimer", reinterpret_cast<void*>(&sys::SetTimer)},
      {"KillTimer", reinterpret_cast<void*>(&sys::KillTimer)},
      {"waveOutOpen", reinterpret_cast<void*>(&sys::waveOutOpen)},
      {"waveOutPrepareHeader", reinterpret_cast<void*>(&sys::waveOutPrepareHeader)},
      {"waveOutUnprepareHeader", reinterpret_cast<void*>(&sys::waveOutUnprepareHeader)},
      {"waveOutWrite", reinterpret_cast<void*>(&sys::waveOutWrite)},
      {"waveOutPause", reinterpret_cast<void*>(&sys::waveOutPause)},
      {"waveOutRestart", reinterpret_cast<void*>(&sys::waveOutRestart)},
      {"waveOutReset", reinterpret_cast<void*>(&sys::waveOutReset)},
      {"waveOutClose", reinterpret_cast<void*>(&sys::waveOutClose)},
      {"CreateURLMoniker", reinterpret_cast<void*>(&sys::CreateURLMoniker)},
      {"CreateFileA", reinterpret_cast<void*>(&sys::CreateFileA)},
      {"ReadFile", reinterpret_cast<void*>(&sys::ReadFile)},
      {"GetFileSize", reinterpret_cast<void*>(&sys::GetFileSize)},
      {"CloseHandle", reinterpret_cast<void*>(&sys::CloseHandle)},
  };
  // Compares exactly and case-sensitively through std::string; a miss returns nullptr.
  for (const Entry& entry : kFunctions) {
    if (name == entry.name) return entry.function;
  }
  return nullptr;
}

}  // namespace rwt
