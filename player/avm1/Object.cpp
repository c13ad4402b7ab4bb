/*
 * Each object keeps its own properties in insertion order, with a name-to-position index whose
 * keys come from key(): the raw name when the VM is case sensitive, else the folded name.
 * Redefining a name overwrites it in place, and removing one rebuilds the whole index. An array's
 * length is not stored as a property: getSpecial and setSpecial answer for it, and afterOwnSet
 * grows it when an element is written.
 */
#include "avm1/Object.h"

#include <cmath>

#include "avm1/NameFold.h"
#include "avm1/Vm.h"

namespace avm1 {

Object::Object(Vm& v, Object* p, ObjectKind k) : vm(v), proto(p), kind(k) {}

std::string Object::key(const std::string& name) const {
  // Every index lookup and insert goes through this key, so folded and raw names never mix in the
  // index.
  if (vm.caseSensitive()) return name;
  return foldName(name);
}

Property* Object::findOwn(const std::string& name) {
  auto it = index_.find(key(name));
  return it == index_.end() ? nullptr : &properties_[it->second];
}

const Property* Object::findOwn(const std::string& name) const {
  auto it = index_.find(key(name));
  return it == index_.end() ? nullptr : &properties_[it->second];
}

bool Property::visibleIn(int v) const {
  // When none of the bits from 0x80 upwards are set, no version check applies.
  if (!(flags & 0xFF80)) return true;
  if ((flags & HiddenIn5) && v <= 5) return false;
  if ((flags & HiddenIn6) && v == 6) return false;
  if ((flags & HiddenBelow7) && v < 7) return false;
  if ((flags & HiddenBelow8) && v < 8) return false;
  if ((flags & HiddenBelow9) && v < 9) return false;
  if ((flags & HiddenBelow10) && v < 10) return false;
  return true;
}

Property& Object::defineOwn(const std::string& name, const Value& value, uint16_t flags) {
  // A redefinition keeps the property's place and first spelling, and drops any getter or setter.
  if (Property* p = findOwn(name)) {
    p->value = value;
    p->getter = p->setter = nullptr;
    p->flags = flags;
    return *p;
  }
  // The new position is the current size, which is taken before push_back.
  index_[key(name)] = properties_.size();
  properties_.push_back(Property{name, value, nullptr, nullptr, flags});
  return properties_.back();
}

bool Object::removeOwn(const std::string& name) {
  auto it = index_.find(key(name));
  if (it == index_.end()) return false;
  // Erasing shifts every later position down by one, so the whole index has to be rebuilt.
  properties_.erase(properties_.begin() + static_cast<long>(it->second));
  reindex();
  return true;
}

void Object::reindex() {
  index_.clear();
  for (size_t i = 0; i < properties_.size(); ++i) index_[key(properties_[i].name)] = i;
}

bool Object::getSpecial(const std::string&, Value&) { return false; }
bool Object::setSpecial(const std::string&, const Value&) { return false; }

FunctionObject::FunctionObject(Vm& v, Object* p) : Object(v, p, ObjectKind::Function) {}

ArrayObject::ArrayObject(Vm& v, Object* p) : Object(v, p, ObjectKind::Array) {}

long long arrayIndex(const std::string& name) {
  // Ten digits at most keeps v within long long; "0" counts as an index, "01" does not.
  if (name.empty() || name.size() > 10) return -1;
  if (name.size() > 1 && name[0] == '0') return -1;
  long long v = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  // "4294967294" is an index; "4294967295" gives -1.
  return v < 4294967295LL ? v : -1;
}

bool ArrayObject::getSpecial(const std::string& name, Value& out) {
  // A property added with addProperty("length") stands in front of the element count.
  if (name == "length" && !findOwn(name)) {
    out = Value(length);
    return true;
  }
  return false;
}

bool ArrayObject::setSpecial(const std::string& name, const Value& value) {
  if (name != "length") return false;
  double n = vm.toNumber(value);
  // NaN or a negative value becomes 0; floor turns 3.7 into 3.
  if (std::isnan(n) || n < 0) n = 0;
  n = std::floor(n);
  if (n < length) {
    // Truncation removes the elements past the new end.
    std::vector<std::string> drop;
    // Names are collected first because removeOwn changes the vector being walked. Cutting length
    // 5 to 2 drops "2", "3" and "4".
    for (auto& p : ownProperties()) {
      long long i = arrayIndex(p.name);
      if (i >= 0 && static_cast<double>(i) >= n) drop.push_back(p.name);
    }
    for (auto& d : drop) removeOwn(d);
  }
  length = n;
  return true;
}

void ArrayObject::afterOwnSet(const std::string& name) {
  long long i = arrayIndex(name);
  // Writing "7" to an array of length 3 makes the length 8.
  if (i >= 0 && static_cast<double>(i) >= length) length = static_cast<double>(i) + 1;
}

}  // namespace avm1
