// Fuzz target for action records: the first byte picks the movie version, the rest is run as a
// frame script on a stand-in timeline, then every function it left behind is called once.
// Built with libFuzzer by run_action_fuzzer.sh, or with the random driver in FuzzDriver.cpp.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Vm.h"

namespace {

class QuietHost : public avm1::Host {
 public:
  double clock = 0;
  void trace(const std::string&) override {}
  void fsCommand(const std::string&, const std::string&) override {}
  double timerMs() override { return clock; }
  double random() override { return 0.25; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  QuietHost host;
  avm1::Vm vm(host, 3 + data[0] % 8);
  vm.limits.maxActionsPerRun = 200'000;
  avm1::Object* timeline = vm.newObject();
  vm.root = timeline;
  auto code = std::make_shared<avm1::Code>();
  code->bytes.assign(data + 1, data + size);
  code->swfVersion = vm.swfVersion;
  vm.runActions(code, timeline);
  // Functions the script defined and timers it set run too, as later events would run them.
  // Copied first: the calls may add and remove properties of the timeline.
  std::vector<avm1::Value> functions;
  for (auto& p : timeline->ownProperties())
    if (p.value.isObject() && p.value.object->kind == avm1::ObjectKind::Function) functions.push_back(p.value);
  for (auto& f : functions) {
    if (vm.aborted) break;
    vm.callHandler(f, avm1::Value(timeline), {avm1::Value(1), avm1::Value("x")});
  }
  host.clock = 100000;
  vm.runTimers(host.clock);
  return 0;
}
