#pragma once
#include <string>

namespace rwt {

// Folder of the running executable, with a trailing '/'. Never lower-cased:
// file systems here are case-sensitive.
const std::string& programFolder();

// A path without a folder part (a bare file name) is taken from the program
// folder; any path with a folder part, relative ones included, stays as given.
std::string applyPathRule(const std::string& path);

// Same rule, but the folder part is judged on the text before the first '?'
// (a source argument may carry a query part that stays attached).
std::string applyPathRuleToSource(const std::string& sourceArgument);

}  // namespace rwt
