// MovieClip, TextField and drawing built-ins inside the player module: movies built in code,
// run through rwtprobe, checked by their traces and by the pixels of their pictures.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "ActionAssembler.h"
#include "PlayerProbe.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "swfbuilder/SwfBuilder.h"

using namespace avm1test;

namespace {

// An argument or value for the script helpers below.
struct Arg {
  enum Kind { kNumber, kString, kBool, kNull, kUndefined, kVariable } kind = kUndefined;
  double number = 0;
  std::string text;
  bool flag = false;
};
Arg num(double n) { return {Arg::kNumber, n, "", false}; }
Arg str(const std::string& s) { return {Arg::kString, 0, s, false}; }
Arg boolean(bool b) { return {Arg::kBool, 0, "", b}; }
Arg null() { return {Arg::kNull, 0, "", false}; }
Arg undef() { return {Arg::kUndefined, 0, "", false}; }
Arg var(const std::string& path) { return {Arg::kVariable, 0, path, false}; }

// Scripts written as calls and property accesses on variables (paths such as "c" or "c.t").
class Script {
 public:
  ActionAssembler a;

  Script& push(const Arg& v) {
    switch (v.kind) {
      case Arg::kNumber: a.pushNumber(v.number); break;
      case Arg::kString: a.pushString(v.text); break;
      case Arg::kBool: a.pushBool(v.flag); break;
      case Arg::kNull: a.pushNull(); break;
      case Arg::kUndefined: a.pushUndefined(); break;
      case Arg::kVariable: a.pushString(v.text).op(0x1C); break;
    }
    return *this;
  }
  // target.method(args): the result stays on the stack.
  Script& invoke(const std::string& target, const std::string& method, const std::vector<Arg>& args) {
    for (auto it = args.rbegin(); it != args.rend(); ++it) push(*it);
    a.pushInt(static_cast<int32_t>(args.size()));
    a.pushString(target).op(0x1C).pushString(method).op(0x52);
    return *this;
  }
  Script& call(const std::string& target, const std::string& method, const std::vector<Arg>& args) {
    invoke(target, method, args);
    a.op(0x17);
    return *this;
  }
  Script& traceCall(const std::string& target, const std::string& method, const std::vector<Arg>& args) {
    invoke(target, method, args);
    a.trace();
    return *this;
  }
  Script& set(const std::string& target, const std::string& property, const Arg& v) {
    a.pushString(target).op(0x1C).pushString(property);
    push(v);
    a.op(0x4F);
    return *this;
  }
  Script& traceGet(const std::string& target, const std::string& property) {
    a.pushString(target).op(0x1C).pushString(property).op(0x4E).trace();
    return *this;
  }
  // name = {x: x, y: y}
  Script& point(const std::string& name, const Arg& x, const Arg& y) {
    a.pushString(name).pushString("x");
    push(x);
    a.pushString("y");
    push(y);
    a.pushInt(2).op(0x43).op(0x1D);
    return *this;
  }
  Script& clip(const std::string& name, int depth) {
    return call("this", "createEmptyMovieClip", {str(name), num(depth)});
  }
  // A filled rectangle drawn into a clip.
  Script& rect(const std::string& clip, double x0, double y0, double x1, double y1, double rgb) {
    call(clip, "beginFill", {num(rgb)});
    call(clip, "moveTo", {num(x0), num(y0)});
    call(clip, "lineTo", {num(x1), num(y0)});
    call(clip, "lineTo", {num(x1), num(y1)});
    call(clip, "lineTo", {num(x0), num(y1)});
    return call(clip, "endFill", {});
  }
};

struct Outcome {
  std::string traces;
  std::vector<uint32_t> pixels;  // ARGB, row by row
  int width = 0, height = 0;
  int exitCode = -1;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)] & 0xFFFFFF; }
};

Outcome runMovie(const swfbuilder::SwfBuilder& movie, const std::string& size = "");

// One frame of a movie (version, 100x100 stage) holding the script, with its trace and picture.
Outcome runScript(const Script& script, int version = 8) {
  swfbuilder::SwfBuilder movie(version, 100, 100, 10.0);
  ActionAssembler body = script.a;
  body.op(0x07);
  movie.tags().doAction(body.bytes).showFrame();
  return runMovie(movie);
}

