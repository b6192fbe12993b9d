// The tree view: items under items, expanding, one selection, and check
// boxes (TVS_CHECKBOXES) as state images 1 (empty) and 2 (checked).
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "controls_list.h"
#include "zelq/ansi.h"

namespace zelq::controls {
namespace {

// Keeps a tree of items in a map from id to node and shows it as a flat list of rows. VisibleItems
// walks the expanded nodes into that list; Layout and Parts turn a row into rectangles, which
// painting, hit testing and TVM_GETITEMRECT share, so what is drawn is what is hit. Selection
// changes by mouse, key or message go through Select, which asks the parent first and tells it
// afterwards. Parent handlers can change the tree or destroy the control, so code that goes on
// after a notification asks alive() and looks items up again by id.
constexpr int kIndent = 19;
constexpr int kBox = 13;

// Item handles are numbers never reused in the process, so a stale handle or
// another tree's finds nothing.
using ItemId = uintptr_t;
// Stands both for the hidden root node and for no item: Item() answers null for it, and as a
// handle it is null.
constexpr ItemId kRootId = 0;
// Shared by the trees of the process, whatever their thread, hence atomic. Relaxed order is
// enough, because only the uniqueness of the number matters.
std::atomic<ItemId> g_nextItem{0x1000};

ItemId IdOf(HTREEITEM item) { return reinterpret_cast<ItemId>(item); }
HTREEITEM HandleOf(ItemId id) { return reinterpret_cast<HTREEITEM>(id); }

struct Node {
  ItemId id = 0;
  ItemId parent = kRootId;
  // In display order. These are ids, not pointers; the nodes themselves belong to the map.
  std::vector<ItemId> children;
  std::u16string text;
  LPARAM param = 0;
  // Never holds TVIS_SELECTED. The selection lives in selected_ alone, and StateOf adds the bit
  // when the state is read.
  UINT state = 0;
  int image = 0, selectedImage = 0, childrenFlag = 0;
};

class TreeView : public Control {
 public:
  // The root must exist before the first message, since Root() and Insert dereference it without a
  // check.
  TreeView(HWND window, const CREATESTRUCTA&) : Control(window) { nodes_[kRootId] = std::make_unique<Node>(); }

