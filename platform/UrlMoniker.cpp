/*
 * Maps URLs to local files and makes monikers that read a file only when bound. CreateURLMoniker
 * resolves a relative path against the folder of the context moniker's display name and wraps the
 * result in a FileUrlMoniker. Its BindToStorage turns that URL into a path with filePathOfUrl and
 * loads the whole file with readWhole. It then calls the bind context's callback in order, before
 * returning: OnStartBinding, one OnDataAvailable carrying every byte, then OnStopBinding. Creation
 * never touches the disk, so a moniker for a missing file is only refused at bind time.
 */
#include "platform/UrlMoniker.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/MemoryStream.h"

namespace rwt::sys {

using namespace rwt::com;

namespace {

// Only the text side is lowered, so the prefix must already be lowercase, as both callers pass it.
bool startsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// Only a '%' followed by two hex digits is decoded, so "a%20b" becomes "a b" while "50%" and "%zz"
// pass through unchanged.
std::string percentDecoded(const std::string& text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// Returns false only when the file cannot be opened or a read fails; an empty file succeeds with
// no bytes.
bool readWhole(const std::string& path, std::vector<char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

class FileUrlMoniker : public RefCounted<IMoniker> {
 public:
  explicit FileUrlMoniker(std::string url) : url_(std::move(url)) {}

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

  HRESULT BindToStorage(IBindCtx* context, const GUID& /*iid*/, void** object) override {
    if (object != nullptr) *object = nullptr;
    std::string path = filePathOfUrl(url_);
    std::vector<char> bytes;
    // An empty path means the URL names another scheme, so no read is tried.
    bool found = !path.empty() && readWhole(path, bytes);
    // A query part travels with the URL; the file is the text before it.
    if (!found && path.find('?') != std::string::npos) found = readWhole(path.substr(0, path.find('?')), bytes);
    if (!found) return MK_E_NOSTORAGE;
    IBindStatusCallback* callback = context != nullptr ? context->BindStatusCallback() : nullptr;
    // The file was found but cannot be delivered without a callback, which is a different failure
    // from MK_E_NOSTORAGE.
    if (callback == nullptr) return E_INVALIDARG;
    ComPtr<IBindStatusCallback> held(callback);
    callback->AddRef();
    callback->OnStartBinding();
    ComPtr<MemoryStream> data(new MemoryStream(bytes.data(), bytes.size()));
    // All bytes go out in one call with the last-piece flag set. The callback's failure is passed
    // on to OnStopBinding, but the bind itself still returns S_OK.
    HRESULT status = callback->OnDataAvailable(data.get(), static_cast<std::uint32_t>(bytes.size()), true);
    callback->OnStopBinding(succeeded(status) ? S_OK : status);
    return S_OK;
  }

  const char* DisplayName() override { return url_.c_str(); }

 private:
  std::string url_;
};

}  // namespace

std::string filePathOfUrl(const std::string& url) {
  if (startsWithNoCase(url, "file://")) {
    std::string rest = url.substr(7);
    if (startsWithNoCase(rest, "localhost/")) rest = rest.substr(9);
    if (rest.empty() || rest[0] != '/') return {};
    return percentDecoded(rest);
  }
  // Any other scheme ("http:", ...) is not a local file.
  std::size_t colon = url.find(':');
  std::size_t slash = url.find('/');
  if (colon != std::string::npos && (slash == std::string::npos || colon < slash) && colon > 1) return {};
  return url;
}

HRESULT CreateURLMoniker(IMoniker* context, const char* url, IMoniker** moniker) {
  if (moniker == nullptr) return E_POINTER;
  *moniker = nullptr;
  if (url == nullptr || *url == '\0') return E_INVALIDARG;
  std::string full = url;
  // A relative path is taken from the folder of the context's URL.
  bool relative = full[0] != '/' && !filePathOfUrl(full).empty() && context != nullptr &&
                  context->DisplayName() != nullptr;
  if (relative) {
    std::string base = context->DisplayName();
    std::size_t cut = base.find_last_of('/');
    if (cut != std::string::npos) full = base.substr(0, cut + 1) + full;
  }
  *moniker = new FileUrlMoniker(full);
  return S_OK;
}

}  // namespace rwt::sys
