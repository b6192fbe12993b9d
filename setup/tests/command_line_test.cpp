// The setup program's command line: its own splitter and the numbers read
// from it.
#include <gtest/gtest.h>

#include "SetupCommandLine.h"

namespace {

// Collects the arguments by index and then checks that the index just past the last one is
// refused, so the count and the getter have to agree.
std::vector<std::string> Arguments(const std::string& text, size_t capacity = 100) {
  std::vector<std::string> out;
  const int count = CountArguments(text);
  for (int i = 0; i < count; ++i) {
    std::string argument;
    EXPECT_TRUE(GetArgument(text, i, capacity, &argument));
    out.push_back(argument);
  }
  std::string none;
  EXPECT_FALSE(GetArgument(text, count, capacity, &none));
  return out;
}

TEST(SetupCommandLineTest, OnlySpacesSeparateAndQuotesGroup) {
  using V = std::vector<std::string>;
  struct Case {
    std::string text;
    V arguments;
  };
  // A closing quote ends an argument even with no space after it, so "a"b gives a and b. A quote
  // inside an unquoted word is an ordinary character, and a tab does not separate.
  const Case cases[] = {
      {"", V{}},
      {"   ", V{}},
      {"1234 -5", V{"1234", "-5"}},
      {"  1234   -5  ", V{"1234", "-5"}},
      {"\"a b\" c", V{"a b", "c"}},
      {"\"\"", V{""}},
      {"x \"\" y", V{"x", "", "y"}},
      {"a\tb c", V{"a\tb", "c"}},
      {"ab\"cd ef", V{"ab\"cd", "ef"}},
      {"\"a\"b", V{"a", "b"}},
      {"\"open quote", V{"open quote"}},
      {"1 2 3 \"some text\"", V{"1", "2", "3", "some text"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Arguments(c.text), c.arguments) << c.text;
  // The capacity includes the terminator: 5 leaves abcd, and the rest of the word is dropped
  // instead of becoming the next argument.
  EXPECT_EQ(Arguments("abcdefgh 123", 5), (V{"abcd", "123"})) << "capacity - 1 characters";
}

TEST(SetupCommandLineTest, NumbersReadAsAtoiWithin32Bits) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Reading stops at the first character that is no digit, and values beyond 32 bits stop at the
  // limit instead of wrapping.
  const Case cases[] = {{"1234", 1234},
                        {"  -5", -5},
                        {"+7x", 7},
                        {"x7", 0},
                        {"", 0},
                        {"2147483647", 2147483647},
                        {"99999999999", INT32_MAX},
                        {"-99999999999", INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(ReadDecimal(c.text), c.value) << c.text;
}

TEST(SetupCommandLineTest, TheBroadcastNeedsARegisteredMessageNumber) {
  SetupCommandLine line = SetupCommandLine::Parse("49443 -5 12345 \"the text\"");
  EXPECT_EQ(line.message, 49443u);
  EXPECT_EQ(line.lParam, static_cast<LPARAM>(-5)) << "sign-extended";
  EXPECT_EQ(line.window, nullptr) << "no such window";
  EXPECT_EQ(line.text, "the text");

  // Registered messages lie between 49152 and 65535. Any other number here reads as 0, for which
  // RunSetupProgram posts nothing.
  for (const char* text : {"", "0", "16", "49151", "65536", "-16"})
    EXPECT_EQ(SetupCommandLine::Parse(text).message, 0u) << text;
  EXPECT_EQ(SetupCommandLine::Parse("65535").message, 65535u);
  // The text keeps 99 of the 150 characters.
  EXPECT_EQ(SetupCommandLine::Parse(std::string("1 2 3 ") + std::string(150, 'x')).text.size(), 99u);
}

}  // namespace
