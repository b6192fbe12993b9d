// What the port sees of a wave device: the filter's pins, data ranges, node
// and connections, in both directions, read back field by field.
#include <sstream>

#include "wave_fixture.h"
#include "zelq/guid.h"

namespace ostrelin::testing {
namespace {

// Category and name are optional pointers in the descriptors, so null gets a text of its own
// instead of being followed.
std::string Guid(const GUID* guid) { return guid ? zelq::GuidText(*guid) : "none"; }

// FormatSize tells which structure the pointer really leads to. Only a range of exactly the audio
// size is cast and has its channels, bits and rates printed; a plain 64-byte range ends after its
// specifier, as there is nothing more to read.
std::string Describe(const KSDATARANGE* r) {
  std::ostringstream out;
  out << "range " << r->FormatSize << " " << r->Flags << " " << r->SampleSize << " " << r->Reserved << " "
      << Guid(&r->MajorFormat) << " " << Guid(&r->SubFormat) << " " << Guid(&r->Specifier);
  if (r->FormatSize == sizeof(KSDATARANGE_AUDIO)) {
    const auto* a = reinterpret_cast<const KSDATARANGE_AUDIO*>(r);
    out << " channels " << a->MaximumChannels << " bits " << a->MinimumBitsPerSample << "-" << a->MaximumBitsPerSample
        << " rates " << a->MinimumSampleFrequency << "-" << a->MaximumSampleFrequency;
  }
  return out.str();
}

// Flattens the filter into one line per part: the filter itself, each pin followed at once by its
// ranges, then nodes, then connections. With two pins of one range each, one node and two
// connections that makes 1 + 4 + 1 + 2 = 8 lines. Tables that may be absent are printed as 1 or 0
// for present or null, because their addresses would differ from run to run.
std::vector<std::string> Describe(const PCFILTER_DESCRIPTOR* f) {
  std::vector<std::string> lines;
  std::ostringstream head;
  head << "filter " << f->Version << " " << (f->AutomationTable != nullptr) << " pins " << f->PinSize << "x"
       << f->PinCount << " nodes " << f->NodeSize << "x" << f->NodeCount << " connections " << f->ConnectionCount
       << " categories " << f->CategoryCount << " " << (f->Categories != nullptr);
  lines.push_back(head.str());
  for (ULONG i = 0; i < f->PinCount; ++i) {
    const PCPIN_DESCRIPTOR& p = f->Pins[i];
    const KSPIN_DESCRIPTOR& k = p.KsPinDescriptor;
    std::ostringstream pin;
    pin << "pin " << i << " instances " << p.MaxGlobalInstanceCount << " " << p.MaxFilterInstanceCount << " "
        << p.MinFilterInstanceCount << " " << (p.AutomationTable != nullptr) << " interfaces " << k.InterfacesCount
        << " " << (k.Interfaces != nullptr) << " mediums " << k.MediumsCount << " " << (k.Mediums != nullptr)
        << " flow " << k.DataFlow << " communication " << k.Communication << " category " << Guid(k.Category)
        << " name " << Guid(k.Name) << " ranges " << k.DataRangesCount;
    lines.push_back(pin.str());
    // Follows as many range pointers as the pin itself claims, so a count that disagrees with the
    // expected text also changes the number of lines.
    for (ULONG r = 0; r < k.DataRangesCount; ++r) lines.push_back(Describe(k.DataRanges[r]));
  }
  for (ULONG i = 0; i < f->NodeCount; ++i) {
    const PCNODE_DESCRIPTOR& n = f->Nodes[i];
    lines.push_back("node " + std::to_string(n.Flags) + " " + std::to_string(n.AutomationTable != nullptr) + " " +
                    Guid(n.Type) + " " + Guid(n.Name));
  }
  for (ULONG i = 0; i < f->ConnectionCount; ++i) {
    const PCCONNECTION_DESCRIPTOR& c = f->Connections[i];
    // PCFILTER_NODE is a reserved number that means the filter's own pins rather than an entry in
    // Nodes, so it is printed as a word.
    auto node = [](ULONG n) { return n == PCFILTER_NODE ? std::string("filter") : "node " + std::to_string(n); };
    lines.push_back(node(c.FromNode) + " pin " + std::to_string(c.FromNodePin) + " to " + node(c.ToNode) + " pin " +
                    std::to_string(c.ToNodePin));
  }
  return lines;
}

// Has to match the output of Describe to the character, including the space at the end of each
// joined piece. The size of 88 is the 64-byte KSDATARANGE plus five 4-byte fields, 84, rounded up
// to a multiple of 8.
constexpr char kAudioRange[] =
    "range 88 0 0 0 {73647561-0000-0010-8000-00aa00389b71} {00000001-0000-0010-8000-00aa00389b71} "
    "{05589f81-c356-11ce-bf01-00aa0055595a} channels 2 bits 16-32 rates 44100-48000";
// Its size of 64 is a bare KSDATARANGE, so the line has no channels, bits or rates.
constexpr char kBridgeRange[] =
    "range 64 0 0 0 {73647561-0000-0010-8000-00aa00389b71} {6dba3190-67bd-11cf-a0f7-0020afd156e4} "
    "{0f6417d6-c318-11d0-a43f-00a0c9223196}";
constexpr char kNode[] = "node 0 0 {dff21fe2-f70f-11d0-b917-00a0c9223196} none";
// The entry sizes hold for 8-byte pointers: a node is 4 bytes of flags padded to 8 plus three
// pointers, 32 in all. A build with 4-byte pointers would print other numbers.
constexpr char kFilter[] = "filter 0 0 pins 112x2 nodes 32x1 connections 2 categories 0 0";

class Descriptor : public WaveTest {
 protected:
  void SetUp() override {
    Boot();
    ASSERT_EQ(Start(), STATUS_SUCCESS);
  }
};

// Pin 0 is the streaming pin and pin 1 the bridge in both directions. What differs is the flow of
// each pin, the category of pin 0 and the way the connections run.
TEST_F(Descriptor, RenderAndCaptureFiltersCarryTheirFixedTablesAndTheDevicesRange) {
  // Flow: 1 in, 2 out; communication: 1 sink, 4 bridge.
  EXPECT_EQ(Describe(zelq::pc::Description(fdo, u"ZIZirovAOutput1")),
            (std::vector<std::string>{
                kFilter,
                "pin 0 instances 1 1 0 0 interfaces 0 0 mediums 0 0 flow 1 communication 1 "
                "category {65e8773e-8f56-11d0-a3b9-00a0c9223196} name none ranges 1",
                kAudioRange,
                "pin 1 instances 0 0 0 0 interfaces 0 0 mediums 0 0 flow 2 communication 4 "
                "category {085aff00-62ce-11cf-a5d6-28db04c10000} name none ranges 1",
                kBridgeRange,
                kNode,
                "filter pin 0 to node 0 pin 1",
                "node 0 pin 0 to filter pin 1",
            }));
  // The node is entered at its pin 1 and left at its pin 0, as for render, but here the data comes
  // from the bridge, filter pin 1, and leaves by the streaming pin, filter pin 0.
  EXPECT_EQ(Describe(zelq::pc::Description(fdo, u"ZIZirovAInput1")),
            (std::vector<std::string>{
                kFilter,
                "pin 0 instances 1 1 0 0 interfaces 0 0 mediums 0 0 flow 2 communication 1 "
                "category {65e8773d-8f56-11d0-a3b9-00a0c9223196} name none ranges 1",
                kAudioRange,
                "pin 1 instances 0 0 0 0 interfaces 0 0 mediums 0 0 flow 1 communication 4 "
                "category {085aff00-62ce-11cf-a5d6-28db04c10000} name none ranges 1",
                kBridgeRange,
                kNode,
                "filter pin 1 to node 0 pin 1",
                "node 0 pin 0 to filter pin 0",
            }));
}

// The checks compare addresses, not contents. Two ranges with equal fields still count as
// separate, and a table counts as shared only if both descriptors point to the same one.
TEST_F(Descriptor, EachDeviceKeepsItsOwnRange) {
  // Devices of one filter type share the fixed tables; the streaming range
  // of one device is not another's.
  const PCFILTER_DESCRIPTOR* first = zelq::pc::Description(fdo, u"ZIZirovAOutput1");
  const PCFILTER_DESCRIPTOR* second = zelq::pc::Description(fdo, u"ZIZirovAOutput2");
  // Both pointers are followed below, so a device without a description has to end the test here.
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->Pins[0].KsPinDescriptor.DataRanges[0], second->Pins[0].KsPinDescriptor.DataRanges[0]);
  EXPECT_EQ(first->Pins[1].KsPinDescriptor.DataRanges[0], second->Pins[1].KsPinDescriptor.DataRanges[0]);
  EXPECT_EQ(first->Nodes, second->Nodes);
}

}  // namespace
}  // namespace ostrelin::testing
