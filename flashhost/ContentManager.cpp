/*
 * Serves a player's URL and file requests from memory. OpenMovieStream creates a provider,
 * registers it under a numbered memory path together with its control, and points the control at
 * that path. Writes to the returned stream are buffered until the player binds. Each URL the
 * player asks for is wrapped in a TMemoryMoniker, whose bind goes to BindUrl. BindUrl hands over a
 * pending provider, or asks the control's resource handlers, then falls back to the control's base
 * folder or the system. File opens of memory paths are redirected to the base folder.
 */
#include "flashhost/ContentManager.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/Files.h"
#include "platform/UrlMoniker.h"

namespace rwt {

using namespace rwt::com;

namespace {

inline constexpr GUID IID_TContentProvider{0x6A1F0C52, 0x9D3E, 0x4B7A, {0x8E, 0x21, 0x5C, 0x90, 0xD4, 0x3B, 0x7F, 0x16}};

// Write-only stream over a provider; releasing it finishes the provider.
class TContentProviderStream : public RefCounted<IStream> {
 public:
  // The stream holds a reference to the provider for its whole life, so the provider outlives
  // every write.
  explicit TContentProviderStream(TContentProvider* provider) : provider_(provider) { provider->AddRef(); }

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
  HRESULT Read(void*, std::uint32_t, std::uint32_t* bytesRead) override {
    if (bytesRead != nullptr) *bytesRead = 0;
    return E_NOTIMPL;
  }
  // The stream's mutex serializes writes made through this stream. The provider also locks its own
  // mutex.
  HRESULT Write(const void* buffer, std::uint32_t size, std::uint32_t* bytesWritten) override {
    std::lock_guard lock(mutex_);
    return provider_->Write(buffer, size, bytesWritten);
  }

 protected:
  // Releasing the last reference marks the provider finished, which ends the player's binding if
  // data was written.
  ~TContentProviderStream() override { provider_->Finish(); }

 private:
  std::mutex mutex_;
  ComPtr<TContentProvider> provider_;
};

// The moniker the player gets for every URL it asks for.
class TMemoryMoniker : public RefCounted<IMoniker> {
 public:
  TMemoryMoniker(std::string url, IMoniker* context) : url_(std::move(url)), context_(context) {
    if (context != nullptr) context->AddRef();
  }

