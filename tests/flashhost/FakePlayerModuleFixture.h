#pragma once
// Makes the stand-in player module (built beside the tests) the current code
// provider, mapped from its bytes like the carried module.
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "flashhost/PlayerModuleCodeProvider.h"

namespace rwt::test {

inline std::vector<std::uint8_t> fakePlayerModuleBytes() {
  std::ifstream in(RWT_FAKE_PLAYER, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline TPlayerModuleCodeProviderBasedOnStream* useFakePlayerModule() {
  auto provider = std::make_unique<TPlayerModuleCodeProviderBasedOnStream>(fakePlayerModuleBytes());
  auto* raw = provider.get();
  ReplaceCodeProvider(std::move(provider));
  return raw;
}

template <typename T>
T fakeModuleExport(const char* name) {
  auto* provider = static_cast<TPlayerModuleCodeProviderBasedOnStream*>(CurrentCodeProvider());
  return reinterpret_cast<T>(provider->Loader()->FindExport(name));
}

}  // namespace rwt::test
