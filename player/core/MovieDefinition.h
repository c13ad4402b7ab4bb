#pragma once
// A parsed movie: header facts, the character dictionary, the root timeline
// and what the scripts need (init actions, exports). Parsing never throws for
// damaged tags: a tag that cannot be read is skipped and counted.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/Characters.h"
#include "swf/SwfFile.h"

namespace rwtplayer {

// Upper bounds against hostile movies.
inline constexpr int kMaxFramesPerTimeline = 16000;
inline constexpr std::size_t kMaxCommandsPerMovie = 4'000'000;

// What a movie uses beyond the timeline, for reports and test selection.
struct MovieFeatures {
  bool actions = false;      // DoAction, DoInitAction, clip or button actions
  bool actionScript3 = false;
  bool filters = false;
  bool blendModes = false;
  bool video = false;
  bool sound = false;
  int damagedTags = 0;
};

struct MovieDefinition {
  SwfHeader header;
  Rgba background{255, 255, 255, 255};
  std::uint32_t fileAttributes = 0;
  // ScriptLimits: nested calls allowed before scripts end (0: the player's default).
  std::uint16_t maxRecursionDepth = 0;
  std::map<std::uint16_t, std::shared_ptr<Character>> dictionary;
  std::shared_ptr<TimelineDefinition> root;
  std::map<std::uint16_t, ActionBytes> initActions;  // by sprite id
  std::vector<std::uint16_t> initActionOrder;        // in tag order
  std::map<std::string, std::uint16_t> exports;
  // Scenes of the root timeline (DefineSceneAndFrameLabelData): first frame
  // (zero-based) and name, in order. Empty when the movie has no such tag.
  std::vector<std::pair<std::uint32_t, std::string>> scenes;
  MovieFeatures features;

  int version() const { return header.version; }
  const Character* character(std::uint16_t id) const;
};

// Throws SwfError only when the data is not an SWF movie at all.
std::shared_ptr<MovieDefinition> parseMovie(std::span<const std::uint8_t> data);

}  // namespace rwtplayer
