/*
 * Maps the text-field property names that scripts use onto fields of the field's definition and
 * options, matching names in any ASCII case. The getter turns stored fields into script values:
 * colours become 24-bit numbers, and enumerations become names taken from the local tables. The
 * setter converts incoming values through the Vm's number, string and boolean conversions and then
 * invalidates the field. Both return false for an unknown name, so the caller can go on to treat
 * it as an ordinary member.
 */
#include "avm1/TextFieldProperties.h"

#include <cmath>

#include "avm1/StringUtil.h"
#include "avm1/Vm.h"
#include "core/DisplayObject.h"

namespace avm1 {

using rwtplayer::EditTextObject;
using rwtplayer::Rgba;

namespace {

// Packs the channels as 0xRRGGBB and leaves out alpha; r=255, g=128, b=0 gives 16711680 + 32768 +
// 0 = 16744448.
double rgbOf(Rgba c) { return static_cast<double>((c.r << 16) | (c.g << 8) | c.b); }

// Colours keep their alpha; a value that is no number leaves the colour as it was.
void setRgb(Vm& vm, Rgba& colour, const Value& v) {
  double n = vm.toNumber(v);
  // Without this check, toUint32 would turn NaN into 0 and paint the colour black.
  if (std::isnan(n)) return;
  // toUint32 wraps modulo 2^32, so -1 becomes 0xFFFFFFFF (white), and the uint8 casts drop any
  // bits above 24.
  uint32_t rgb = toUint32(n);
  colour.r = static_cast<uint8_t>(rgb >> 16);
  colour.g = static_cast<uint8_t>(rgb >> 8);
  colour.b = static_cast<uint8_t>(rgb);
}

// The position in each table is the stored value: autoSize 1 is "left", gridFit 2 is "subpixel".
// The getter reduces stored values with &3 and %3 before indexing.
const char* const kAutoSizes[] = {"none", "left", "center", "right"};
const char* const kGridFits[] = {"none", "pixel", "subpixel"};

// Compares exactly, so callers must pass lower-cased text to match the lower-case table entries.
template <size_t N>
int indexIn(const char* const (&names)[N], const std::string& lower) {
  for (size_t i = 0; i < N; ++i)
    if (lower == names[i]) return static_cast<int>(i);
  return -1;
}

}  // namespace

bool getTextFieldProperty(Vm& vm, const EditTextObject& field, const std::string& name, Value& out) {
  (void)vm;
  const auto& def = field.definition();
  const auto& o = field.options();
  // "TextColor" and "TEXTCOLOR" both become "textcolor" here.
  std::string n = toLowerAscii(name);
  if (n == "type") out = Value(o.input ? "input" : "dynamic");
  else if (n == "textcolor") out = Value(rgbOf(def.color));
  else if (n == "background") out = Value(o.background);
  else if (n == "backgroundcolor") out = Value(rgbOf(o.backgroundColor));
  else if (n == "border") out = Value(def.border);
  else if (n == "bordercolor") out = Value(rgbOf(o.borderColor));
  else if (n == "multiline") out = Value(def.multiline);
  else if (n == "wordwrap") out = Value(def.wordWrap);
  else if (n == "password") out = Value(def.password);
  else if (n == "selectable") out = Value(o.selectable);
  else if (n == "embedfonts") out = Value(def.useOutlines);
  else if (n == "condensewhite") out = Value(o.condenseWhite);
  else if (n == "mousewheelenabled") out = Value(o.mouseWheelEnabled);
  else if (n == "maxchars") out = def.maxLength ? Value(static_cast<double>(def.maxLength)) : Value::null();
  else if (n == "autosize") out = Value(kAutoSizes[o.autoSize & 3]);
  else if (n == "restrict") out = o.restrict ? Value(*o.restrict) : Value::null();
  else if (n == "antialiastype") out = Value(o.advancedAntiAlias ? "advanced" : "normal");
  else if (n == "gridfittype") out = Value(kGridFits[o.gridFit % 3]);
  else if (n == "thickness") out = Value(o.thickness);
  else if (n == "sharpness") out = Value(o.sharpness);
  else return false;
  return true;
}

bool setTextFieldProperty(Vm& vm, EditTextObject& field, const std::string& name, const Value& v) {
  auto& def = field.editableDefinition();
  auto& o = field.editableOptions();
  std::string n = toLowerAscii(name);
  if (n == "type") {
    // Only the two type names count, in any case.
    std::string type = toLowerAscii(vm.toString(v));
    if (type == "input") o.input = true;
    else if (type == "dynamic") o.input = false;
  } else if (n == "textcolor") {
    setRgb(vm, def.color, v);
  } else if (n == "background") {
    o.background = vm.toBoolean(v);
  } else if (n == "backgroundcolor") {
    setRgb(vm, o.backgroundColor, v);
  } else if (n == "border") {
    def.border = vm.toBoolean(v);
  } else if (n == "bordercolor") {
    setRgb(vm, o.borderColor, v);
  } else if (n == "multiline") {
    def.multiline = vm.toBoolean(v);
  } else if (n == "wordwrap") {
    def.wordWrap = vm.toBoolean(v);
  } else if (n == "password") {
    def.password = vm.toBoolean(v);
  } else if (n == "selectable") {
    o.selectable = vm.toBoolean(v);
  } else if (n == "embedfonts") {
    def.useOutlines = vm.toBoolean(v);
  } else if (n == "condensewhite") {
    o.condenseWhite = vm.toBoolean(v);
  } else if (n == "mousewheelenabled") {
    o.mouseWheelEnabled = vm.toBoolean(v);
  } else if (n == "maxchars") {
    double count = vm.toNumber(v);
    // A zero limit reads back as null. Fractions truncate through the cast, so 12.7 stores 12 and
    // 0.5 passes the test but stores 0. Counts above 65535 clamp to 65535.
    def.maxLength = std::isnan(count) || count <= 0 ? 0 : static_cast<std::uint16_t>(std::min(count, 65535.0));
  } else if (n == "autosize") {
    // true means "left" and false "none"; unknown names mean "none".
    if (v.isBoolean()) o.autoSize = v.boolean ? 1 : 0;
    else o.autoSize = std::max(0, indexIn(kAutoSizes, toLowerAscii(vm.toString(v))));
  } else if (n == "restrict") {
    // Both undefined and null clear the restriction, which then reads back as null. Any other
    // value is stored as its string.
    if (v.isNullish()) o.restrict.reset();
    else o.restrict = vm.toString(v);
  } else if (n == "antialiastype") {
    std::string type = toLowerAscii(vm.toString(v));
    if (type == "advanced") o.advancedAntiAlias = true;
    else if (type == "normal") o.advancedAntiAlias = false;
  } else if (n == "gridfittype") {
    // An unknown name leaves gridFit unchanged, whereas autoSize falls back to "none".
    int fit = indexIn(kGridFits, toLowerAscii(vm.toString(v)));
    if (fit >= 0) o.gridFit = fit;
  } else if (n == "thickness") {
    // Stored without checks, so NaN and negative numbers are kept as given.
    o.thickness = vm.toNumber(v);
  } else if (n == "sharpness") {
    o.sharpness = vm.toNumber(v);
  } else {
    return false;
  }
  // Reached for every recognised name, even when the value was ignored, such as an unknown type
  // name.
  field.invalidate();
  return true;
}

}  // namespace avm1
