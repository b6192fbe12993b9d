/*
 * Raises the no-device warning once for each of two features, answers it through an automation
 * session, and checks the message box that the session recorded.
 */
#include <gtest/gtest.h>

#include "NoDeviceWarning.h"
#include "windows.h"
#include "zelq/automation.h"

namespace {

TEST(NoDeviceWarningTest, ShowsAnOwnerlessWarningForTheFeature) {
  using zelq::automation::Modal;
  using zelq::automation::Reply;
  const struct {
    int32_t feature;
    const char* text;
  } cases[] = {{kFeatureMixer, "No ZELQ Audio Devices that support DorvelDSP found"},
               {kFeatureTimecode, "No ZELQ Audio Devices that support SMPTE found"}};
  NoDeviceWarning warning;
  for (const auto& c : cases) {
    // A new session each turn answers OK and keeps seen() at this feature's box alone.
    zelq::automation::Session session([](const Modal&) { return Reply::Answer(IDOK); });
    static_cast<NoDeviceClient&>(warning).NoDeviceFound(c.feature);
    ASSERT_EQ(session.seen().size(), 1u) << c.feature;
    const Modal& box = session.seen()[0];
    EXPECT_EQ(box.kind, zelq::automation::ModalKind::kMessageBox);
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.caption, "ZELQ Audio");
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.style & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    // MB_OK is zero, so only masking out the button bits can show that no other button set was
    // asked for.
    EXPECT_EQ(box.style & MB_TYPEMASK, static_cast<UINT>(MB_OK));
  }
}

}  // namespace
