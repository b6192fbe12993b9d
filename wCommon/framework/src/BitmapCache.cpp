#include "BitmapCache.h"

#include <algorithm>

#include "InstallationFault.h"
#include "mfc/app.h"
#include "zelq/resources.h"

namespace {
BitmapCache* cache = nullptr;
}  // namespace

BitmapCache& BitmapCache::Acquire() {
  if (!cache) cache = new BitmapCache;
  ++cache->refCount_;
  return *cache;
}

void BitmapCache::Release() {
  if (!cache || --cache->refCount_ > 0) return;
  cache->FreeAll();
}

BitmapCache* BitmapCache::Instance() { return cache; }

BitmapCache::~BitmapCache() = default;

void BitmapCache::FreeAll() {
  bitmaps_.clear();  // each image gives back its library reference and surface
  cache = nullptr;
  delete this;
}

// Images load lazily, so a missing resource would otherwise end the program
// at some later draw, in the middle of a session.
void BitmapCache::AddBitmap(uint16_t id, uint16_t maskId) {
  HINSTANCE resources = AfxGetResourceHandle();
  if (!zelq::FindBitmap(resources, id)) EndForBrokenInstallation("skin bitmap", id);
  if (maskId && !zelq::FindBitmap(resources, maskId)) EndForBrokenInstallation("skin mask", maskId);
  bitmaps_.push_back(std::make_unique<AlphaBitmap>(id, maskId));
}

AlphaBitmap* BitmapCache::Find(uint32_t key) const {
  auto it = std::find_if(bitmaps_.begin(), bitmaps_.end(), [key](const auto& b) { return b->Key() == key; });
  return it == bitmaps_.end() ? nullptr : it->get();
}
