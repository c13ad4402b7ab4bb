#pragma once
// Timers in the manner of SetTimer/KillTimer: each tick reaches the owner's
// message target on the main thread's event loop as WM_TIMER (wParam = the
// timer id, lParam = the owner).
#include <cstdint>
#include <functional>

#include "rwtplayer/WinTypes.h"

namespace rwt::sys {

using MessageTarget = std::function<std::intptr_t(rwtplayer::UINT, rwtplayer::UINT_PTR, std::intptr_t)>;

// Where an owner's messages go. A tick for an owner without a target of its
// own goes to the fallback target (when one is set).
void setMessageTarget(const void* owner, MessageTarget target);
void removeMessageTarget(const void* owner);
void setFallbackMessageTarget(MessageTarget target);

// Returns the timer id (a new one when id is 0), 0 on failure. Setting a
// timer of the same owner and id again replaces it.
rwtplayer::UINT_PTR SetTimer(rwtplayer::TimerOwner owner, rwtplayer::UINT_PTR id, rwtplayer::UINT elapseMs,
                             void* reserved);
int KillTimer(rwtplayer::TimerOwner owner, rwtplayer::UINT_PTR id);

}  // namespace rwt::sys
