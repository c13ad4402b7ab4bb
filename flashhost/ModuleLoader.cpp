#include "flashhost/ModuleLoader.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "flashhost/ImportInterception.h"
#include "flashhost/PlatformImports.h"
#include "rwtplayer/PlayerModule.h"

namespace rwt {

namespace {

using DllMainFunction = int (*)(void*, unsigned, void*);

std::string loaderError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown error";
}

}  // namespace

TDLLLoader::TDLLLoader(const std::vector<std::uint8_t>& image) : TDLLLoader(image, Deferred{}) { Start(); }

TDLLLoader::TDLLLoader(const std::vector<std::uint8_t>& image, Deferred) { map(image); }

void TDLLLoader::map(const std::vector<std::uint8_t>& image) {
  if (image.empty()) throw ModuleLoadError("the module image is empty");
  int file = memfd_create("PlayerModuleCode", MFD_CLOEXEC);
  if (file < 0) throw ModuleLoadError(std::string("memfd_create failed: ") + std::strerror(errno));
  std::size_t done = 0;
  while (done < image.size()) {
    ssize_t wrote = ::write(file, image.data() + done, image.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      ::close(file);
      throw ModuleLoadError("writing the module image failed");
    }
    done += static_cast<std::size_t>(wrote);
  }
  std::string path = "/proc/self/fd/" + std::to_string(file);
  // Local symbols: the module's names never satisfy or shadow the host's.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    ::close(file);
    throw ModuleLoadError("mapping the module failed: " + loaderError());
  }
  // The dynamic loader knows the module by this path: the descriptor stays
  // open while the module is mapped, so that no later mapping gets the same
  // path and is taken for this one.
  file_ = file;
}

void TDLLLoader::Start() {
  auto* imports = static_cast<rwtplayer::ImportEntry*>(dlsym(handle_, rwtplayer::kImportTableName));
  for (rwtplayer::ImportEntry* entry = imports; entry != nullptr && entry->name != nullptr; ++entry) {
    std::string name = entry->name;
    importNames_.push_back(name);
    void* function = ResolveImport(name);
    if (function == nullptr) function = FindPlatformFunction(name);
    if (function == nullptr) unbound_.push_back(name);
    if (entry->slot != nullptr) *entry->slot = function;
  }
  if (auto entryPoint = reinterpret_cast<DllMainFunction>(FindExport(rwtplayer::kDllMainName))) {
    entryPoint(handle_, rwtplayer::DLL_PROCESS_ATTACH, nullptr);  // its answer is not consulted
    attached_ = true;
  }
}

TDLLLoader::~TDLLLoader() {
  if (handle_ == nullptr) return;
  if (attached_) {
    if (auto entryPoint = reinterpret_cast<DllMainFunction>(FindExport(rwtplayer::kDllMainName))) {
      entryPoint(handle_, rwtplayer::DLL_PROCESS_DETACH, nullptr);
    }
  }
  dlclose(handle_);
  // A module with unique symbols stays mapped after dlclose, still known by
  // its path: its descriptor then stays open too, so that the path is never
  // given to another mapping.
  std::string path = "/proc/self/fd/" + std::to_string(file_);
  if (void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(still);
    return;
  }
  ::close(file_);
}

void* TDLLLoader::FindExport(const std::string& name) const {
  if (handle_ == nullptr) return nullptr;
  return dlsym(handle_, name.c_str());
}

void* TDLLLoader::ResolveImport(const std::string& /*name*/) { return nullptr; }

TPlayerModuleLoader::TPlayerModuleLoader(const std::vector<std::uint8_t>& image) : TDLLLoader(image, Deferred{}) {
  Start();
}

void* TPlayerModuleLoader::ResolveImport(const std::string& name) { return FindImportReplacement(name); }

}  // namespace rwt
