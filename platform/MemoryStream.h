/*
 * Gives in-memory implementations of the stream and bind-context interfaces on top of RefCounted,
 * so each object starts with one reference and deletes itself on its last Release. MemoryStream
 * keeps a byte vector and one position shared by Read and Write, with every member guarded by one
 * mutex. BindContext holds at most one callback and owns a reference to it until it is replaced,
 * revoked or the context is destroyed.
 */
#pragma once
// A growable in-memory byte stream with one position for reading and writing.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/Com.h"

namespace rwt::com {

class MemoryStream : public RefCounted<IStream> {
 public:
  MemoryStream() = default;
  MemoryStream(const void* data, std::size_t size)
      : bytes_(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size) {}

  // On success the caller gets an added reference it must release; on failure the out pointer is
  // nulled.
  HRESULT QueryInterface(const GUID& iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IStream) {
      AddRef();
      *object = static_cast<IStream*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT Read(void* buffer, std::uint32_t size, std::uint32_t* bytesRead) override {
    std::lock_guard lock(mutex_);
    // Bytes left from the position, computed so the subtraction cannot wrap.
    std::size_t left = bytes_.size() > position_ ? bytes_.size() - position_ : 0;
    std::size_t count = std::min<std::size_t>(size, left);
    if (count != 0) std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    if (bytesRead != nullptr) *bytesRead = static_cast<std::uint32_t>(count);
    // With 10 bytes and position 8, Read of 4 copies 2 and returns S_OK; the next Read returns
    // S_FALSE with 0 bytes. A zero-size Read returns S_OK.
    return count == 0 && size != 0 ? S_FALSE : S_OK;
  }

  HRESULT Write(const void* buffer, std::uint32_t size, std::uint32_t* bytesWritten) override {
    std::lock_guard lock(mutex_);
    if (buffer == nullptr && size != 0) return E_POINTER;
    // Writing past the end grows the vector, writing inside overwrites: at position 2 in 5 bytes,
    // writing 6 bytes leaves 8.
    if (position_ + size > bytes_.size()) bytes_.resize(position_ + size);
    if (size != 0) std::memcpy(bytes_.data() + position_, buffer, size);
    position_ += size;
    if (bytesWritten != nullptr) *bytesWritten = size;
    return S_OK;
  }

  void rewind() {
    std::lock_guard lock(mutex_);
    position_ = 0;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    bytes_.clear();
    position_ = 0;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return bytes_.size();
  }
  // Returns a copy, so later writes do not change what the caller holds.
  std::vector<std::uint8_t> bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// A bind context that holds one bind-status callback: registering a callback
// replaces the one held.
class BindContext : public RefCounted<IBindCtx> {
 public:
  HRESULT QueryInterface(const GUID& iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IBindCtx) {
      AddRef();
      *object = static_cast<IBindCtx*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT RegisterBindStatusCallback(IBindStatusCallback* callback) override {
    std::lock_guard lock(mutex_);
    // AddRef comes before Release so registering the callback already held never drops it to zero
    // in between.
    if (callback != nullptr) callback->AddRef();
    if (callback_ != nullptr) callback_->Release();
    callback_ = callback;
    return S_OK;
  }
  HRESULT RevokeBindStatusCallback(IBindStatusCallback* callback) override {
    std::lock_guard lock(mutex_);
    // Only the callback currently held can be revoked; null or any other pointer gives
    // E_INVALIDARG.
    if (callback_ != callback || callback == nullptr) return E_INVALIDARG;
    callback_->Release();
    callback_ = nullptr;
    return S_OK;
  }
  // Borrowed: valid while registered.
  IBindStatusCallback* BindStatusCallback() override {
    std::lock_guard lock(mutex_);
    return callback_;
  }

 protected:
  // Drops the held reference; no lock is taken since no reference to the context is left.
  ~BindContext() override {
    if (callback_ != nullptr) callback_->Release();
  }

 private:
  std::mutex mutex_;
  IBindStatusCallback* callback_ = nullptr;
};

}  // namespace rwt::com
