// What a stream accepts as its format, and what it suggests when it refuses.
#include "wave_fixture.h"

namespace ostrelin::testing {
namespace {

class Format : public WaveTest {
 protected:
  void SetUp() override {
    Boot();
    ASSERT_EQ(Start(), STATUS_SUCCESS);
  }
};

// Open writes its suggestion into the caller's own format, so each row lists what goes in and what
// the same fields hold afterwards. An accepted format comes back unchanged.
TEST_F(Format, AcceptsTwoAndFourByteSamplesOnlyWithMatchingFields) {
  struct Row {
    const char* what;
    USHORT tag, channels, bits, blockAlign;
    NTSTATUS status;
    USHORT suggestedChannels, suggestedBits, suggestedAlign;
  };
  // Bytes per sample follow from block align over channels: 8 / 2 is 4 bytes, 6 / 2 is 3 and
  // refused. In each refused row at most one of the three fields is changed. For 24 bits with
  // align 6 only the align becomes 8, and for 32 bits with align 4 only the bits become 16.
  const Row rows[] = {
      {"16 in 2 bytes", WAVE_FORMAT_PCM, 2, 16, 4, STATUS_SUCCESS, 2, 16, 4},
      {"32 in 4 bytes", WAVE_FORMAT_PCM, 2, 32, 8, STATUS_SUCCESS, 2, 32, 8},
      {"24 in 4 bytes", WAVE_FORMAT_PCM, 2, 24, 8, STATUS_SUCCESS, 2, 24, 8},
      {"24 in 3 bytes", WAVE_FORMAT_PCM, 2, 24, 6, STATUS_NOT_IMPLEMENTED, 2, 24, 8},
      {"block align 5", WAVE_FORMAT_PCM, 2, 16, 5, STATUS_NOT_IMPLEMENTED, 2, 16, 8},
      {"block align 9", WAVE_FORMAT_PCM, 2, 32, 9, STATUS_NOT_IMPLEMENTED, 2, 32, 8},
      {"16 bits in 4 bytes", WAVE_FORMAT_PCM, 2, 16, 8, STATUS_NOT_IMPLEMENTED, 2, 32, 8},
      {"32 bits in 2 bytes", WAVE_FORMAT_PCM, 2, 32, 4, STATUS_NOT_IMPLEMENTED, 2, 16, 4},
      {"one channel", WAVE_FORMAT_PCM, 1, 16, 2, STATUS_NOT_IMPLEMENTED, 2, 16, 2},
      {"float", WAVE_FORMAT_IEEE_FLOAT, 2, 32, 8, STATUS_NOT_IMPLEMENTED, 2, 32, 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Built anew for each row, because the call below may change it.
    auto f = Pcm(row.channels, row.bits, row.blockAlign);
    f.WaveFormatEx.wFormatTag = row.tag;
    // Declared inside the loop so that an accepted row's pin is gone before the next row opens the
    // same device.
    std::unique_ptr<zelq::pc::Pin> pin;
    EXPECT_EQ(zelq::pc::Pin::Open(fdo, u"ZIZirovAOutput1", 0, &f.DataFormat, &pin), row.status);
    EXPECT_EQ(f.WaveFormatEx.nChannels, row.suggestedChannels);
    EXPECT_EQ(f.WaveFormatEx.wBitsPerSample, row.suggestedBits);
    EXPECT_EQ(f.WaveFormatEx.nBlockAlign, row.suggestedAlign);
  }
}

TEST_F(Format, WhileRunningNothingChanges) {
  zelq::pc::Pin* pin = Open(u"ZIZirovAOutput1", 32);
  ASSERT_TRUE(pin);
  // 4 / 2 makes 2-byte samples, while the pin was opened with 4-byte ones.
  auto f = Pcm(2, 16, 4);
  EXPECT_EQ(pin->SetFormat(&f.DataFormat), STATUS_NOT_IMPLEMENTED) << "the engine was made for 4-byte samples";
  auto deep = Pcm(2, 24, 8);
  EXPECT_EQ(pin->SetFormat(&deep.DataFormat), STATUS_SUCCESS) << "stopped: another format of the same sample size";
  ASSERT_EQ(pin->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
  auto g = Pcm(2, 32, 8);
  EXPECT_EQ(pin->SetFormat(&g.DataFormat), STATUS_SUCCESS);
  ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
  // The very format that was accepted in pause is refused now, and with another status, so it is
  // the running state that decides.
  EXPECT_EQ(pin->SetFormat(&g.DataFormat), STATUS_UNSUCCESSFUL);
}

TEST_F(Format, AnotherRateChangesTheInterfaceUnlessAudioRuns) {
  auto slow = Pcm(2, 32, 8, 44100);
  std::unique_ptr<zelq::pc::Pin> first;
  // The pin is never set running: opening it is enough to start the transfer and so to fix the
  // rate.
  ASSERT_EQ(zelq::pc::Pin::Open(fdo, u"ZIZirovAOutput1", 0, &slow.DataFormat, &first), STATUS_SUCCESS);
  EXPECT_EQ(engine->With([](zelqbus::SimMachine& m) { return m.Rates().Rate(); }), 44100u);
  auto fast = Pcm(2, 32, 8, 48000);
  std::unique_ptr<zelq::pc::Pin> second;
  EXPECT_EQ(zelq::pc::Pin::Open(fdo, u"ZIZirovAOutput2", 0, &fast.DataFormat, &second), STATUS_NOT_IMPLEMENTED)
      << "the first stream's transfer runs at 44.1 kHz";
  // A refused open must leave the rate of the interface as it was.
  EXPECT_EQ(engine->With([](zelqbus::SimMachine& m) { return m.Rates().Rate(); }), 44100u);
}

TEST_F(Format, IntersectionAnswersEveryStreamAccepts) {
  struct Row {
    const GUID* specifier;
    ULONG maxChannels, minBits, maxBits;
    NTSTATUS status;
    USHORT bits, blockAlign;
  };
  // A client maximum of 16 bits is answered with 2-byte samples, a higher one with 4-byte samples.
  // The answer is stereo even where the client allows 8 channels, as 32 bits with align 8 shows; a
  // maximum of one channel or of 8 bits finds no match.
  const Row rows[] = {
      {&KSDATAFORMAT_SPECIFIER_WAVEFORMATEX, 8, 16, 32, STATUS_SUCCESS, 32, 8},
      {&KSDATAFORMAT_SPECIFIER_WAVEFORMATEX, 2, 16, 16, STATUS_SUCCESS, 16, 4},
      {&KSDATAFORMAT_SPECIFIER_WAVEFORMATEX, 1, 16, 32, STATUS_NO_MATCH, 0, 0},
      {&KSDATAFORMAT_SPECIFIER_WAVEFORMATEX, 2, 8, 8, STATUS_NO_MATCH, 0, 0},
      {&KSDATAFORMAT_SPECIFIER_DSOUND, 2, 16, 20, STATUS_SUCCESS, 32, 8},
      {&KSDATAFORMAT_SPECIFIER_DSOUND, 2, 8, 16, STATUS_SUCCESS, 16, 4},
  };
  for (const Row& row : rows) {
    KSDATARANGE_AUDIO client{
        {sizeof client, 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM, *row.specifier},
        row.maxChannels,
        row.minBits,
        row.maxBits,
        44100,
        48000};
    std::vector<uint8_t> answer;
    ASSERT_EQ(zelq::pc::Intersect(fdo, u"ZIZirovAOutput1", 0, &client.DataRange, &answer), row.status);
    // Without a match there is no format to read, and the zeros in the row are only fillers.
    if (row.status != STATUS_SUCCESS) continue;
    WAVEFORMATEX w;
    // The wave format follows the 64-byte KSDATAFORMAT directly; in the DirectSound layout two
    // 4-byte fields come between, hence 72. Copying it out avoids reading a structure through a
    // byte pointer.
    std::memcpy(&w, answer.data() + (row.specifier == &KSDATAFORMAT_SPECIFIER_DSOUND ? 72 : 64), sizeof w);
    EXPECT_EQ(w.wBitsPerSample, row.bits);
    EXPECT_EQ(w.nBlockAlign, row.blockAlign);
    // The client offers 44100 to 48000, and the upper end is chosen.
    EXPECT_EQ(w.nSamplesPerSec, 48000u);
    // Whatever was answered opens a stream.
    std::unique_ptr<zelq::pc::Pin> pin;
    EXPECT_EQ(zelq::pc::Pin::Open(fdo, u"ZIZirovAOutput1", 0, reinterpret_cast<PKSDATAFORMAT>(answer.data()), &pin),
              STATUS_SUCCESS);
  }
  // A range cut short of its audio fields is no match, and is not read past.
  KSDATARANGE shortRange{sizeof shortRange,
                         0,
                         0,
                         0,
                         KSDATAFORMAT_TYPE_AUDIO,
                         KSDATAFORMAT_SUBTYPE_PCM,
                         KSDATAFORMAT_SPECIFIER_WAVEFORMATEX};
  std::vector<uint8_t> answer;
  // The GUIDs are those of the first row, so only the size, 64 instead of 88, can cause the
  // refusal.
  EXPECT_EQ(zelq::pc::Intersect(fdo, u"ZIZirovAOutput1", 0, &shortRange, &answer), STATUS_NO_MATCH);
}

}  // namespace
}  // namespace ostrelin::testing
