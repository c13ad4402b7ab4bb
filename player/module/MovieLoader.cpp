/*
 * Turns a movie location into its bytes and hands them to a LoadDone callback. filePathOf maps
 * plain paths and file: URLs to a local path, which readFile reads through the imported
 * CreateFileA and ReadFile. Any other location, or a local path that fails to open, goes to
 * CreateURLMoniker. On that route a BindContext holds a Receiver that gathers data pieces and
 * calls the callback from finish, at most once. splitMovieUrl and parseVariables separately split
 * off a URL's query and decode its name=value pairs.
 */
#include "module/MovieLoader.h"

#include <cctype>

#include "core/SystemImports.h"

namespace rwtplayer {

using namespace rwt::com;

namespace {

// Decodes %XX escapes, and also '+' to a space when plusIsSpace is set. A '%' not followed by two
// hex digits is kept as is, so "a%20b+c" with plusIsSpace gives "a b c".
std::string percentDecode(const std::string& text, bool plusIsSpace) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      // Skips the two hex digits; the loop's ++i then moves past the second one.
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Only text's characters are lowered, so prefix must already be lower case for a match.
bool startsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// A path for CreateFileA, or empty when the location is a URL of another scheme.
std::string filePathOf(const std::string& location) {
  if (startsWithNoCase(location, "file:///")) return percentDecode(location.substr(7), false);
  if (startsWithNoCase(location, "file://localhost/")) return percentDecode(location.substr(16), false);
  if (startsWithNoCase(location, "file:")) return percentDecode(location.substr(5), false);
  // Any other scheme gives an empty path, which makes loadMovieData use a moniker. A string
  // without "://" is taken as a path unchanged.
  if (location.find("://") != std::string::npos) return {};
  return location;
}

bool readFile(const std::string& path, std::vector<std::uint8_t>& out) {
  // Share mode 1 lets other handles keep reading the file while it is open.
  HANDLE file = imports::CreateFileA(path.c_str(), GENERIC_READ, 1, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE || file == nullptr) return false;
  DWORD high = 0;
  DWORD size = imports::GetFileSize(file, &high);
  out.clear();
  // Reserves only when the size is valid (not 0xFFFFFFFF), has no high part and is within the cap.
  // Otherwise the vector grows chunk by chunk.
  if (size != 0xFFFFFFFFu && high == 0 && size <= kMaxLoadBytes) out.reserve(size);
  std::uint8_t buffer[65536];
  while (out.size() < kMaxLoadBytes) {
    DWORD got = 0;
    // A read error or a zero-byte read ends the loop, and the function still returns true with
    // what was read, so an empty file gives true with no bytes.
    if (!imports::ReadFile(file, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
    out.insert(out.end(), buffer, buffer + got);
  }
  imports::CloseHandle(file);
  return true;
}

// A minimal bind context that exists to hold the status callback, which the moniker gets back
// through BindStatusCallback.
class BindContext : public RefCounted<IBindCtx> {
 public:
  HRESULT QueryInterface(const GUID& iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IBindCtx) {
      AddRef();
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT RegisterBindStatusCallback(IBindStatusCallback* callback) override {
    callback_ = ComPtr<IBindStatusCallback>(callback);
    if (callback) callback->AddRef();
    return S_OK;
  }
  HRESULT RevokeBindStatusCallback(IBindStatusCallback*) override {
    // Drops the held callback, whichever pointer is passed.
    callback_ = ComPtr<IBindStatusCallback>();
    return S_OK;
  }
  IBindStatusCallback* BindStatusCallback() override { return callback_.get(); }

 private:
  ComPtr<IBindStatusCallback> callback_;
};

// Collects the moniker's data pieces and reports the whole buffer once, to the LoadDone it was
// built with.
class Receiver : public RefCounted<IBindStatusCallback> {
 public:
  explicit Receiver(LoadDone done) : done_(std::move(done)) {}
  HRESULT QueryInterface(const GUID& iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IBindStatusCallback) {
      AddRef();
      *object = this;
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT OnStartBinding() override { return S_OK; }
  HRESULT OnDataAvailable(IStream* data, std::uint32_t, bool) override {
    std::vector<std::uint8_t> piece = readWholeStream(data);
    // Refuses any piece that would push the total past kMaxLoadBytes; the bytes gathered earlier
    // stay.
    if (data_.size() + piece.size() > kMaxLoadBytes) return E_FAIL;
    data_.insert(data_.end(), piece.begin(), piece.end());
    return S_OK;
  }
  HRESULT OnStopBinding(HRESULT status) override {
    finish(status);
    return S_OK;
  }
  void finish(HRESULT status) {
    // Both OnStopBinding and loadMovieData can call finish, so finished_ stops the second call.
    // done is moved out first so it runs once.
    if (finished_) return;
    finished_ = true;
    LoadDone done = std::move(done_);
    if (done) done(status, std::move(data_));
  }

 private:
  LoadDone done_;
  std::vector<std::uint8_t> data_;
  bool finished_ = false;
};

}  // namespace

// Splits at the first '?': "m.swf?a=1?b" gives location "m.swf" and query "a=1?b"; with no '?' the
// query is empty.
MovieUrl splitMovieUrl(const std::string& url) {
  std::size_t mark = url.find('?');
  if (mark == std::string::npos) return {url, {}};
  return {url.substr(0, mark), url.substr(mark + 1)};
}

std::map<std::string, std::string> parseVariables(const std::string& query) {
  std::map<std::string, std::string> vars;
  std::size_t start = 0;
  // Using <= lets the text after the last '&' be handled. An empty query yields one empty pair,
  // which is skipped.
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string pair = query.substr(start, end - start);
    if (!pair.empty()) {
      std::size_t eq = pair.find('=');
      std::string name = percentDecode(pair.substr(0, eq), true);
      // A pair without '=' keeps its name with an empty value. A pair with an empty name, such as
      // "=x", is dropped.
      std::string value = eq == std::string::npos ? std::string() : percentDecode(pair.substr(eq + 1), true);
      if (!name.empty()) vars[name] = value;
    }
    start = end + 1;
  }
  return vars;
}

std::vector<std::uint8_t> readWholeStream(IStream* stream) {
  std::vector<std::uint8_t> out;
  if (!stream) return out;
  std::uint8_t buffer[65536];
  while (out.size() < kMaxLoadBytes) {
    std::uint32_t got = 0;
    HRESULT status = stream->Read(buffer, sizeof buffer, &got);
    if (failed(status) || got == 0) break;
    out.insert(out.end(), buffer, buffer + got);
    // S_FALSE marks the last bytes, which are kept before the loop stops.
    if (status == S_FALSE) break;
  }
  return out;
}

void loadMovieData(const std::string& location, LoadDone done) {
  std::string path = filePathOf(location);
  std::vector<std::uint8_t> data;
  // A local path that cannot be opened falls through to the moniker with the original location.
  if (!path.empty() && readFile(path, data)) {
    done(S_OK, std::move(data));
    return;
  }
  ComPtr<IMoniker> moniker;
  HRESULT status = imports::CreateURLMoniker(nullptr, location.c_str(), moniker.put());
  if (failed(status) || !moniker) {
    // Passes on the moniker's failure code, or E_FAIL when it succeeded without giving a moniker,
    // with no data.
    done(failed(status) ? status : E_FAIL, {});
    return;
  }
  ComPtr<BindContext> context(new BindContext);
  // done moves into the Receiver, so from here on only finish can call it.
  ComPtr<Receiver> receiver(new Receiver(std::move(done)));
  context->RegisterBindStatusCallback(receiver.get());
  void* object = nullptr;
  status = moniker->BindToStorage(context.get(), IID_IStream, &object);
  if (object) {
    // A moniker may also hand the data over as a stream at once.
    auto* stream = static_cast<IStream*>(object);
    receiver->OnDataAvailable(stream, 0, true);
    stream->Release();
    receiver->finish(S_OK);
    return;
  }
  // A failed bind that gave no stream ends the load with that error.
  if (failed(status)) receiver->finish(status);
  if (status == S_OK) receiver->finish(S_OK);  // finished already when the moniker stopped the binding
  // S_OK without a stream: the callback got everything; MK_S_ASYNCHRONOUS:
  // the callback (held by the bind context) completes later.
}

}  // namespace rwtplayer
