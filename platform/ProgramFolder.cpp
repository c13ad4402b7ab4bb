/*
 * Resolves bare file names against the executable's folder, found once through /proc/self/exe and
 * cached; any path or source with a '/' before its query part is returned unchanged.
 */
#include "platform/ProgramFolder.h"

#include <filesystem>
#include <system_error>

namespace rwt {

const std::string& programFolder() {
  static const std::string folder = [] {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without a readable /proc link the current directory stands in as the folder.
    if (error) return std::string("./");
    std::string parent = exe.parent_path().string();
    if (parent.empty() || parent.back() != '/') parent += '/';
    return parent;
  }();
  return folder;
}

namespace {
bool hasFolderPart(const std::string& path) { return path.find('/') != std::string::npos; }
}  // namespace

std::string applyPathRule(const std::string& path) {
  return hasFolderPart(path) ? path : programFolder() + path;
}

std::string applyPathRuleToSource(const std::string& sourceArgument) {
  // "movie.rwt?x=a/b" has the path part "movie.rwt", so the program folder is put before the whole
  // argument, query included.
  std::string pathPart = sourceArgument.substr(0, sourceArgument.find('?'));
  return hasFolderPart(pathPart) ? sourceArgument : programFolder() + sourceArgument;
}

}  // namespace rwt
