/*
 * Adds or removes a folder in the PATH= line of the system environment file. The two edit
 * functions work on the bare PATH value. editSystemPath finds the line, strips and restores the
 * surrounding quotes, and rewrites the whole file.
 */
#include "frontend/SystemPath.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace rwt {

std::string systemEnvironmentFile() {
  const char* overridden = std::getenv("RWT_ENVIRONMENT_FILE");
  // An empty RWT_ENVIRONMENT_FILE counts as unset.
  return (overridden != nullptr && *overridden != '\0') ? overridden : "/etc/environment";
}

std::optional<std::string> pathWithFolder(const std::string& path, const std::string& folder) {
  // A plain substring search: with folder /opt/rwt, a PATH holding /opt/rwt2 already counts as
  // containing it.
  if (path.find(folder) != std::string::npos) return std::nullopt;
  return path + ":" + folder;
}

std::optional<std::string> pathWithoutFolder(const std::string& path, const std::string& folder) {
  // Only an entry preceded by a colon is found, so a folder at the very start of PATH is not
  // removed. For /usr/bin:/opt/rwt:/bin the colon and the folder are erased, giving /usr/bin:/bin.
  size_t at = path.find(":" + folder);
  if (at == std::string::npos) return std::nullopt;
  std::string edited = path;
  edited.erase(at, folder.size() + 1);
  return edited;
}

bool editSystemPath(const std::string& environmentFile,
                    std::optional<std::string> (*edit)(const std::string&, const std::string&),
                    const std::string& folder) {
  std::ifstream in(environmentFile, std::ios::binary);
  if (!in) return false;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();

  size_t lineStart = 0;
  while (lineStart < content.size()) {
    size_t lineEnd = content.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = content.size();
    // Only a line that starts exactly with PATH= is matched, and only the first such line is
    // edited, because the function returns right after it.
    if (content.compare(lineStart, 5, "PATH=") == 0) {
      std::string value = content.substr(lineStart + 5, lineEnd - lineStart - 5);
      bool quotedValue = value.size() >= 2 && value.front() == '"' && value.back() == '"';
      if (quotedValue) value = value.substr(1, value.size() - 2);
      std::optional<std::string> edited = edit(value, folder);
      // When the edit has nothing to change, the file is not rewritten.
      if (!edited) return false;
      std::string line = "PATH=" + (quotedValue ? "\"" + *edited + "\"" : *edited);
      content.replace(lineStart, lineEnd - lineStart, line);
      std::ofstream out(environmentFile, std::ios::binary | std::ios::trunc);
      if (!out) return false;
      out << content;
      return static_cast<bool>(out);
    }
    lineStart = lineEnd + 1;
  }
  return false;
}

}  // namespace rwt
