#pragma once
#include <string>
#include <vector>

namespace rwt {

// One example shell script of the command-line workflow.
struct ExampleScript {
  std::string fileName;
  std::string text;
};

// The nine example scripts, in the order they are written, for an examples
// folder path that ends in '/'. They call the program by its bare name.
std::vector<ExampleScript> buildExampleScripts(const std::string& examplesFolder);

// programFolder() + "examples/".
std::string examplesFolder();

}  // namespace rwt
