/*
 * A COM bind context whose only working state is one bind-status callback, guarded by a mutex.
 * Registering takes a reference on the new callback and drops the old one. Revoking releases the
 * callback only when it is the one held, and the destructor releases whatever is still registered.
 * BindStatusCallback hands out the held pointer without adding a reference.
 */
#pragma once
// A bind context that holds one bind-status callback.
#include <mutex>

#include "platform/Com.h"

namespace rwt::com {

// Registering a callback replaces the one held.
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
  // AddRef runs before the old Release, so registering the callback already held never lets its
  // count fall to zero in between.
  HRESULT RegisterBindStatusCallback(IBindStatusCallback* callback) override {
    std::lock_guard lock(mutex_);
    if (callback != nullptr) callback->AddRef();
    if (callback_ != nullptr) callback_->Release();
    callback_ = callback;
    return S_OK;
  }
  HRESULT RevokeBindStatusCallback(IBindStatusCallback* callback) override {
    std::lock_guard lock(mutex_);
    // Revoking null or any callback other than the one held fails with E_INVALIDARG and keeps the
    // current registration.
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
  // Runs without the lock, since the last reference is gone and no call can reach the object any
  // more.
  ~BindContext() override {
    if (callback_ != nullptr) callback_->Release();
  }

 private:
  std::mutex mutex_;
  IBindStatusCallback* callback_ = nullptr;
};

}  // namespace rwt::com
