// A process-wide table of user objects (menus, accelerator tables, icons) by
// handle. Handles are never reused, so a stale handle finds nothing.
#pragma once
#include <memory>
#include <mutex>
#include <unordered_map>

namespace zelq::user {

template <class T, class Handle>
class ObjectTable {
 public:
  explicit ObjectTable(uintptr_t first) : next_(first) {}

  Handle Insert(std::shared_ptr<T> object) {
    std::lock_guard<std::mutex> g(lock_);
    auto h = reinterpret_cast<Handle>(next_);
    next_ += 2;
    objects_[reinterpret_cast<uintptr_t>(h)] = std::move(object);
    return h;
  }
  std::shared_ptr<T> Find(Handle h) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = objects_.find(reinterpret_cast<uintptr_t>(h));
    return it == objects_.end() ? nullptr : it->second;
  }
  // The object taken out, null when there was none.
  std::shared_ptr<T> Remove(Handle h) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = objects_.find(reinterpret_cast<uintptr_t>(h));
    if (it == objects_.end()) return nullptr;
    auto object = std::move(it->second);
    objects_.erase(it);
    return object;
  }

 private:
  std::mutex lock_;
  std::unordered_map<uintptr_t, std::shared_ptr<T>> objects_;
  uintptr_t next_;
};

}  // namespace zelq::user
