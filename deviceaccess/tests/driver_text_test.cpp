// Driver texts: the cuts of the UTF-16 to 8-bit conversion, the code page,
// the status record's driver file and the error texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DriverProtocol.h"
#include "DriverText.h"

namespace {

// Checks the conversions between the driver's UTF-16 texts and the 8-bit texts of the client, then
// the two places where such texts surface: the status record's driver file and the error messages.
// The conversion cases run from one table through both forms of NarrowDriverText, the one that
// fills a buffer and the one that returns a string. Sizes count the terminator, while returned
// lengths do not.
TEST(DriverText, NarrowingCutsToTheBufferAndAlwaysTerminates) {
  const std::u16string seventy(70, u'n');
  const std::u16string full255(255, u'f');
  struct Case {
    std::u16string text;
    size_t sourceUnits;
    size_t outSize;
    std::string expected;
  };
  const Case cases[] = {
      {u"Anlg 1", 32, 32, "Anlg 1"},
      {seventy, 71, 64, std::string(63, 'n')},     // a name cut to its 64-byte buffer
      {full255, 256, 256, std::string(255, 'f')},  // fits exactly with its terminator
      {full255, 256, 255, std::string(254, 'f')},
      {u"abc", 4, 1, ""},
      {u"abcdefgh", 4, 32, "abcd"},  // unterminated source: stops at its end
      {u"caf\u00e9 \u20ac\u2122\u0081", 16, 16, "caf\xe9 \x80\x99\x81"},
      {u"\u4e2d\U0001F600x\xD800", 16, 16, "???x?"},  // one '?' per unit it lacks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    std::u16string source = c.text;
    // Pads with zeros so that all sourceUnits units can be read. A longer text keeps its length:
    // "abcdefgh" with 4 units has no terminator within reach, so the source limit alone must end
    // it at "abcd".
    source.resize(std::max(source.size(), c.sourceUnits), u'\0');
    char out[300];
    // The fill makes an overrun visible: out[outSize] is the first byte beyond the buffer and must
    // still be 0x7E. The array has to stay larger than the biggest outSize, 256.
    std::memset(out, 0x7E, sizeof out);
    size_t n = NarrowDriverText(source.data(), c.sourceUnits, out, c.outSize);
    EXPECT_EQ(n, c.expected.size());
    EXPECT_EQ(std::string(out), c.expected);
    EXPECT_EQ(out[c.outSize], 0x7E) << "wrote past the buffer";
    // The string form knows no output size, so the test applies the cut itself: for outSize 255 it
    // keeps 254 characters, for outSize 1 none.
    EXPECT_EQ(NarrowDriverText(source.data(), c.sourceUnits).substr(0, c.outSize ? c.outSize - 1 : 0), c.expected);
  }
  char untouched = 0x7E;
  // With size 0 there is no room even for a terminator, so nothing may be written.
  EXPECT_EQ(NarrowDriverText(u"x", 2, &untouched, 0), 0u);
  EXPECT_EQ(untouched, 0x7E);
}

TEST(DriverText, WideningCutsAndMapsTheCodePage) {
  char16_t out[8];
  EXPECT_EQ(WidenToDriverText("caf\xe9\x80", out, 8), 5u);
  EXPECT_EQ(std::u16string(out), u"caf\u00e9\u20ac");
  // Ten characters into eight units leave seven and the terminator.
  EXPECT_EQ(WidenToDriverText("0123456789", out, 8), 7u);
  EXPECT_EQ(std::u16string(out), u"0123456");
}

TEST(DriverText, StatusDriverFileIsBoundedAndClearedByTheClient) {
  ApiStatus status;
  // Fills the field to its last byte, leaving no terminator, so DriverFileOf must stop at the
  // field's 80 bytes.
  std::memset(status.driverFile, 'z', sizeof status.driverFile);
  status.code = 12;
  EXPECT_EQ(DriverFileOf(status), std::string(80, 'z'));
  SetClientStatus(&status, kStatusNoDevice);
  EXPECT_EQ(status.code, 15);
  EXPECT_EQ(DriverFileOf(status), "");
}

TEST(DriverText, ErrorTextsCoverCodesOneToTwentySix) {
  for (int32_t code = 1; code <= 26; ++code) EXPECT_NE(DriverErrorText(code), nullptr) << code;
  EXPECT_EQ(DriverErrorText(0), nullptr);
  EXPECT_EQ(DriverErrorText(27), nullptr);
  EXPECT_EQ(DriverErrorText(-1), nullptr);
  EXPECT_STREQ(DriverErrorText(19), "The ZELQ Audio driver is too old for your hardware.");
  EXPECT_STREQ(DriverErrorText(3), "An unknown client ID was passed to the ZELQ Audio driver.");
}

}  // namespace
