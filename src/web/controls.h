// The controls a page is made of, each at a fixed position and size in pixels, and their HTML.
// Texts are UTF-8 (see code_page.h); Render writes windows-1251 HTML.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace web {

struct TControl {
  std::string Name;
  int Left = 0, Top = 0;
  int Width = 0, Height = 0;  // 0: as wide or high as the content (labels)
  bool Visible = true;
  bool Bold = false;
  int FontSize = 10;  // points
  std::string Color;  // CSS colour, empty for the default
  bool Centred = false;

  // The inline style: absolute position and size, then the font.
  std::string Style() const;
};

// A text box of the page's own (a heading).
struct TIWRectangle : TControl {
  std::string Text;
  std::string Render() const;
};

struct TIWLabel : TControl {
  std::string Caption;
  std::string Render() const;
};

struct TIWEdit : TControl {
  std::string Text;
  std::string Render() const;
};

// The items of a chooser, never changed in place: a list of the page's own, or one that every
// page showing it shares (the atlas's lists, which would otherwise be most of a page's memory).
class TItemList {
 public:
  using value_type = std::string;
  using const_iterator = std::vector<std::string>::const_iterator;
  using iterator = const_iterator;

  TItemList() = default;
  TItemList(std::vector<std::string> Own);
  TItemList(std::initializer_list<std::string> Own);
  TItemList(std::shared_ptr<const std::vector<std::string>> Shared);

  std::size_t size() const { return List().size(); }
  bool empty() const { return List().empty(); }
  const std::string& operator[](std::size_t I) const { return List()[I]; }
  const_iterator begin() const { return List().begin(); }
  const_iterator end() const { return List().end(); }
  void clear() { Items.reset(); }
  const std::vector<std::string>& List() const;

  friend bool operator==(const TItemList& A, const std::vector<std::string>& B) {
    return A.List() == B;
  }

 private:
  std::shared_ptr<const std::vector<std::string>> Items;  // null: no items
};

// A drop-down chooser. Items are posted back by index; while no item is selected the
// no-selection text stands in as the first entry.
struct TIWComboBox : TControl {
  TItemList Items;
  int ItemIndex = -1;
  std::string NoSelectionText = "-- No Selection --";
  bool RequireSelection = true;
  bool SubmitOnChange = false;  // choosing sends the page and runs the change handler

  std::string Text() const;  // the selected item, empty when none
  // Takes a posted index; anything that is not one of the offered entries changes nothing.
  void Post(const std::string& Value);
  std::string Render() const;
};

struct TIWButton : TControl {
  std::string Caption;
  std::string Hint;
  std::string Render() const;
};

struct TIWURL : TControl {
  std::string Caption;
  std::string URL;
  bool NewWindow = true;
  std::string Render() const;
};

struct TIWMemo : TControl {
  std::vector<std::string> Lines;
  std::string Render() const;
};

}  // namespace web
