// The properties of a text field that scripts read and write by name (type, colours, flags,
// autoSize, anti-aliasing settings...). The text itself and its variable binding are the
// script host's, which knows the timeline the field lives on.
#pragma once

#include <string>

#include "avm1/Value.h"

namespace rwtplayer {
class EditTextObject;
}

namespace avm1 {

class Vm;

// False when the name (any case) is not one of these properties.
bool getTextFieldProperty(Vm& vm, const rwtplayer::EditTextObject& field, const std::string& name, Value& out);
bool setTextFieldProperty(Vm& vm, rwtplayer::EditTextObject& field, const std::string& name, const Value& value);

}  // namespace avm1