  void Destroyed() override {
    Control::Destroyed();
    nodes_.clear();
  }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_DESTROY:
        // The quiet form sends no TVN_DELETEITEM. The root node stays, so messages that arrive
        // before Destroyed still find an empty tree.
        DeleteSubtree(kRootId, true);
        return 0;
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
      case TVM_INSERTITEMA:
        return lParam ? reinterpret_cast<LRESULT>(Insert(*reinterpret_cast<const TVINSERTSTRUCTA*>(lParam))) : 0;
      case TVM_INSERTITEMW:
        return lParam ? reinterpret_cast<LRESULT>(Insert(*reinterpret_cast<const TVINSERTSTRUCTW*>(lParam))) : 0;
      case TVM_DELETEITEM:
        return Delete(IdOf(reinterpret_cast<HTREEITEM>(lParam)));
      case TVM_GETITEMA:
        return lParam ? GetItem(*reinterpret_cast<TVITEMA*>(lParam)) : FALSE;
      case TVM_GETITEMW:
        return lParam ? GetItem(*reinterpret_cast<TVITEMW*>(lParam)) : FALSE;
      case TVM_SETITEMA:
        return lParam ? SetItem(*reinterpret_cast<const TVITEMA*>(lParam)) : FALSE;
      case TVM_SETITEMW:
        return lParam ? SetItem(*reinterpret_cast<const TVITEMW*>(lParam)) : FALSE;
      case TVM_GETITEMSTATE: {
        Node* n = Item(IdOf(reinterpret_cast<HTREEITEM>(wParam)));
        return n ? static_cast<LRESULT>(StateOf(*n) & static_cast<UINT>(lParam)) : 0;
      }
      case TVM_GETCOUNT:
        // The hidden root is not counted.
        return static_cast<LRESULT>(nodes_.size() - 1);
      case TVM_GETNEXTITEM:
        return reinterpret_cast<LRESULT>(
            HandleOf(Next(static_cast<UINT>(wParam), IdOf(reinterpret_cast<HTREEITEM>(lParam)))));
      case TVM_SELECTITEM:
        if (wParam != TVGN_CARET) return FALSE;
        return Select(IdOf(reinterpret_cast<HTREEITEM>(lParam)), TVC_UNKNOWN) ? TRUE : FALSE;
      case TVM_EXPAND:
        // The low two bits hold the action: 1 collapses, 2 expands, 3 toggles. Higher flag bits
        // are dropped, and Expand refuses 0.
        return Expand(IdOf(reinterpret_cast<HTREEITEM>(lParam)), static_cast<UINT>(wParam) & 3) ? TRUE : FALSE;
      case TVM_ENSUREVISIBLE:
        return EnsureVisible(IdOf(reinterpret_cast<HTREEITEM>(lParam))) ? TRUE : FALSE;
      case TVM_GETVISIBLECOUNT:
        return Layout(0).visibleRows();
      case TVM_GETINDENT:
        return kIndent;
      case TVM_GETITEMHEIGHT:
        return RowHeight();
      case TVM_GETITEMRECT: {
        if (!lParam) return FALSE;
        // The caller passes the handle in the same memory that receives the rectangle, so it must
        // be read before the result is written.
        ItemId id = IdOf(*reinterpret_cast<HTREEITEM*>(lParam));
        RECT r;
        if (!ItemRect(id, wParam != 0, &r)) return FALSE;
        *reinterpret_cast<RECT*>(lParam) = r;
        return TRUE;
      }
      case TVM_HITTEST: {
        if (!lParam) return 0;
        auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
        info->hItem = HandleOf(HitTest(info->pt, &info->flags));
        return reinterpret_cast<LRESULT>(info->hItem);
      }
      case WM_LBUTTONDOWN:
        MouseDown({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
      case WM_LBUTTONDBLCLK:
        DoubleClick({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
      case WM_RBUTTONDOWN:
        Notify(NM_RCLICK);
        return 0;
      case WM_MOUSEWHEEL:
        // A turn away from the user goes up 3 rows and a turn towards the user goes down 3,
        // whatever the size of the delta.
        Scroll(static_cast<SHORT>(HIWORD(wParam)) > 0 ? -3 : 3);
        return 0;
      case WM_KEYDOWN:
        KeyDown(static_cast<UINT>(wParam));
        return 0;
    }
    return Answer(message, wParam, lParam);
  }

 private:
  bool checkboxes() const { return (style() & TVS_CHECKBOXES) != 0; }

  // Null for the root and for stale or foreign handles. The pointer stays good while other items
  // are inserted, but not once its own item is deleted.
  Node* Item(ItemId id) {
    if (id == kRootId) return nullptr;
    auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : it->second.get();
  }
  Node& Root() { return *nodes_[kRootId]; }

  UINT StateOf(const Node& n) const { return n.state | (n.id == selected_ ? TVIS_SELECTED : 0); }

  template <class Insertion>
  HTREEITEM Insert(const Insertion& ins) {
    ItemId parentId = ins.hParent == TVI_ROOT || !ins.hParent ? kRootId : IdOf(ins.hParent);
    if (parentId != kRootId && !Item(parentId)) return nullptr;
    Node& parentNode = *nodes_[parentId];
    auto node = std::make_unique<Node>();
    node->id = g_nextItem.fetch_add(1, std::memory_order_relaxed);
    node->parent = parentId;
    const auto& item = ins.item;
    if (item.mask & TVIF_TEXT) node->text = ItemText(item.pszText);
    if (item.mask & TVIF_PARAM) node->param = item.lParam;
    if (item.mask & TVIF_IMAGE) node->image = item.iImage;
    if (item.mask & TVIF_SELECTEDIMAGE) node->selectedImage = item.iSelectedImage;
    if (item.mask & TVIF_CHILDREN) node->childrenFlag = item.cChildren;
    // New items start with the empty box. The caller's state is merged afterwards, so a state
    // image within its mask replaces this one.
    if (checkboxes()) node->state = INDEXTOSTATEIMAGEMASK(1);
    if (item.mask & TVIF_STATE)
      node->state = (node->state & ~item.stateMask) | (item.state & item.stateMask & ~static_cast<UINT>(TVIS_SELECTED));
    auto& kids = parentNode.children;
    // The end is the default: TVI_LAST, a null hInsertAfter and a handle that is not a child of
    // this parent all append.
    size_t at = kids.size();
    if (ins.hInsertAfter == TVI_FIRST) {
      at = 0;
    } else if (ins.hInsertAfter == TVI_SORT) {
      // Goes after names that are smaller or equal ignoring case, so equal names keep their order
      // of insertion: "b" among "A", "B", "C" lands at index 2. The scan stops at the first larger
      // name, so it relies on the siblings being sorted already.
      at = 0;
      while (at < kids.size() && CompareNoCase(nodes_[kids[at]]->text, node->text) <= 0) ++at;
    } else if (ins.hInsertAfter != TVI_LAST && ins.hInsertAfter) {
      auto it = std::find(kids.begin(), kids.end(), IdOf(ins.hInsertAfter));
      if (it != kids.end()) at = static_cast<size_t>(it - kids.begin()) + 1;
    }
    // Read before the node is moved into the map, which leaves this pointer null.
    ItemId id = node->id;
    kids.insert(kids.begin() + static_cast<std::ptrdiff_t>(at), id);
    nodes_[id] = std::move(node);
    Redraw();
    return HandleOf(id);
  }

  // Removes the item and everything under it (the root: every item).
  LRESULT Delete(ItemId id) {
    // TVI_ROOT is a special handle value, not a key of the map, so it is turned into the root's
    // id.
    if (id == IdOf(TVI_ROOT) || id == kRootId) id = kRootId;
    if (id != kRootId && !Item(id)) return FALSE;
    DeleteSubtree(id, false);
    // Clears the selection if its item was deleted, with no selection notification and no
    // replacement item.
    if (selected_ && !Item(selected_)) selected_ = 0;
    // Fewer rows may remain than the scroll position assumes: a top_ of 8 with 5 rows left becomes
    // 4. The inner max keeps the upper bound at 0 for an empty tree, as std::clamp needs.
    top_ = std::clamp(top_, 0, std::max(0, static_cast<int>(VisibleItems().size()) - 1));
    Redraw();
    return TRUE;
  }

  void DeleteSubtree(ItemId id, bool quiet) {
    auto it = nodes_.find(id);
    if (it == nodes_.end()) return;
    // A copy, because each child removes itself from its parent's list while this loop runs.
    std::vector<ItemId> kids = it->second->children;
    for (ItemId k : kids) DeleteSubtree(k, quiet);
    if (id == kRootId) {
      // The root node itself is kept, so the tree can take new items afterwards.
      it->second->children.clear();
      return;
    }
    Node& n = *it->second;
    // Sent while the item is still in the map, so the parent can still query it. Children go
    // before their parent, so the deepest items are reported first.
    if (!quiet && alive()) {
      NMTREEVIEWA nm{};
      nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
      nm.itemOld.hItem = HandleOf(id);
      nm.itemOld.lParam = n.param;
      Notify(&nm.hdr, TVN_DELETEITEMA);
    }
    auto parent = nodes_.find(n.parent);
    if (parent != nodes_.end()) {
      auto& siblings = parent->second->children;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
    }
    nodes_.erase(id);
  }

  template <class Record>
  LRESULT GetItem(Record& item) {
    Node* n = Item(IdOf(item.hItem));
    if (!n) return FALSE;
    if (item.mask & TVIF_TEXT) CopyOut(n->text, item.pszText, item.cchTextMax);
    if (item.mask & TVIF_PARAM) item.lParam = n->param;
    if (item.mask & TVIF_STATE) item.state = StateOf(*n) & item.stateMask;
    if (item.mask & TVIF_IMAGE) item.iImage = n->image;
    if (item.mask & TVIF_SELECTEDIMAGE) item.iSelectedImage = n->selectedImage;
    // Real children win over the caller's flag. The flag counts only while there are none, which
    // lets an application announce children before inserting them.
    if (item.mask & TVIF_CHILDREN) item.cChildren = n->children.empty() ? n->childrenFlag : 1;
    return TRUE;
  }

  template <class Record>
  LRESULT SetItem(const Record& item) {
    Node* n = Item(IdOf(item.hItem));
    if (!n) return FALSE;
    if (item.mask & TVIF_TEXT) n->text = ItemText(item.pszText);
    if (item.mask & TVIF_PARAM) n->param = item.lParam;
    if (item.mask & TVIF_STATE) {
      // The selected bit cannot be set this way, since that would bypass the notifications of
      // Select. Other bits change only within the mask: state 0x1020 with mask 0xF000 and value
      // 0x2000 becomes 0x2020.
      UINT mask = item.stateMask & ~static_cast<UINT>(TVIS_SELECTED);
      n->state = (n->state & ~mask) | (item.state & mask);
    }
    if (item.mask & TVIF_IMAGE) n->image = item.iImage;
    if (item.mask & TVIF_SELECTEDIMAGE) n->selectedImage = item.iSelectedImage;
    if (item.mask & TVIF_CHILDREN) n->childrenFlag = item.cChildren;
    Redraw();
    return TRUE;
  }

  ItemId Sibling(ItemId id, int step) {
    Node* n = Item(id);
    if (!n) return 0;
    auto& kids = nodes_[n->parent]->children;
    auto it = std::find(kids.begin(), kids.end(), id);
    if (it == kids.end()) return 0;
    // Signed, so that one step back from the first child gives -1 and not a huge index.
    std::ptrdiff_t at = (it - kids.begin()) + step;
    return at < 0 || at >= static_cast<std::ptrdiff_t>(kids.size()) ? 0 : kids[static_cast<size_t>(at)];
  }

  ItemId Next(UINT code, ItemId id) {
    std::vector<ItemId> visible;
    switch (code) {
      case TVGN_ROOT:
        return Root().children.empty() ? 0 : Root().children.front();
      case TVGN_NEXT:
        return Sibling(id, 1);
      case TVGN_PREVIOUS:
        return Sibling(id, -1);
      case TVGN_PARENT: {
        Node* n = Item(id);
        // A top-level item's parent is kRootId, which the caller sees as a null handle.
        return n ? n->parent : 0;
      }
      case TVGN_CHILD: {
        Node* n = id == kRootId || id == IdOf(TVI_ROOT) ? &Root() : Item(id);
        return n && !n->children.empty() ? n->children.front() : 0;
      }
      case TVGN_CARET:
        return selected_;
      case TVGN_FIRSTVISIBLE:
        visible = VisibleItems();
        return top_ < static_cast<int>(visible.size()) ? visible[static_cast<size_t>(top_)] : 0;
      case TVGN_LASTVISIBLE:
        visible = VisibleItems();
        // The last row of the expanded tree, even when it is scrolled out of the window.
        return visible.empty() ? 0 : visible.back();
      case TVGN_NEXTVISIBLE:
      case TVGN_PREVIOUSVISIBLE: {
        visible = VisibleItems();
        auto it = std::find(visible.begin(), visible.end(), id);
        if (it == visible.end()) return 0;
        if (code == TVGN_NEXTVISIBLE) return it + 1 == visible.end() ? 0 : *(it + 1);
        return it == visible.begin() ? 0 : *(it - 1);
      }
    }
    return 0;
  }

  // Items shown (their parents expanded), top to bottom.
  std::vector<ItemId> VisibleItems() {
    std::vector<ItemId> out;
    // Filled in reverse so that the first child is popped first. With A open over a1 and a2,
    // followed by B, the output is A, a1, a2, B.
    std::vector<ItemId> stack(Root().children.rbegin(), Root().children.rend());
    while (!stack.empty()) {
      ItemId id = stack.back();
      stack.pop_back();
      out.push_back(id);
      Node& n = *nodes_[id];
      if (n.state & TVIS_EXPANDED) stack.insert(stack.end(), n.children.rbegin(), n.children.rend());
    }
    return out;
  }

  int Depth(ItemId id) {
    int d = 0;
    // Counts the ancestors below the root, so top-level items have depth 0.
    for (Node* n = Item(id); n && n->parent != kRootId; n = Item(n->parent)) ++d;
    return d;
  }

  bool Select(ItemId id, UINT action) {
    if (id != 0 && !Item(id)) return false;
    // Selecting the current item again scrolls it into view but sends no notifications.
    if (id == selected_) {
      if (id) EnsureVisible(id);
      return true;
    }
    NMTREEVIEWA nm{};
    nm.action = action;
    Describe(selected_, &nm.itemOld);
    Describe(id, &nm.itemNew);
    // A nonzero answer from the parent vetoes the change, before anything has been altered.
    if (Notify(&nm.hdr, TVN_SELCHANGINGA)) return false;
    // The handler may have destroyed the control or deleted the very item about to be selected.
    if (!alive() || (id && !Item(id))) return false;
    selected_ = id;
    if (id) EnsureVisible(id);
    Redraw();
    NMTREEVIEWA done{};
    done.action = action;
    // The description taken before the change is reused, since the old item may be gone by now.
    // The new item is described again so that its state includes TVIS_SELECTED.
    done.itemOld = nm.itemOld;
    Describe(id, &done.itemNew);
    Notify(&done.hdr, TVN_SELCHANGEDA);
    return true;
  }

  void Describe(ItemId id, TVITEMA* item) {
    Node* n = Item(id);
    if (!n) return;
    item->mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    item->hItem = HandleOf(id);
    item->lParam = n->param;
    item->state = StateOf(*n);
    item->stateMask = 0xFFFF;
  }

  bool Expand(ItemId id, UINT how) {
    Node* n = Item(id);
    if (!n) return false;
    bool open = (n->state & TVIS_EXPANDED) != 0;
    bool want = how == TVE_EXPAND ? true : how == TVE_COLLAPSE ? false : !open;
    if (how != TVE_EXPAND && how != TVE_COLLAPSE && how != TVE_TOGGLE) return false;
    if (want == open) return true;
    n->state = want ? n->state | TVIS_EXPANDED : n->state & ~static_cast<UINT>(TVIS_EXPANDED);
    // Closing a branch over the selection moves the selection to the closed item, so that it does
    // not stay on a hidden row. EnsureVisible opens only the ancestors of that item, so this does
    // not open the branch again.
    if (!want && selected_ && IsUnder(selected_, id)) Select(id, TVC_UNKNOWN);
    Redraw();
    return true;
  }

  bool IsUnder(ItemId item, ItemId ancestor) {
    for (Node* n = Item(item); n; n = Item(n->parent))
      if (n->parent == ancestor) return true;
    return false;
  }

  bool EnsureVisible(ItemId id) {
    Node* n = Item(id);
    if (!n) return false;
    // Opens the ancestors but not the item itself. This must come before VisibleItems, otherwise
    // the search below could miss the item and give a row past the end.
    for (Node* p = Item(n->parent); p; p = Item(p->parent)) p->state |= TVIS_EXPANDED;
    std::vector<ItemId> visible = VisibleItems();
    auto it = std::find(visible.begin(), visible.end(), id);
    int row = static_cast<int>(it - visible.begin());
    ListView v = Layout(static_cast<int>(visible.size()));
    top_ = v.TopShowing(row, static_cast<int>(visible.size()));
    Redraw();
    return true;
  }

  int RowHeight() const { return std::max(LineHeight(window()) + 3, kBox + 3); }

  ListView Layout(int count) const {
    ListView v;
    v.area = client();
    v.itemHeight = RowHeight();
    v.top = top_;
    // The bar appears when there are more items than whole rows: a height of 100 with rows of 16
    // holds 6, so the seventh item brings it. The max treats a window shorter than a row as
    // holding one.
    v.scrollBar = count > std::max(1, (v.area.bottom - v.area.top) / v.itemHeight);
    return v;
  }

  // Where the parts of a row lie, from the left: indent, button, check box, text.
  struct RowParts {
    // The button and box stay empty rectangles when the row has none, and an empty rectangle
    // contains no point, so hit testing passes over them.
    RECT row, button, box, text;
  };
  RowParts Parts(ItemId id, int rowIndex, const ListView& v) {
    RowParts p{};
    p.row = v.ItemRect(rowIndex);
    int x = p.row.left + 2 + Depth(id) * kIndent;
    bool rootButtons = (style() & TVS_LINESATROOT) != 0;
    // Top-level items get a button column only with TVS_LINESATROOT. At depth 2 with button and
    // check box, the text starts at 2 + 38 + 19 + 16 = 75 pixels from the row's left edge.
    if ((style() & TVS_HASBUTTONS) && (Depth(id) > 0 || rootButtons)) {
      p.button = {x, p.row.top, x + kIndent, p.row.bottom};
      x += kIndent;
    }
    if (checkboxes()) {
      int y = p.row.top + (p.row.bottom - p.row.top - kBox) / 2;
      p.box = {x, y, x + kBox, y + kBox};
      x += kBox + 3;
    }
    Node* n = Item(id);
    int w = n ? TextWidth(window(), n->text) : 0;
    p.text = {x, p.row.top, x + w + 4, p.row.bottom};
    return p;
  }

  bool ItemRect(ItemId id, bool textOnly, RECT* out) {
    if (!Item(id)) return false;
    std::vector<ItemId> visible = VisibleItems();
    auto it = std::find(visible.begin(), visible.end(), id);
    // An item under a collapsed parent has no row and therefore no rectangle.
    if (it == visible.end()) return false;
    ListView v = Layout(static_cast<int>(visible.size()));
    RowParts p = Parts(id, static_cast<int>(it - visible.begin()), v);
    *out = textOnly ? p.text : p.row;
    return true;
  }

  ItemId HitTest(POINT pt, UINT* flags) {
    std::vector<ItemId> visible = VisibleItems();
    ListView v = Layout(static_cast<int>(visible.size()));
    *flags = TVHT_NOWHERE;
    int row = v.ItemAt(pt, static_cast<int>(visible.size()), false);
    if (row < 0) return 0;
    ItemId id = visible[static_cast<size_t>(row)];
    RowParts p = Parts(id, row, v);
    // What lies left of the text but in neither part counts as indent, including the 3 pixels
    // between box and text.
    if (PtInRect(&p.box, pt))
      *flags = TVHT_ONITEMSTATEICON;
    else if (PtInRect(&p.button, pt))
      *flags = TVHT_ONITEMBUTTON;
    else if (PtInRect(&p.text, pt))
      *flags = TVHT_ONITEMLABEL;
    else if (pt.x < p.text.left)
      *flags = TVHT_ONITEMINDENT;
    else
      *flags = TVHT_ONITEMRIGHT;
    return id;
  }

  void ToggleCheck(ItemId id) {
    Node* n = Item(id);
    if (!n || !checkboxes()) return;
    UINT image = (n->state & TVIS_STATEIMAGEMASK) >> 12;
    // State 2 goes to 1 and anything else, 0 included, goes to 2. State 0x1020 becomes 0x2020,
    // with the expanded bit untouched.
    n->state = (n->state & ~static_cast<UINT>(TVIS_STATEIMAGEMASK)) | INDEXTOSTATEIMAGEMASK(image == 2 ? 1 : 2);
    Redraw();
  }

  void MouseDown(POINT pt) {
    if (GetFocus() != window()) SetFocus(window());
    if (!alive()) return;
    std::vector<ItemId> visible = VisibleItems();
    ListView v = Layout(static_cast<int>(visible.size()));
    if (int bar = ScrollBarHit(v, pt, static_cast<int>(visible.size()))) {
      // A code of 1 or -1 scrolls by one row; otherwise bar / 2 gives the sign and number of
      // pages, so -2 goes up one page.
      Scroll(bar == -1 || bar == 1 ? bar : bar / 2 * v.visibleRows());
      return;
    }
    UINT flags = 0;
    ItemId id = HitTest(pt, &flags);
    if (!id) return;
    if (flags == TVHT_ONITEMSTATEICON) {
      // The parent hears of the click first and may take it over.
      if (Notify(NM_CLICK) || !alive()) return;
      ToggleCheck(id);
      return;
    }
    if (flags == TVHT_ONITEMBUTTON) {
      // The button opens or closes without selecting the item and without NM_CLICK.
      Expand(id, TVE_TOGGLE);
      return;
    }
    // Beside the label, a click selects only with TVS_FULLROWSELECT.
    if (flags == TVHT_ONITEMLABEL || (style() & TVS_FULLROWSELECT)) Select(id, TVC_BYMOUSE);
    if (alive()) Notify(NM_CLICK);
  }

  void DoubleClick(POINT pt) {
    UINT flags = 0;
    ItemId id = HitTest(pt, &flags);
    // A nonzero answer means that the parent has dealt with the double-click. If its handler
    // deleted the item, the calls below find nothing and do nothing.
    if (Notify(NM_DBLCLK) || !alive() || !id) return;
    if (flags == TVHT_ONITEMLABEL) Expand(id, TVE_TOGGLE);
    // The second of two quick clicks arrives as a double-click, so it has to toggle here too, or
    // the pair would count as one.
    if (flags == TVHT_ONITEMSTATEICON) ToggleCheck(id);
  }

  void Scroll(int rows) {
    int count = static_cast<int>(VisibleItems().size());
    top_ = std::clamp(top_ + rows, 0, Layout(count).MaxTop(count));
    Redraw();
  }

  void KeyDown(UINT key) {
    NMTVKEYDOWN nk{};
    nk.wVKey = static_cast<WORD>(key);
    Notify(&nk.hdr, TVN_KEYDOWN);
    if (!alive()) return;
    // Taken after the notification, because the parent may have changed the tree while handling
    // it.
    std::vector<ItemId> visible = VisibleItems();
    if (visible.empty()) return;
    auto it = std::find(visible.begin(), visible.end(), selected_);
    // Without a selected row this is -1, and Up or Down then selects the first row.
    int at = it == visible.end() ? -1 : static_cast<int>(it - visible.begin());
    int last = static_cast<int>(visible.size()) - 1;
    // Clamped, so a step past either end stays on the first or last row.
    auto go = [&](int row) { Select(visible[static_cast<size_t>(std::clamp(row, 0, last))], TVC_BYKEYBOARD); };
    Node* n = Item(selected_);
    switch (key) {
      case VK_UP:
        go(at < 0 ? 0 : at - 1);
        break;
      case VK_DOWN:
        go(at < 0 ? 0 : at + 1);
        break;
      case VK_HOME:
        go(0);
        break;
      case VK_END:
        go(last);
        break;
      case VK_PRIOR:
        // Moves one row less than a page, which keeps a row of context: from row 20 with 10 rows
        // showing, Page Up goes to 11 and Page Down to 29.
        go(at - Layout(last + 1).visibleRows() + 1);
        break;
      case VK_NEXT:
        go(at + Layout(last + 1).visibleRows() - 1);
        break;
      case VK_LEFT:
        // Left closes an open item, otherwise it climbs to the parent. The root is excluded, since
        // selecting id 0 would clear the selection.
        if (n && (n->state & TVIS_EXPANDED) && !n->children.empty())
          Expand(selected_, TVE_COLLAPSE);
        else if (n && n->parent != kRootId)
          Select(n->parent, TVC_BYKEYBOARD);
        break;
      case VK_RIGHT:
        if (n && !n->children.empty()) {
          if (!(n->state & TVIS_EXPANDED))
            Expand(selected_, TVE_EXPAND);
          else
            Select(n->children.front(), TVC_BYKEYBOARD);
        }
        break;
      case VK_SPACE:
        if (n) ToggleCheck(selected_);
        break;
    }
  }

  void FocusChanged(bool gained) override { Notify(gained ? NM_SETFOCUS : NM_KILLFOCUS); }

  void Paint(HDC dc) override {
    RECT r = client();
    FillColor(dc, r, COLOR_WINDOW);
    std::vector<ItemId> visible = VisibleItems();
    ListView v = Layout(static_cast<int>(visible.size()));
    RECT items = v.itemsArea();
    SaveDC(dc);
    // Keeps long labels and the last partial row off the scroll bar. The clip is undone by
    // RestoreDC before the bar is painted, or the bar itself would be cut away.
    IntersectClipRect(dc, items.left, items.top, items.right, items.bottom);
    // One row beyond the whole ones, for the part of a row showing at the bottom.
    int end = std::min(static_cast<int>(visible.size()), top_ + v.visibleRows() + 1);
    bool showSelection = focused() || (style() & TVS_SHOWSELALWAYS);
    for (int row = top_; row < end; ++row) {
      ItemId id = visible[static_cast<size_t>(row)];
      Node& n = *nodes_[id];
      RowParts p = Parts(id, row, v);
      if (!IsRectEmpty(&p.button) && (!n.children.empty() || n.childrenFlag > 0)) {
        int cx = (p.button.left + p.button.right) / 2, cy = (p.button.top + p.button.bottom) / 2;
        RECT b{cx - 4, cy - 4, cx + 5, cy + 5};
        FillColor(dc, b, COLOR_WINDOW);
        DrawFrame(dc, b, COLOR_3DSHADOW);
        COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
        DrawHLine(dc, cx - 2, cx + 3, cy, ink);
        // The upright stroke turns the minus of an open item into the plus of a closed one.
        if (!(n.state & TVIS_EXPANDED)) DrawVLine(dc, cx, cy - 2, cy + 3, ink);
      }
      if (checkboxes()) {
        UINT image = (n.state & TVIS_STATEIMAGEMASK) >> 12;
        // Items inserted before the style was set have image 0: their box space is reserved but
        // nothing is drawn in it.
        if (image > 0) {
          DrawBevel(dc, p.box, Edge::kSunken);
          RECT in = p.box;
          InflateRect(&in, -2, -2);
          FillColor(dc, in, enabled() ? COLOR_WINDOW : COLOR_3DFACE);
          if (image == 2) DrawCheckMark(dc, in, GetSysColor(enabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        }
      }
      bool selected = id == selected_ && showSelection;
      // Without the focus, the selection shows only with TVS_SHOWSELALWAYS, and then in the face
      // colour.
      if (selected) FillColor(dc, p.text, focused() ? COLOR_HIGHLIGHT : COLOR_3DFACE);
      RECT label = p.text;
      label.left += 2;
      COLORREF color = GetSysColor(!enabled()              ? COLOR_GRAYTEXT
                                   : selected && focused() ? COLOR_HIGHLIGHTTEXT
                                                           : COLOR_WINDOWTEXT);
      DrawLabel(dc, window(), n.text, label, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, true, color);
      if (selected && focused()) DrawDottedFocus(dc, p.text);
    }
    RestoreDC(dc, -1);
    if (v.scrollBar) PaintScrollBar(dc, v, static_cast<int>(visible.size()));
  }

  // Owns the nodes, the root under kRootId among them. An id listed in some node's children must
  // have an entry here, since VisibleItems dereferences it unchecked.
  std::map<ItemId, std::unique_ptr<Node>> nodes_;
  ItemId selected_ = 0;
  // An index into VisibleItems, not an item, so expanding or deleting above it changes which item
  // is on top.
  int top_ = 0;
};

}  // namespace

WNDPROC TreeViewProc() { return ControlProc<TreeView>; }

}  // namespace zelq::controls
