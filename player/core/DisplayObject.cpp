/*
 * Holds the per-object state of the stage. Each setter stores a value and marks the stage picture
 * stale only when the value changes. World transforms are composed by walking parent_ links up to
 * the root. Script masks link mask and masked object both ways through weak pointers, so each side
 * can drop the other. EditTextObject takes its own copy of the field definition. ButtonObject
 * builds its up-state objects from the movie dictionary and keeps them outside any clip's display
 * list.
 */
#include "core/DisplayObject.h"

#include "core/MovieClip.h"
#include "core/Stage.h"

namespace rwtplayer {

DisplayObject::DisplayObject(DisplayKind kind, Stage& stage, std::shared_ptr<const Character> character)
    : kind_(kind), stage_(stage), character_(std::move(character)) {}

void DisplayObject::invalidate() const { stage_.invalidate(); }

void DisplayObject::setMatrix(const Matrix& matrix) {
  // Unchanged values return early so repeated timeline updates do not redraw the stage.
  if (matrix_ == matrix) return;
  matrix_ = matrix;
  invalidate();
}

void DisplayObject::setColorTransform(const ColorTransform& colorTransform) {
  if (colorTransform_ == colorTransform) return;
  colorTransform_ = colorTransform;
  invalidate();
}

void DisplayObject::setVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  invalidate();
}

void DisplayObject::setRatio(std::uint16_t ratio) {
  if (ratio_ == ratio) return;
  ratio_ = ratio;
  invalidate();
}

void DisplayObject::setClipDepth(int clipDepth) {
  if (clipDepth_ == clipDepth) return;
  clipDepth_ = clipDepth;
  invalidate();
}

Matrix DisplayObject::worldMatrix() const {
  Matrix world = matrix_;
  // Each parent's matrix multiplies on the left, so the root's ends up outermost. Only parent_ is
  // followed, so a button's state objects, whose parent_ is null, get just their own matrix.
  for (const DisplayObject* up = parent_; up; up = up->parent_) world = up->matrix_ * world;
  return world;
}

ColorTransform DisplayObject::worldColorTransform() const {
  ColorTransform world = colorTransform_;
  for (const DisplayObject* up = parent_; up; up = up->parent_) world = up->colorTransform_ * world;
  return world;
}

void DisplayObject::setOpaqueBackground(std::optional<Rgba> colour) {
  opaqueBackground_ = colour;
  invalidate();
}

DisplayObject* DisplayObject::scriptMask() const {
  // A mask that has expired or been removed from the display list counts as no mask.
  auto mask = scriptMask_.lock();
  return mask && !mask->removed() ? mask.get() : nullptr;
}

// One mask masks one object: taking a mask away from its former owner, and
// dropping this object's former mask.
void DisplayObject::setScriptMask(DisplayObject* mask) {
  // The old mask's back-link is cleared first so it stops being reported as a mask. A new mask is
  // then taken from any earlier owner before both links are set. A null mask or this object itself
  // leaves no mask. shared_from_this requires both objects to be owned by shared_ptr.
  if (auto old = scriptMask_.lock()) old->maskOf_.reset();
  scriptMask_.reset();
  if (mask && mask != this) {
    if (auto owner = mask->maskOf_.lock()) owner->scriptMask_.reset();
    scriptMask_ = std::static_pointer_cast<DisplayObject>(mask->shared_from_this());
    mask->maskOf_ = std::static_pointer_cast<DisplayObject>(shared_from_this());
  }
  invalidate();
}

std::string DisplayObject::path() const {
  // Objects without a parent, including button state objects, report "_level0". A child named b in
  // a clip named a gives "_level0.a.b".
  if (!parent_) return "_level0";
  return parent_->path() + "." + name_;
}

EditTextObject::EditTextObject(Stage& stage, std::shared_ptr<const Character> character)
    : DisplayObject(DisplayKind::kEditText, stage, std::move(character)) {
  // The character must be non-null and be an EditTextCharacter, because the cast is not checked.
  const auto& defined = static_cast<const EditTextCharacter&>(*character_);
  definition_ = defined.edit;
  text_ = definition_.initialText;
  html_ = definition_.html;
  // The definition's border flag draws a white box with a black frame.
  options_.background = definition_.border;
  options_.input = !definition_.readOnly;
  options_.selectable = !definition_.noSelect;
  // A set autoSize flag becomes 1, left-aligned sizing.
  options_.autoSize = definition_.autoSize ? 1 : 0;
  options_.advancedAntiAlias = defined.advancedAntiAlias;
  options_.gridFit = defined.gridFit;
  options_.thickness = defined.thickness;
  options_.sharpness = defined.sharpness;
}

void EditTextObject::setText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  invalidate();
}

void EditTextObject::setHtml(bool html) {
  if (html == html_) return;
  html_ = html;
  invalidate();
}

ButtonObject::ButtonObject(Stage& stage, std::shared_ptr<const Character> character)
    : DisplayObject(DisplayKind::kButton, stage, std::move(character)) {}

const ButtonCharacter& ButtonObject::definition() const { return static_cast<const ButtonCharacter&>(*character_); }

void ButtonObject::buildUpState() {
  // Each call replaces earlier state objects; without a loaded movie the button shows nothing.
  stateChildren_.clear();
  const MovieDefinition* movie = stage_.movie();
  if (!movie) return;
  std::vector<const ButtonRecord*> records;
  for (const ButtonRecord& record : definition().records)
    if (record.up) records.push_back(&record);
  // A stable sort keeps records with equal depths in their tag order.
  std::stable_sort(records.begin(), records.end(),
                   [](const ButtonRecord* a, const ButtonRecord* b) { return a->depth < b->depth; });
  for (const ButtonRecord* record : records) {
    auto found = movie->dictionary.find(record->characterId);
    // Missing ids are skipped, and so is a record naming the button itself, which would otherwise
    // nest without end.
    if (found == movie->dictionary.end() || found->second->id == definition().id) continue;
    std::shared_ptr<DisplayObject> child;
    const Character& c = *found->second;
    switch (c.kind()) {
      case CharacterKind::kShape: child = std::make_shared<DisplayObject>(DisplayKind::kShape, stage_, found->second); break;
      case CharacterKind::kMorphShape: child = std::make_shared<DisplayObject>(DisplayKind::kMorphShape, stage_, found->second); break;
      case CharacterKind::kStaticText: child = std::make_shared<DisplayObject>(DisplayKind::kStaticText, stage_, found->second); break;
      case CharacterKind::kEditText: child = std::make_shared<EditTextObject>(stage_, found->second); break;
      case CharacterKind::kSprite: {
        auto clip = std::make_shared<MovieClip>(stage_, found->second,
                                                static_cast<const SpriteCharacter&>(c).timeline);
        // Clips in a button's state are named and play like clips on a timeline.
        clip->owner_ = this;
        clip->name_ = stage_.nextInstanceName();
        stage_.addToExecutionList(*clip);
        clip->enterFirstFrame();
        child = clip;
        break;
      }
      // Any kind not listed, such as bitmaps, buttons, fonts or sounds, adds no object.
      default: continue;
    }
    child->matrix_ = record->matrix;
    child->colorTransform_ = record->colorTransform;
    child->depth_ = record->depth;
    // State objects belong to no clip's display list; owner_ is their only link to the button.
    child->parent_ = nullptr;
    child->owner_ = this;
    child->filters_ = record->filters;
    child->blendMode_ = record->blendMode.value_or(0);
    stateChildren_.push_back(std::move(child));
  }
}

}  // namespace rwtplayer
