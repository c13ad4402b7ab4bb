#pragma once
// One corpus test as its test.toml describes it: how long to run, which
// pictures to compare and how strictly, and what makes it special.
#include <string>
#include <vector>

namespace conformance {

struct ImageCheck {
  int tolerance = 0;      // per channel
  long maxOutliers = 0;   // pixels allowed beyond the tolerance
};

struct ImageComparison {
  std::string name;       // "output" -> output.expected.png
  std::vector<ImageCheck> checks;
  int trigger = 0;        // 0: at the end of the run
};

struct TestCase {
  std::string name;       // path below the corpus folder, e.g. visual/simple_shapes/layers
  std::string category;   // first component: avm1, visual, ...
  std::string directory;
  int ticks = 1;
  double tickMs = 0;      // 0: the movie's frame rate
  std::vector<ImageComparison> images;
  bool knownFailure = false;
  bool interactive = false;  // input.json or triggered pictures
  bool ignored = false;      // the suite marks it not to run
  bool lowQuality = false;   // pictures recorded without anti-aliasing
  int viewportWidth = 0, viewportHeight = 0;  // the window the movie plays in; 0: its own size
};

// Reads the subset of TOML the corpus uses. False when the file is unreadable.
bool readTestCase(const std::string& directory, const std::string& corpusRoot, TestCase& test);

// Every test folder below root, sorted by name.
std::vector<TestCase> findTests(const std::string& root);

}  // namespace conformance
