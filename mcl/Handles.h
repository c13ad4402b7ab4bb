#pragma once
// One process-wide table of library objects behind 32-bit handles. Every
// kind of object lives in the same numbering, so a handle of one kind is
// never mistaken for another.
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace mcl {

class HandleTable {
 public:
  template <class T>
  std::uint32_t add(std::unique_ptr<T> object) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::uint32_t handle = ++last_;
    if (handle == 0) handle = ++last_;
    entries_[handle] = Entry{std::shared_ptr<void>(std::move(object)), &typeTag<T>};
    return handle;
  }

  // The object behind the handle when it is of kind T, else null.
  template <class T>
  T* get(std::uint32_t handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(handle);
    if (it == entries_.end() || it->second.tag != &typeTag<T>) return nullptr;
    return static_cast<T*>(it->second.object.get());
  }

  template <class T>
  void remove(std::uint32_t handle) {
    std::shared_ptr<void> doomed;  // destroyed outside the lock
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = entries_.find(handle);
      if (it == entries_.end() || it->second.tag != &typeTag<T>) return;
      doomed = std::move(it->second.object);
      entries_.erase(it);
    }
  }

  static HandleTable& instance() {
    static HandleTable table;
    return table;
  }

 private:
  template <class T>
  static inline const char typeTag = 0;
  struct Entry {
    std::shared_ptr<void> object;
    const char* tag = nullptr;
  };
  std::mutex mutex_;
  std::uint32_t last_ = 0;
  std::unordered_map<std::uint32_t, Entry> entries_;
};

inline HandleTable& handles() { return HandleTable::instance(); }

}  // namespace mcl
