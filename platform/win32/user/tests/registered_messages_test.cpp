// Registered window messages: one number per name, whatever its case.
#include <gtest/gtest.h>

#include "win32/registered_messages.h"
#include "windows.h"

// Registers names through the ANSI and the wide call and compares the numbers, which must agree
// across both calls and any difference in letter case.
TEST(RegisteredMessages, OneNumberPerName) {
  UINT first = RegisterWindowMessageA("Zelq_RunDialogBoxApp_Message_v1");
  UINT other = RegisterWindowMessageW(u"AnotherMessage");
  EXPECT_GE(first, 0xC000u);
  EXPECT_LE(first, 0xFFFFu);
  EXPECT_NE(other, first);
  EXPECT_GE(other, 0xC000u);
  EXPECT_EQ(RegisterWindowMessageW(u"ZELQ_RUNDIALOGBOXAPP_MESSAGE_V1"), first);
  EXPECT_EQ(RegisterWindowMessageA("anothermessage"), other);

  // Zero means failure: an empty name, a null one and one with a line break get no number.
  EXPECT_EQ(RegisterWindowMessageA(""), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(RegisterWindowMessageA(nullptr), 0u);
  EXPECT_EQ(RegisterWindowMessageA("two\nlines"), 0u);
}
