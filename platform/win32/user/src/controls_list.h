// The item list behind list boxes and combo boxes, and the drawing of a
// list of items with a simple scroll bar.
#pragma once
#include <string>
#include <vector>

#include "controls_internal.h"

namespace zelq::controls {

// Items with their data and the single selection. Indexes are ints as the
// messages carry them; errors are LB_ERR (== CB_ERR).
class ListModel {
 public:
  explicit ListModel(bool sorted) : sorted_(sorted) {}

  int count() const { return static_cast<int>(items_.size()); }
  bool valid(int index) const { return index >= 0 && index < count(); }
  // Sorted lists keep their order without regard to case.
  int Add(std::u16string text);
  // -1 appends; LB_ERR past the end.
  int Insert(int index, std::u16string text);
  // The count left, LB_ERR for a bad index. The selection follows its item.
  int Delete(int index);
  void Clear();
  // The first item after `start` (-1: from the top), wrapping, that starts
  // with (or equals) the text without regard to case; LB_ERR when none.
  int Find(int start, const std::u16string& text, bool exact) const;

  const std::u16string& text(int index) const { return items_[static_cast<size_t>(index)].text; }
  LPARAM data(int index) const { return items_[static_cast<size_t>(index)].data; }
  void set_data(int index, LPARAM data) { items_[static_cast<size_t>(index)].data = data; }

  int selection() const { return selection_; }
  // -1 clears; false (nothing changed) for an index out of range.
  bool Select(int index);

 private:
  struct Item {
    std::u16string text;
    LPARAM data = 0;
  };
  bool sorted_;
  std::vector<Item> items_;
  int selection_ = -1;
};

// The item messages list boxes and combo boxes share, in their LB_ form:
// adding, inserting, deleting, finding, text and data, the selection's
// index. True when `message` was one of them, with its answer.
bool HandleItemMessage(ListModel& model, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// Geometry of a list drawn in `area` with rows of `itemHeight` from `top`.
struct ListView {
  RECT area{};
  int itemHeight = 13;
  int top = 0;
  bool scrollBar = false;  // drawn at the right of the area

  int visibleRows() const;
  RECT itemsArea() const;
  RECT ItemRect(int index) const;
  // The item at a point of the items area; -1 outside the rows. Points above
  // or below clamp to the first or last visible row when `clamp`.
  int ItemAt(POINT p, int count, bool clamp) const;
  // The largest top that still fills the view.
  int MaxTop(int count) const;
  // A top that shows `index`.
  int TopShowing(int index, int count) const;
};

// Draws the items, the highlighted one (with a focus frame when `focused`)
// and the scroll bar when the view has one.
void PaintList(HDC dc, HWND window, const ListModel& model, const ListView& view, int highlighted, bool focused,
               bool enabled);

// The scroll bar alone, for `count` rows.
void PaintScrollBar(HDC dc, const ListView& view, int count);

// Where a click on the scroll bar goes: -1 up a row, +1 down a row, -2/+2 a
// page; 0 when the point is not on the bar.
int ScrollBarHit(const ListView& view, POINT p, int count);

}  // namespace zelq::controls
