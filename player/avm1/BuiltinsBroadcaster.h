// AsBroadcaster: objects that keep a list of listeners and send them messages (the Stage
// object here; the input classes use it too).
#pragma once

#include <string>

#include "avm1/Vm.h"

namespace avm1 {

void installBroadcaster(Vm& vm);
// What AsBroadcaster.initialize does: gives obj addListener, removeListener,
// broadcastMessage and an empty _listeners array, none of them enumerable.
void initializeBroadcaster(Vm& vm, Object* obj);
// Calls the method named message on each listener of source, in the order they were added.
void broadcastMessage(Vm& vm, Object* source, const std::string& message, const Args& args);

}  // namespace avm1
