/*
 * Tests the loader that maps a player module from bytes in memory, binds its imports and runs its
 * entry point, using a fake module built for these tests. The fake module exports
 * FakeImportAddress, which reports what an import name was bound to, and FakeAttachCount. It calls
 * a probe import on attach and on detach. The tests check that the loader's own resolver wins over
 * the platform and that export lookup is exact. They also check that two mappings are independent,
 * that non-module bytes are refused, and how the code providers built on the loader behave.
 */
#include "flashhost/ModuleLoader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "flashhost/FakePlayerModuleFixture.h"
#include "flashhost/ImportInterception.h"
#include "flashhost/PlatformImports.h"
#include "flashhost/PlayerModuleCodeProvider.h"
#include "rwtplayer/FlashPlayer.h"
#include "rwtplayer/PlayerModule.h"

namespace rwt {
namespace {

// Each string the fake module passes to TestProbe, in call order.
std::vector<std::string> probeCalls;
void testProbe(const char* what) { probeCalls.emplace_back(what); }

// A loader whose resolver offers a probe and overrides a platform name.
class TestProbeLoader : public TDLLLoader {
 public:
  // Constructed with Deferred and started here, once the derived object is complete, so binding
  // can reach this ResolveImport override.
  explicit TestProbeLoader(const std::vector<std::uint8_t>& image) : TDLLLoader(image, Deferred{}) { Start(); }

