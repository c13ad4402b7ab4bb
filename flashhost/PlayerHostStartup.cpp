#include "flashhost/PlayerHostStartup.h"

#include <memory>
#include <vector>

#include "flashhost/ContentManager.h"
#include "flashhost/ImportInterception.h"
#include "flashhost/PlayerModuleCodeProvider.h"
#include "platform/EventLoop.h"
#include "platform/Resources.h"

namespace rwt {

std::string StartPlayerHost() {
  // The first caller of the loop owns it: it must be this (the main) thread,
  // not one of the player's.
  EventLoop::main();
  TContentManager::Instance();
  GetTimeSpeed();

  std::unique_ptr<TPlayerModuleCodeProviderBasedOnStream> provider;
  if (std::optional<ResourceData> carried = findResource(kPlayerModuleResourceType, kPlayerModuleResourceName)) {
    std::vector<std::uint8_t> image(carried->data, carried->data + carried->size);
    provider = std::make_unique<TPlayerModuleCodeProviderBasedOnStream>(image);
  } else {
    provider = std::make_unique<TPlayerModuleCodeProviderBasedOnSystemInstalledModule>();
  }
  std::string error = provider->IsLoaded() ? std::string() : provider->LoadError();
  ReplaceCodeProvider(std::move(provider));
  return error;
}

}  // namespace rwt
