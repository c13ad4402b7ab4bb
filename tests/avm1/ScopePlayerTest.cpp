// Scope, target paths and script limits inside the player, on movies built in code.
#include <gtest/gtest.h>

#include "ActionAssembler.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "swfbuilder/SwfBuilder.h"

using namespace avm1test;

namespace {

std::string probeTraces(const swfbuilder::SwfBuilder& movie, int ticks) {
  rwt::test::TempDir dir;
  movie.save(dir.file("movie.swf"));
  auto r = rwt::test::runProgram("rwtprobe", {dir.file("movie.swf"), "--frames", std::to_string(ticks), "--trace",
                                              dir.file("trace.txt")});
  EXPECT_EQ(r.exitCode, 0);
  return rwt::test::readFile(dir.file("trace.txt"));
}

int countLines(const std::string& text, const std::string& line) {
  int n = 0;
  for (size_t at = text.find(line + "\n"); at != std::string::npos; at = text.find(line + "\n", at + 1)) ++n;
  return n;
}

}  // namespace

// function f() { trace("in"); f(); } f(); trace("after");
// The frame script is the first level of the recursion limit; reaching the limit ends every
// script of the movie, so "after" never shows.
TEST(Avm1ScopePlayer, RecursionLimitComesFromScriptLimits) {
  struct Case {
    int scriptLimit;  // 0: no ScriptLimits tag
    int calls;
  } cases[] = {{5, 4}, {0, 255}, {40, 39}};
  for (const Case& c : cases) {
    swfbuilder::SwfBuilder movie(7, 100, 100, 12.0);
    if (c.scriptLimit) {
      swfbuilder::BitWriter limits;
      limits.u16(static_cast<uint16_t>(c.scriptLimit));
      limits.u16(10);
      movie.tags().tag(65, limits.data());
    }
    ActionAssembler body;
    body.traceString("in").callFunction("f", 0).op(0x17);
    ActionAssembler a;
    a.defineFunction("f", {}, body).callFunction("f", 0).op(0x17).traceString("after");
    movie.tags().doAction(a.bytes).showFrame();
    std::string traces = probeTraces(movie, 1);
    EXPECT_EQ(countLines(traces, "in"), c.calls) << c.scriptLimit;
    EXPECT_EQ(countLines(traces, "after"), 0) << c.scriptLimit;
  }
}
