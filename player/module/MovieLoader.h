#pragma once
// Fetches a movie's bytes through the imported file and URL functions: a
// plain path or file: URL through CreateFileA, anything else through
// CreateURLMoniker and a bind-status callback (at once or asynchronously).
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Com.h"

namespace rwtplayer {

// Largest movie the loader accepts.
inline constexpr std::size_t kMaxLoadBytes = 256u * 1024 * 1024;

struct MovieUrl {
  std::string location;  // without the query
  std::string query;     // after '?', without it
};

MovieUrl splitMovieUrl(const std::string& url);
// "a=1&b=x%20y" -> {a: 1, b: "x y"}; later names win.
std::map<std::string, std::string> parseVariables(const std::string& query);

using LoadDone = std::function<void(rwt::com::HRESULT status, std::vector<std::uint8_t> data)>;

// Starts loading; done is called once, possibly before this returns.
void loadMovieData(const std::string& location, LoadDone done);

// Reads a stream to its end (bounded by kMaxLoadBytes).
std::vector<std::uint8_t> readWholeStream(rwt::com::IStream* stream);

}  // namespace rwtplayer
