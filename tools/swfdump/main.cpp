// swfdump MOVIE: prints what the player's parser makes of a movie: header,
// characters, frames with their display-list commands, and the features
// (scripts, filters, blend modes, video) the movie uses. With --actions it
// also lists every action record: frame scripts, clip events, init actions
// and button actions.
#include <fstream>
#include <iostream>
#include <iterator>

#include "ActionListing.h"
#include "core/MovieDefinition.h"

using namespace rwtplayer;

// Indexes the array by the enumerator's integer value, so the order of these ten names must follow
// the declaration order of CharacterKind.
static const char* kindName(CharacterKind kind) {
  static const char* names[] = {"shape", "morph", "bitmap", "font", "text", "edittext", "button", "sprite", "sound", "other"};
  return names[static_cast<int>(kind)];
}

// Set once in main before parsing; dumpActions reads it so action records are listed only when
// --actions is given.
static bool listingActions = false;

// An action slot that tests false prints nothing.
static void dumpActions(const ActionBytes& actions, const std::string& indent) {
  if (listingActions && actions) listActions(std::cout, *actions, indent);
}

// Prints frames numbered from 1. For each frame it lists the place, remove and sound commands in
// order, then each frame script under a header. Used for the root timeline and, with a deeper
// indent, for every sprite's timeline.
static void dumpTimeline(const TimelineDefinition& timeline, const std::string& indent) {
  for (int f = 0; f < timeline.frameCount(); ++f) {
    const FrameDefinition& frame = timeline.frames[f];
    std::cout << indent << "frame " << f + 1 << (frame.label.empty() ? "" : " label=" + frame.label)
              << " actions=" << frame.actions.size() << "\n";
    for (const FrameCommand& command : frame.commands) {
      // A command holds one of several alternatives; only place, remove and sound are printed, and
      // any other alternative is skipped without output.
      if (const auto* p = std::get_if<PlaceCommand>(&command)) {
        std::cout << indent << "  place depth=" << p->depth;
        if (p->characterId) std::cout << " id=" << *p->characterId;
        if (p->move) std::cout << " move";
        if (p->matrix) std::cout << " matrix=[" << p->matrix->a << " " << p->matrix->b << " " << p->matrix->c << " "
                                 << p->matrix->d << " " << p->matrix->tx << " " << p->matrix->ty << "]";
        if (p->ratio) std::cout << " ratio=" << *p->ratio;
        if (p->clipDepth) std::cout << " clip=" << *p->clipDepth;
        if (p->name) std::cout << " name=" << *p->name;
        if (p->className) std::cout << " class=" << *p->className;
        std::cout << "\n";
        for (const ClipAction& clipAction : p->clipActions) {
          // The clip events are a bitmask, printed in hex.
          std::cout << indent << "    on events=0x" << std::hex << clipAction.events << std::dec;
          if (clipAction.keyCode) std::cout << " key=" << static_cast<int>(clipAction.keyCode);
          std::cout << "\n";
          dumpActions(clipAction.actions, indent + "      ");
        }
      } else if (const auto* r = std::get_if<RemoveCommand>(&command)) {
        std::cout << indent << "  remove depth=" << r->depth << "\n";
      } else if (const auto* s = std::get_if<SoundCommand>(&command)) {
        std::cout << indent << "  sound tag " << s->code << "\n";
      }
    }
    for (std::size_t i = 0; i < frame.actions.size(); ++i) {
      // The per-script header appears only with --actions, while the script count is always part
      // of the frame line.
      if (listingActions) std::cout << indent << "  actions " << i + 1 << ":\n";
      dumpActions(frame.actions[i], indent + "    ");
    }
  }
}

int main(int argc, char** argv) {
  // Accepts exactly one or two arguments, and the second must be --actions; any other form exits
  // with 2.
  if (argc < 2 || (argc == 3 && std::string(argv[2]) != "--actions") || argc > 3) {
    std::cerr << "usage: swfdump MOVIE [--actions]\n";
    return 2;
  }
  listingActions = argc == 3;
  std::ifstream file(argv[1], std::ios::binary);
  // Reads the whole file into memory; a file that cannot be opened gives an empty buffer. Only
  // SwfError from parsing is caught, and it makes the program exit with 1.
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  try {
    auto movie = parseMovie(data);
    const SwfHeader& h = movie->header;
    // The frame size is in twips, 20 per pixel: an xMax of 11000 with an xMin of 0 prints as 550.
    std::cout << "version " << h.version << " stage " << (h.frameSize.xMax - h.frameSize.xMin) / 20.0 << "x"
              << (h.frameSize.yMax - h.frameSize.yMin) / 20.0 << " fps " << h.frameRate << " frames " << h.frameCount
              << "\n";
    const MovieFeatures& f = movie->features;
    std::cout << "features:" << (f.actions ? " actions" : "") << (f.actionScript3 ? " as3" : "")
              << (f.filters ? " filters" : "") << (f.blendModes ? " blend" : "") << (f.video ? " video" : "")
              << (f.sound ? " sound" : "") << " damaged=" << f.damagedTags << "\n";
    // Each dictionary entry gets a line with its id and kind, then details by kind, its init
    // actions, and for sprites their nested timeline.
    for (const auto& [id, c] : movie->dictionary) {
      std::cout << "character " << id << " " << kindName(c->kind());
      if (c->kind() == CharacterKind::kShape) {
        const auto& s = static_cast<const ShapeCharacter&>(*c).shape;
        std::size_t edges = 0;
        for (const auto& layer : s.records.layers) edges += layer.edges.size();
        std::cout << " layers=" << s.records.layers.size() << " edges=" << edges;
        for (const auto& layer : s.records.layers) {
          std::cout << " fills:";
          for (const auto& fill : layer.fills)
            std::cout << " " << static_cast<int>(fill.kind) << "/" << fill.stops.size() << "/s" << static_cast<int>(fill.spread);
          std::cout << " lines=" << layer.lines.size();
          if (!layer.edges.empty())
            std::cout << " first-edge-styles=" << layer.edges[0].fill0 << "," << layer.edges[0].fill1 << "," << layer.edges[0].line;
        }
      }
      if (c->kind() == CharacterKind::kBitmap) {
        const auto& b = static_cast<const BitmapCharacter&>(*c).bitmap;
        std::cout << " " << b.width << "x" << b.height;
      }
      std::cout << "\n";
      if (c->kind() == CharacterKind::kButton) {
        for (const ButtonAction& action : static_cast<const ButtonCharacter&>(*c).actions) {
          std::cout << "    on conditions=0x" << std::hex << action.conditions << std::dec << "\n";
          dumpActions(action.actions, "      ");
        }
      }
      // Init actions are looked up by character id and printed under that character whatever its
      // kind.
      if (auto init = movie->initActions.find(id); init != movie->initActions.end()) {
        std::cout << "    init actions\n";
        dumpActions(init->second, "      ");
      }
      if (c->kind() == CharacterKind::kSprite) dumpTimeline(*static_cast<const SpriteCharacter&>(*c).timeline, "    ");
    }
    // The root timeline is printed last, after every character.
    dumpTimeline(*movie->root, "");
  } catch (const SwfError& e) {
    std::cerr << "swfdump: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