 protected:
  void* ResolveImport(const std::string& name) override {
    if (name == "TestProbe") return reinterpret_cast<void*>(&testProbe);
    // Replaces a name the platform also has: the resolver must win.
    if (name == "GetTickCount") return reinterpret_cast<void*>(&fakeTicks);
    // Null lets the platform supply the name; a name it lacks too stays unbound.
    return nullptr;
  }
  static rwtplayer::DWORD fakeTicks() { return 1234; }
};

using ImportAddressFunction = void* (*)(const char*);

TEST(ModuleLoader, BindsEveryImportReplacementFirstThenPlatformAndRunsTheEntryPoint) {
  std::vector<std::uint8_t> image = test::fakePlayerModuleBytes();
  ASSERT_FALSE(image.empty());
  probeCalls.clear();
  {
    TestProbeLoader loader(image);
    // Attach runs during construction and calls the probe once.
    EXPECT_EQ(probeCalls, std::vector<std::string>{"attach"});
    auto address = reinterpret_cast<ImportAddressFunction>(loader.FindExport("FakeImportAddress"));
    ASSERT_NE(address, nullptr);
    // Calls whatever GetTickCount was bound to: the resolver's 1234, not the platform's.
    EXPECT_EQ(reinterpret_cast<rwtplayer::DWORD (*)()>(address("GetTickCount"))(), 1234u);
    EXPECT_EQ(address("ReadFile"), FindPlatformFunction("ReadFile"));
    EXPECT_EQ(address("waveOutReset"), FindPlatformFunction("waveOutReset"));
    EXPECT_EQ(address("NoSuchPlatformFunction"), nullptr);
    // Only the name neither the resolver nor the platform knows is listed as unbound.
    EXPECT_EQ(loader.UnboundImports(), std::vector<std::string>{"NoSuchPlatformFunction"});
  }
  // Leaving the scope destroys the loader, which runs the detach.
  EXPECT_EQ(probeCalls, (std::vector<std::string>{"attach", "detach"}));
}

TEST(ModuleLoader, ThePlayerModuleLoaderBindsTheInterceptionsReplacements) {
  TPlayerModuleLoader loader(test::fakePlayerModuleBytes());
  auto address = reinterpret_cast<ImportAddressFunction>(loader.FindExport("FakeImportAddress"));
  ASSERT_NE(address, nullptr);
  for (const char* name : {"timeGetTime", "waveOutOpen", "waveOutWrite", "waveOutClose", "CreateURLMoniker",
                           "CreateFileA", "SetTimer", "GetTickCount"}) {
    // This loader resolves through the interception table, so each name with a replacement is
    // bound to it.
    EXPECT_EQ(address(name), FindImportReplacement(name)) << name;
  }
  EXPECT_EQ(address("KillTimer"), FindPlatformFunction("KillTimer"));
  // Nobody offers TestProbe here.
  EXPECT_EQ(address("TestProbe"), nullptr);
}

TEST(ModuleLoader, FindExportIsExactAndCaseSensitive) {
  TPlayerModuleLoader loader(test::fakePlayerModuleBytes());
  EXPECT_NE(loader.FindExport("DllGetClassObject"), nullptr);
  EXPECT_EQ(loader.FindExport("dllgetclassobject"), nullptr);
  EXPECT_EQ(loader.FindExport("DllGetClassObjectX"), nullptr);
}

TEST(ModuleLoader, TwoMappingsOfTheSameBytesAreIndependent) {
  std::vector<std::uint8_t> image = test::fakePlayerModuleBytes();
  TPlayerModuleLoader first(image);
  TPlayerModuleLoader second(image);
  auto* firstCount = static_cast<int*>(first.FindExport("FakeAttachCount"));
  auto* secondCount = static_cast<int*>(second.FindExport("FakeAttachCount"));
  // Each mapping has its own data, so the counters live at different addresses and each saw one
  // attach.
  ASSERT_NE(firstCount, secondCount);
  EXPECT_EQ(*firstCount, 1);
  EXPECT_EQ(*secondCount, 1);
}

TEST(ModuleLoader, BytesThatAreNoModuleAreRefused) {
  // An empty vector, 100 filler bytes and a short four-byte header must all throw ModuleLoadError.
  for (const std::vector<std::uint8_t>& bytes :
       {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>(100, 0x90), std::vector<std::uint8_t>{0x7F, 'E', 'L', 'F'}}) {
    EXPECT_THROW(TPlayerModuleLoader{bytes}, ModuleLoadError);
  }
}

TEST(CodeProvider, CreatesPlayersThroughTheClassFactory) {
  TPlayerModuleCodeProviderBasedOnStream provider(test::fakePlayerModuleBytes());
  ASSERT_TRUE(provider.IsLoaded()) << provider.LoadError();
  void* object = nullptr;
  EXPECT_EQ(provider.CreateInstance(rwtplayer::IID_IFlashPlayer, &object), com::S_OK);
  ASSERT_NE(object, nullptr);
  auto* player = static_cast<rwtplayer::IFlashPlayer*>(object);
  std::int32_t version = 0;
  player->FlashVersion(&version);
  EXPECT_EQ(version, 0x000A0002);
  player->Release();

  // An interface the object does not have: S_OK from the provider, no object.
  const com::GUID unknown{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // Preset to non-null so the test can see the provider clear it.
  object = reinterpret_cast<void*>(1);
  EXPECT_EQ(provider.CreateInstance(unknown, &object), com::S_OK);
  EXPECT_EQ(object, nullptr);
}

TEST(CodeProvider, AModuleThatCannotBeMappedLeavesAnEmptyProvider) {
  TPlayerModuleCodeProviderBasedOnStream provider(std::vector<std::uint8_t>(64, 1));
  EXPECT_FALSE(provider.IsLoaded());
  EXPECT_FALSE(provider.LoadError().empty());
  void* object = reinterpret_cast<void*>(1);
  // Without a module the provider answers E_FAIL and clears the out pointer.
  EXPECT_EQ(provider.CreateInstance(rwtplayer::IID_IFlashPlayer, &object), com::E_FAIL);
  EXPECT_EQ(object, nullptr);
}

TEST(CodeProvider, TheInstalledModuleIsNamedByTheEnvironment) {
  // The provider reads the module path from this variable; unset or pointing at a missing file,
  // nothing loads.
  unsetenv(kInstalledPlayerModuleVariable);
  EXPECT_FALSE(TPlayerModuleCodeProviderBasedOnSystemInstalledModule().IsLoaded());
  setenv(kInstalledPlayerModuleVariable, "/nonexistent/librwtplayer.so", 1);
  EXPECT_FALSE(TPlayerModuleCodeProviderBasedOnSystemInstalledModule().IsLoaded());
  setenv(kInstalledPlayerModuleVariable, RWT_FAKE_PLAYER, 1);
  TPlayerModuleCodeProviderBasedOnSystemInstalledModule installed;
  EXPECT_TRUE(installed.IsLoaded()) << installed.LoadError();
  // Unset afterwards so later tests don't inherit the path.
  unsetenv(kInstalledPlayerModuleVariable);
}

}  // namespace
}  // namespace rwt
