#pragma once
// What the content manager needs of a player control.
#include <string>

#include "platform/Com.h"

namespace rwt {

class IFlashPlayerHostBase {
 public:
  virtual void SetMovieUrl(const std::string& url) = 0;
  virtual void LoadMovieUrl(int layer, const std::string& url) = 0;
  virtual std::string GetBase() = 0;
  // Both raise operations answer 0 after calling the handler, 1 when there is none.
  virtual int RaiseLoadExternalResource(const std::string& url, com::IStream* stream) = 0;
  virtual int RaiseLoadExternalResourceEx(const std::string& url, com::IStream* stream, bool& handled) = 0;

 protected:
  ~IFlashPlayerHostBase() = default;
};

}  // namespace rwt