// size: the window ("WxH"), the movie's own size when empty.
Outcome runMovie(const swfbuilder::SwfBuilder& movie, const std::string& size) {
  rwt::test::TempDir dir;
  movie.save(dir.file("movie.swf"));
  std::vector<std::string> args{dir.file("movie.swf"), "--frames", "1", "--trace", dir.file("trace.txt"),
                                "--png", dir.file("picture.png")};
  if (!size.empty()) args.insert(args.end(), {"--size", size});
  auto r = rwt::test::runProgram("rwtprobe", args);
  Outcome run;
  run.exitCode = r.exitCode;
  run.traces = rwt::test::readFile(dir.file("trace.txt"));
  // The picture is read back with cairo's own PNG reader.
  cairo_surface_t* png = cairo_image_surface_create_from_png(dir.file("picture.png").c_str());
  if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
    run.width = cairo_image_surface_get_width(png);
    run.height = cairo_image_surface_get_height(png);
    int stride = cairo_image_surface_get_stride(png);
    const unsigned char* data = cairo_image_surface_get_data(png);
    for (int y = 0; y < run.height; ++y)
      for (int x = 0; x < run.width; ++x)
        run.pixels.push_back(*reinterpret_cast<const uint32_t*>(data + y * stride + x * 4));
  }
  cairo_surface_destroy(png);
  return run;
}

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF;

}  // namespace

TEST(ClipApi, SwapDepthsTakesOnlyDepthsScriptsMayUse) {
  Script s;
  s.clip("a", 5).clip("b", 10);
  s.call("a", "swapDepths", {num(2130690045)}).traceCall("a", "getDepth", {});  // beyond the last depth
  s.call("a", "swapDepths", {num(-16385)}).traceCall("a", "getDepth", {});      // below the first
  s.call("a", "swapDepths", {undef()}).traceCall("a", "getDepth", {});          // nothing
  s.call("a", "swapDepths", {num(4294967297.0)}).traceCall("a", "getDepth", {});  // wraps to 1
  s.call("a", "swapDepths", {str("nonsense")}).traceCall("a", "getDepth", {});    // NaN is 0
  s.call("a", "swapDepths", {var("b")}).traceCall("a", "getDepth", {}).traceCall("b", "getDepth", {});
  s.call("a", "swapDepths", {num(2130690044)}).traceCall("this", "getNextHighestDepth", {});
  Outcome run = runScript(s);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "5\n5\n5\n1\n0\n10\n0\n2130690045\n");
}

TEST(ClipApi, PointsConvertInWholeTwipsAndOnlyWithOwnNumbers) {
  // c at (10, 20) scaled to a third: local (1, 1) is global (10.35, 20.35) after rounding to twips.
  Script s;
  s.clip("c", 1).set("c", "_x", num(10)).set("c", "_y", num(20));
  s.set("c", "_xscale", num(100.0 / 3)).set("c", "_yscale", num(100.0 / 3));
  s.point("p", num(1), num(1)).call("c", "localToGlobal", {var("p")}).traceGet("p", "x").traceGet("p", "y");
  s.call("c", "globalToLocal", {var("p")}).traceGet("p", "x");
  s.point("q", str("1"), num(1)).call("c", "localToGlobal", {var("q")}).traceGet("q", "x").traceGet("q", "y");
  Outcome run = runScript(s);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "10.35\n20.35\n1.05\n1\n1\n");
}

TEST(ClipApi, HitTestUsesStageBoxesAndTargetPaths) {
  Script s;
  s.clip("a", 1).rect("a", 0, 0, 10, 10, kRed);
  s.clip("b", 2).rect("b", 5, 5, 20, 20, kBlue);
  s.traceCall("a", "hitTest", {num(5), num(5), boolean(false)});
  s.traceCall("a", "hitTest", {num(15), num(15), boolean(false)});
  s.traceCall("a", "hitTest", {str("_root.b")});  // a target path
  s.traceCall("a", "hitTest", {str("")});
  // Scaled to nothing, the clip still has its origin.
  s.set("a", "_xscale", num(0)).set("a", "_yscale", num(0));
  s.traceCall("a", "hitTest", {num(0), num(0), boolean(false)});
  Outcome run = runScript(s);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "true\nfalse\ntrue\nfalse\ntrue\n");
}

