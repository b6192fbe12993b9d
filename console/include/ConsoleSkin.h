// The console's skin bitmaps by name. The window registers them with the
// bitmap cache in kRegistered's order; the panels draw them by these names.
#pragma once
#include <cstdint>

namespace console_skin {

enum : uint16_t {
  kTrimKnob = 10000,
  kFaderTrack = 10001,
  kFaderCap = 10002,
  kFaderCapMask = 10003,
  kMonoMeterLit = 10004,
  kMonoMeterUnlit = 10005,
  kLcdBackground = 10006,
  kPanKnob = 10007,
  kStripsBackground = 10008,
  kPanelTile = 10009,
  kTalkbackBackground = 10010,
  kMasterBackground = 10011,
  kSoloLampLit = 10013,
  kSoloMuteButtons = 10015,
  kStepButtons = 10016,
  kStepButtonsMask = 10017,
  kPlusMinusButtons = 10018,
  kPlusMinusButtonsMask = 10019,
  kScrollArrows = 10020,
  kSkinnyMeterLit = 10025,
  kSkinnyMeterUnlit = 10026,
  kClipLampClipping = 10027,
  kClipLampDark = 10028,
  kStripBottom = 10029,
  kStripBottomLast = 10030,  // the rightmost visible strip
  kStripBottomPlain = 10031,
  kStepButtonWell = 10032,
  kBottomBar = 10033,
  kScrollTrack = 10034,
  kStripTopLevelBoost = 10035,
  kStripTopNameOnly = 10036,
  kScrollThumb = 10037,
  kPopupArrow = 10039,
  kPopupField = 10040,
  kClipLampHeld = 10064,
  kClipLampAmber = 10065,
  kSoloLampDark = 10070,
  kTrimKnobMask = 10072,
  kInputButtons = 10074,
  kBusTabsBus1 = 10075,
  kBusTabsBus2 = 10076,
  kBusTabsBus3 = 10077,
  kBusTabsBus4 = 10078,
  kPhonesMarker = 10079,
  kPhonesMarkerMask = 10080,
  kTwoBusTabsBus1 = 10081,
  kTwoBusTabsBus2 = 10082,
  kTalkbackButtons = 10083,
  kPlainButtonOff = 10084,
  kPlainButtonOn = 10085,
  kStripBottomTalkback = 10086,
  kStripBottomListenback = 10087,
  kStripBottomLastTalkback = 10088,
  kStripBottomLastListenback = 10089,
  kTalkbackBar = 10090,
  kListenbackBar = 10091,
  kStripTopTrim = 10094,       // trim with pad or phase
  kStripTopPairLeft = 10096,   // input level and boost, even input
  kStripTopPairRight = 10097,  // the same, odd input
  kFaderCapUnavailable = 10111,
};

// The largest bitmaps the console's first paint shows at any width and on
// any interface: made ahead while the start-up waits on the driver.
inline constexpr uint16_t kFirstPaintLargest[] = {kStripsBackground, kLcdBackground, kBottomBar, kMasterBackground,
                                                  kPanKnob,          kScrollTrack,   kTalkbackBackground};

// A bitmap and the alpha mask it is drawn through (0: none).
struct Registration {
  uint16_t bitmap;
  uint16_t mask;
};

// What the console window registers, in order.
inline constexpr Registration kRegistered[] = {
    {kPhonesMarker, kPhonesMarkerMask},
    {kPopupArrow, 0},
    {kFaderCap, kFaderCapMask},
    {kMonoMeterLit, 0},
    {kMonoMeterUnlit, 0},
    {kTrimKnob, kTrimKnobMask},
    {kPanKnob, 0},
    {kSkinnyMeterLit, 0},
    {kSkinnyMeterUnlit, 0},
    {kClipLampClipping, 0},
    {kClipLampDark, 0},
    {kFaderTrack, 0},
    {kLcdBackground, 0},
    {kStripsBackground, 0},
    {kPanelTile, 0},
    {kTalkbackBackground, 0},
    {kMasterBackground, 0},
    {kSoloLampLit, 0},
    {kSoloMuteButtons, 0},
    {kStepButtons, kStepButtonsMask},
    {kPlusMinusButtons, kPlusMinusButtonsMask},
    {kScrollArrows, 0},
    {kStripBottom, 0},
    {kStripBottomLast, 0},
    {kStripBottomPlain, 0},
    {kStepButtonWell, 0},
    {kBottomBar, 0},
    {kScrollTrack, 0},
    {kStripTopLevelBoost, 0},
    {kStripTopNameOnly, 0},
    {kScrollThumb, 0},
    {kPopupField, 0},
    {kClipLampAmber, 0},
    {kClipLampHeld, 0},
    {kSoloLampDark, 0},
    {kInputButtons, 0},
    {kBusTabsBus1, 0},
    {kBusTabsBus2, 0},
    {kBusTabsBus3, 0},
    {kBusTabsBus4, 0},
    {kTwoBusTabsBus1, 0},
    {kTwoBusTabsBus2, 0},
    {kTalkbackButtons, 0},
    {kPlainButtonOff, 0},
    {kPlainButtonOn, 0},
    {kStripBottomTalkback, 0},
    {kStripBottomListenback, 0},
    {kStripBottomLastTalkback, 0},
    {kStripBottomLastListenback, 0},
    {kTalkbackBar, 0},
    {kListenbackBar, 0},
    {kStripTopPairLeft, 0},
    {kStripTopPairRight, 0},
    {kStripTopTrim, 0},
    {kFaderCapUnavailable, kFaderCapMask},
};

}  // namespace console_skin
