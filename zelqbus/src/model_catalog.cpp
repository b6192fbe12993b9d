/*
 * Holds a fixed table of interface models and answers lookups by model number. The table is built
 * once, on the first lookup, from small helpers that generate numbered channel pair names and
 * string them together. Inputs, outputs and mixer inputs are stored as groups of a name and a
 * channel count; ExpandGroups turns such groups into one name per channel and CountChannels adds
 * up their sizes, so the two agree on the number of channels.
 */
#include "zelqbus/model_catalog.h"

namespace zelqbus {

namespace {

// Name lists used several times in the catalog; each use copies the list into its row.
const std::vector<std::string> kOpticalModes = {"ADAT", "TOSLINK (S/PDIF)"};
const std::vector<std::string> kOffOn = {"Off", "On"};
const std::vector<std::string> kLineLevels = {"-10 dBV", "+4 dBu"};

// Names stereo pairs counted from 1: "ADAT" with 8 channels gives "ADAT 1-2", "ADAT 3-4", "ADAT
// 5-6" and "ADAT 7-8". An odd last channel gets no name, so 5 channels give two pairs, and 0 or 1
// channel gives an empty list.
std::vector<std::string> Pairs(const std::string& name, uint32_t channels) {
  std::vector<std::string> out;
  for (uint32_t c = 1; c < channels; c += 2)
    out.push_back(name + " " + std::to_string(c) + "-" + std::to_string(c + 1));
  return out;
}

// Appends the lists in argument order, which fixes the position of each destination in the result.
// For model 2 that is four analog pairs, one S/PDIF entry and four ADAT pairs, 9 names in all.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The rows copy the name lists above, so the first call has to come after this file's globals are
// constructed. Fields a row leaves out keep the defaults of ModelDescription, and those it names
// must follow their declaration order.
const std::vector<ModelDescription>& Catalog() {
  // Being static and const, the vector never reallocates after it is built, which is what lets
  // FindModel hand out pointers into it.
  static const std::vector<ModelDescription> catalog = {
      {
          .model = 2,
          .productName = "ZELQ Q20",
          .features = FeatureBit(kFeatureSmpte) | FeatureBit(kFeatureMixer) | FeatureBit(kFeaturePhonesAssign),
          .mixInputs = {{"Analog", 8}, {"Mic", 2}, {"SPDIF", 2}, {"ADAT", 8}},
          .destinations = Join({Pairs("Analog", 8), {"S/PDIF"}, Pairs("ADAT", 8)}),
          .inputs = {{"Analog", 8, true}, {"Mic", 2, true}, {"S/PDIF", 2}, {"ADAT", 8}},
          .outputs = {{"Analog", 8}, {"S/PDIF", 2}, {"ADAT", 8}},
          .opticalInputModes = kOpticalModes,
          .opticalOutputModes = kOpticalModes,
          .options = {{"Front Panel Meters", {"Inputs", "Outputs"}}, {"Digital Input", {"Optical", "Coaxial"}}},
          .trimRange = {},
          .smpteSources = {{"SMPTE In"}, {"ADAT Sync In"}},
          .smpteDestinations = {{"SMPTE Out", true}, {"ADAT Sync Out", false}},
      },
      {
          .model = 4,
          .productName = "ZELQ Q40",
          .features = FeatureBit(kFeatureMixer) | FeatureBit(kFeaturePhonesAssign),
          .mixInputs = {{"Analog", 8}, {"Mic", 2}, {"TOSLINK", 2}, {"ADAT", 8}},
          .destinations = Join({Pairs("Analog", 8), {"TOSLINK"}, Pairs("ADAT", 8)}),
          .inputs = {{"Analog", 8, true}, {"Mic", 2, true}, {"TOSLINK", 2}, {"ADAT", 8}},
          .outputs = {{"Analog", 8}, {"TOSLINK", 2}, {"ADAT", 8}},
          .opticalInputModes = kOpticalModes,
          .opticalOutputModes = kOpticalModes,
          .options = {{"Mic 1-2 Phantom Power", kOffOn},
                      {"Mic 3-4 Phantom Power", kOffOn},
                      {"Front Panel Lock", kOffOn}},
          .trimRange = {53, 53, 53, 53},
          .preampTrims = true,
          .highRateBuses = 4,
      },
      {
          .model = 6,
          .productName = "ZELQ Q60",
          .features = FeatureBit(kFeatureMixer),
          .mixInputs = {{"Analog", 8}, {"AES", 2}},
          .destinations = Join({Pairs("Analog", 8), {"AES"}}),
          .inputs = {{"Analog", 8, true}, {"AES", 2}},
          .outputs = {{"Analog", 8}, {"AES", 2}},
          .options = {{"Word Clock Termination", kOffOn}},
          .maxRate = 96000,
          .presetCount = 4,
      },
      {
          .model = 7,
          .productName = "ZELQ Q70",
          .features = FeatureBit(kFeatureMixer) | FeatureBit(kFeaturePhonesAssign) | FeatureBit(kFeatureMainOutsVolume),
          .mixInputs = {{"Analog", 8}, {"SPDIF", 2}},
          .destinations = Join({Pairs("Analog", 8), {"S/PDIF"}}),
          .inputs = {{"Analog", 8, true}, {"S/PDIF", 2}},
          .outputs = {{"Analog", 8}, {"S/PDIF", 2}},
          .options = {{"Monitor Format", {"Stereo", "5.1", "7.1"}}},
          .trimRange = {24, 24, 18, 18, 18, 18, 18, 18, 12, 12},
          .phaseInvert = true,
      },
      {
          .model = 8,
          .productName = "ZELQ Q80",
          .features = FeatureBit(kFeatureSmpte) | FeatureBit(kFeatureMixer) | FeatureBit(kFeaturePhonesAssign),
          .mixInputs = {{"Analog", 8}, {"ADAT", 8}},
          .destinations = Join({Pairs("Analog", 8), Pairs("ADAT", 8)}),
          .inputs = {{"Analog", 8, true}, {"ADAT", 8}},
          .outputs = {{"Analog", 8}, {"ADAT", 8}},
          .opticalInputModes = {"ADAT", "ADAT S/MUX", "TOSLINK (S/PDIF)"},
          .opticalOutputModes = {"ADAT", "ADAT S/MUX", "TOSLINK (S/PDIF)"},
          .options = {{"Inputs 1-2 Level", kLineLevels},
                      {"Inputs 3-4 Level", kLineLevels},
                      {"Inputs 5-6 Level", kLineLevels},
                      {"Inputs 7-8 Level", kLineLevels},
                      {"Outputs Level", kLineLevels},
                      {"Word Clock Out", kOffOn},
                      {"Standby", kOffOn}},
          .maxRate = 96000,
          .smpteSources = {{"SMPTE In"}},
          .smpteDestinations = {{"SMPTE Out", true}},
      },
  };
  return catalog;
}

}  // namespace

// Searches the rows in order and returns nullptr for a number that is not in the table, such as 5.
// The result points into the static catalog: the caller must not free it, and it stays valid until
// the program's statics are destroyed.
const ModelDescription* FindModel(uint32_t model) {
  for (auto& m : Catalog())
    if (m.model == model) return &m;
  return nullptr;
}

// Repeats each group's name once per channel, without numbering: {"Analog", 8}, {"Mic", 2} gives
// 10 strings, eight "Analog" and then two "Mic". A group with count 0 adds nothing.
std::vector<std::string> ExpandGroups(const std::vector<ChannelGroup>& groups) {
  std::vector<std::string> out;
  for (auto& g : groups) out.insert(out.end(), g.count, g.name);
  return out;
}

// Equals the size of the list ExpandGroups builds, without making the strings; the mixer inputs of
// model 2 give 8 + 2 + 2 + 8 = 20.
uint32_t CountChannels(const std::vector<ChannelGroup>& groups) {
  uint32_t n = 0;
  for (auto& g : groups) n += g.count;
  return n;
}

}  // namespace zelqbus
