#pragma once
// The lines `rwtprobe --host` prints, one per capture step:
// step, bytes of sound, FrameNum, capture state, picture checksum.
#include <sstream>
#include <string>
#include <vector>

namespace rwt::test {

struct StepLine {
  int step = 0;
  long bytes = 0;
  int frameNum = 0;
  int state = 0;
  std::string checksum;
};

inline std::vector<StepLine> parseStepLines(const std::string& out) {
  std::vector<StepLine> lines;
  std::istringstream in(out);
  StepLine line;
  while (in >> line.step >> line.bytes >> line.frameNum >> line.state >> line.checksum) lines.push_back(line);
  return lines;
}

}  // namespace rwt::test
