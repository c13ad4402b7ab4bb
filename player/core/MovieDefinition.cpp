/*
 * Builds a MovieDefinition from SWF data: parseMovie reads the file and has one MovieParser walk
 * the root tag stream, and each DefineSprite tag runs the same timeline parser over the sprite's
 * own tags. Display-list, label, DoAction and sound tags go to the still-open last frame of the
 * timeline being parsed, and ShowFrame closes that frame and opens a new one. Definition tags fill
 * the shared dictionary and are read only from the root stream. A tag whose parsing throws
 * SwfError is counted in features.damagedTags and skipped. The JPEG tables and the command count
 * live in the parser and are shared by the root and every sprite.
 */
#include "core/MovieDefinition.h"

#include <algorithm>
#include <functional>

namespace rwtplayer {

// An unknown id gives nullptr; find does not insert an entry the way operator[] would.
const Character* MovieDefinition::character(std::uint16_t id) const {
  auto found = dictionary.find(id);
  return found == dictionary.end() ? nullptr : found->second.get();
}

namespace {

// Copies the span into a new shared vector, so the stored block owns its bytes apart from the
// input data.
ActionBytes copyBytes(std::span<const std::uint8_t> bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

class MovieParser {
 public:
  explicit MovieParser(MovieDefinition& movie) : movie_(movie) {}

  // The timeline starts with one open frame, and each ShowFrame records the closed frames in
  // completeFrames before opening the next. Example: Place, ShowFrame, Place, ShowFrame gives
  // three frames, the last empty, and the empty one is dropped below.
  void parseTimeline(std::span<const std::uint8_t> stream, TimelineDefinition& timeline, bool isRoot) {
    timeline.frames.emplace_back();
    bool ended = false;
    for (const Tag& tag : readTags(stream, &ended)) {
      if (tag.code == 1) {  // ShowFrame
        // At the cap the loop stops, so every tag after this ShowFrame is lost and the open frame
        // is not closed.
        if (timeline.frameCount() >= kMaxFramesPerTimeline) break;
        timeline.completeFrames = timeline.frameCount();
        timeline.frames.emplace_back();
        continue;
      }
      // Commands pushed by earlier tags stay even when this tag throws.
      try {
        parseTag(tag, timeline, isRoot);
      } catch (const SwfError&) {
        ++movie_.features.damagedTags;
      }
    }
    // The frames after the last ShowFrame are not shown; keep them only when
    // nothing was shown at all.
    if (timeline.frames.size() > 1 && timeline.frames.back().commands.empty() && timeline.frames.back().actions.empty() &&
        timeline.frames.back().label.empty())
      timeline.frames.pop_back();
    timeline.ended = ended;
    // The root timeline ends with the file (its last frames may lack ShowFrame).
    if (isRoot) {
      // The root is marked ended and complete whatever readTags reported, so a frame after the
      // last ShowFrame still counts as complete.
      timeline.ended = true;
      timeline.completeFrames = timeline.frameCount();
    }
  }

 private:
  // A later definition with the same id replaces the earlier one.
  void define(std::shared_ptr<Character> character) {
    movie_.dictionary[character->id] = std::move(character);
  }

  void command(TimelineDefinition& timeline, FrameCommand cmd) {
    // The count covers all timelines of the movie. Past the limit every further command tag
    // throws, and parseTimeline counts it as damaged, so nothing more is stored.
    if (++commands_ > kMaxCommandsPerMovie) throw SwfError("too many display-list commands");
    timeline.frames.back().commands.push_back(std::move(cmd));
  }

  // Version 1 has the records followed by one action block run on release. Version 2 has a
  // trackAsMenu bit, then an offset to the condition-action records, measured from the offset
  // field's own position.
  void parseButton(const Tag& tag, int version) {
    SwfReader in(tag.body);
    auto button = std::make_shared<ButtonCharacter>();
    button->id = in.u16();
    std::uint16_t actionOffset = 0;
    std::size_t actionsAt = 0;
    if (version == 2) {
      button->trackAsMenu = in.u8() & 1;
      std::size_t offsetPosition = in.position();
      actionOffset = in.u16();
      // Example: an offset field at body position 3 holding 40 puts the actions at 43. An offset
      // of 0 means there are no actions.
      actionsAt = actionOffset ? offsetPosition + actionOffset : 0;
    }
    while (true) {
      // A zero flags byte ends the records. Bits 0x01 to 0x08 choose the states, and in version 2,
      // 0x10 and 0x20 announce filters and a blend mode.
      std::uint8_t flags = in.u8();
      if (flags == 0) break;
      ButtonRecord record;
      record.hitTest = flags & 0x08;
      record.down = flags & 0x04;
      record.over = flags & 0x02;
      record.up = flags & 0x01;
      record.characterId = in.u16();
      record.depth = in.u16();
      record.matrix = in.matrix();
      if (version == 2) {
        record.colorTransform = in.colorTransform(true);
        if (flags & 0x10) record.filters = readFilterList(in);
        if (flags & 0x20) record.blendMode = in.u8();
      }
      button->records.push_back(std::move(record));
    }
    if (version == 1) {
      auto rest = in.rest();
      // A remainder that is only one zero byte is an empty action list and stores nothing.
      if (!rest.empty() && !(rest.size() == 1 && rest[0] == 0)) {
        button->actions.push_back({0x0008 /* release */, copyBytes(rest)});
        movie_.features.actions = true;
      }
    } else if (actionsAt > 0 && actionsAt < tag.body.size()) {
      SwfReader actions(tag.body.subspan(actionsAt));
      while (!actions.atEnd()) {
        // Each record gives a u16 size that counts these four header bytes, then u16 conditions.
        // Size 20 takes 16 action bytes, clamped to what remains. A size below 4 takes the rest of
        // the body, and size 0 also ends the loop.
        std::uint16_t size = actions.u16();
        std::uint16_t conditions = actions.u16();
        auto bytes = size >= 4 ? actions.bytes(std::min<std::size_t>(size - 4, actions.remaining())) : actions.rest();
        button->actions.push_back({conditions, copyBytes(bytes)});
        movie_.features.actions = true;
        if (size == 0) break;
      }
    }
    define(button);
  }

  void parseTag(const Tag& tag, TimelineDefinition& timeline, bool isRoot) {
    // The first switch handles control tags for the root and for sprites; anything it does not
    // return on falls through to the root-only switch.
    int version = movie_.version();
    switch (tag.code) {
      // --- Display list and frames ---
      case 4: command(timeline, parsePlaceObject(tag.body)); return;
      case 26:
      case 70: {
        PlaceCommand place = tag.code == 26 ? parsePlaceObject2(tag.body, version) : parsePlaceObject3(tag.body, version);
        if (!place.clipActions.empty()) movie_.features.actions = true;
        if (!place.filters.empty() && place.filters[0] != 0) movie_.features.filters = true;
        // Blend mode values 0 and 1 leave the blendModes feature unset.
        if (place.blendMode && *place.blendMode > 1) movie_.features.blendModes = true;
        command(timeline, std::move(place));
        return;
      }
      case 5: command(timeline, parseRemoveObject(tag.body)); return;
      case 28: command(timeline, parseRemoveObject2(tag.body)); return;
      case 43: {
        SwfReader in(tag.body);
        std::string label = in.string();
        // The label goes to the open frame and is mapped to index frameCount() - 1, the zero-based
        // index of that open frame.
        timeline.frames.back().label = label;
        timeline.labels.emplace(label, timeline.frameCount() - 1);
        return;
      }
      case 12:
        // Records how many commands stand before this DoAction, so playback can queue the block
        // between the commands around it.
        timeline.frames.back().actionPositions.push_back(timeline.frames.back().commands.size());
        timeline.frames.back().actions.push_back(copyBytes(tag.body));
        movie_.features.actions = true;
        return;
      // --- Sound: handed on raw ---
      case 15: case 89: case 18: case 45: case 19:
        movie_.features.sound = true;
        // Sound tags are kept raw as commands so they keep their place among the frame's tags.
        command(timeline, SoundCommand{tag.code, copyBytes(tag.body)});
        return;
      default:
        break;
    }
    // Definition and header tags inside a sprite's stream are ignored.
    if (!isRoot) return;  // sprites hold only control tags
    switch (tag.code) {
      case 9: movie_.background = SwfReader(tag.body).rgb(); return;
      case 69: movie_.fileAttributes = SwfReader(tag.body).u32(); return;
      case 65: movie_.maxRecursionDepth = SwfReader(tag.body).u16(); return;  // ScriptLimits
      // Later bitmap tags of this movie decode with these tables; another tag 8 replaces them.
      case 8: jpegTables_.assign(tag.body.begin(), tag.body.end()); return;
      case 2: case 22: case 32: case 83: {
        // Example: tag 32 gives shape version 3.
        int shapeVersion = tag.code == 2 ? 1 : tag.code == 22 ? 2 : tag.code == 32 ? 3 : 4;
        auto shape = std::make_shared<ShapeCharacter>();
        shape->shape = parseDefineShape(tag.body, shapeVersion);
        shape->id = shape->shape.id;
        define(shape);
        return;
      }
      case 46: case 84: {
        auto morph = std::make_shared<MorphShapeCharacter>();
        morph->morph = parseDefineMorphShape(tag.body, tag.code == 46 ? 1 : 2);
        morph->id = morph->morph.id;
        define(morph);
        return;
      }
      case 6: case 21: case 35: case 90: case 20: case 36: {
        auto bitmap = std::make_shared<BitmapCharacter>();
        // The id is read apart from decoding, so a bitmap that fails to decode is still defined,
        // only empty.
        bitmap->id = SwfReader(tag.body).u16();
        try {
          bitmap->bitmap = decodeBitmapTag(tag.code, tag.body, jpegTables_);
        } catch (const SwfError&) {
          ++movie_.features.damagedTags;  // an undecodable bitmap draws nothing
        }
        define(bitmap);
        return;
      }
      case 10: case 48: case 75: {
        auto font = std::make_shared<FontCharacter>();
        font->font = parseDefineFont(tag.body, tag.code == 10 ? 1 : tag.code == 48 ? 2 : 3);
        font->id = font->font.id;
        define(font);
        return;
      }
      case 13: case 62: {
        std::uint16_t id = SwfReader(tag.body).u16();
        // Font info for an id that is not defined yet, or that names another kind, is dropped.
        auto found = movie_.dictionary.find(id);
        if (found != movie_.dictionary.end() && found->second->kind() == CharacterKind::kFont)
          applyFontInfo(static_cast<FontCharacter&>(*found->second).font, tag.body, tag.code == 13 ? 1 : 2);
        return;
      }
      case 11: case 33: {
        auto text = std::make_shared<StaticTextCharacter>();
        text->text = parseDefineText(tag.body, tag.code == 11 ? 1 : 2);
        text->id = text->text.id;
        define(text);
        return;
      }
      case 37: {
        auto edit = std::make_shared<EditTextCharacter>();
        edit->edit = parseDefineEditText(tag.body);
        edit->id = edit->edit.id;
        define(edit);
        return;
      }
      case 74: {  // CSMTextSettings of a text field
        SwfReader in(tag.body);
        std::uint16_t id = in.u16();
        auto found = movie_.dictionary.find(id);
        if (found == movie_.dictionary.end() || found->second->kind() != CharacterKind::kEditText) return;
        auto& edit = static_cast<EditTextCharacter&>(*found->second);
        std::uint8_t flags = in.u8();
        // The top two bits equal to 1 turn on advanced anti-aliasing. Bits 3 to 5 give grid fit,
        // capped at 2, so 5 becomes 2.
        edit.advancedAntiAlias = (flags >> 6) == 1;
        edit.gridFit = std::min((flags >> 3) & 7, 2);
        edit.thickness = in.f32();
        edit.sharpness = in.f32();
        return;
      }
      case 7: parseButton(tag, 1); return;
      case 34: parseButton(tag, 2); return;
      // Every record of an existing button gets this one transform; ids that are missing or not
      // buttons are ignored.
      case 23: {  // DefineButtonCxform: applies to version 1 buttons
        SwfReader in(tag.body);
        std::uint16_t id = in.u16();
        ColorTransform cx = in.colorTransform(false);
        auto found = movie_.dictionary.find(id);
        if (found != movie_.dictionary.end() && found->second->kind() == CharacterKind::kButton)
          for (ButtonRecord& record : static_cast<ButtonCharacter&>(*found->second).records) record.colorTransform = cx;
        return;
      }
      case 17: {  // DefineButtonSound
        // Button sound tags are stored raw; Stage::load hands them to the sound sink with the
        // other sounds.
        std::uint16_t id = SwfReader(tag.body).u16();
        auto found = movie_.dictionary.find(id);
        if (found != movie_.dictionary.end() && found->second->kind() == CharacterKind::kButton)
          static_cast<ButtonCharacter&>(*found->second).sounds.push_back({tag.code, copyBytes(tag.body)});
        return;
      }
      case 14: {
        auto sound = std::make_shared<SoundCharacter>();
        sound->id = SwfReader(tag.body).u16();
        sound->tag = {tag.code, copyBytes(tag.body)};
        movie_.features.sound = true;
        define(sound);
        return;
      }
      case 39: {
        SwfReader in(tag.body);
        auto sprite = std::make_shared<SpriteCharacter>();
        sprite->id = in.u16();
        // The count is skipped because the ShowFrame tags decide the frames.
        in.u16();  // frame count: the ShowFrame tags decide
        sprite->timeline = std::make_shared<TimelineDefinition>();
        // Because sprite streams skip non-control tags, a DefineSprite inside a sprite is never
        // parsed, so this recursion goes one level deep.
        parseTimeline(in.rest(), *sprite->timeline, false);
        define(sprite);
        return;
      }
      case 59: {
        SwfReader in(tag.body);
        std::uint16_t sprite = in.u16();
        // Each sprite id enters the order list at its first DoInitAction. A later one for the same
        // sprite replaces the bytes but keeps that first position.
        if (!movie_.initActions.count(sprite)) movie_.initActionOrder.push_back(sprite);
        movie_.initActions[sprite] = copyBytes(in.rest());
        movie_.features.actions = true;
        return;
      }
      case 56: {
        SwfReader in(tag.body);
        std::uint16_t count = in.u16();
        for (unsigned i = 0; i < count; ++i) {
          std::uint16_t id = in.u16();
          // When a name repeats, the later export wins.
          movie_.exports[in.string()] = id;
        }
        return;
      }
      case 86: {
        SwfReader in(tag.body);
        std::uint32_t count = in.encodedU32();
        // Each entry takes two bytes at least: a hostile count ends with the data.
        for (std::uint32_t i = 0; i < count && in.remaining() >= 2; ++i) {
          std::uint32_t offset = in.encodedU32();
          movie_.scenes.emplace_back(offset, in.string());
        }
        std::uint32_t labels = in.encodedU32();
        for (std::uint32_t i = 0; i < labels && in.remaining() >= 2; ++i) {
          std::uint32_t frame = in.encodedU32();
          std::string label = in.string();
          // Labels at or past the frame cap are dropped. Since this switch runs only for the root,
          // these labels land on the root timeline.
          if (frame < static_cast<std::uint32_t>(kMaxFramesPerTimeline)) timeline.labels.emplace(label, static_cast<int>(frame));
        }
        return;
      }
      // These tags only set feature flags and store no content.
      case 72: case 82: movie_.features.actionScript3 = true; return;
      case 60: movie_.features.video = true; return;
      default:
        return;  // unknown or not needed for playback: skipped
    }
  }

  MovieDefinition& movie_;
  std::vector<std::uint8_t> jpegTables_;
  // The command count is shared by the root and every sprite, so kMaxCommandsPerMovie bounds the
  // whole movie.
  std::size_t commands_ = 0;
};

}  // namespace

// Only readSwfFile can throw here. The root is parsed with isRoot true, which alone enables
// definition tags and marks the timeline complete.
std::shared_ptr<MovieDefinition> parseMovie(std::span<const std::uint8_t> data) {
  SwfFile file = readSwfFile(data);
  auto movie = std::make_shared<MovieDefinition>();
  movie->header = file.header;
  movie->root = std::make_shared<TimelineDefinition>();
  MovieParser parser(*movie);
  parser.parseTimeline(file.body, *movie->root, true);
  return movie;
}

}  // namespace rwtplayer