TEST(ClipApi, DisplayPropertiesIgnoreValuesThatAreNoNumbers) {
  Script s;
  s.clip("c", 1).set("c", "_x", num(7));
  s.set("c", "_x", undef()).set("c", "_x", null()).set("c", "_x", str("x")).traceGet("c", "_x");
  s.set("c", "_visible", str("false")).traceGet("c", "_visible");  // NaN: unchanged
  s.set("c", "_visible", str("0")).traceGet("c", "_visible");
  // Scales set by script read back as set, negative ones too, with the rotation kept.
  s.set("c", "_rotation", num(30)).set("c", "_xscale", num(-50)).traceGet("c", "_xscale").traceGet("c", "_rotation");
  Outcome run = runScript(s, 6);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "7\ntrue\nfalse\n-50\n30\n");
}

TEST(ClipApi, ScriptMadeTextFieldsHaveTheirProperties) {
  Script s;
  s.traceCall("this", "createTextField", {str("t"), num(1), num(10), num(20), num(50), num(30)});
  s.traceGet("t", "type").set("t", "type", str("INPUT")).traceGet("t", "type");
  s.set("t", "type", str("other")).traceGet("t", "type");
  s.traceGet("t", "autoSize").set("t", "autoSize", boolean(true)).traceGet("t", "autoSize");
  s.traceGet("t", "mouseWheelEnabled").traceGet("t", "maxChars").traceGet("t", "background");
  s.set("t", "textColor", num(0x123456)).traceGet("t", "textColor");
  // _width sizes the field's box, not its scale.
  s.set("t", "_xscale", num(200)).set("t", "_width", num(40)).traceGet("t", "_width").traceGet("t", "_xscale");
  s.traceGet("t", "_x");
  Outcome run = runScript(s);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "_level0.t\ndynamic\ninput\ninput\nnone\nleft\ntrue\nnull\nfalse\n1193046\n80\n200\n10\n");
}

TEST(ClipApi, CreateTextFieldReturnsNothingBeforeVersion8) {
  Script s;
  s.traceCall("this", "createTextField", {str("t"), num(1), num(0), num(0), num(50), num(30)});
  s.traceGet("t", "_name");
  Outcome run = runScript(s, 7);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "undefined\nt\n");
}

TEST(ClipApi, BoundFieldsShowTheirVariableAtOnce) {
  Script s;
  s.call("this", "createTextField", {str("t"), num(1), num(0), num(0), num(50), num(30)});
  s.set("t", "variable", str("v"));
  s.a.pushString("v").pushString("first").op(0x1D);
  s.traceGet("t", "text");
  s.set("t", "text", str("typed"));
  s.a.pushString("v").op(0x1C).trace();
  Outcome run = runScript(s);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "first\ntyped\n");
}

TEST(ClipApi, GradientFillsFollowTheirBox) {
  // A red-to-blue linear gradient across the box x 0..100; a call with a wrong type name
  // (case matters) fills nothing.
  Script s;
  s.clip("c", 1);
  s.a.pushString("m").pushString("matrixType").pushString("box").pushString("x").pushNumber(0);
  s.a.pushString("y").pushNumber(0).pushString("w").pushNumber(100).pushString("h").pushNumber(100);
  s.a.pushString("r").pushNumber(0).pushInt(6).op(0x43).op(0x1D);
  auto array = [&](const std::string& name, std::vector<double> items) {
    s.a.pushString(name);
    for (auto it = items.rbegin(); it != items.rend(); ++it) s.a.pushNumber(*it);
    s.a.pushInt(static_cast<int32_t>(items.size())).op(0x42).op(0x1D);
  };
  array("colours", {kRed, kBlue});
  array("alphas", {100, 100});
  array("ratios", {0, 255});
  s.call("c", "beginGradientFill", {str("linear"), var("colours"), var("alphas"), var("ratios"), var("m")});
  s.call("c", "moveTo", {num(0), num(0)}).call("c", "lineTo", {num(100), num(0)});
  s.call("c", "lineTo", {num(100), num(50)}).call("c", "lineTo", {num(0), num(50)}).call("c", "endFill", {});
  s.call("c", "beginGradientFill", {str("LINEAR"), var("colours"), var("alphas"), var("ratios"), var("m")});
  s.call("c", "moveTo", {num(0), num(60)}).call("c", "lineTo", {num(100), num(60)});
  s.call("c", "lineTo", {num(100), num(100)}).call("c", "lineTo", {num(0), num(100)}).call("c", "endFill", {});
  Outcome run = runScript(s);
  ASSERT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.width, 100);
  EXPECT_GE(run.at(1, 25) >> 16, 0xF0u) << std::hex << run.at(1, 25);     // red at the left
  EXPECT_GE(run.at(98, 25) & 0xFF, 0xF0u) << std::hex << run.at(98, 25);  // blue at the right
  uint32_t middle = run.at(50, 25);
  EXPECT_GT(middle >> 16, 0x40u) << std::hex << middle;  // a mix halfway
  EXPECT_GT(middle & 0xFF, 0x40u) << std::hex << middle;
  EXPECT_EQ(run.at(50, 80), kWhite);
}

