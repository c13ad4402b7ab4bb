/*
 * Keeps one process-wide map from (type, name) pairs to pointer-and-size records behind one mutex.
 * The table is a function-local static, so registrations made from other static initialisers find
 * it built.
 */
#include "platform/Resources.h"

#include <map>
#include <mutex>
#include <utility>

namespace rwt {

namespace {

struct ResourceTable {
  std::mutex mutex;
  std::map<std::pair<std::string, std::string>, ResourceData> entries;
};

ResourceTable& table() {
  static ResourceTable instance;
  return instance;
}

}  // namespace

void registerResource(const std::string& type, const std::string& name, const void* data, std::size_t size) {
  std::lock_guard lock(table().mutex);
  // Only the pointer and size are stored, so the registered bytes must stay valid while they can
  // be looked up.
  table().entries[{type, name}] = ResourceData{static_cast<const std::uint8_t*>(data), size};
}

std::optional<ResourceData> findResource(const std::string& type, const std::string& name) {
  std::lock_guard lock(table().mutex);
  auto found = table().entries.find({type, name});
  if (found == table().entries.end()) return std::nullopt;
  return found->second;
}

}  // namespace rwt
