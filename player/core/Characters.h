#pragma once
// The characters of a movie's dictionary: what PlaceObject can put on the
// stage. Each keeps its decoded definition; the display objects made from
// them live in DisplayObject.h.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "swf/BitmapTags.h"
#include "swf/ControlTags.h"
#include "swf/ShapeTags.h"
#include "swf/TextTags.h"

namespace rwtplayer {

struct TimelineDefinition;

// A sound tag handed on to the sound system as it was read.
struct SoundCommand {
  std::uint16_t code = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> body;
};

using FrameCommand = std::variant<PlaceCommand, RemoveCommand, SoundCommand>;

struct FrameDefinition {
  std::vector<FrameCommand> commands;  // in tag order
  std::vector<ActionBytes> actions;    // DoAction blocks, in tag order
  // For each DoAction block: how many commands come before it in the frame,
  // so its actions are queued where the tag stands among the display-list changes.
  std::vector<std::size_t> actionPositions;
  std::string label;
};

struct TimelineDefinition {
  std::vector<FrameDefinition> frames;  // at least one
  std::map<std::string, int> labels;    // label -> zero-based frame
  // Frames that were wholly read: a frame after the last ShowFrame, or a
  // timeline without its End tag, is still loading and never loops.
  int completeFrames = 0;
  bool ended = false;
  bool loaded() const { return ended && completeFrames == frameCount(); }
  int frameCount() const { return static_cast<int>(frames.size()); }
};

enum class CharacterKind { kShape, kMorphShape, kBitmap, kFont, kStaticText, kEditText, kButton, kSprite, kSound, kOther };

struct Character {
  virtual ~Character() = default;
  virtual CharacterKind kind() const = 0;
  std::uint16_t id = 0;
};

struct ShapeCharacter : Character {
  CharacterKind kind() const override { return CharacterKind::kShape; }
  ShapeDefinition shape;
};

struct MorphShapeCharacter : Character {
  CharacterKind kind() const override { return CharacterKind::kMorphShape; }
  MorphShapeDefinition morph;
};

struct BitmapCharacter : Character {
  CharacterKind kind() const override { return CharacterKind::kBitmap; }
  DecodedBitmap bitmap;
};

struct FontCharacter : Character {
  CharacterKind kind() const override { return CharacterKind::kFont; }
  FontDefinition font;
};

struct StaticTextCharacter : Character {
  CharacterKind kind() const override { return CharacterKind::kStaticText; }
  StaticTextDefinition text;
};

struct EditTextCharacter : Character {
  CharacterKind kind() const override { return CharacterKind::kEditText; }
  EditTextDefinition edit;
  // CSMTextSettings: advanced anti-aliasing and its grid fitting (0 none, 1 pixel, 2 subpixel).
  bool advancedAntiAlias = false;
  int gridFit = 1;
  double thickness = 0, sharpness = 0;
};

struct ButtonRecord {
  bool up = false, over = false, down = false, hitTest = false;
  std::uint16_t characterId = 0;
  std::uint16_t depth = 0;
  Matrix matrix;
  ColorTransform colorTransform;
  std::vector<std::uint8_t> filters;
  std::optional<std::uint8_t> blendMode;
};

struct ButtonAction {
  std::uint16_t conditions = 0;  // BUTTONCONDACTION flags (DefineButton: release only)
  ActionBytes actions;
};

struct ButtonCharacter : Character {
  CharacterKind kind() const override { return CharacterKind::kButton; }
  bool trackAsMenu = false;
  std::vector<ButtonRecord> records;
  std::vector<ButtonAction> actions;
  std::vector<SoundCommand> sounds;  // DefineButtonSound, for the sound system
};

struct SpriteCharacter : Character {
  CharacterKind kind() const override { return CharacterKind::kSprite; }
  std::shared_ptr<TimelineDefinition> timeline;
};

// DefineSound: kept for the sound system, which decodes it.
struct SoundCharacter : Character {
  CharacterKind kind() const override { return CharacterKind::kSound; }
  SoundCommand tag;
};

}  // namespace rwtplayer