TEST(ClipApi, SetMaskShowsTheClipOnlyWhereTheMaskDraws) {
  Script s;
  s.clip("content", 1).rect("content", 0, 0, 100, 100, kRed);
  s.clip("shape", 2).rect("shape", 20, 20, 40, 40, kBlue);
  s.traceCall("content", "setMask", {var("shape")});
  Outcome run = runScript(s);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "true\n");
  ASSERT_EQ(run.width, 100);
  EXPECT_EQ(run.at(30, 30), kRed);    // inside the mask: the content
  EXPECT_EQ(run.at(10, 10), kWhite);  // outside: nothing, and the mask itself is not drawn
  EXPECT_EQ(run.at(60, 60), kWhite);
}

TEST(ClipApi, OpenFillsCloseWithAStrokedEdge) {
  // A triangle without endFill: the closing edge from (80, 80) back to (10, 10) has the line.
  Script s;
  s.clip("c", 1).call("c", "beginFill", {num(kWhite)}).call("c", "lineStyle", {num(4), num(kBlue)});
  s.call("c", "moveTo", {num(10), num(10)}).call("c", "lineTo", {num(80), num(10)}).call("c", "lineTo", {num(80), num(80)});
  Outcome run = runScript(s);
  ASSERT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.width, 100);
  EXPECT_EQ(run.at(45, 45), kBlue);
}

TEST(ClipApi, OpaqueBackgroundFillsTheBox) {
  Script s;
  s.clip("c", 1).call("c", "lineStyle", {num(1), num(0)});
  s.call("c", "moveTo", {num(20), num(20)}).call("c", "lineTo", {num(60), num(60)});
  s.set("c", "opaqueBackground", num(kRed)).traceGet("c", "opaqueBackground");
  Outcome run = runScript(s);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "16711680\n");
  ASSERT_EQ(run.width, 100);
  EXPECT_EQ(run.at(50, 25), kRed);
  EXPECT_EQ(run.at(80, 80), kWhite);
}

TEST(ClipApi, HitTestWithShapeFlagFollowsOutlines) {
  // A square ring: the hole in its middle is inside the box but not on the shape.
  Script s;
  s.clip("ring", 1).call("ring", "beginFill", {num(kRed)});
  s.call("ring", "moveTo", {num(10), num(10)}).call("ring", "lineTo", {num(90), num(10)});
  s.call("ring", "lineTo", {num(90), num(90)}).call("ring", "lineTo", {num(10), num(90)});
  s.call("ring", "moveTo", {num(30), num(30)}).call("ring", "lineTo", {num(70), num(30)});
  s.call("ring", "lineTo", {num(70), num(70)}).call("ring", "lineTo", {num(30), num(70)});
  s.call("ring", "endFill", {});
  s.traceCall("ring", "hitTest", {num(50), num(50), boolean(true)});
  s.traceCall("ring", "hitTest", {num(50), num(50), boolean(false)});
  s.traceCall("ring", "hitTest", {num(20), num(50), boolean(true)});
  // A line counts by its width.
  s.clip("line", 2).call("line", "lineStyle", {num(10), num(0)});
  s.call("line", "moveTo", {num(0), num(95)}).call("line", "lineTo", {num(100), num(95)});
  s.traceCall("line", "hitTest", {num(50), num(98), boolean(true)});
  s.traceCall("line", "hitTest", {num(50), num(85), boolean(true)});
  // The clip asked is tested even when hidden.
  s.set("ring", "_visible", boolean(false)).traceCall("ring", "hitTest", {num(20), num(50), boolean(true)});
  Outcome run = runScript(s);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "false\ntrue\ntrue\ntrue\nfalse\ntrue\n");
}

