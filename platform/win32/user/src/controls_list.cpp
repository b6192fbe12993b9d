// The list model and list drawing shared by list boxes and combo boxes.
#include "controls_list.h"

#include <algorithm>

#include "zelq/text.h"

namespace zelq::controls {

// Keeps the rows and the single selection of a list, and works out and paints the rows and a
// scroll bar drawn by hand. HandleItemMessage turns LB_ messages into ListModel calls, while
// ListView converts between row numbers and pixels from its area, top row and item height. Model
// and view do not know each other, so callers pass the item count in and keep the top row in
// range, for which TopShowing gives a clamped value. PaintScrollBar and ScrollBarHit work out the
// thumb separately and must change together. Sorted adding places a text after its equals.
int ListModel::Add(std::u16string text) {
  if (!sorted_) return Insert(-1, std::move(text));
  auto at = std::upper_bound(items_.begin(), items_.end(), text,
                             [](const std::u16string& t, const Item& i) { return CompareNoCase(t, i.text) < 0; });
  return Insert(static_cast<int>(at - items_.begin()), std::move(text));
}

// Takes the position as given, even in a sorted list; -1 appends, and an index equal to the count
// is valid too.
int ListModel::Insert(int index, std::u16string text) {
  if (index < -1 || index > count()) return LB_ERR;
  if (index == -1) index = count();
  items_.insert(items_.begin() + index, Item{std::move(text), 0});
  // The selection stays with its item: with row 2 selected, an insertion at 2 moves it to 3. No
  // selection (-1) is below every index and stays.
  if (selection_ >= index) ++selection_;
  return index;
}

int ListModel::Delete(int index) {
  if (!valid(index)) return LB_ERR;
  items_.erase(items_.begin() + index);
  // Deleting the selected row leaves nothing selected, not its neighbour. With row 4 selected,
  // deleting row 1 moves the selection to 3.
  if (selection_ == index)
    selection_ = -1;
  else if (selection_ > index)
    --selection_;
  return count();
}

void ListModel::Clear() {
  items_.clear();
  selection_ = -1;
}

int ListModel::Find(int start, const std::u16string& text, bool exact) const {
  int n = count();
  if (n == 0) return LB_ERR;
  // The search begins after `start`, wraps round and tries `start` itself last: 5 items and start
  // 3 give the order 4, 0, 1, 2, 3. A start out of range begins at 0.
  int from = start < 0 || start >= n ? 0 : start + 1;
  for (int k = 0; k < n; ++k) {
    int i = (from + k) % n;
    const std::u16string& t = items_[static_cast<size_t>(i)].text;
    if (exact ? EqualsNoCase(t, text) : StartsWithNoCase(t, text)) return i;
  }
  return LB_ERR;
}

// -1 clears the selection; any other index out of range is refused and the old selection stays.
bool ListModel::Select(int index) {
  if (index != -1 && !valid(index)) return false;
  selection_ = index;
  return true;
}

// Answers false, with *result untouched, for a message it does not handle, so the caller can go on
// with it.
bool HandleItemMessage(ListModel& model, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The signed cast lets -1 arrive as -1, which Insert takes as append and Find as start from the
  // top.
  int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  switch (message) {
    case LB_ADDSTRING:
      *result = model.Add(FromAnsiText(reinterpret_cast<LPCSTR>(lParam)));
      return true;
    case LB_INSERTSTRING:
      *result = model.Insert(index, FromAnsiText(reinterpret_cast<LPCSTR>(lParam)));
      return true;
    case LB_DELETESTRING:
      *result = model.Delete(index);
      return true;
    case LB_RESETCONTENT:
      model.Clear();
      *result = 0;
      return true;
    case LB_GETCOUNT:
      *result = model.count();
      return true;
    case LB_GETCURSEL:
      *result = model.selection() < 0 ? LB_ERR : model.selection();
      return true;
    // No size comes with this message, so the buffer must hold the length from LB_GETTEXTLEN plus
    // a terminator.
    case LB_GETTEXT:
      *result = model.valid(index) ? CopyOut(model.text(index), reinterpret_cast<LPSTR>(lParam), -1) : LB_ERR;
      return true;
    case LB_GETTEXTLEN:
      *result = model.valid(index) ? static_cast<LRESULT>(ToAnsiText(model.text(index)).size()) : LB_ERR;
      return true;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      *result = lParam
                    ? model.Find(index, FromAnsiText(reinterpret_cast<LPCSTR>(lParam)), message == LB_FINDSTRINGEXACT)
                    : LB_ERR;
      return true;
    case LB_GETITEMDATA:
      *result = model.valid(index) ? model.data(index) : LB_ERR;
      return true;
    case LB_SETITEMDATA:
      if (!model.valid(index)) {
        *result = LB_ERR;
        return true;
      }
      model.set_data(index, lParam);
      *result = LB_OKAY;
      return true;
  }
  return false;
}

// ---------------------------------------------------------------- view

RECT ListView::itemsArea() const {
  RECT r = area;
  if (scrollBar) r.right -= GetSystemMetrics(SM_CXVSCROLL);
  return r;
}

// Counts whole rows only, and at least one: a height of 50 with 16-pixel items gives 3.
int ListView::visibleRows() const {
  RECT r = itemsArea();
  return std::max(1, static_cast<int>((r.bottom - r.top) / std::max(1, itemHeight)));
}

RECT ListView::ItemRect(int index) const {
  RECT r = itemsArea();
  int y = r.top + (index - top) * itemHeight;
  return {r.left, y, r.right, y + itemHeight};
}

// With `clamp`, a point outside gives the nearest visible row and x is ignored, provided there are
// items. Without it, a point outside, below the last item or in a partly visible bottom row gives
// -1.
int ListView::ItemAt(POINT p, int count, bool clamp) const {
  RECT r = itemsArea();
  if (count <= 0) return -1;
  int row;
  if (p.y < r.top) {
    if (!clamp) return -1;
    row = 0;
  } else {
    row = static_cast<int>((p.y - r.top) / std::max(1, itemHeight));
    if (row >= visibleRows()) {
      if (!clamp) return -1;
      row = visibleRows() - 1;
    }
  }
  int index = top + row;
  if (index >= count) return clamp ? count - 1 : -1;
  if (!clamp && (p.x < r.left || p.x >= r.right)) return -1;
  return index;
}

int ListView::MaxTop(int count) const { return std::max(0, count - visibleRows()); }

// Moves the top row as little as possible: from top 0 with 3 visible rows, index 5 of 10 gives 3,
// showing rows 3 to 5. The clamp also corrects a top left too large after deletions.
int ListView::TopShowing(int index, int count) const {
  int t = top;
  if (index < t) t = index;
  if (index >= t + visibleRows()) t = index - visibleRows() + 1;
  return std::clamp(t, 0, MaxTop(count));
}

namespace {

RECT BarRect(const ListView& view) {
  RECT r = view.area;
  r.left = r.right - GetSystemMetrics(SM_CXVSCROLL);
  return r;
}

}  // namespace

void PaintScrollBar(HDC dc, const ListView& view, int count) {
  RECT bar = BarRect(view);
  int w = bar.right - bar.left;
  FillColor(dc, bar, COLOR_3DLIGHT);
  // The buttons are squares as high as the bar is wide.
  RECT up{bar.left, bar.top, bar.right, bar.top + w}, down{bar.left, bar.bottom - w, bar.right, bar.bottom};
  for (const RECT* b : {&up, &down}) {
    FillColor(dc, *b, COLOR_3DFACE);
    DrawBevel(dc, *b, Edge::kRaised);
  }
  COLORREF arrow = GetSysColor(COLOR_BTNTEXT);
  int cx = bar.left + w / 2;
  // Four rows of 1, 3, 5 and 7 pixels form each arrow, built downwards for the upper button and
  // upwards for the lower.
  for (int i = 0; i < 4; ++i) {
    DrawHLine(dc, cx - i, cx + i + 1, up.top + w / 2 - 2 + i, arrow);
    DrawHLine(dc, cx - i, cx + i + 1, down.bottom - w / 2 + 1 - i, arrow);
  }
  int track = (down.top - up.bottom);
  int rows = view.visibleRows();
  if (count <= rows || track <= 8) return;
  // A track of 100 with 5 of 20 rows visible gives a thumb of 25. Top runs from 0 to 15 and moves
  // it by 0 to 75, so the last position ends exactly at the track's end.
  int thumb = std::max(8, track * rows / count);
  int y = up.bottom + (track - thumb) * view.top / std::max(1, count - rows);
  RECT t{bar.left, y, bar.right, y + thumb};
  FillColor(dc, t, COLOR_3DFACE);
  DrawBevel(dc, t, Edge::kRaised);
}

void PaintList(HDC dc, HWND window, const ListModel& model, const ListView& view, int highlighted, bool focused,
               bool enabled) {
  RECT items = view.itemsArea();
  SaveDC(dc);
  IntersectClipRect(dc, items.left, items.top, items.right, items.bottom);
  // One row more than fits whole is drawn, so a partly visible last row shows; the clipping cuts
  // it off.
  int last = std::min(model.count(), view.top + view.visibleRows() + 1);
  for (int i = view.top; i < last; ++i) {
    RECT r = view.ItemRect(i);
    bool selected = i == highlighted;
    if (selected) FillColor(dc, r, COLOR_HIGHLIGHT);
    RECT text = r;
    text.left += 2;
    COLORREF color = GetSysColor(!enabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    // Passing true avoids the embossed look, so disabled rows are plain grey.
    DrawLabel(dc, window, model.text(i), text, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS, true,
              color);
    if (selected && focused) DrawDottedFocus(dc, r);
  }
  // The clipping to the rows must end first, or the scroll bar beside them would be cut away.
  RestoreDC(dc, -1);
  if (view.scrollBar) PaintScrollBar(dc, view, model.count());
}

// Answers -1 or 1 for the arrow buttons, -2 or 2 for the track before or after the thumb, and 0
// for the thumb, a miss or a list with nothing to scroll. With the track from 16 to 116, 5 of 20
// rows visible and top 3, the thumb covers 31 to 55, so y = 20 gives -2 and y = 60 gives 2.
int ScrollBarHit(const ListView& view, POINT p, int count) {
  if (!view.scrollBar) return 0;
  RECT bar = BarRect(view);
  if (!PtInRect(&bar, p)) return 0;
  int w = bar.right - bar.left;
  if (p.y < bar.top + w) return -1;
  if (p.y >= bar.bottom - w) return 1;
  int rows = view.visibleRows();
  int track = bar.bottom - bar.top - 2 * w;
  if (count <= rows || track <= 0) return 0;
  int thumb = std::max(8, track * rows / count);
  int y = bar.top + w + (track - thumb) * view.top / std::max(1, count - rows);
  if (p.y < y) return -2;
  if (p.y >= y + thumb) return 2;
  return 0;
}

}  // namespace zelq::controls
