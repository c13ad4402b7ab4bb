#pragma once
// Blobs linked into the executable, looked up by type and name (the
// counterpart of resources such as "BIN"/"PlayerModuleCode").
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace rwt {

struct ResourceData {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// Type and name are compared exactly. Later registrations of the same type
// and name replace earlier ones.
void registerResource(const std::string& type, const std::string& name, const void* data, std::size_t size);
std::optional<ResourceData> findResource(const std::string& type, const std::string& name);

// Registers a blob while static objects are constructed: the object files
// that carry blobs define one of these each.
struct ResourceRegistration {
  ResourceRegistration(const char* type, const char* name, const void* data, std::size_t size) {
    registerResource(type, name, data, size);
  }
};

}  // namespace rwt