TEST(ClipApi, TextSettingsTagGivesTheFieldsAntiAliasing) {
  // Field 5 with CSMTextSettings (advanced, subpixel grid, thickness 2.5); field 6 without.
  swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
  for (std::uint16_t id : {5, 6}) {
    swfbuilder::BitWriter edit;
    edit.u16(id);
    swfbuilder::writeRect(edit, {0, 2000, 0, 400});
    edit.u8(0x00);
    edit.u8(0x00);
    edit.string("");
    movie.tags().tag(swfbuilder::kDefineEditText, edit.data());
  }
  swfbuilder::BitWriter settings;
  settings.u16(5);
  settings.u8(0x50);  // advanced (01), subpixel grid (010)
  float thickness = 2.5f, sharpness = -1.0f;
  std::uint32_t bits;
  for (float f : {thickness, sharpness}) {
    std::memcpy(&bits, &f, 4);
    settings.u32(bits);
  }
  settings.u8(0);
  movie.tags().tag(74, settings.data());
  movie.tags().placeObject2(swfbuilder::Place{}.at(1).character(5).named("a"));
  movie.tags().placeObject2(swfbuilder::Place{}.at(2).character(6).named("b"));
  Script s;
  for (const char* field : {"a", "b"})
    s.traceGet(field, "antiAliasType").traceGet(field, "gridFitType").traceGet(field, "thickness").traceGet(field, "sharpness");
  s.set("b", "gridFitType", str("bad")).traceGet("b", "gridFitType");
  s.a.op(0x07);
  movie.tags().doAction(s.a.bytes).showFrame();
  Outcome run = runMovie(movie);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "advanced\nsubpixel\n2.5\n-1\nnormal\npixel\n0\n0\npixel\n");
}

TEST(ClipApi, HtmlFieldsGiveTheirPlainText) {
  Script s;
  s.call("this", "createTextField", {str("t"), num(1), num(0), num(0), num(50), num(30)});
  s.set("t", "html", boolean(true)).set("t", "htmlText", str("<p>a &amp; b</p><p><b>c</b></p>"));
  s.traceGet("t", "text").traceGet("t", "length");  // paragraphs end in "\r", which the log breaks at
  s.set("t", "text", str("x<y\nz")).traceGet("t", "text");
  Outcome run = runScript(s);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "a & b\nc\n7\nx<y\nz\n");
}

// A multiline field keeps the "\r" of a closed paragraph at the end; a single-line one does not,
// nor does a line break.
TEST(ClipApi, MultilineHtmlFieldsEndAClosedParagraphWithReturn) {
  Script s;
  s.call("this", "createTextField", {str("t"), num(1), num(0), num(0), num(50), num(30)});
  s.set("t", "html", boolean(true)).set("t", "multiline", boolean(true));
  s.set("t", "htmlText", str("<p>a</p>")).traceGet("t", "length");
  s.set("t", "htmlText", str("<textformat><p>a</p><p>b</p></textformat>")).traceGet("t", "length");
  s.set("t", "htmlText", str("<p></p>")).traceGet("t", "length");
  s.set("t", "htmlText", str("a<br>b")).traceGet("t", "length");
  s.set("t", "multiline", boolean(false)).set("t", "htmlText", str("<p>a</p>")).traceGet("t", "length");
  Outcome run = runScript(s);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "2\n4\n1\n3\n1\n");
}

// A size set while a clip has no content collapses it: what is drawn later stays 0 by 0.
TEST(ClipApi, SizeSetOnAnEmptyClipCollapsesIt) {
  Script s;
  s.clip("e", 1).set("e", "_width", num(20)).rect("e", 0, 0, 40, 100, kRed);
  s.traceGet("e", "_width").traceGet("e", "_height");
  s.clip("f", 2).rect("f", 0, 0, 40, 100, kBlue).set("f", "_width", num(20));
  s.traceGet("f", "_width").traceGet("f", "_height");
  Outcome run = runScript(s, 7);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "0\n0\n20\n100\n");
  ASSERT_FALSE(run.pixels.empty());
  EXPECT_EQ(run.at(30, 50), kWhite);  // the collapsed red clip is not drawn
  EXPECT_EQ(run.at(10, 50), kBlue);
}

