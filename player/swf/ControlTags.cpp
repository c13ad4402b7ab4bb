/*
 * Decodes display-list tag bodies into PlaceCommand and RemoveCommand records, each through a
 * fresh SwfReader over the body. PlaceObject2 and PlaceObject3 share readPlaceFields, which reads
 * the flag-gated optional fields in stream order, and both end with readClipActions. PlaceObject3
 * reads a class name before those fields, and after them the filter list, blend mode, caching,
 * visibility and background colour. Damage in the clip actions, or in a PlaceObject3 filter list,
 * is caught so the placement itself is still returned; any other read error leaves the parser as a
 * SwfError.
 */
#include "swf/ControlTags.h"

namespace rwtplayer {

PlaceCommand parsePlaceObject(std::span<const std::uint8_t> body) {
  SwfReader in(body);
  PlaceCommand place;
  place.characterId = in.u16();
  place.depth = in.u16();
  place.matrix = in.matrix();
  // The colour transform is read only when bytes remain after the matrix; otherwise it stays
  // empty.
  if (!in.atEnd()) place.colorTransform = in.colorTransform(false);
  return place;
}

namespace {

// SWF 6 and later store event flags in 32 bits and earlier movies in 16, matching the
// ClipEventFlag layout.
std::uint32_t readEventFlags(SwfReader& in, int swfVersion) { return swfVersion >= 6 ? in.u32() : in.u16(); }

// The checks must stay in this order because each field follows the previous one in the stream.
// Bit 0x01 (move) and bit 0x80 (clip actions) are handled by the callers.
void readPlaceFields(SwfReader& in, PlaceCommand& place, std::uint8_t flags, int swfVersion) {
  if (flags & 0x02) place.characterId = in.u16();
  if (flags & 0x04) place.matrix = in.matrix();
  if (flags & 0x08) place.colorTransform = in.colorTransform(true);
  if (flags & 0x10) place.ratio = in.u16();
  if (flags & 0x20) place.name = in.string();
  if (flags & 0x40) place.clipDepth = in.u16();
  (void)swfVersion;
}

}  // namespace

// Each record holds an event-flag word, a u32 byte size, an optional key-code byte and the action
// bytes. The list ends at a zero flag word, and a stream that runs out first throws from the
// reader.
std::vector<ClipAction> readClipActions(SwfReader& in, int swfVersion) {
  std::vector<ClipAction> actions;
  in.u16();                          // reserved
  readEventFlags(in, swfVersion);    // union of all events
  while (true) {
    std::uint32_t events = readEventFlags(in, swfVersion);
    if (events == 0) break;
    std::uint32_t size = in.u32();
    ClipAction action;
    action.events = events;
    // The size includes the key-code byte, so it is taken off before the actions are read. For
    // example, a size of 10 gives 1 key byte and 9 action bytes. The size > 0 test stops the
    // decrement from wrapping.
    if ((events & kClipKeyPress) && size > 0) {
      action.keyCode = in.u8();
      --size;
    }
    auto bytes = in.bytes(size);
    // The buffer is shared and const, so copies of the command refer to the same action bytes.
    action.actions = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    actions.push_back(std::move(action));
  }
  return actions;
}

PlaceCommand parsePlaceObject2(std::span<const std::uint8_t> body, int swfVersion) {
  SwfReader in(body);
  PlaceCommand place;
  std::uint8_t flags = in.u8();
  place.depth = in.u16();
  place.move = flags & 0x01;
  readPlaceFields(in, place, flags, swfVersion);
  // The list is assigned only after it parses completely, so a damaged list leaves clipActions
  // empty rather than partial.
  if (flags & 0x80) {
    try {
      place.clipActions = readClipActions(in, swfVersion);
    } catch (const SwfError&) {
      // Actions cut short: the placement itself stands.
    }
  }
  return place;
}

std::vector<std::uint8_t> readFilterList(SwfReader& in) {
  // Kept raw: the list's length is found by walking the filters.
  std::vector<std::uint8_t> raw;
  std::uint8_t count = in.u8();
  raw.push_back(count);
  // Each filter is copied as its id byte followed by its body, so the output repeats the input
  // bytes in order. An unknown id throws because its length cannot be known.
  for (unsigned i = 0; i < count; ++i) {
    std::uint8_t id = in.u8();
    std::size_t size = 0;
    switch (id) {
      case 0: size = 23; break;  // drop shadow
      case 1: size = 9; break;   // blur
      case 2: size = 15; break;  // glow
      case 3: size = 27; break;  // bevel
      case 4:
      case 7: {                  // gradient glow, gradient bevel
        std::uint8_t colors = in.u8();
        raw.push_back(id);
        raw.push_back(colors);
        // A gradient filter's body is 5 bytes per colour plus 19 fixed bytes. For example, 3
        // colours give 15 + 19 = 34 bytes after the count byte.
        auto rest = in.bytes(colors * 5u + 19);
        raw.insert(raw.end(), rest.begin(), rest.end());
        continue;
      }
      case 5: {                  // convolution
        std::uint8_t x = in.u8(), y = in.u8();
        raw.push_back(id);
        raw.push_back(x);
        raw.push_back(y);
        // For example, a 3x3 matrix needs 8 + 36 + 4 + 1 = 49 bytes after the two size bytes.
        auto rest = in.bytes(8 + x * y * 4u + 4 + 1);
        raw.insert(raw.end(), rest.begin(), rest.end());
        continue;
      }
      case 6: size = 80; break;  // colour matrix
      default: throw SwfError("unknown filter");
    }
    raw.push_back(id);
    auto rest = in.bytes(size);
    raw.insert(raw.end(), rest.begin(), rest.end());
  }
  return raw;
}

PlaceCommand parsePlaceObject3(std::span<const std::uint8_t> body, int swfVersion) {
  SwfReader in(body);
  PlaceCommand place;
  std::uint8_t flags = in.u8();
  std::uint8_t flags3 = in.u8();
  place.depth = in.u16();
  place.move = flags & 0x01;
  // A class name is present when flags3 has 0x08 set, or when it has 0x10 set and the main flags
  // also carry a character id (0x02).
  bool hasClassName = (flags3 & 0x08) || ((flags3 & 0x10) && (flags & 0x02));
  if (hasClassName) place.className = in.string();
  readPlaceFields(in, place, flags, swfVersion);
  if (flags3 & 0x01) {
    try {
      place.filters = readFilterList(in);
    } catch (const SwfError&) {
      return place;  // damaged filters: keep the placement, drop what follows
    }
  }
  // These fields follow the filter list in stream order, so the early return above also drops
  // them.
  if (flags3 & 0x02) place.blendMode = in.u8();
  if (flags3 & 0x04) place.cacheAsBitmap = in.u8() != 0;
  // The background colour has its own flag (PlaceFlagOpaqueBackground); movies
  // set it without the visibility flag.
  if (flags3 & 0x20) place.visible = in.u8() != 0;
  if (flags3 & 0x40) place.backgroundColor = in.rgba();
  // A damaged clip-action list is dropped and leaves clipActions empty, while the fields read
  // before it are kept.
  if (flags & 0x80) {
    try {
      place.clipActions = readClipActions(in, swfVersion);
    } catch (const SwfError&) {
    }
  }
  return place;
}

// Version 1 gives both the character id and the depth.
RemoveCommand parseRemoveObject(std::span<const std::uint8_t> body) {
  SwfReader in(body);
  RemoveCommand remove;
  remove.characterId = in.u16();
  remove.depth = in.u16();
  return remove;
}

// Version 2 gives only the depth, so characterId stays empty.
RemoveCommand parseRemoveObject2(std::span<const std::uint8_t> body) {
  SwfReader in(body);
  RemoveCommand remove;
  remove.depth = in.u16();
  return remove;
}

}  // namespace rwtplayer
