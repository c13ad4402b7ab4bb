/*
 * Implements AsBroadcaster. An object's listeners live in a script-visible _listeners array.
 * addListener, removeListener and broadcastMessage are copied from the global AsBroadcaster
 * function onto each initialized object. The list is read by its length and indices, and edited by
 * calling the array's own splice and push, so everything goes through script-visible members.
 * broadcastMessage copies the list before calling any handler, and it calls only those members
 * that are functions.
 */
#include "avm1/BuiltinsBroadcaster.h"

#include "avm1/Builtins.h"

namespace avm1 {

namespace {

int listenerCount(Vm& vm, const Value& listeners) {
  // NaN, zero and negative lengths give 0, since NaN > 0 is false; a length of 2.5 gives 2, and
  // anything above a million is cut to 1e6.
  double n = vm.toNumber(vm.getMember(listeners, "length"));
  return n > 0 ? static_cast<int>(std::min(n, 1e6)) : 0;
}

// The position of a listener in the list, -1 when absent.
int indexOf(Vm& vm, const Value& listeners, const Value& listener) {
  int count = listenerCount(vm, listeners);
  for (int i = 0; i < count; ++i)
    if (vm.strictEquals(vm.getMember(listeners, std::to_string(i)), listener)) return i;
  return -1;
}

}  // namespace

void broadcastMessage(Vm& vm, Object* source, const std::string& message, const Args& args) {
  Value listeners = vm.getMember(Value(source), "_listeners");
  if (!listeners.isObject()) return;
  // Listeners added or removed by a handler take effect at the next message.
  std::vector<Value> targets;
  int count = listenerCount(vm, listeners);
  for (int i = 0; i < count; ++i) targets.push_back(vm.getMember(listeners, std::to_string(i)));
  for (const Value& target : targets) {
    Value method = vm.getMember(target, message);
    if (method.isObject() && method.object->kind == ObjectKind::Function) vm.call(method, target, args);
  }
}

void initializeBroadcaster(Vm& vm, Object* obj) {
  // The three methods are read from the global AsBroadcaster at each call, so installBroadcaster
  // must already have run.
  Value broadcaster = vm.getMember(Value(vm.global), "AsBroadcaster");
  for (const char* name : {"broadcastMessage", "addListener", "removeListener"})
    obj->defineOwn(name, vm.getMember(broadcaster, name), DontEnum);
  // Each initialized object gets its own new array.
  obj->defineOwn("_listeners", Value(static_cast<Object*>(vm.newArray())), DontEnum);
}

void installBroadcaster(Vm& vm) {
  FunctionObject* broadcaster = vm.newNative("AsBroadcaster", [](Vm&, const Value&, Args&) -> Value { return Value(); });
  vm.global->defineOwn("AsBroadcaster", Value(static_cast<Object*>(broadcaster)), DontEnum);
  defineMethod(vm, broadcaster, "initialize", [](Vm& vm, const Value&, Args& a) -> Value {
    if (!a.empty() && a[0].isObject()) initializeBroadcaster(vm, a[0].object);
    return Value();
  });
  // A listener is in the list once: adding it again moves it to the end.
  defineMethod(vm, broadcaster, "addListener", [](Vm& vm, const Value& self, Args& a) -> Value {
    Value listeners = vm.getMember(self, "_listeners");
    // Without a _listeners object nothing is added, yet the call still reports true.
    if (!listeners.isObject()) return Value(true);
    Value listener = arg(a, 0);
    int at = indexOf(vm, listeners, listener);
    // With [a, b, c], adding a again splices out index 0 and pushes, which leaves [b, c, a].
    if (at >= 0) vm.callMethod(listeners, "splice", {Value(at), Value(1)});
    vm.callMethod(listeners, "push", {listener});
    return Value(true);
  });
  defineMethod(vm, broadcaster, "removeListener", [](Vm& vm, const Value& self, Args& a) -> Value {
    Value listeners = vm.getMember(self, "_listeners");
    if (!listeners.isObject()) return Value(false);
    int at = indexOf(vm, listeners, arg(a, 0));
    // Reports false only when there is no list or the listener is not in it.
    if (at < 0) return Value(false);
    vm.callMethod(listeners, "splice", {Value(at), Value(1)});
    return Value(true);
  });
  defineMethod(vm, broadcaster, "broadcastMessage", [](Vm& vm, const Value& self, Args& a) -> Value {
    if (a.empty() || !self.isObject()) return Value();
    // The first argument names the method; only the remaining arguments reach the handlers.
    Args rest(a.begin() + 1, a.end());
    broadcastMessage(vm, self.object, vm.toString(a[0]), rest);
    return Value();
  });
}

}  // namespace avm1