// autoSize fits the box to the text plus a 2-pixel gutter on each side, keeping the left edge,
// the centre or the right edge; a wrapping field keeps its width. textWidth is in whole pixels.
TEST(ClipApi, AutoSizedFieldsFollowTheirText) {
  Script s;
  const char* modes[] = {"none", "left", "center", "right"};
  for (int i = 0; i < 4; ++i) {
    std::string name = std::string("f") + modes[i];
    s.call("this", "createTextField", {str(name), num(i + 1), num(50), num(0), num(100), num(30)});
    s.set(name, "text", str("some words that are longer than the box"));
    s.set(name, "autoSize", str(modes[i]));
    s.traceGet(name, "_x").traceGet(name, "_width").traceGet(name, "_height").traceGet(name, "textWidth");
  }
  s.call("this", "createTextField", {str("w"), num(9), num(50), num(0), num(100), num(30)});
  s.set("w", "wordWrap", boolean(true)).set("w", "autoSize", boolean(true));
  s.set("w", "text", str("short")).traceGet("w", "_width").traceGet("w", "_height").traceGet("w", "textHeight");
  s.set("w", "text", str("")).traceGet("w", "textWidth").traceGet("w", "textHeight");
  // Long text wraps at the spaces into several lines.
  s.set("w", "text", str("some words that are longer than the box")).traceGet("w", "_width").traceGet("w", "textHeight");
  // A bound field sizes itself to its variable's text.
  s.a.pushString("vv").pushString("some words that are longer than the box").op(0x1D);
  s.call("this", "createTextField", {str("b"), num(10), num(50), num(0), num(100), num(30)});
  s.set("b", "autoSize", str("left")).set("b", "variable", str("vv")).traceGet("b", "_width");
  Outcome run = runScript(s);
  ASSERT_EQ(run.exitCode, 0);
  std::vector<double> v;
  std::istringstream lines(run.traces);
  for (std::string line; std::getline(lines, line);) v.push_back(std::stod(line));
  ASSERT_EQ(v.size(), 4u * 4 + 8) << run.traces;
  double textWidth = v[3];
  EXPECT_GT(textWidth, 100);
  EXPECT_EQ(textWidth, std::trunc(textWidth));
  // none: the box as made.
  EXPECT_EQ(v[0], 50);
  EXPECT_EQ(v[1], 100);
  EXPECT_EQ(v[2], 30);
  for (int i = 1; i < 4; ++i) {
    const double* f = &v[static_cast<size_t>(i) * 4];
    SCOPED_TRACE(modes[i]);
    EXPECT_EQ(f[3], textWidth);
    EXPECT_GE(f[1], textWidth + 4);  // the text's fraction of a pixel is left out of textWidth
    EXPECT_LT(f[1], textWidth + 5);
    EXPECT_LT(f[2], 30);  // one line of 12-point text
    EXPECT_GT(f[2], 4);
  }
  double width = v[5];
  EXPECT_EQ(v[4], 50);                                 // left edge kept
  EXPECT_NEAR(v[8] + width / 2, 100, 0.051);           // centre kept (to a twip)
  EXPECT_NEAR(v[12] + width, 150, 1e-9);               // right edge kept
  EXPECT_EQ(v[16], 100);                               // a wrapping field keeps its width
  EXPECT_EQ(v[17], v[6]);                              // and takes the height of its one line
  EXPECT_GT(v[18], 0);
  EXPECT_EQ(v[19], 0);                                 // no text: no size
  EXPECT_EQ(v[20], 0);
  EXPECT_EQ(v[21], 100);
  EXPECT_GE(v[22], 2 * v[18]);
  EXPECT_EQ(v[23], width);
}

TEST(ClipApi, PropertiesKeepTheReferencePlayersPrecisionAndRanges) {
  Script s;
  s.clip("c", 1);
  s.set("c", "_alpha", num(2)).traceGet("c", "_alpha");             // 8.8 fixed point, cut
  s.set("c", "_x", num(1.0 / 0.0)).traceGet("c", "_x");             // the lowest position
  s.set("c", "_xscale", num(1.0 / 0.0)).traceGet("c", "_xscale");   // kept as set
  s.set("c", "_x", num(3)).traceGet("c", "_x");                     // the clip still moves
  Outcome run = runScript(s);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "1.953125\n-107374182.4\nInfinity\n3\n");
}

