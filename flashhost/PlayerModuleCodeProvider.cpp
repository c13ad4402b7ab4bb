/*
 * Turns a player module image into a source of player objects. The stream and byte constructors
 * gather the image and hand it to load, which maps it with TPlayerModuleLoader and looks up its
 * DllGetClassObject export. CreateInstance then asks that export for a class factory of the player
 * class. The installed-module variant reads the file named by the environment variable and goes
 * through the same load. One provider per process sits behind CurrentCodeProvider, and
 * ReplaceCodeProvider swaps it.
 */
#include "flashhost/PlayerModuleCodeProvider.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "rwtplayer/FlashPlayer.h"
#include "rwtplayer/PlayerModule.h"

namespace rwt {

using namespace rwt::com;

TPlayerModuleCodeProviderBasedOnStream::TPlayerModuleCodeProviderBasedOnStream(IStream* stream) {
  std::vector<std::uint8_t> image;
  if (stream != nullptr) {
    // Reads in 64 KiB chunks until a Read fails or returns zero bytes; a null stream leaves the
    // image empty, and that empty image still goes to load.
    std::uint8_t chunk[65536];
    std::uint32_t got = 0;
    while (succeeded(stream->Read(chunk, sizeof chunk, &got)) && got != 0) image.insert(image.end(), chunk, chunk + got);
  }
  load(image);
}

TPlayerModuleCodeProviderBasedOnStream::TPlayerModuleCodeProviderBasedOnStream(const std::vector<std::uint8_t>& image) {
  load(image);
}

void TPlayerModuleCodeProviderBasedOnStream::load(const std::vector<std::uint8_t>& image) {
  try {
    loader_ = std::make_unique<TPlayerModuleLoader>(image);
    // The export's address points into the mapping held by loader_, so it stays valid only while
    // loader_ is alive.
    getClassObject_ = reinterpret_cast<GetClassObjectFunction>(loader_->FindExport(rwtplayer::kDllGetClassObjectName));
    if (getClassObject_ == nullptr) loadError_ = "the module has no DllGetClassObject";
  } catch (const std::exception& error) {
    // A module that cannot be mapped leaves the provider empty.
    loadError_ = error.what();
  }
}

TPlayerModuleCodeProviderBasedOnStream::~TPlayerModuleCodeProviderBasedOnStream() {
  // Cleared before the module is unmapped, because the pointer leads into that module.
  getClassObject_ = nullptr;
  try {
    loader_.reset();
  } catch (...) {
    // Unloading is best effort at shut-down.
  }
}

HRESULT TPlayerModuleCodeProviderBasedOnStream::CreateInstance(const GUID& iid, void** object) {
  // With the out pointer cleared first, every E_FAIL return leaves *object null.
  if (object != nullptr) *object = nullptr;
  if (getClassObject_ == nullptr) return E_FAIL;
  ComPtr<IClassFactory> factory;
  if (failed(getClassObject_(rwtplayer::CLSID_FlashPlayer, IID_IClassFactory, reinterpret_cast<void**>(factory.put()))) ||
      !factory) {
    return E_FAIL;
  }
  factory->CreateInstance(nullptr, iid, object);
  // Success is judged by the caller from the object it got.
  return S_OK;
}

TPlayerModuleCodeProviderBasedOnSystemInstalledModule::TPlayerModuleCodeProviderBasedOnSystemInstalledModule() {
  const char* path = std::getenv(kInstalledPlayerModuleVariable);
  if (path == nullptr || *path == '\0') {
    loadError_ = std::string(kInstalledPlayerModuleVariable) + " is not set";
    return;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    loadError_ = std::string("cannot read ") + path;
    return;
  }
  std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  load(image);
}

namespace {
std::unique_ptr<TPlayerModuleCodeProvider>& currentProvider() {
  // Heap-allocated and never deleted, so static destruction at exit never destroys the holder.
  static auto* provider = new std::unique_ptr<TPlayerModuleCodeProvider>;
  return *provider;
}
}  // namespace

TPlayerModuleCodeProvider* CurrentCodeProvider() { return currentProvider().get(); }

void ReplaceCodeProvider(std::unique_ptr<TPlayerModuleCodeProvider> provider) {
  // The old provider is destroyed, unmapping its module, before the new one is stored, so
  // CurrentCodeProvider returns null in between.
  currentProvider().reset();
  currentProvider() = std::move(provider);
}

}  // namespace rwt
