// The process-wide cache of skin images. Every control and every device
// window holds one reference for its lifetime; the first reference creates
// the cache and the last one frees it with every image.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "AlphaBitmap.h"

class BitmapCache {
 public:
  // Takes a reference, creating the cache when there is none.
  static BitmapCache& Acquire();
  // Gives one back; the last frees the cache (FreeAll).
  static void Release();
  // The cache, or null when nobody holds a reference.
  static BitmapCache* Instance();

  // Registers an image under the key (maskId << 16) | id. A second
  // registration of the same key adds a second entry that lookups never
  // reach. A bitmap or mask id without a resource ends the program now
  // rather than at its first draw.
  void AddBitmap(uint16_t id, uint16_t maskId = 0);
  // The first image registered under the key, or null.
  AlphaBitmap* Find(uint32_t key) const;
  size_t Count() const { return bitmaps_.size(); }
  int32_t RefCount() const { return refCount_; }

 private:
  BitmapCache() = default;
  ~BitmapCache();
  void FreeAll();

  std::vector<std::unique_ptr<AlphaBitmap>> bitmaps_;
  int32_t refCount_ = 0;
};

// One reference on the cache for as long as it lives.
class BitmapCacheRef {
 public:
  BitmapCacheRef() : cache_(&BitmapCache::Acquire()) {}
  ~BitmapCacheRef() { BitmapCache::Release(); }
  BitmapCacheRef(const BitmapCacheRef&) = delete;
  BitmapCacheRef& operator=(const BitmapCacheRef&) = delete;

  BitmapCache& operator*() const { return *cache_; }
  BitmapCache* operator->() const { return cache_; }

 private:
  BitmapCache* cache_;
};
