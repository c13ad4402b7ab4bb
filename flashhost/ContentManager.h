#pragma once
// Serves movies that exist only in memory to the player, and answers a
// movie's requests for further resources.
//
// A memory movie is named by a memory path: the prefix, a marker, a decimal
// movie identifier and a fixed file name. The player's URL monikers come from
// CreateURLMonikerReplacement; binding one of a memory path attaches the
// player's bind-status callback to the content provider whose stream the host
// writes the movie into.
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "flashhost/FlashPlayerHostBase.h"
#include "platform/Com.h"
#include "platform/MemoryStream.h"
#include "rwtplayer/WinTypes.h"

namespace rwt {

inline constexpr const char* kMemoryPathMarker = "7C3D51A09E2B4F6D8A15C0B4E9F27D63";
inline constexpr const char* kMemoryPathFileName = "1B8E4F2A6C9D40E7B35A92D0F61C8E47.swf";
// Set as the movie before the memory path, so that the player loads afresh.
inline constexpr const char* kMemoryPathPriming = "file://7C3D51A09E2B4F6D8A15C0B4E9F27D6";

struct TMemoryPath {
  int identifier = 0;
  std::string relativePath;
};

// "Z:/FromMemory/<marker>/<identifier>/<file>". Slashes, not backslashes:
// the player resolves relative URLs against it like any other.
std::string MakeMemoryPath(int identifier);
// Backslashes count as slashes. Not a memory path: no marker, nothing after
// it, no slash after the identifier, or an identifier that is not a number.
std::optional<TMemoryPath> ParseMemoryPath(const std::string& url);
// Same identifier and relative path for memory paths; equal strings otherwise.
bool SameContent(const std::string& a, const std::string& b);

// Holds data until the player's callback is attached, then passes every
// write on as it comes. All operations lock.
class TContentProvider : public com::RefCounted<com::IUnknown> {
 public:
  com::HRESULT QueryInterface(const com::GUID& iid, void** object) override;

  void AttachCallback(com::IBindStatusCallback* callback);
  bool HasNoData();
  void Finish();
  com::HRESULT Write(const void* data, std::uint32_t count, std::uint32_t* written);

  // A new write-only stream over this provider; releasing its last reference
  // finishes the provider.
  com::IStream* CreateStream();

 protected:
  ~TContentProvider() override;

 private:
  void startOnce();
  std::recursive_mutex mutex_;
  com::IBindStatusCallback* callback_ = nullptr;
  com::ComPtr<com::MemoryStream> buffer_{new com::MemoryStream};
  std::uint32_t buffered_ = 0;
  std::uint32_t delivered_ = 0;
  bool written_ = false;
  bool started_ = false;
  bool finished_ = false;
};

class TContentManager {
 public:
  static TContentManager& Instance();

  // A writable stream whose content becomes the control's main movie (or the
  // movie of a layer). Releasing the stream ends the movie's data.
  com::IStream* OpenMovieStream(IFlashPlayerHostBase* control, bool intoLayer, int layer);
  // Copies the whole source stream into a new movie stream in one write.
  void LoadMovieFromStream(IFlashPlayerHostBase* control, bool intoLayer, com::IStream* source, int layer);
  void RemoveControl(IFlashPlayerHostBase* control);

  // Binding to storage of a moniker handed out for url.
  com::HRESULT BindUrl(const std::string& url, com::IMoniker* context, com::IBindCtx* bindContext,
                       const com::GUID& iid, void** object);

  static com::HRESULT CreateURLMonikerReplacement(com::IMoniker* context, const char* url,
                                                  com::IMoniker** moniker);
  static rwtplayer::HANDLE CreateFileReplacement(const char* name, rwtplayer::DWORD access,
                                                 rwtplayer::DWORD share, void* security,
                                                 rwtplayer::DWORD disposition, rwtplayer::DWORD flags,
                                                 rwtplayer::HANDLE templateFile);

  // For tests: where the next memory movie will be and what is still pending.
  int NextIdentifier();
  std::size_t PendingCount();

 private:
  IFlashPlayerHostBase* controlOf(int identifier);
  std::recursive_mutex mutex_;
  int nextIdentifier_ = 1;
  std::vector<std::pair<std::string, com::ComPtr<TContentProvider>>> pending_;
  std::vector<std::pair<int, IFlashPlayerHostBase*>> controls_;
};

}  // namespace rwt