  HRESULT QueryInterface(const GUID& iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IMoniker) {
      AddRef();
      *object = static_cast<IMoniker*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Binding always goes through the content manager, which decides between memory content,
  // resource handlers and the system.
  HRESULT BindToStorage(IBindCtx* context, const GUID& iid, void** object) override {
    return TContentManager::Instance().BindUrl(url_, context_.get(), context, iid, object);
  }
  const char* DisplayName() override { return url_.c_str(); }

 private:
  std::string url_;
  ComPtr<IMoniker> context_;
};

// Falls back to "." when the working folder cannot be read.
std::string currentFolder() {
  std::error_code error;
  std::string folder = std::filesystem::current_path(error).string();
  return error ? std::string(".") : folder;
}

HRESULT bindThroughSystem(const std::string& url, IMoniker* context, IBindCtx* bindContext, const GUID& iid,
                          void** object) {
  ComPtr<IMoniker> system;
  HRESULT created = sys::CreateURLMoniker(context, url.c_str(), system.put());
  // A failed creation result is returned as it is. A success without a moniker is also returned as
  // it is, with nothing bound.
  if (failed(created) || !system) return created;
  return system->BindToStorage(bindContext, iid, object);
}

}  // namespace

std::string MakeMemoryPath(int identifier) {
  return std::string("Z:/FromMemory/") + kMemoryPathMarker + "/" + std::to_string(identifier) + "/" +
         kMemoryPathFileName;
}

// Backslashes are turned into slashes first. Everything after the number becomes the relative
// path. For example, a memory path with identifier 12 gives identifier 12 and the file name as
// relative path.
std::optional<TMemoryPath> ParseMemoryPath(const std::string& url) {
  std::string text = url;
  std::replace(text.begin(), text.end(), '\\', '/');
  std::size_t marker = text.find(kMemoryPathMarker);
  if (marker == std::string::npos) return std::nullopt;
  // Skips the separator that follows the marker.
  std::size_t start = marker + std::char_traits<char>::length(kMemoryPathMarker) + 1;
  if (start >= text.size()) return std::nullopt;
  std::size_t slash = text.find('/', start);
  if (slash == std::string::npos) return std::nullopt;
  std::string number = text.substr(start, slash - start);
  // At most 9 digits keeps std::stoi within int range.
  if (number.empty() || number.size() > 9 ||
      !std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
    return std::nullopt;
  }
  return TMemoryPath{std::stoi(number), text.substr(slash + 1)};
}

// Two memory paths match by identifier and relative path, whatever comes before the marker. A
// memory path never matches a plain URL. Plain URLs compare as exact strings.
bool SameContent(const std::string& a, const std::string& b) {
  std::optional<TMemoryPath> first = ParseMemoryPath(a);
  std::optional<TMemoryPath> second = ParseMemoryPath(b);
  if (first && second) return first->identifier == second->identifier && first->relativePath == second->relativePath;
  if (first || second) return false;
  return a == b;
}

// --- TContentProvider ---------------------------------------------------------

HRESULT TContentProvider::QueryInterface(const GUID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_TContentProvider) {
    AddRef();
    *object = static_cast<IUnknown*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

TContentProvider::~TContentProvider() {
  if (callback_ != nullptr) callback_->Release();
}

// OnStartBinding is sent at most once per provider, and only once a callback is attached.
void TContentProvider::startOnce() {
  if (started_ || callback_ == nullptr) return;
  started_ = true;
  callback_->OnStartBinding();
}

void TContentProvider::AttachCallback(IBindStatusCallback* callback) {
  std::lock_guard lock(mutex_);
  // The new callback gets its reference before the old one is released. This keeps re-attaching
  // the same callback from dropping it.
  if (callback != nullptr) callback->AddRef();
  if (callback_ != nullptr) callback_->Release();
  callback_ = callback;
  // With nothing written yet, only the callback is stored; later writes go straight to it.
  if (callback_ == nullptr || !written_) return;
  startOnce();
  buffer_->rewind();
  // delivered_ becomes the running total that later writes add to.
  delivered_ = buffered_;
  // Everything written so far in one piece; the last one when the writer is done.
  callback_->OnDataAvailable(buffer_.get(), buffered_, finished_);
  // A fresh buffer replaces the delivered one.
  buffer_ = ComPtr<MemoryStream>(new MemoryStream);
  buffered_ = 0;
  if (finished_) callback_->OnStopBinding(S_OK);
}

bool TContentProvider::HasNoData() {
  std::lock_guard lock(mutex_);
  return !written_;
}

// Finishing twice has no effect. A finish before the callback arrives is sent when AttachCallback
// flushes the buffer.
void TContentProvider::Finish() {
  std::lock_guard lock(mutex_);
  if (finished_) return;
  finished_ = true;
  if (written_ && callback_ != nullptr) {
    startOnce();
    callback_->OnStopBinding(S_OK);
  }
}

HRESULT TContentProvider::Write(const void* data, std::uint32_t count, std::uint32_t* written) {
  std::lock_guard lock(mutex_);
  if (written != nullptr) *written = 0;
  // A null pointer with count 0 is accepted and still counts as written data.
  if (data == nullptr && count != 0) return E_POINTER;
  written_ = true;
  if (callback_ != nullptr) {
    startOnce();
    ComPtr<MemoryStream> piece(new MemoryStream(data, count));
    delivered_ += count;
    // Each write is its own piece; the end of the data is the stop of the binding.
    HRESULT accepted = callback_->OnDataAvailable(piece.get(), delivered_, false);
    if (failed(accepted)) {
      // The running total is rolled back, so the next piece reports the same total as if this one
      // never came.
      delivered_ -= count;
      return S_OK;  // reported as not written
    }
  } else {
    buffer_->Write(data, count, nullptr);
    buffered_ += count;
  }
  if (written != nullptr) *written = count;
  return S_OK;
}

IStream* TContentProvider::CreateStream() { return new TContentProviderStream(this); }

// --- TContentManager -------------------------------------------------------------

TContentManager& TContentManager::Instance() {
  // Created on first use and never destroyed, so callbacks that arrive late still find it.
  static TContentManager* instance = new TContentManager;
  return *instance;
}

// Returns the first control registered under the identifier, or null.
IFlashPlayerHostBase* TContentManager::controlOf(int identifier) {
  std::lock_guard lock(mutex_);
  for (auto& [id, control] : controls_) {
    if (id == identifier) return control;
  }
  return nullptr;
}

// The identifier is taken and both lists are updated under one lock. The caller owns the returned
// stream; releasing it finishes the provider. The control is pointed first at kMemoryPathPriming
// and then at the memory path.
IStream* TContentManager::OpenMovieStream(IFlashPlayerHostBase* control, bool intoLayer, int layer) {
  ComPtr<TContentProvider> provider(new TContentProvider);
  IStream* stream = provider->CreateStream();
  std::string path;
  {
    std::lock_guard lock(mutex_);
    path = MakeMemoryPath(nextIdentifier_++);
    pending_.emplace_back(path, provider);
    controls_.emplace_back(ParseMemoryPath(path)->identifier, control);
  }
  if (control != nullptr) {
    if (intoLayer) {
      control->LoadMovieUrl(layer, kMemoryPathPriming);
      control->LoadMovieUrl(layer, path);
    } else {
      control->SetMovieUrl(kMemoryPathPriming);
      control->SetMovieUrl(path);
    }
  }
  return stream;
}

void TContentManager::LoadMovieFromStream(IFlashPlayerHostBase* control, bool intoLayer, IStream* source,
                                          int layer) {
  ComPtr<IStream> target(OpenMovieStream(control, intoLayer, layer));
  if (source == nullptr) return;
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  std::uint32_t got = 0;
  while (succeeded(source->Read(chunk, sizeof chunk, &got)) && got != 0) bytes.insert(bytes.end(), chunk, chunk + got);
  target->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr);
}

// Removes every entry of the control. Providers still pending for it stay in pending_.
void TContentManager::RemoveControl(IFlashPlayerHostBase* control) {
  std::lock_guard lock(mutex_);
  controls_.erase(std::remove_if(controls_.begin(), controls_.end(),
                                 [&](const auto& entry) { return entry.second == control; }),
                  controls_.end());
}

int TContentManager::NextIdentifier() {
  std::lock_guard lock(mutex_);
  return nextIdentifier_;
}

std::size_t TContentManager::PendingCount() {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

HRESULT TContentManager::BindUrl(const std::string& url, IMoniker* context, IBindCtx* bindContext,
                                 const GUID& iid, void** object) {
  // The player registered its own callback in the bind context.
  IBindStatusCallback* playerCallback = bindContext != nullptr ? bindContext->BindStatusCallback() : nullptr;
  if (object != nullptr) *object = nullptr;

  ComPtr<TContentProvider> provider;
  {
    std::lock_guard lock(mutex_);
    // A matching pending provider is removed, so a second bind of the same URL goes through the
    // resource path instead.
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (SameContent(it->first, url)) {
        provider = it->second;
        pending_.erase(it);
        break;
      }
    }
  }
  if (provider) {
    provider->AttachCallback(playerCallback);
    // The data arrives through the callback, including anything buffered before this bind.
    return MK_S_ASYNCHRONOUS;
  }

  provider = ComPtr<TContentProvider>(new TContentProvider);
  provider->AttachCallback(playerCallback);
  bool handled = false;
  std::optional<TMemoryPath> memory = ParseMemoryPath(url);
  if (memory) {
    IFlashPlayerHostBase* control = controlOf(memory->identifier);
    // A memory path whose control was removed or never registered fails at once.
    if (control == nullptr) return E_FAIL;
    std::string relative = memory->relativePath;
    if (!relative.empty() && relative[0] == '/') relative.erase(0, 1);

    IStream* toProvider = provider->CreateStream();
    // The extended handler is asked first and may keep the stream to write into later.
    control->RaiseLoadExternalResourceEx(relative, toProvider, handled);
    // A handler that took the request owns the stream and releases it when done.
    if (!handled) {
      ComPtr<MemoryStream> answer(new MemoryStream);
      // The plain handler writes into a temporary memory stream. Only a non-empty answer counts as
      // handled.
      control->RaiseLoadExternalResource(relative, answer.get());
      if (answer->size() != 0) {
        handled = true;
        std::vector<std::uint8_t> bytes = answer->bytes();
        toProvider->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), nullptr);
      }
      // Releasing the stream finishes the provider.
      toProvider->Release();
    }
    // A handler that wrote data without setting handled still counts as having answered.
    if (!handled && !provider->HasNoData()) handled = true;
    if (!handled) {
      std::string base = control->GetBase();
      if (base.empty()) base = currentFolder();
      // Resolves the relative path against the control's base folder, or against the working
      // folder when no base is set.
      HRESULT status = bindThroughSystem(base + "/" + relative, context, bindContext, iid, object);
      handled = status == S_OK || status == MK_S_ASYNCHRONOUS;
    }
  } else {
    // For URLs outside memory, only a synchronous S_OK from the system bind counts as handled.
    handled = bindThroughSystem(url, context, bindContext, iid, object) == S_OK;
  }
  // Every handled request is reported as asynchronous, even one the system bound synchronously.
  return handled ? MK_S_ASYNCHRONOUS : MK_E_NOSTORAGE;
}

