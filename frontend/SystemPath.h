#pragma once
#include <optional>
#include <string>

namespace rwt {

// The system search path lives in the PATH= line of the system environment
// file (/etc/environment, or the file named by RWT_ENVIRONMENT_FILE).
std::string systemEnvironmentFile();

// The PATH value with the folder appended (":" + folder), or nothing when the
// folder already occurs anywhere in it.
std::optional<std::string> pathWithFolder(const std::string& path, const std::string& folder);
// The PATH value without its first ":" + folder, or nothing when there is none.
std::optional<std::string> pathWithoutFolder(const std::string& path, const std::string& folder);

// Rewrites the PATH= line of the environment file through edit; a file
// without a PATH= line, or one that cannot be read or written, is left alone.
// Returns true when the file was changed.
bool editSystemPath(const std::string& environmentFile,
                    std::optional<std::string> (*edit)(const std::string&, const std::string&),
                    const std::string& folder);

}  // namespace rwt
