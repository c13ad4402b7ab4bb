#pragma once
// Display-list tags (PlaceObject 1-3, RemoveObject 1-2) and the clip actions
// they carry, decoded into plain records.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "swf/SwfReader.h"

namespace rwtplayer {

using ActionBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Clip event flags, as the 32-bit CLIPEVENTFLAGS of SWF 6 and later (SWF 5
// uses the low 16 bits).
enum ClipEventFlag : std::uint32_t {
  kClipKeyUp = 1u << 7, kClipKeyDown = 1u << 6, kClipMouseUp = 1u << 5, kClipMouseDown = 1u << 4,
  kClipMouseMove = 1u << 3, kClipUnload = 1u << 2, kClipEnterFrame = 1u << 1, kClipLoad = 1u << 0,
  kClipDragOver = 1u << 15, kClipRollOut = 1u << 14, kClipRollOver = 1u << 13, kClipReleaseOutside = 1u << 12,
  kClipRelease = 1u << 11, kClipPress = 1u << 10, kClipInitialize = 1u << 9, kClipData = 1u << 8,
  kClipConstruct = 1u << 18, kClipKeyPress = 1u << 17, kClipDragOut = 1u << 16,
};

struct ClipAction {
  std::uint32_t events = 0;  // ClipEventFlag bits
  std::uint8_t keyCode = 0;  // for kClipKeyPress
  ActionBytes actions;
};

struct PlaceCommand {
  std::uint16_t depth = 0;
  std::optional<std::uint16_t> characterId;
  bool move = false;
  std::optional<Matrix> matrix;
  std::optional<ColorTransform> colorTransform;
  std::optional<std::uint16_t> ratio;
  std::optional<std::string> name;
  std::optional<std::uint16_t> clipDepth;
  std::optional<std::string> className;
  std::vector<ClipAction> clipActions;
  // Kept for later: the raw FILTERLIST, blend mode, bitmap caching, visibility.
  std::vector<std::uint8_t> filters;
  std::optional<std::uint8_t> blendMode;
  bool cacheAsBitmap = false;
  std::optional<bool> visible;
  std::optional<Rgba> backgroundColor;
};

struct RemoveCommand {
  std::uint16_t depth = 0;
  std::optional<std::uint16_t> characterId;  // RemoveObject (version 1) names it
};

PlaceCommand parsePlaceObject(std::span<const std::uint8_t> body);
PlaceCommand parsePlaceObject2(std::span<const std::uint8_t> body, int swfVersion);
PlaceCommand parsePlaceObject3(std::span<const std::uint8_t> body, int swfVersion);
RemoveCommand parseRemoveObject(std::span<const std::uint8_t> body);
RemoveCommand parseRemoveObject2(std::span<const std::uint8_t> body);

// FILTERLIST record, returned raw (count byte first).
std::vector<std::uint8_t> readFilterList(SwfReader& in);

// CLIPACTIONS record (after the PlaceObject fields).
std::vector<ClipAction> readClipActions(SwfReader& in, int swfVersion);

}  // namespace rwtplayer
