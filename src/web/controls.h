// The controls a page is made of, each at a fixed position and size in pixels, and their HTML.
// Texts are UTF-8 (see code_page.h); Render writes windows-1251 HTML.
#pragma once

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

// A drop-down chooser. Items are posted back by index; while no item is selected the
// no-selection text stands in as the first entry.
struct TIWComboBox : TControl {
  std::vector<std::string> Items;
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
