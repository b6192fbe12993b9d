// The skin bitmaps as data. Sizes are the exact sizes the widgets draw with;
// where a widget only bounds a size, the choice that covers every use is
// noted beside the entry.
#include <algorithm>
#include <array>
#include <iterator>

#include "skin/skin_table.h"

namespace zelq {
namespace {

using L = CellLook;

// Builds one row of the table.
struct Row {
  // The entry under construction. Each call in a chain such as Row(...).Masked(...).Grid(...)
  // copies the row, changes the copy and returns it. The calls set separate fields, so their order
  // does not matter, but a repeated call overwrites what the earlier one stored. As they are all
  // constexpr, kRows can hold the finished rows as constants.
  SkinEntry e;
  // A row starts as a colour bitmap without masks, grid or cells: the six zeros fill maskFirst to
  // rows and the empty braces fill the span. The values are matched by position, so they must
  // follow the field order of SkinEntry; a field added in the middle there needs its value here
  // too. The two texts are kept as pointers, and the rows pass string literals, which last for the
  // whole run.
  constexpr Row(uint16_t id, uint16_t w, uint16_t h, uint8_t programs, const char* role, const char* drawing)
      : e{id, w, h, SkinKind::kBitmap, programs, 0, 0, 0, 0, 0, 0, {}, role, drawing} {}
  // Marks the bitmap as opacity rather than colour. A mask is still an entry with its own id and
  // size, so it is painted, written out and looked up like the others, and Masked() on another row
  // refers to it by that id. It may have a grid as well: 10072 repeats the grid of 10000, so that
  // each ring cell meets its own mask cell.
  constexpr Row Mask() const {
    Row r = *this;
    r.e.kind = SkinKind::kMask;
    return r;
  }
  // Names the masks this bitmap is drawn through. Without a second argument the range closes on
  // the first id, so Masked(10072) stores 10072 twice, while Masked(10049, 10058) gives a digit
  // plate ten masks, one for each digit. A maskFirst of 0 means no mask, so 0 cannot be a mask's
  // id. The ids must belong to rows marked with Mask() and of the same size as this one, because
  // bitmap and mask are read at the same pixel.
  constexpr Row Masked(uint16_t first, uint16_t last = 0) const {
    Row r = *this;
    r.e.maskFirst = first;
    r.e.maskLast = last ? last : first;
    return r;
  }
  // Takes the cell size first, then the counts. Cells are numbered along each row from the top
  // left, so cell c starts at ((c mod cols) * cw, (c div cols) * ch): with Grid(28, 28, 8, 4),
  // cell 21 starts at (140, 56). In the rows below the grid fills the bitmap exactly, such as 8 *
  // 28 = 224 by 4 * 28 = 112 for 10000; a change to a bitmap's size therefore needs a change to
  // its grid.
  constexpr Row Grid(uint16_t cw, uint16_t ch, uint16_t cols, uint16_t rows) const {
    Row r = *this;
    r.e.cellWidth = cw;
    r.e.cellHeight = ch;
    r.e.columns = cols;
    r.e.rows = rows;
    return r;
  }
  // Stores a view, not a copy, so the array must live as long as the table; the constexpr arrays
  // at namespace scope do. An array passed whole gives a span over all its cells, while first(2)
  // on the tab captions leaves out buses 3 and 4 for the two-bus look. A row may have a grid as
  // well: the grid gives the regular layout, and the cells add the look and legend of the places
  // in use.
  constexpr Row Cells(std::span<const SkinCell> cells) const {
    Row r = *this;
    r.e.cells = cells;
    return r;
  }
};

// The program values are separate bits, so they can be joined: kC | kT is 1 | 2 = 3 and marks a
// bitmap that both programs register, as the popup parts 10039 and 10040 are.
constexpr uint8_t kC = kSkinConsole;
constexpr uint8_t kT = kSkinTimecode;

// Solo and mute share one sheet; the offsets are the buttons' own.
constexpr SkinCell kSoloMute[] = {
    {0, 0, 24, 19, L::kOn, "MUTE", "mute on"},
    {0, 19, 24, 19, L::kOnPressed, "MUTE", "mute on, pressed"},
    {72, 0, 24, 19, L::kOff, "MUTE", "mute off"},
    {72, 19, 24, 19, L::kOffPressed, "MUTE", "mute off, pressed"},
    {96, 0, 24, 19, L::kDisabled, "MUTE", "mute disabled"},
    {120, 0, 24, 19, L::kOn, "SOLO", "solo on, also its disabled look"},
    {120, 19, 24, 19, L::kOnPressed, "SOLO", "solo on, pressed"},
    {168, 0, 24, 19, L::kOff, "SOLO", "solo off"},
    {168, 19, 24, 19, L::kOffPressed, "SOLO", "solo off, pressed"},
};

// Input-section buttons. Pad and phase are 13 high; the phase cells start
// one pixel left of the 24-pixel grid and share a column with boost off.
constexpr SkinCell kInputButtons[] = {
    {0, 0, 24, 13, L::kOff, "PAD", "pad off, also the disabled look of all four"},
    {0, 19, 24, 13, L::kOffPressed, "PAD", "pad off, pressed"},
    {24, 0, 24, 13, L::kOn, "PAD", "pad on"},
    {24, 19, 24, 13, L::kOnPressed, "PAD", "pad on, pressed"},
    {48, 0, 24, 19, L::kOn, "+4", "input level on"},
    {48, 19, 24, 19, L::kOnPressed, "+4", "input level on, pressed"},
    {72, 0, 24, 19, L::kOff, "-10", "input level off"},
    {72, 19, 24, 19, L::kOffPressed, "-10", "input level off, pressed"},
    {96, 0, 24, 19, L::kOn, "BOOST", "boost on"},
    {96, 19, 24, 19, L::kOnPressed, "BOOST", "boost on, pressed"},
    {120, 0, 24, 19, L::kOff, "BOOST", "boost off"},
    {120, 19, 24, 19, L::kOffPressed, "BOOST", "boost off, pressed"},
    {143, 0, 24, 13, L::kOff, "\xC3\x98", "phase off"},
    {143, 19, 24, 13, L::kOffPressed, "\xC3\x98", "phase off, pressed"},
    {167, 0, 24, 13, L::kOn, "\xC3\x98", "phase on"},
    {167, 19, 24, 13, L::kOnPressed, "\xC3\x98", "phase on, pressed"},
};

// Talkback panel: rows link, talkback, listenback; columns 48 apart.
constexpr SkinCell kTalkback[] = {
    {0, 0, 24, 19, L::kOff, "LINK", "link off"},
    {48, 0, 24, 19, L::kOn, "LINK", "link on"},
    {96, 0, 24, 19, L::kOffPressed, "LINK", "link off, pressed"},
    {144, 0, 24, 19, L::kOnPressed, "LINK", "link on, pressed"},
    {0, 19, 48, 19, L::kOff, "TALKBACK", "talkback off"},
    {48, 19, 48, 19, L::kOn, "TALKBACK", "talkback on"},
    {96, 19, 48, 19, L::kOffPressed, "TALKBACK", "talkback off, pressed"},
    {144, 19, 48, 19, L::kOnPressed, "TALKBACK", "talkback on, pressed"},
    {0, 38, 48, 19, L::kOff, "LISTENBACK", "listenback off"},
    {48, 38, 48, 19, L::kOn, "LISTENBACK", "listenback on"},
    {96, 38, 48, 19, L::kOffPressed, "LISTENBACK", "listenback off, pressed"},
    {144, 38, 48, 19, L::kOnPressed, "LISTENBACK", "listenback on, pressed"},
};

// Step buttons: the first kind (up) then the second (down).
constexpr SkinCell kStep[] = {
    {0, 0, 12, 9, L::kOff, "", "step up"},
    {12, 0, 12, 9, L::kOffPressed, "", "step up, pressed"},
    {24, 0, 12, 9, L::kOff, "", "step down"},
    {36, 0, 12, 9, L::kOffPressed, "", "step down, pressed"},
};

// The pressed picture follows its normal one and the right arrow follows the left, so the cell
// number is 2 for the right arrow, plus 1 when pressed: 2 + 1 = 3 starts at x 48. The order is
// that of the grid in row 10020, so a cell's index here is also its grid column. An arrow has no
// on state, so both use the off looks.
constexpr SkinCell kScrollArrows[] = {
    {0, 0, 16, 16, L::kOff, "", "left arrow"},
    {16, 0, 16, 16, L::kOffPressed, "", "left arrow, pressed"},
    {32, 0, 16, 16, L::kOff, "", "right arrow"},
    {48, 0, 16, 16, L::kOffPressed, "", "right arrow, pressed"},
};

// Where the tabs widget writes the bus names (black text).
constexpr SkinCell kTabCaptions[] = {
    {18, 0, 94, 20, L::kPlain, "", "caption box, bus 1"},
    {124, 0, 94, 20, L::kPlain, "", "caption box, bus 2"},
    {230, 0, 94, 20, L::kPlain, "", "caption box, bus 3"},
    {336, 0, 94, 20, L::kPlain, "", "caption box, bus 4"},
};

// The column chooses the lamp and the row its state, so switching a lamp changes only y: Clock is
// at (54, 0) when lit and at (54, 17) when dark. The eight cells fill the 4 by 2 grid of row 10044
// in grid order, which makes a dark lamp's index its lit index plus 4.
constexpr SkinCell kLamps[] = {
    {0, 0, 54, 17, L::kOn, "TACH", "Tach lit"},
    {54, 0, 54, 17, L::kOn, "CLOCK", "Clock lit"},
    {108, 0, 54, 17, L::kOn, "ADDRESS", "Address lit"},
    {162, 0, 54, 17, L::kOn, "FREEWHEEL", "Freewheel lit"},
    {0, 17, 54, 17, L::kOff, "TACH", "Tach dark"},
    {54, 17, 54, 17, L::kOff, "CLOCK", "Clock dark"},
    {108, 17, 54, 17, L::kOff, "ADDRESS", "Address dark"},
    {162, 17, 54, 17, L::kOff, "FREEWHEEL", "Freewheel dark"},
};

// One pressed picture serves both states, so it is listed once, with the on look. The place at (0,
// 19) has no cell because no state shows it. Code that walks the grid of row 10045 therefore meets
// four places, and code that walks these cells meets three.
constexpr SkinCell kSmpteButton[] = {
    {0, 0, 24, 19, L::kOff, "", "off"},
    {24, 0, 24, 19, L::kOn, "", "on"},
    {24, 19, 24, 19, L::kOnPressed, "", "pressed, on or off"},
};

// Rows stand in ascending id order, so a new bitmap goes where its id belongs, not at the end. The
// ids have gaps (10011 is followed by 10013), so an index cannot be worked out from an id.
// Positions in the drawing texts say where the whole bitmap is placed, which is why cells have
// negative offsets: cell 9 of 10000 is shown by placing the sheet at (-28, -28). A mask may serve
// several rows, as 10003 does for 10002 and 10111, so a change to its shape or size affects each
// of them.
constexpr Row kRows[] = {
    Row(10000, 224, 112, kC, "trim knob LED ring, one 28x28 cell per position; cells 2-30 in use (64..255)",
        "TrimKnob: over 10094 at (-4,-2), cell c at (-(c mod 8)*28, -(c div 8)*28), through 10072")
        .Masked(10072)
        .Grid(28, 28, 8, 4),
    Row(10001, 38, 142, kC, "fader track with scale; dB readout box (1,129)-(36,141); meter well at (29,1)",
        "Slider: at its origin"),
    // 18x34: the cap's hit box is 10 <= x <= 27, top <= y <= top + 33.
    Row(10002, 18, 34, kC, "fader cap, input available", "Slider: at (10, cap top), cap top 0..93, through 10003")
        .Masked(10003),
    Row(10003, 18, 34, kC, "alpha mask of the fader caps 10002 and 10111", "folded into the caps").Mask(),
    Row(10004, 8, 121, kC, "mono meter, lit segments (green, yellow, red from the bottom)",
        "LevelMeterMono: rows top..121 and the peak rows copied over 10005"),
    Row(10005, 8, 121, kC, "mono meter, unlit", "LevelMeterMono: at its origin"),
    // 931 wide: the display is (w - 165) x 79 for a client width w up to 1096.
    Row(10006, 931, 79, kC,
        "LCD display background, dark teal glass; open on the right where the talkback panel closes it",
        "LCDDisplay: at its origin; text lines at (20,18), (20,27), (27,36), (27,45), (27,54)"),
    Row(10007, 280, 140, kC,
        "pan knob LED ring, one 35x35 cell per position, centre marked; cells 2-30 in use (-64..64, 16 is the centre); "
        "each cell carries the strip-bottom background behind the knob",
        "PanKnob: at (2,62) of the strip bottom, cell c at (-(c mod 8)*35, -(c div 8)*35), plain copy")
        .Grid(35, 35, 8, 4),
    // 981 wide: the master section covers everything from w - 115 on, w <= 1096.
    Row(10008, 981, 375, kC, "console background behind the strips, the scroll channel and empty strip columns",
        "DorvelConsole: at (0,79)"),
    // Registered but never drawn (10009, 10018/10019, 10031, 10060/10063,
    // 10065, 10084, 10085): each takes the size of its neighbours' kind.
    Row(10009, 16, 16, kC, "registered, never drawn: a panel tile", "-"),
    // 165x79: from w - 165 to the window's right edge, as tall as the LCD.
    Row(10010, 165, 79, kC, "talkback panel background; its left edge closes the LCD bezel",
        "TalkbackConsole: at its origin, (w - 165, 0) in the window"),
    Row(10011, 115, 375, kC, "master section background", "MasterFader: at its origin, (w - 115, 79) in the window"),
    Row(10013, 4, 4, kC, "solo lamp, lit", "SoloIndicator: at (1,109) of the master section"),
    Row(10015, 192, 38, kC, "solo and mute buttons, 24x19 cells", "SoloBtn, MuteBtn: at the offset of the button state")
        .Cells(kSoloMute),
    Row(10016, 48, 9, kC, "step buttons: up, up pressed, down, down pressed",
        "IncBtn, DecBtn: over 10032, cell at (-cell*12, 0), through 10017")
        .Masked(10017)
        .Grid(12, 9, 4, 1)
        .Cells(kStep),
    Row(10017, 48, 9, kC, "alpha mask of 10016: rounded button faces", "folded into 10016").Mask(),
    Row(10018, 48, 9, kC, "registered, never drawn: plus and minus step buttons in the layout of 10016", "-")
        .Masked(10019)
        .Grid(12, 9, 4, 1)
        .Cells(kStep),
    Row(10019, 48, 9, kC, "alpha mask of 10018", "-").Mask(),
    Row(10020, 64, 16, kC, "scroll arrows, four 16x16 cells", "ScrollBtn: at (-cell*16, 0)")
        .Grid(16, 16, 4, 1)
        .Cells(kScrollArrows),
    Row(10025, 4, 107, kC, "skinny meter, lit segments", "LevelMeterSkinny: rows copied over 10026"),
    Row(10026, 4, 107, kC, "skinny meter, unlit", "LevelMeterSkinny: at its origin"),
    Row(10027, 4, 11, kC, "clip lamp, state 1 (clipping)", "LevelMeterSkinnyClip: at its origin"),
    Row(10028, 4, 11, kC, "clip lamp, dark", "LevelMeterSkinnyClip: at its origin"),
    // Strip bottoms run from y 169 down to the bus tabs at 454, one pitch wide.
    Row(10029, 41, 285, kC, "channel strip bottom background", "ChannelStripBottom: at its origin"),
    Row(10030, 41, 285, kC, "channel strip bottom background of the last visible strip",
        "ChannelStripBottom: at its origin"),
    Row(10031, 41, 285, kC, "registered, never drawn: a strip bottom without marks", "-"),
    Row(10032, 12, 9, kC, "step button well", "IncBtn, DecBtn: at their origin, under 10016"),
    // 900 wide: drawn at x = w - 900, it reaches the right edge for every w.
    Row(10033, 900, 25, kC, "bottom bar right of the bus tabs", "DorvelConsole: at (w - 900, 454)"),
    // 912 wide: the bar is 41*v - 31 wide, v up to 23 strips in a 1096-pixel window.
    Row(10034, 912, 16, kC, "scroll track", "ScrollBar: at its origin, clipped to its width"),
    // Strip tops run from y 79 down to the scroll bar at 153, one pitch wide.
    Row(10035, 41, 74, kC, "strip top, layout 1: input level and boost", "ChannelStripTop: at its origin"),
    Row(10036, 41, 74, kC, "strip top, layout 0: name only; its size is every strip top's size",
        "ChannelStripTop: at its origin"),
    Row(10037, 16, 16, kC, "scroll thumb", "ScrollBar: at (thumb position, 0)"),
    // 14x12: drawn at width - 14 on a 12-pixel-high button.
    Row(10039, 14, 12, kC | kT, "popup button arrow, closing the field on the right", "PopupBtn: at (width - 14, 0)"),
    // 195 wide: the widest popup (the clock popup, 195); the master's is 82.
    Row(10040, 195, 12, kC | kT, "popup button field", "PopupBtn: at its origin, under the white caption"),
    Row(10042, 487, 268, kT, "timecode panel background with the level knob's surround", "SMPTEConsole: at its origin"),
    Row(10043, 487, 268, kT, "timecode panel background without a level knob", "SMPTEConsole: at its origin"),
    Row(10044, 216, 34, kT, "lamp strip: Tach, Clock, Address, Freewheel; lit row on top, dark row below",
        "StatusLED: at (-column, 0) lit or (-column, -17) dark")
        .Grid(54, 17, 4, 2)
        .Cells(kLamps),
    Row(10045, 48, 38, kT, "timecode button, 24x19 cells; the bottom-left cell is not shown",
        "SmpteBtn: on (-24,0), pressed (-24,-19), off (0,0)")
        .Grid(24, 19, 2, 2)
        .Cells(kSmpteButton),
    Row(10046, 19, 18, kT, "digit colour plate, normal field", "SmpteDisplay: through the digit mask 10049 + digit")
        .Masked(10049, 10058),
    Row(10047, 19, 18, kT, "digit colour plate, selected field", "SmpteDisplay: through the digit mask 10049 + digit")
        .Masked(10049, 10058),
    Row(10048, 228, 50, kT, "timecode display background with unlit segments",
        "SmpteDisplay: at its origin; digits at y 16, fields at x 16, 64, 112, 162"),
    Row(10049, 19, 18, kT, "digit 0 shape", "mask of 10046 and 10047").Mask(),
    Row(10050, 19, 18, kT, "digit 1 shape", "mask of 10046 and 10047").Mask(),
    Row(10051, 19, 18, kT, "digit 2 shape", "mask of 10046 and 10047").Mask(),
    Row(10052, 19, 18, kT, "digit 3 shape", "mask of 10046 and 10047").Mask(),
    Row(10053, 19, 18, kT, "digit 4 shape", "mask of 10046 and 10047").Mask(),
    Row(10054, 19, 18, kT, "digit 5 shape", "mask of 10046 and 10047").Mask(),
    Row(10055, 19, 18, kT, "digit 6 shape", "mask of 10046 and 10047").Mask(),
    Row(10056, 19, 18, kT, "digit 7 shape", "mask of 10046 and 10047").Mask(),
    Row(10057, 19, 18, kT, "digit 8 shape", "mask of 10046 and 10047").Mask(),
    Row(10058, 19, 18, kT, "digit 9 shape", "mask of 10046 and 10047").Mask(),
    Row(10059, 8, 18, kT, "colon shape", "mask of 10062").Mask(),
    Row(10060, 8, 18, kT, "full-stop shape", "mask of 10063").Mask(),
    Row(10061, 224, 112, kT,
        "timecode level knob LED ring, 28x28 cells as the trim ring; each cell carries the panel "
        "background behind the knob",
        "SmpteLevelKnob: at (260,72), cell c at (-(c mod 8)*28, -(c div 8)*28), plain copy")
        .Grid(28, 28, 8, 4),
    Row(10062, 8, 18, kT, "colon colour plate", "SmpteDisplay: at (56,16), (104,16), (153,16) through 10059")
        .Masked(10059),
    Row(10063, 8, 18, kT, "registered, never drawn: full-stop colour plate", "-").Masked(10060),
    Row(10064, 4, 11, kC, "clip lamp, state 2 (clip held)", "LevelMeterSkinnyClip: at its origin"),
    Row(10065, 4, 11, kC, "registered, never drawn: an amber clip lamp", "-"),
    Row(10070, 4, 4, kC, "solo lamp, dark", "SoloIndicator: at (1,109) of the master section"),
    Row(10072, 224, 112, kC, "alpha mask of 10000: each cell's round knob opaque, corners clear", "folded into 10000")
        .Mask()
        .Grid(28, 28, 8, 4),
    Row(10074, 191, 38, kC, "input-section buttons: pad, input level, boost, phase",
        "PadBtn, InputLevelBtn, BoostBtn, PhaseInvBtn: at the offset of the button state")
        .Cells(kInputButtons),
    Row(10075, 478, 25, kC, "bus tabs, four-bus look, bus 1 selected", "TabBtns: at its origin").Cells(kTabCaptions),
    Row(10076, 478, 25, kC, "bus tabs, four-bus look, bus 2 selected", "TabBtns: at its origin").Cells(kTabCaptions),
    Row(10077, 478, 25, kC, "bus tabs, four-bus look, bus 3 selected", "TabBtns: at its origin").Cells(kTabCaptions),
    Row(10078, 478, 25, kC, "bus tabs, four-bus look, bus 4 selected", "TabBtns: at its origin").Cells(kTabCaptions),
    // 12x12: fits between the caption box's right edge and the tab's, y 5..17.
    Row(10079, 12, 12, kC, "phones marker (headphones)", "TabBtns: at (98 + 106*bus, 5) through 10080").Masked(10080),
    Row(10080, 12, 12, kC, "alpha mask of 10079", "folded into 10079").Mask(),
    Row(10081, 478, 25, kC, "bus tabs, two-bus look, bus 1 selected", "TabBtns: at its origin")
        .Cells(std::span(kTabCaptions).first(2)),
    Row(10082, 478, 25, kC, "bus tabs, two-bus look, bus 2 selected", "TabBtns: at its origin")
        .Cells(std::span(kTabCaptions).first(2)),
    Row(10083, 192, 57, kC, "talkback, listenback and link buttons",
        "TalkbackBtn, ListenbackBtn, TbLinkBtn: at the offset of the button state")
        .Cells(kTalkback),
    Row(10084, 24, 19, kC, "registered, never drawn: a plain button, off", "-"),
    Row(10085, 24, 19, kC, "registered, never drawn: a plain button, on", "-"),
    Row(10086, 41, 285, kC, "strip bottom with the talkback mark (red bar under the pan value)",
        "ChannelStripBottom: at its origin"),
    Row(10087, 41, 285, kC, "strip bottom with the listenback mark (blue bar under the pan value)",
        "ChannelStripBottom: at its origin"),
    Row(10088, 41, 285, kC, "last visible strip bottom with the talkback mark", "ChannelStripBottom: at its origin"),
    Row(10089, 41, 285, kC, "last visible strip bottom with the listenback mark", "ChannelStripBottom: at its origin"),
    // 165 wide: about one column of the talkback dialog.
    Row(10090, 165, 6, kC, "red bar heading the talkback column of the talkback dialog", "static bitmap in dialog 136"),
    Row(10091, 165, 6, kC, "blue bar heading the listenback column of the talkback dialog",
        "static bitmap in dialog 136"),
    Row(10094, 41, 74, kC, "strip top, layouts 2 and 4: trim knob and pad or phase",
        "ChannelStripTop: at its origin; TrimKnob: at (-4,-2) as its own background"),
    Row(10096, 41, 74, kC, "strip top, layout 3, even input: input level and boost, left of a pair",
        "ChannelStripTop: at its origin"),
    Row(10097, 41, 74, kC, "strip top, layout 3, odd input: input level and boost, right of a pair",
        "ChannelStripTop: at its origin"),
    Row(10101, 8, 18, kT, "drop-frame separator shape", "mask of 10102").Mask(),
    Row(10102, 8, 18, kT, "drop-frame separator colour plate", "SmpteDisplay: at (153,18) through 10101").Masked(10101),
    Row(10111, 18, 34, kC, "fader cap, input not available", "Slider: at (10, cap top) through 10003").Masked(10003),
};

// Copies the finished entries out of their builders into a plain array, in the same order. The
// length comes from kRows, so a new row needs no count changed. The copies are shallow: spans and
// texts still point at the cell arrays and string literals the rows were given.
constexpr auto MakeTable() {
  std::array<SkinEntry, std::size(kRows)> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = kRows[i].e;
  return t;
}

// Worked out at compile time, so the table is there before any code runs, including the
// initialisers of other globals. An entry's index is also the index of its image in the vectors
// handed to WriteSkinSource and the review pictures, so those vectors have to be built by walking
// this table.
constexpr auto kTable = MakeTable();

// A row in the wrong place stops the build here, where otherwise the binary search in
// FindSkinEntry could miss ids at run time. FindSkinImage depends on the same order, as skingen
// writes its array by walking this table. The test rejects an id lower than the one before it, so
// equal neighbours pass it; whoever adds a row has to see that its id is new, because a search
// returns the first of two equal entries and never reaches the second.
static_assert(std::is_sorted(kTable.begin(), kTable.end(),
                             [](const SkinEntry& a, const SkinEntry& b) { return a.id < b.id; }),
              "the table is ordered by id");

}  // namespace

// The span points at static storage, so callers may keep it, or pointers to its entries, for the
// whole run.
std::span<const SkinEntry> SkinTable() { return kTable; }

// The search gives the first entry whose id is not below the one asked for, so a hit still needs
// the equality test: 10012 lands on 10013 and gives null. An id above 10111 lands on the end,
// which is tested first because it must not be dereferenced. The id is compared at 32 bits and
// never cut down to 16, so 75536, which is 65536 + 10000, does not match 10000. The pointer
// returned refers to the table itself, so the caller has nothing to free.
const SkinEntry* FindSkinEntry(uint32_t id) {
  auto it = std::lower_bound(kTable.begin(), kTable.end(), id, [](const SkinEntry& e, uint32_t v) { return e.id < v; });
  return it != kTable.end() && it->id == id ? &*it : nullptr;
}

}  // namespace zelq
