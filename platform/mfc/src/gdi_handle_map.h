// The per-thread map from handles to the wrappers that own them, and the
// temporary wrappers FromHandle makes for handles nobody owns.
#pragma once
#include <map>
#include <memory>
#include <typeindex>
#include <unordered_map>

// Base has a public handle field named by Field.
template <class Handle, class Base, Handle Base::*Field>
class HandleMap {
 public:
  static HandleMap& Current() {
    thread_local HandleMap map;
    return map;
  }

  ~HandleMap() { DeleteTemporaries(); }

  void SetOwner(Handle h, Base* owner) { owners_[h] = owner; }
  void RemoveOwner(Handle h, const Base* owner) {
    auto it = owners_.find(h);
    if (it != owners_.end() && it->second == owner) owners_.erase(it);
  }

  template <class T>
  T* FromHandle(Handle h) {
    if (!h) return nullptr;
    if (auto it = owners_.find(h); it != owners_.end())
      if (T* owner = dynamic_cast<T*>(it->second)) return owner;
    auto& slot = temporaries_[{h, std::type_index(typeid(T))}];
    if (!slot) {
      slot = std::make_unique<T>();
      (*slot).*Field = h;
    }
    return static_cast<T*>(slot.get());
  }

  // A temporary lets go of its handle before it is freed, so the object
  // behind it lives on.
  void DeleteTemporaries() {
    for (auto& entry : temporaries_) (*entry.second).*Field = Handle{};
    temporaries_.clear();
  }

 private:
  HandleMap() = default;
  std::unordered_map<Handle, Base*> owners_;
  std::map<std::pair<Handle, std::type_index>, std::unique_ptr<Base>> temporaries_;
};
