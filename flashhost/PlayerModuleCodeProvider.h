#pragma once
// Code providers: the single source of player objects. One maps the module
// from a stream of bytes (the module carried inside the executable); the
// other reads the installed module named by the environment variable
// RWT_PLAYER_MODULE.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "flashhost/ModuleLoader.h"
#include "platform/Com.h"

namespace rwt {

class TPlayerModuleCodeProvider {
 public:
  virtual ~TPlayerModuleCodeProvider() = default;
  // Creates a player object of the player class with the given interface.
  virtual com::HRESULT CreateInstance(const com::GUID& iid, void** object) = 0;
  virtual std::string ProductVersion() const = 0;
};

class TPlayerModuleCodeProviderBasedOnStream : public TPlayerModuleCodeProvider {
 public:
  // Never raises: a module that cannot be mapped leaves the provider empty,
  // and CreateInstance then answers E_FAIL. LoadError() says why.
  explicit TPlayerModuleCodeProviderBasedOnStream(com::IStream* stream);
  explicit TPlayerModuleCodeProviderBasedOnStream(const std::vector<std::uint8_t>& image);
  ~TPlayerModuleCodeProviderBasedOnStream() override;

  com::HRESULT CreateInstance(const com::GUID& iid, void** object) override;
  std::string ProductVersion() const override { return productVersion_; }

  bool IsLoaded() const { return getClassObject_ != nullptr; }
  const std::string& LoadError() const { return loadError_; }
  const TPlayerModuleLoader* Loader() const { return loader_.get(); }

 protected:
  TPlayerModuleCodeProviderBasedOnStream() = default;
  void load(const std::vector<std::uint8_t>& image);
  std::string loadError_;

 private:
  using GetClassObjectFunction = com::HRESULT (*)(const com::GUID&, const com::GUID&, void**);
  std::unique_ptr<TPlayerModuleLoader> loader_;
  GetClassObjectFunction getClassObject_ = nullptr;
  std::string productVersion_;
};

class TPlayerModuleCodeProviderBasedOnSystemInstalledModule : public TPlayerModuleCodeProviderBasedOnStream {
 public:
  // Empty when the variable is unset or names no readable file.
  TPlayerModuleCodeProviderBasedOnSystemInstalledModule();
};

inline constexpr const char* kInstalledPlayerModuleVariable = "RWT_PLAYER_MODULE";

// The process-wide current provider (may be null).
TPlayerModuleCodeProvider* CurrentCodeProvider();
// Frees the previous provider first (unmapping its module), then installs the new one.
void ReplaceCodeProvider(std::unique_ptr<TPlayerModuleCodeProvider> provider);

}  // namespace rwt