TEST(ClipApi, PlayerSettingsAreSharedByAllClips) {
  struct Case {
    const char* property;
    Arg value;
    const char* expected;  // read back from another clip
  };
  const Case cases[] = {
      {"_highquality", num(10), "2"},       {"_highquality", num(-5), "1"},  {"_highquality", str("x"), "1"},
      {"_highquality", num(0), "0"},        {"_quality", str("best"), "BEST"}, {"_quality", str("odd"), "BEST"},
      {"_soundbuftime", num(1.5), "1"},     {"_soundbuftime", undef(), "1"},
  };
  Script s;
  s.clip("a", 1).clip("b", 2);
  for (const Case& c : cases) s.set("a", c.property, c.value).traceGet("b", c.property);
  Outcome run = runScript(s);
  ASSERT_EQ(run.exitCode, 0);
  std::string expected;
  for (const Case& c : cases) expected += std::string(c.expected) + "\n";
  EXPECT_EQ(run.traces, expected);
}

TEST(ClipApi, FocusRectIsPerObjectFromVersion6AndGlobalBefore) {
  Script s;
  s.clip("a", 1).clip("b", 2);
  s.traceGet("a", "_focusrect");
  s.set("a", "_focusrect", num(2)).traceGet("a", "_focusrect").traceGet("b", "_focusrect");
  s.set("a", "_focusrect", str("x")).traceGet("a", "_focusrect");  // no number: unchanged
  s.set("a", "_focusrect", var("b")).traceGet("a", "_focusrect");  // an object turns it off
  Outcome v8 = runScript(s, 8);
  ASSERT_EQ(v8.exitCode, 0);
  EXPECT_EQ(v8.traces, "null\ntrue\nnull\ntrue\nfalse\n");
  Outcome v5 = runScript(s, 5);
  ASSERT_EQ(v5.exitCode, 0);
  EXPECT_EQ(v5.traces, "1\n1\n1\n1\n0\n");
}

TEST(ClipApi, LevelsHaveNoNameUntilAScriptGivesOne) {
  Script s;
  s.traceGet("_root", "_name").set("_root", "_name", str("main")).traceGet("_root", "_name");
  Outcome run = runScript(s);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "\nmain\n");
}

TEST(ClipApi, DuplicatesOfScriptClipsTakeTheirDrawing) {
  Script s;
  s.clip("a", 1).rect("a", 0, 0, 40, 20, kRed);
  s.traceCall("a", "duplicateMovieClip", {str("b"), num(2)}).traceGet("b", "_width");
  s.traceCall("a", "duplicateMovieClip", {str("c"), num(2130690045)});  // beyond the last depth
  Outcome run = runScript(s);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "_level0.b\n40\nundefined\n");
}

TEST(ClipApi, FieldsInsideButtonsBindToTheButtonsTimeline) {
  // Button 6 shows field 5, bound to "v"; the unset variable takes the field's text.
  swfbuilder::SwfBuilder movie(6, 100, 100, 10.0);
  defineBoundEditText(movie, 5, "v", "init");
  defineButtonShowing(movie, 6, 5, 0x09);  // up and hit states
  movie.tags().placeObject2(swfbuilder::Place{}.at(1).character(6)).showFrame();
  Script s;
  s.a.pushString("v").op(0x1C).trace().op(0x07);
  movie.tags().doAction(s.a.bytes).showFrame();
  rwt::test::TempDir dir;
  movie.save(dir.file("movie.swf"));
  auto r = rwt::test::runProgram("rwtprobe", {dir.file("movie.swf"), "--frames", "2", "--trace", dir.file("trace.txt")});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(rwt::test::readFile(dir.file("trace.txt")), "init\n");
}

TEST(ClipApi, EmptyClipsReportTheInvalidBoundsOfTheirVersion) {
  Script s;
  s.clip("c", 1);
  s.invoke("c", "getBounds", {});
  s.a.pushString("xMin").op(0x4E).trace();
  s.invoke("c", "getRect", {});
  s.a.pushString("yMax").op(0x4E).trace();
  Outcome v7 = runScript(s, 7);
  ASSERT_EQ(v7.exitCode, 0);
  EXPECT_EQ(v7.traces, "6710886.35\n6710886.35\n");
  Outcome v8 = runScript(s, 8);
  ASSERT_EQ(v8.exitCode, 0);
  EXPECT_EQ(v8.traces, "6710886.4\n6710886.4\n");
}

