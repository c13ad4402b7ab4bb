#pragma once
// The exports of the player module, found by exact name after the module is
// mapped: DllMain, DllGetClassObject and ImportTable.
#include "platform/Com.h"

namespace rwtplayer {

// One import of the module: the loader stores the function to call in *slot
// (the host's replacement of that name, else the platform function of that name).
struct ImportEntry {
  const char* name;
  void** slot;
};

inline constexpr unsigned DLL_PROCESS_DETACH = 0;
inline constexpr unsigned DLL_PROCESS_ATTACH = 1;

// The player class and the player object's interface.
inline constexpr rwt::com::GUID CLSID_FlashPlayer{
    0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr rwt::com::GUID IID_IFlashPlayer{
    0xD27CDB6C, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr rwt::com::GUID IID_IFlashEvents{
    0xD27CDB6D, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

}  // namespace rwtplayer

extern "C" {
// reason: DLL_PROCESS_ATTACH or DLL_PROCESS_DETACH. Returns nonzero on success.
int DllMain(void* module, unsigned reason, void* reserved);
// Gives a class factory (IClassFactory) for CLSID_FlashPlayer.
rwt::com::HRESULT DllGetClassObject(const rwt::com::GUID& clsid, const rwt::com::GUID& iid, void** object);
// Null-terminated: the last entry has name == nullptr.
extern rwtplayer::ImportEntry ImportTable[];
}

// Names of the DllMain, DllGetClassObject and ImportTable symbols as the loader looks them up.
namespace rwtplayer {
inline constexpr const char* kDllMainName = "DllMain";
inline constexpr const char* kDllGetClassObjectName = "DllGetClassObject";
inline constexpr const char* kImportTableName = "ImportTable";
}  // namespace rwtplayer
