// The module's exports: DllMain, DllGetClassObject and the import table the
// loader fills.
#include "rwtplayer/PlayerModule.h"

#include "core/Stage.h"
#include "core/SystemImports.h"
#include "module/FlashPlayerObject.h"
#include "module/SoundBridge.h"

using namespace rwt::com;

namespace {

// The factory that DllGetClassObject hands out; each CreateInstance makes a new FlashPlayerObject.
class PlayerClassFactory : public RefCounted<IClassFactory> {
 public:
  HRESULT QueryInterface(const GUID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      AddRef();
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT CreateInstance(IUnknown* outer, const GUID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return E_NOINTERFACE;  // no aggregation
    auto* player = new (std::nothrow) rwtplayer::FlashPlayerObject;
    if (!player) return E_OUTOFMEMORY;
    // On success the caller's pointer carries the reference QueryInterface added, and Release
    // gives up the factory's own use of player.
    HRESULT status = player->QueryInterface(iid, object);
    player->Release();
    return status;
  }
  // Lock requests are accepted and ignored.
  HRESULT LockServer(bool) override { return S_OK; }
};

// Takes the address of a function-pointer field as void**, so the table can point at each slot and
// the loader can write into it.
template <typename Function>
void** slot(Function& function) {
  return reinterpret_cast<void**>(&function);
}

}  // namespace

// Pairs each import's name, spelled out through #name, with the address of its slot.
#define RWT_IMPORT(name) {#name, slot(rwtplayer::imports::slots().name)}

extern "C" {

// Ends at the {nullptr, nullptr} entry. Default visibility exports the table by name.
__attribute__((visibility("default"))) rwtplayer::ImportEntry ImportTable[] = {
    RWT_IMPORT(timeGetTime),
    RWT_IMPORT(GetTickCount),
    RWT_IMPORT(GetLocalTime),
    RWT_IMPORT(GetSystemTime),
    RWT_IMPORT(SetTimer),
    RWT_IMPORT(KillTimer),
    RWT_IMPORT(waveOutOpen),
    RWT_IMPORT(waveOutPrepareHeader),
    RWT_IMPORT(waveOutUnprepareHeader),
    RWT_IMPORT(waveOutWrite),
    RWT_IMPORT(waveOutReset),
    RWT_IMPORT(waveOutClose),
    RWT_IMPORT(CreateURLMoniker),
    RWT_IMPORT(CreateFileA),
    RWT_IMPORT(ReadFile),
    RWT_IMPORT(GetFileSize),
    RWT_IMPORT(CloseHandle),
    {nullptr, nullptr},
};

// Returns 1 for every reason; sound starts on attach and stops on detach, and other reasons do
// nothing.
__attribute__((visibility("default"))) int DllMain(void*, unsigned reason, void*) {
  // The loader fills the import slots before attaching.
  if (reason == rwtplayer::DLL_PROCESS_ATTACH) rwtplayer::attachSound();
  if (reason == rwtplayer::DLL_PROCESS_DETACH) rwtplayer::detachSound();
  return 1;
}

__attribute__((visibility("default"))) HRESULT DllGetClassObject(const GUID& clsid, const GUID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Only CLSID_FlashPlayer is served, and *object is already null on this failing return.
  if (!(clsid == rwtplayer::CLSID_FlashPlayer)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new PlayerClassFactory;
  HRESULT status = factory->QueryInterface(iid, object);
  factory->Release();
  return status;
}

}  // extern "C"