HRESULT TContentManager::CreateURLMonikerReplacement(IMoniker* context, const char* url, IMoniker** moniker) {
  if (moniker == nullptr) return E_POINTER;
  *moniker = new TMemoryMoniker(url != nullptr ? url : "", context);
  return S_OK;
}

// A memory path whose control is registered is first opened under the control's base folder. If
// that open fails, or the name is not such a path, the original name is opened unchanged.
rwtplayer::HANDLE TContentManager::CreateFileReplacement(const char* name, rwtplayer::DWORD access,
                                                         rwtplayer::DWORD share, void* security,
                                                         rwtplayer::DWORD disposition, rwtplayer::DWORD flags,
                                                         rwtplayer::HANDLE templateFile) {
  if (name != nullptr) {
    std::optional<TMemoryPath> memory = ParseMemoryPath(name);
    IFlashPlayerHostBase* control = memory ? Instance().controlOf(memory->identifier) : nullptr;
    if (control != nullptr) {
      std::string base = control->GetBase();
      if (base.empty()) base = currentFolder();
      std::string redirected = base + "/" + memory->relativePath;
      rwtplayer::HANDLE opened =
          sys::CreateFileA(redirected.c_str(), access, share, security, disposition, flags, templateFile);
      if (opened != rwtplayer::INVALID_HANDLE_VALUE) return opened;
    }
  }
  return sys::CreateFileA(name, access, share, security, disposition, flags, templateFile);
}

}  // namespace rwt
