#pragma once
// ffprobe as the independent reader of the files the library writes.
#include <cstdio>
#include <map>
#include <string>

#include "support/RunProgram.h"

namespace rwt::test {

// Key-value facts of a media file, as ffprobe's flat output names them:
// "format.format_name", "streams.stream.0.codec_name", ...
inline std::map<std::string, std::string> probe(const std::string& file, const std::string& extra = "") {
  std::string command = "ffprobe -v error " + extra + " -show_format -show_streams -of flat " + shellQuote(file);
  std::map<std::string, std::string> facts;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return facts;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    auto equals = text.find('=');
    if (equals == std::string::npos) continue;
    std::string value = text.substr(equals + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    facts[text.substr(0, equals)] = value;
  }
  pclose(pipe);
  return facts;
}

inline double rate(const std::string& fraction) {
  auto slash = fraction.find('/');
  if (slash == std::string::npos) return fraction.empty() ? 0 : std::stod(fraction);
  double den = std::stod(fraction.substr(slash + 1));
  return den == 0 ? 0 : std::stod(fraction.substr(0, slash)) / den;
}

// Runs a shell command and returns its standard output.
inline std::string capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

}  // namespace rwt::test
