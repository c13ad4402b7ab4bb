#pragma once
// The objects on the stage: one per placed character. Every movie clip has
// its own timeline (MovieClip.h); shapes, texts, bitmaps and buttons are
// leaves (buttons show their up state as children).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Characters.h"

namespace rwtplayer {

class MovieClip;
class Stage;

enum class DisplayKind { kShape, kMorphShape, kStaticText, kEditText, kButton, kMovieClip, kBitmap };

class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
 public:
  DisplayObject(DisplayKind kind, Stage& stage, std::shared_ptr<const Character> character);
  virtual ~DisplayObject() = default;
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;

  DisplayKind kind() const { return kind_; }
  Stage& stage() const { return stage_; }
  const Character* character() const { return character_.get(); }
  std::uint16_t characterId() const { return character_ ? character_->id : 0; }
  MovieClip* parent() const { return parent_; }
  // The button whose state shows this object (its parent for scripts); null otherwise.
  DisplayObject* owner() const { return owner_; }

  // Depth in the parent's display list (timeline depths start at 1; scripts
  // place objects at other depths).
  int depth() const { return depth_; }
  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }

  const Matrix& matrix() const { return matrix_; }
  void setMatrix(const Matrix& matrix);
  const ColorTransform& colorTransform() const { return colorTransform_; }
  void setColorTransform(const ColorTransform& colorTransform);
  bool visible() const { return visible_; }
  void setVisible(bool visible);
  std::uint16_t ratio() const { return ratio_; }
  void setRatio(std::uint16_t ratio);
  // Masks the siblings above it up to this depth; 0 = not a mask.
  int clipDepth() const { return clipDepth_; }
  void setClipDepth(int clipDepth);

  // A colour filling the object's box under it (PlaceObject3 or scripts).
  const std::optional<Rgba>& opaqueBackground() const { return opaqueBackground_; }
  void setOpaqueBackground(std::optional<Rgba> colour);

  // A mask set by script (setMask): this object shows only where the mask
  // object draws. An object used so is not drawn itself.
  DisplayObject* scriptMask() const;
  void setScriptMask(DisplayObject* mask);
  bool isScriptMask() const { return !maskOf_.expired(); }

  // Kept from PlaceObject3 for the filters and blend modes to come.
  const std::vector<std::uint8_t>& filters() const { return filters_; }
  std::uint8_t blendMode() const { return blendMode_; }
  bool cacheAsBitmap() const { return cacheAsBitmap_; }
  // PlaceObject clip actions, for the scripts.
  const std::vector<ClipAction>& clipActions() const { return clipActions_; }
  // duplicateMovieClip gives the copy the original's clip actions.
  void setClipActions(std::vector<ClipAction> actions) { clipActions_ = std::move(actions); }

  // Set once a script moved, scaled, rotated or recoloured the object: the
  // timeline no longer changes its transform.
  bool scriptTransformed() const { return scriptTransformed_; }
  void setScriptTransformed(bool on) { scriptTransformed_ = on; }

  // The script object bound to this display object (owned by the scripts).
  void* scriptObject() const { return scriptObject_; }
  void setScriptObject(void* object) { scriptObject_ = object; }

  // Transforms from this object's space to the stage (twips).
  Matrix worldMatrix() const;
  ColorTransform worldColorTransform() const;
  // Dotted path from the root: "_level0.clip.child".
  std::string path() const;
  // True once removed from the display list (scripts may still hold it).
  bool removed() const { return removed_; }

  // Marks the stage picture as out of date.
  void invalidate() const;

 protected:
  friend class MovieClip;
  friend class Stage;
  friend class ButtonObject;
  DisplayKind kind_;
  Stage& stage_;
  std::shared_ptr<const Character> character_;
  MovieClip* parent_ = nullptr;
  DisplayObject* owner_ = nullptr;
  int depth_ = 0;
  std::string name_;
  Matrix matrix_;
  ColorTransform colorTransform_;
  bool visible_ = true;
  std::uint16_t ratio_ = 0;
  int clipDepth_ = 0;
  std::vector<std::uint8_t> filters_;
  std::uint8_t blendMode_ = 0;
  bool cacheAsBitmap_ = false;
  std::vector<ClipAction> clipActions_;
  bool scriptTransformed_ = false;
  void* scriptObject_ = nullptr;
  bool removed_ = false;
  std::optional<Rgba> opaqueBackground_;
  std::weak_ptr<DisplayObject> scriptMask_;
  std::weak_ptr<DisplayObject> maskOf_;
  // The frame (zero-based) of the parent's timeline whose PlaceObject created
  // it; -1 for objects created by scripts. Gotos keep an object only when the
  // target frame's display list has the same placement.
  int placedFrame_ = -1;
};

// What scripts may change about a text field beyond its definition.
struct TextFieldOptions {
  bool background = false;
  Rgba backgroundColor{255, 255, 255, 255};
  Rgba borderColor{0, 0, 0, 255};
  bool input = false;
  bool selectable = true;
  bool mouseWheelEnabled = true;
  bool condenseWhite = false;
  bool advancedAntiAlias = false;
  int gridFit = 1;  // 0 none, 1 pixel, 2 subpixel
  double thickness = 0, sharpness = 0;
  int autoSize = 0;  // 0 none, 1 left, 2 center, 3 right
  std::optional<std::string> restrict;
};

// Edit text keeps its current text and its own copy of the definition, which
// scripts change (size, colours, flags); the character holds the initial one.
class EditTextObject : public DisplayObject {
 public:
  EditTextObject(Stage& stage, std::shared_ptr<const Character> character);
  const EditTextDefinition& definition() const { return definition_; }
  // For scripts; they call invalidate() after a change.
  EditTextDefinition& editableDefinition() { return definition_; }
  const TextFieldOptions& options() const { return options_; }
  TextFieldOptions& editableOptions() { return options_; }
  const std::string& text() const { return text_; }
  void setText(std::string text);
  // Text fields are drawn from this text; scripts replace it.
  bool html() const { return html_; }
  void setHtml(bool html);

 private:
  EditTextDefinition definition_;
  TextFieldOptions options_;
  std::string text_;
  bool html_ = false;
};

}  // namespace rwtplayer

namespace rwtplayer {

// A button shows the characters of its up state (mouse input is not modelled).
class ButtonObject : public DisplayObject {
 public:
  ButtonObject(Stage& stage, std::shared_ptr<const Character> character);
  const ButtonCharacter& definition() const;
  // Children of the state shown, in depth order.
  const std::vector<std::shared_ptr<DisplayObject>>& stateChildren() const { return stateChildren_; }
  void buildUpState();

 private:
  std::vector<std::shared_ptr<DisplayObject>> stateChildren_;
};

}  // namespace rwtplayer