TEST(ClipApi, MoviesAreLoadedWholeForPreloaders) {
  swfbuilder::SwfBuilder movie(7, 100, 100, 10.0);
  Script s;
  s.a.pushString("loaded").pushInt(0).pushString("this").op(0x1C).pushString("getBytesLoaded").op(0x52).op(0x1D);
  s.a.pushString("total").pushInt(0).pushString("this").op(0x1C).pushString("getBytesTotal").op(0x52).op(0x1D);
  s.a.pushString("loaded").op(0x1C).pushString("total").op(0x1C).op(0x49).trace();  // equal
  s.a.pushString("total").op(0x1C).trace();
  s.traceCall("this", "getSWFVersion", {});
  s.a.op(0x07);
  movie.tags().doAction(s.a.bytes).showFrame();
  Outcome run = runMovie(movie);
  ASSERT_EQ(run.exitCode, 0);
  // The total is the length the file's header declares.
  std::vector<std::uint8_t> bytes = movie.build();
  ASSERT_GE(bytes.size(), 8u);
  uint32_t declared = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<uint32_t>(bytes[7]) << 24;
  EXPECT_EQ(run.traces, "true\n" + std::to_string(declared) + "\n7\n");
}

TEST(ClipApi, StageScaleModeOfScriptsReachesThePicture) {
  // A 100x100 movie in a 200x200 window: under noScale at the top left the stage keeps its
  // size, and Stage.width is the window's.
  swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
  Script s;
  s.set("Stage", "scaleMode", str("noScale")).set("Stage", "align", str("TL"));
  s.traceGet("Stage", "width");
  s.clip("c", 1).rect("c", 0, 0, 50, 50, kRed);
  s.a.op(0x07);
  movie.tags().doAction(s.a.bytes).showFrame();
  Outcome run = runMovie(movie, "200x200");
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "200\n");
  ASSERT_EQ(run.width, 200);
  EXPECT_EQ(run.at(25, 25), kRed);
  EXPECT_EQ(run.at(75, 75), kWhite);  // scaled to fit, the square would reach here
}

TEST(ClipApi, BroadcastersSendMessagesToEachListenerOnce) {
  Script s;
  ActionAssembler ping;  // function (x) { trace("ping " + x); }
  ping.pushString("ping ").pushString("x").op(0x1C).op(0x47).trace();
  s.a.pushString("o").pushInt(0).op(0x43).op(0x1D);  // o = {}
  s.a.pushString("l").pushString("onPing").defineFunction("", {"x"}, ping).pushInt(1).op(0x43).op(0x1D);
  s.call("AsBroadcaster", "initialize", {var("o")});
  s.traceCall("o", "addListener", {var("l")}).call("o", "addListener", {var("l")});  // once only
  s.call("o", "broadcastMessage", {str("onPing"), num(5)});
  s.traceCall("o", "removeListener", {var("l")}).traceCall("o", "removeListener", {var("l")});
  s.call("o", "broadcastMessage", {str("onPing"), num(6)});
  Outcome run = runScript(s);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "true\nping 5\ntrue\nfalse\n");
}

TEST(ClipApi, StageListenersHearOfResizesFromTheScaleMode) {
  swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
  Script s;
  ActionAssembler resized;  // function () { trace("resized " + Stage.width); }
  resized.pushString("resized ").pushString("Stage").op(0x1C).pushString("width").op(0x4E).op(0x47).trace();
  s.a.pushString("l").pushString("onResize").defineFunction("", {}, resized).pushInt(1).op(0x43).op(0x1D);
  s.call("Stage", "addListener", {var("l")});
  s.set("Stage", "scaleMode", str("exactFit"));  // the size scripts see stays the movie's
  s.set("Stage", "scaleMode", str("noScale"));
  s.a.op(0x07);
  movie.tags().doAction(s.a.bytes).showFrame();
  Outcome run = runMovie(movie, "200x150");
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "resized 200\n");
}

TEST(ClipApi, CopiesOfScriptFieldsAreFreshFieldsOfTheSameType) {
  Script s;
  s.call("this", "createTextField", {str("t"), num(1), num(10), num(20), num(50), num(30)});
  s.set("t", "type", str("input")).set("t", "text", str("abc")).set("t", "border", boolean(true));
  s.a.pushString("t").pushString("copy").pushInt(16384 + 2).op(0x24);  // duplicateMovieClip("t", "copy", 2)
  for (const char* p : {"_x", "_y", "_width", "type", "text", "border"}) s.traceGet("copy", p);
  Outcome run = runScript(s);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "10\n20\n0\ninput\n\nfalse\n");
}
