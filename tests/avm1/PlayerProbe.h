// Runs movies built in code through rwtprobe, and the fixtures several player tests share.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "swfbuilder/SwfBuilder.h"

namespace avm1test {

// The trace of the movie over the given number of ticks.
inline std::string probeTraces(const swfbuilder::SwfBuilder& movie, int ticks) {
  rwt::test::TempDir dir;
  movie.save(dir.file("movie.swf"));
  auto r = rwt::test::runProgram("rwtprobe", {dir.file("movie.swf"), "--frames", std::to_string(ticks), "--trace",
                                              dir.file("trace.txt")});
  EXPECT_EQ(r.exitCode, 0);
  return rwt::test::readFile(dir.file("trace.txt"));
}

// A dynamic text field 100x20 px bound to `variable`, showing `text` at first.
inline void defineBoundEditText(swfbuilder::SwfBuilder& movie, std::uint16_t id, const std::string& variable,
                                const std::string& text) {
  swfbuilder::BitWriter edit;
  edit.u16(id);
  swfbuilder::writeRect(edit, {0, 2000, 0, 400});
  edit.u8(0x80);  // HasText
  edit.u8(0x00);
  edit.string(variable);
  edit.string(text);
  movie.tags().tag(swfbuilder::kDefineEditText, edit.data());
}

// A button (DefineButton2, no actions) showing character `shown` at depth 1 in the given
// states (bits: up 1, over 2, down 4, hit 8).
inline void defineButtonShowing(swfbuilder::SwfBuilder& movie, std::uint16_t id, std::uint16_t shown,
                                std::uint8_t states) {
  swfbuilder::BitWriter button;
  button.u16(id);
  button.u8(0);   // not a menu
  button.u16(0);  // no actions
  button.u8(states);
  button.u16(shown);
  button.u16(1);
  button.u8(0);  // identity matrix
  button.u8(0);  // no colour transform
  button.u8(0);  // end of records
  movie.tags().tag(swfbuilder::kDefineButton2, button.data());
}

}  // namespace avm1test
