// The resource tables of a program: what LoadString, LoadIcon, LoadBitmap,
// LoadMenu, LoadAccelerators and the dialog functions find.
//
// A program defines its tables in one source file of its own executable and
// registers them before main runs:
//
//   static zelq::ResourceRegistrar resources([] {
//     zelq::ResourceTables t;
//     t.strings[32773] = "Quit Dorvel";
//     t.menus[133] = {{{"&File", {{"Save Preset...", 32775}, zelq::MenuItem::Separator()}}}};
//     t.accelerators[134] = {{FVIRTKEY | FCONTROL, 'C', 57634}};
//     t.dialogs[102] = {"Tavelorn", WS_POPUP | WS_CAPTION, 0, 0, 178, 201};
//     t.dialogs[102].menuId = 133;
//     return t;
//   });
//
// Text is UTF-8.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "win32/user.h"

namespace zelq {

// One control of a dialog template. WS_CHILD is implied.
struct DialogItem {
  DialogItem() = default;
  DialogItem(std::string className, std::string text, int id, DWORD style, int x, int y, int cx, int cy,
             DWORD exStyle = 0)
      : className(std::move(className)),
        text(std::move(text)),
        id(id),
        style(style),
        x(x),
        y(y),
        cx(cx),
        cy(cy),
        exStyle(exStyle) {}

  std::string className;  // a registered window class: a standard control's or the program's own
  std::string text;
  int id = 0;
  DWORD style = WS_VISIBLE;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units unless the template says pixels
  DWORD exStyle = 0;
};

struct DialogTemplate {
  DialogTemplate() = default;
  DialogTemplate(std::string caption, DWORD style, int x, int y, int cx, int cy, std::vector<DialogItem> items = {})
      : caption(std::move(caption)), style(style), x(x), y(y), cx(cx), cy(cy), items(std::move(items)) {}

  std::string caption;
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // the client area
  std::string fontName = "MS Sans Serif";
  int pointSize = 8;
  int menuId = 0;         // a menu bar from the menu table, 0 for none
  std::string className;  // empty: the standard dialog class
  bool pixels = false;    // coordinates in pixels instead of dialog units
  std::vector<DialogItem> items;
};

// A menu item: a command, a popup with its items, or a separator.
struct MenuItem {
  MenuItem(std::string text, UINT id, UINT flags = 0) : text(std::move(text)), id(id), flags(flags) {}
  MenuItem(std::string text, std::vector<MenuItem> items, UINT flags = 0)
      : text(std::move(text)), flags(flags | MF_POPUP), items(std::move(items)) {}
  static MenuItem Separator() { return MenuItem("", 0, MF_SEPARATOR); }

  std::string text;
  UINT id = 0;
  UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_SEPARATOR, MF_POPUP
  std::vector<MenuItem> items;
};
struct MenuTemplate {
  std::vector<MenuItem> items;
};

// Pixels 0xAARRGGBB, top-down, not premultiplied.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  // With no pixels: makes them at each load. A program with many images,
  // few of them shown at once, registers them without copying them all.
  std::function<std::vector<uint32_t>()> make = nullptr;
};

struct ResourceTables {
  std::map<UINT, std::string> strings;
  std::map<UINT, DialogTemplate> dialogs;
  std::map<UINT, MenuTemplate> menus;
  std::map<UINT, std::vector<ACCEL>> accelerators;
  std::map<UINT, Image> icons;
  std::map<UINT, Image> bitmaps;
};

// Adds the tables to a module (the program's own for NULL); an id given again
// replaces the earlier entry.
void RegisterResources(const ResourceTables& tables, HINSTANCE module = nullptr);
// Forgets every resource of the module.
void ClearResources(HINSTANCE module = nullptr);
// A module of its own, with no resources yet (for a library or a test).
HINSTANCE CreateResourceModule();

// Registers tables from a static object, before main.
class ResourceRegistrar {
 public:
  explicit ResourceRegistrar(const std::function<ResourceTables()>& build, HINSTANCE module = nullptr);
};

// Lookups behind the Load functions; null when missing. Pointers stay valid
// until the module's tables change.
const DialogTemplate* FindDialog(HINSTANCE module, UINT id);
const MenuTemplate* FindMenu(HINSTANCE module, UINT id);
const std::vector<ACCEL>* FindAccelerators(HINSTANCE module, UINT id);
const std::string* FindString(HINSTANCE module, UINT id);
const Image* FindIcon(HINSTANCE module, UINT id);
const Image* FindBitmap(HINSTANCE module, UINT id);

// The id of a resource name given as MAKEINTRESOURCE(id) or "#id"; 0 otherwise.
UINT ResourceId(LPCSTR name);
UINT ResourceId(LPCWSTR name);

}  // namespace zelq
