// What the control surfaces are told when the mixer state changes: the
// notification records of a new state, everything on the first pass and only
// what differs from the state last sent afterwards.
#pragma once
#include <vector>

#include "DorvelPlugInApi.h"
#include "MixerSnapshot.h"

class FWMediator;

class SurfaceChanges {
 public:
  // The counts and model of the current interface, read from the model.
  // The input count is bounded by the inputs the state block holds.
  explicit SurfaceChanges(const FWMediator& model);

  // Every value of the state, in the order surfaces expect on a first pass.
  std::vector<DorvelPlugInApi::SurfaceParameter> FirstPass(const MixerSnapshot& state) const;
  // The values of fresh that differ from previous.
  std::vector<DorvelPlugInApi::SurfaceParameter> Differences(const MixerSnapshot& previous,
                                                             const MixerSnapshot& fresh) const;

 private:
  using Records = std::vector<DorvelPlugInApi::SurfaceParameter>;
  static void Add(Records& records, uint32_t scope, uint32_t kind, int32_t bus, int32_t channel, int64_t value);
  void AddInputOnBus(Records& records, const MixerSnapshot& state, int32_t bus, int32_t input, bool fader, bool pan,
                     bool switches) const;
  // Model 4's preamps and model 7's trims, each when asked.
  void AddTrims(Records& records, const MixerSnapshot& state, const MixerSnapshot* previous) const;

  const FWMediator& model_;
  int32_t buses_;
  int32_t inputs_;
  uint32_t modelCode_;
};
