/*
 * Exercises the typed reads and writes of a stream held in memory, its string reads and open
 * state, and the counted handles of CFString. Most string tests place a known byte or integer
 * behind the string and read it afterwards, so a read that consumes too much or too little shows
 * as a wrong value. They set the position directly between writing and reading, since both share
 * it. EndlessStream makes up its bytes, which allows counting reads and starting near the limit of
 * a signed offset without the memory for it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CFString.h"
#include "memory_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(CStreamEncoding, TypedWritesAreLittleEndianBytes) {
  MemoryStream s;
  s.WriteInt(-2);
  s.WriteShort(0x1234);
  s.WriteByte(0xAB);
  s.WriteBool(true);
  s.WriteBool(false);
  s.WriteCString("");
  s.WriteCString("Bus 1");
  int16_t rect[4] = {1, -1, 0x0102, 0x7FFF};
  s.WriteRect(rect);
  uint8_t pstring[] = {3, 'a', 'b', 'c'};
  s.WritePString(pstring);
  // -2 becomes FE FF FF FF, the empty string a single NUL, and the rectangle four 16-bit values.
  // The Pascal string is its length byte and three characters, with no terminator.
  Bytes expected = {0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0xAB, 1,    0,    0,    'B', 'u', 's', ' ',
                    '1',  0,    0x01, 0x00, 0xFF, 0xFF, 0x02, 0x01, 0xFF, 0x7F, 3,   'a', 'b', 'c'};
  EXPECT_EQ(s.bytes, expected);

  s.Seek(0);
  EXPECT_EQ(s.ReadInt(), -2);
  EXPECT_EQ(s.ReadShort(), 0x1234);
  EXPECT_EQ(s.ReadByte(), 0xAB);
  EXPECT_TRUE(s.ReadBool());
  EXPECT_FALSE(s.ReadBool());
  char text[256];
  // The result counts the terminator: 1 for the empty string, 6 for "Bus 1".
  EXPECT_EQ(s.ReadCString(text, sizeof text), 1);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(s.ReadCString(text, sizeof text), 6);
  EXPECT_STREQ(text, "Bus 1");
  int16_t back[4];
  s.ReadRect(back);
  EXPECT_EQ(memcmp(back, rect, sizeof rect), 0);
  uint8_t pback[256];
  s.ReadPString(pback);
  EXPECT_EQ(memcmp(pback, pstring, 4), 0);
  EXPECT_TRUE(s.AtEnd());
}

TEST(CStreamEncoding, AnyNonzeroByteReadsAsTrue) {
  MemoryStream s;
  s.bytes = {0x80};
  EXPECT_TRUE(s.ReadBool());
}

// The result is the number of bytes up to and including the terminator, limit + 1 when the limit
// is reached first, and 0 when the file ends first. So 300 characters with a limit of 255 give
// 256, with 255 stored.
TEST(CStreamRead, UntilLimitResults) {
  struct Case {
    std::string file;
    int32_t limit;
    int32_t result;
    std::string stored;  // bytes stored, terminator included when found
  } cases[] = {
      {std::string("abc\0rest", 8), 255, 4, std::string("abc\0", 4)},
      {std::string(300, 'x'), 255, 256, std::string(255, 'x')},  // no terminator within the limit
      {"abc", 255, 0, std::string("abc\0", 4)},                  // file ended first: terminated here
      {"abc", 0, 1, ""},
      {"", 10, 0, std::string("\0", 1)},
  };
  for (const auto& c : cases) {
    MemoryStream s;
    s.bytes.assign(c.file.begin(), c.file.end());
    // The filler makes a terminator that was not stored show up as '#'.
    std::vector<char> buffer(static_cast<size_t>(c.limit) + 1, '#');
    EXPECT_EQ(s.ReadUntilLimit(buffer.data(), 0, c.limit), c.result) << c.file.substr(0, 10);
    EXPECT_EQ(std::string(buffer.data(), c.stored.size()), c.stored);
  }
}

TEST(CStreamRead, CStringLongerThanTheBufferStaysInStepAndTerminated) {
  MemoryStream s;
  std::string hostile(5000, 'n');
  s.bytes.assign(hostile.begin(), hostile.end());
  s.bytes.push_back(0);
  // Moves to the end so that WriteInt appends instead of overwriting the name.
  s.pos = 5001;
  s.WriteInt(77);  // the field after the name
  s.pos = 0;
  char name[64];
  // The count is that of the bytes consumed, 5000 and the NUL, not of the 63 characters kept.
  EXPECT_EQ(s.ReadCString(name, sizeof name), 5001);
  EXPECT_EQ(strlen(name), 63u);
  EXPECT_EQ(s.ReadInt(), 77);  // the field after the name is read where it is
}

TEST(CStreamRead, CStringCutByEndOfFileIsTerminated) {
  MemoryStream s;
  s.bytes = {'a', 'b'};
  char name[8];
  // With the buffer filled, the NUL after "ab" can only come from the read, as the file has none.
  memset(name, '#', sizeof name);
  EXPECT_EQ(s.ReadCString(name, sizeof name), 0);
  EXPECT_STREQ(name, "ab");
}

// With a size of 4, "ab;" and its NUL just fit. "abc;" would need 5 bytes, so the ';' is left out
// of the text but still consumed and counted, which gives 4.
TEST(CStreamRead, NonzeroTerminatorKeptOnlyWithRoomForTheNul) {
  struct Case {
    std::string file;
    int32_t size;
    int32_t result;
    std::string text;  // what the buffer holds up to its NUL
    char next;         // the byte read after
  } cases[] = {
      {"ab;x", 4, 3, "ab;", 'x'},
      {"abc;x", 4, 4, "abc", 'x'},  // the terminator is the last byte that fits: dropped, the NUL kept
      {"abcdef;x", 4, 7, "abc", 'x'},
      {";x", 1, 1, "", 'x'},
  };
  for (const auto& c : cases) {
    MemoryStream s;
    s.bytes.assign(c.file.begin(), c.file.end());
    std::vector<char> buffer(static_cast<size_t>(c.size) + 4, '#');
    EXPECT_EQ(s.ReadUntil(buffer.data(), c.size, ';'), c.result) << c.file;
    EXPECT_EQ(std::string(buffer.data()), c.text) << c.file;
    EXPECT_EQ(s.ReadByte(), c.next) << c.file;
  }
}

// Strings of every length around the sizes the reads come in end where they
// should, and the field after them is read in its place.
TEST(CStreamRead, StringsOfAnyLengthKeepTheFieldsAfterThemInStep) {
  for (size_t length : {0, 1, 255, 256, 257, 1279, 1280, 1281, 5000, 70000, 200000}) {
    MemoryStream s;
    s.bytes.assign(length, 'a');
    s.bytes.push_back(0);
    s.pos = static_cast<uint32_t>(s.bytes.size());
    s.WriteInt(77);
    // The first pass reads into a buffer that is mostly too small, the second into one with room
    // for everything. Both must leave the position at the integer.
    for (int pass = 0; pass < 2; ++pass) {
      s.pos = 0;
      char name[64];
      // Index length takes the terminator and index length + 1 is a guard that must stay '#'.
      std::vector<char> whole(length + 2, '#');
      if (pass == 0) {
        EXPECT_EQ(s.ReadCString(name, sizeof name), static_cast<int32_t>(length + 1)) << length;
        EXPECT_EQ(strlen(name), std::min<size_t>(length, 63)) << length;
      } else {
        EXPECT_EQ(s.ReadUntilLimit(whole.data(), 0, static_cast<int32_t>(length + 1)), static_cast<int32_t>(length + 1))
            << length;
        EXPECT_EQ(strlen(whole.data()), length);
        EXPECT_EQ(whole[length + 1], '#');  // nothing stored past the terminator
      }
      EXPECT_EQ(s.ReadInt(), 77) << length;
    }
  }
}

// A stream that counts its reads and says where it is sent, over bytes made
// up on demand, as long as Seek can reach.
class EndlessStream : public MemoryStream {
 public:
  uint32_t start = 0;
  // The default lies beyond GetLength(), so no terminator is met unless a test sets one.
  uint32_t terminatorAt = 0xFFFFFFFF;
  int reads = 0;
  uint32_t GetLength() override { return 0xFFFFFFF0; }
  // The offset is signed, so a target past 0x7FFFFFFF arrives as a negative number and fails the
  // test here.
  void Seek(int32_t offset) override {
    ASSERT_GE(offset, 0);
    pos = static_cast<uint32_t>(offset);
  }
  // Delivers the full count, with the terminator placed by absolute position, so the outcome does
  // not depend on how the caller splits its reads.
  uint32_t Read(void* data, uint32_t count) override {
    ++reads;
    auto* b = static_cast<uint8_t*>(data);
    for (uint32_t i = 0; i < count; ++i) b[i] = pos + i == terminatorAt ? 0 : 'e';
    pos += count;
    return count;
  }
};

TEST(CStreamRead, LongStringTakesFewReads) {
  EndlessStream s;
  s.terminatorAt = 1 << 20;
  char name[16];
  EXPECT_EQ(s.ReadCString(name, sizeof name), (1 << 20) + 1);
  EXPECT_EQ(s.GetPosition(), (1u << 20) + 1);
  // At most 39 reads for 1048577 bytes is over 26000 bytes a read on average. Reading in fixed
  // pieces of 256 would take more than 4000.
  EXPECT_LT(s.reads, 40);
}

TEST(CStreamRead, StringsPastWhereSeekReachesStayInStep) {
  EndlessStream s;
  s.pos = 0x7FFFFF00;
  s.terminatorAt = 0x80000010;  // beyond a signed offset
  char name[16];
  // 0x80000010 - 0x7FFFFF00 is 0x110 characters, and the terminator makes 0x111.
  EXPECT_EQ(s.ReadCString(name, sizeof name), 0x111);
  // Seek cannot express this position, so the stream has to arrive there by reading.
  EXPECT_EQ(s.GetPosition(), 0x80000011u);
  EXPECT_STREQ(name, "eeeeeeeeeeeeeee");
}

// A value cut short gives 0, not the part that was there: three bytes do not become 0x030201. The
// position is set anew before each later read, leaving one byte for the short and none for the
// byte.
TEST(CStreamRead, ShortTypedReadsYieldZero) {
  MemoryStream s;
  s.bytes = {0x01, 0x02, 0x03};
  EXPECT_EQ(s.ReadInt(), 0);
  s.pos = 2;
  EXPECT_EQ(s.ReadShort(), 0);
  s.pos = 3;
  EXPECT_EQ(s.ReadByte(), 0);
}

TEST(CStreamState, OpenCloseAndAtEnd) {
  MemoryStream s;
  EXPECT_EQ(s.IsOpen(), 0);
  EXPECT_TRUE(s.AtEnd());  // empty
  // Open hands back the mode it was given, and IsOpen reports that mode until Close.
  EXPECT_EQ(s.Open(3), 3);
  EXPECT_EQ(s.IsOpen(), 3);
  s.Close();
  EXPECT_EQ(s.IsOpen(), 0);
}

// Null is accepted by both Create and Release. Text is cut at 255 characters, and a new string
// starts with a count of 1.
TEST(CFStringHandles, CreateCutsReleasesAndShares) {
  EXPECT_EQ(CFString::Create(nullptr), nullptr);
  CFString::Release(nullptr);

  CFString* empty = CFString::Create("");
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty->Text(), "");
  CFString::Release(empty);

  std::string long_text(300, 'q');
  CFString* s = CFString::Create(long_text.c_str());
  EXPECT_EQ(std::string(s->Text()), std::string(255, 'q'));
  EXPECT_EQ(s->RefCount(), 1);
  EXPECT_FALSE(s->IsStatic());

  CFString* owner = nullptr;
  // The empty owner takes a second reference to the same string; no text is copied.
  CFString::Share(owner, s);
  EXPECT_EQ(s->RefCount(), 2);
  CFString::Share(owner, owner);  // sharing with itself keeps it alive
  EXPECT_EQ(owner->RefCount(), 2);
  // Assign gives owner a new string and drops its reference to the old one, so the count of s goes
  // from 2 to 1. Each variable then holds its own string, and each is released once.
  CFString::Assign(owner, "Main");
  EXPECT_STREQ(owner->Text(), "Main");
  EXPECT_EQ(s->RefCount(), 1);
  CFString::Release(s);
  CFString::Release(owner);
}

TEST(CFStringHandles, StaticStringsSurviveCountZero) {
  CFString* s = CFString::CreateStatic("fixed");
  CFString::Release(s);
  EXPECT_STREQ(s->Text(), "fixed");  // still there (ASan would catch a free)
  // Release does not free a static string, so the test has to delete it itself.
  delete s;
}

}  // namespace
