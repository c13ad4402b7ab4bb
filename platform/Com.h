#pragma once
// A small COM-style layer for the player-module boundary and content
// provisioning: reference-counted interfaces, GUIDs and HRESULT status codes
// with the values the player and its host have always used. Header-only, so
// the player module can use it without linking anything of the host.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rwt::com {

using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT MK_S_ASYNCHRONOUS = static_cast<HRESULT>(0x000401E8u);
inline constexpr HRESULT MK_E_NOSTORAGE = static_cast<HRESULT>(0x800401EDu);

inline constexpr bool succeeded(HRESULT status) { return status >= 0; }
inline constexpr bool failed(HRESULT status) { return status < 0; }

struct GUID {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];

  friend bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
};

inline constexpr GUID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_IClassFactory{0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_IStream{0x0000000C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_IMoniker{0x0000000F, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_IBindCtx{0x0000000E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr GUID IID_IBindStatusCallback{0x79EAC9C1, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};

struct IUnknown {
  virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, const GUID& iid, void** object) = 0;
  virtual HRESULT LockServer(bool lock) = 0;
};

// A byte stream. Read answers S_OK with *bytesRead possibly below size at the
// end of the data; S_FALSE when nothing is left.
struct IStream : IUnknown {
  virtual HRESULT Read(void* buffer, std::uint32_t size, std::uint32_t* bytesRead) = 0;
  virtual HRESULT Write(const void* buffer, std::uint32_t size, std::uint32_t* bytesWritten) = 0;
};

struct IBindStatusCallback;

// Registers the bind-status callback that receives a binding's data.
struct IBindCtx : IUnknown {
  virtual HRESULT RegisterBindStatusCallback(IBindStatusCallback* callback) = 0;
  virtual HRESULT RevokeBindStatusCallback(IBindStatusCallback* callback) = 0;
  virtual IBindStatusCallback* BindStatusCallback() = 0;
};

// Receives the data of a binding: start, each piece of data, stop.
struct IBindStatusCallback : IUnknown {
  virtual HRESULT OnStartBinding() = 0;
  // totalSoFar counts every byte delivered so far; last is true with the final piece.
  virtual HRESULT OnDataAvailable(IStream* data, std::uint32_t totalSoFar, bool last) = 0;
  virtual HRESULT OnStopBinding(HRESULT status) = 0;
};

// A URL that can be bound to storage: the data arrives through the bind
// context's callback, at once (S_OK) or later (MK_S_ASYNCHRONOUS).
struct IMoniker : IUnknown {
  virtual HRESULT BindToStorage(IBindCtx* context, const GUID& iid, void** object) = 0;
  virtual const char* DisplayName() = 0;
};

// Reference counting for implementations: derive from RefCounted<Interface>.
template <typename Interface>
class RefCounted : public Interface {
 public:
  std::uint32_t AddRef() override { return ++references_; }
  std::uint32_t Release() override {
    std::uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ~RefCounted() override = default;

 private:
  std::atomic<std::uint32_t> references_{1};
};

// Holds one reference and releases it.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  explicit ComPtr(Interface* adopted) : pointer_(adopted) {}
  ComPtr(const ComPtr& other) : pointer_(other.pointer_) { if (pointer_) pointer_->AddRef(); }
  ComPtr(ComPtr&& other) noexcept : pointer_(other.pointer_) { other.pointer_ = nullptr; }
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~ComPtr() { if (pointer_) pointer_->Release(); }

  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // For out-parameters: releases what is held and hands out the slot.
  Interface** put() {
    if (pointer_) pointer_->Release();
    pointer_ = nullptr;
    return &pointer_;
  }
  Interface* detach() {
    Interface* held = pointer_;
    pointer_ = nullptr;
    return held;
  }

 private:
  Interface* pointer_ = nullptr;
};

}  // namespace rwt::com
