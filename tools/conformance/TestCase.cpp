/*
 * Reads conformance test directories, each described by a test.toml, into TestCase records. It
 * uses a small line-by-line parser for the TOML subset these files use: table headers, array-table
 * headers, and key = value lines with dotted, optionally quoted keys. Each key is joined to the
 * current table path and matched by its parts. Image comparisons are gathered in a map by name and
 * emitted in name order, each with at least one check, and findTests walks a root for every
 * test.toml and returns the cases sorted by name.
 */
#include "TestCase.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace conformance {

namespace fs = std::filesystem;

namespace {

// Strips spaces, tabs and CR at both ends; an all-blank line becomes empty.
std::string trim(const std::string& text) {
  std::size_t a = text.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  std::size_t b = text.find_last_not_of(" \t\r");
  return text.substr(a, b - a + 1);
}

// Removes one pair of quotes, single or double, only when both ends carry the same one; nothing
// inside is unescaped.
std::string unquote(std::string text) {
  text = trim(text);
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
    return text.substr(1, text.size() - 2);
  return text;
}

// Splits a dotted TOML key, honouring quotes: image_comparisons."output.01".trigger
std::vector<std::string> splitKey(const std::string& key) {
  std::vector<std::string> parts;
  std::string current;
  bool quoted = false;
  // Quote characters toggle quoting and are dropped, so the example gives image_comparisons,
  // output.01 and trigger, each part trimmed.
  for (char c : key) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '.' && !quoted) {
      parts.push_back(trim(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  parts.push_back(trim(current));
  return parts;
}

// A # inside double quotes is kept; single quotes are not tracked.
std::string stripComment(const std::string& line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == '#' && !quoted) return line.substr(0, i);
  }
  return line;
}

}  // namespace

bool readTestCase(const std::string& directory, const std::string& corpusRoot, TestCase& test) {
  std::ifstream file(directory + "/test.toml");
  // With no readable test.toml there is no test case, and test is left untouched.
  if (!file) return false;
  test.directory = directory;
  test.name = fs::relative(directory, corpusRoot).generic_string();
  // The name is the path relative to the corpus root with forward slashes. Its first component is
  // the category, or the whole name when there is no slash.
  test.category = test.name.substr(0, test.name.find('/'));
  // std::map keeps the comparisons ordered by name for the output.
  std::map<std::string, ImageComparison> images;
  std::vector<std::string> table;
  bool arrayTable = false;
  std::string line;
  // Fetches or creates the named comparison and stamps its name on it, because a newly made entry
  // has none.
  auto image = [&](const std::string& name) -> ImageComparison& {
    ImageComparison& entry = images[name];
    entry.name = name;
    return entry;
  };
  while (std::getline(file, line)) {
    line = trim(stripComment(line));
    if (line.empty()) continue;
    // For an array-table header, each [[image_comparisons.X.checks]] adds a fresh check that the
    // following keys fill.
    if (line.rfind("[[", 0) == 0) {
      table = splitKey(line.substr(2, line.find("]]") - 2));
      arrayTable = true;
      if (table.size() == 3 && table[0] == "image_comparisons" && table[2] == "checks")
        image(table[1]).checks.emplace_back();
      continue;
    }
    if (line[0] == '[') {
      table = splitKey(line.substr(1, line.find(']') - 1));
      arrayTable = false;
      // Naming a comparison table registers it even if no key follows.
      if (table.size() == 2 && table[0] == "image_comparisons") image(table[1]);
      continue;
    }
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The full key is the current table path followed by the line's own dotted parts.
    std::vector<std::string> key = table;
    for (const std::string& part : splitKey(line.substr(0, eq))) key.push_back(part);
    std::string value = unquote(line.substr(eq + 1));
    if (key.size() == 1) {
      // Either key sets the tick count, never below 1; stoi throws on a value that is not a
      // number.
      if (key[0] == "num_frames" || key[0] == "num_ticks") test.ticks = std::max(1, std::stoi(value));
      if (key[0] == "tick_rate") test.tickMs = std::stod(value);
      // Each flag becomes true only for the exact text true.
      if (key[0] == "known_failure") test.knownFailure = value == "true";
      if (key[0] == "ignore") test.ignored = value == "true";
      continue;
    }
    if (key.size() == 2 && key[0] == "player_options" && key[1] == "with_renderer")
      test.lowQuality = value.find("\"low\"") != std::string::npos;
    if (key.size() == 2 && key[0] == "player_options" && key[1] == "viewport_dimensions") {
      // { width = 900, height = 900, scale_factor = 1 }
      auto number = [&](const std::string& name) {
        std::size_t at = value.find(name);
        if (at == std::string::npos) return 0;
        at = value.find('=', at);
        return at == std::string::npos ? 0 : std::atoi(value.c_str() + at + 1);
      };
      // Both sizes are held within 0 through 16384.
      test.viewportWidth = std::clamp(number("width"), 0, 16384);
      test.viewportHeight = std::clamp(number("height"), 0, 16384);
    }
    // Only keys of the form image_comparisons.X.field, or deeper, go further.
    if (key[0] != "image_comparisons" || key.size() < 3) continue;
    ImageComparison& entry = image(key[1]);
    // Inside a checks array table, values go to the newest check, and one is made if the header
    // did not add it.
    if (arrayTable && key.size() == 4 && key[2] == "checks") {
      if (entry.checks.empty()) entry.checks.emplace_back();
      if (key[3] == "tolerance") entry.checks.back().tolerance = std::stoi(value);
      if (key[3] == "max_outliers") entry.checks.back().maxOutliers = std::stol(value);
      continue;
    }
    // A tolerance or max_outliers set directly on the comparison goes to its first check.
    if (key[2] == "tolerance" || key[2] == "max_outliers") {
      // A plain comparison is one check.
      if (entry.checks.empty()) entry.checks.emplace_back();
      if (key[2] == "tolerance") entry.checks.front().tolerance = std::stoi(value);
      else entry.checks.front().maxOutliers = std::stol(value);
    }
    // A nonzero trigger marks the test as interactive once all lines are read.
    if (key[2] == "trigger") entry.trigger = std::stoi(value);
  }
  for (auto& [name, entry] : images) {
    // A comparison with no tolerance or outlier settings still gets one default check.
    if (entry.checks.empty()) entry.checks.emplace_back();
    if (entry.trigger != 0) test.interactive = true;
    test.images.push_back(entry);
  }
  // An input.json beside test.toml also makes the test interactive.
  if (fs::exists(directory + "/input.json")) test.interactive = true;
  return true;
}

std::vector<TestCase> findTests(const std::string& root) {
  std::vector<TestCase> tests;
  // With the error_code form, a missing or unreadable root yields the end iterator at construction
  // instead of an exception.
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename() != "test.toml") continue;
    TestCase test;
    // The test's directory is the folder holding test.toml, and its name is taken relative to
    // root.
    if (readTestCase(it->path().parent_path().string(), root, test)) tests.push_back(test);
  }
  // Sorting by name gives a fixed order whatever order the directory walk returns.
  std::sort(tests.begin(), tests.end(), [](const TestCase& a, const TestCase& b) { return a.name < b.name; });
  return tests;
}

}  // namespace conformance
