/*
 * Turns a page's controls into HTML elements and reads a chooser's posted index back into its
 * selection. A Render joins the control's id, the inline style that Style builds from the shared
 * base fields, and its own texts, passed through HtmlText on the way into the markup. The index a
 * chooser writes as an option's value is the one Post later takes, so the items must keep their
 * order in between.
 */
#include "web/controls.h"

#include <utility>

#include "web/code_page.h"

namespace web {

namespace {

std::string Px(int V) { return std::to_string(V) + "px"; }

std::string Id(const TControl& C) { return "id=\"" + HtmlText(C.Name) + "\""; }

}  // namespace

TItemList::TItemList(std::vector<std::string> Own)
    : Items(std::make_shared<const std::vector<std::string>>(std::move(Own))) {}

// The elements of an initializer list are const, so the strings are copied here, not moved.
TItemList::TItemList(std::initializer_list<std::string> Own)
    : Items(std::make_shared<const std::vector<std::string>>(Own)) {}

TItemList::TItemList(std::shared_ptr<const std::vector<std::string>> Shared)
    : Items(std::move(Shared)) {}

// A default-made or cleared list holds a null pointer. The static empty vector still gives callers
// a valid reference, and lets begin() and end() come from the same vector.
const std::vector<std::string>& TItemList::List() const {
  static const std::vector<std::string> none;
  return Items ? *Items : none;
}

// With Left 10, Top 20, no width or height and the default font this gives
// "position:absolute;left:10px;top:20px;font-size:10pt".
std::string TControl::Style() const {
  std::string s = "position:absolute;left:" + Px(Left) + ";top:" + Px(Top);
  if (Width > 0) s += ";width:" + Px(Width);
  if (Height > 0) s += ";height:" + Px(Height);
  s += ";font-size:" + std::to_string(FontSize) + "pt";
  if (Bold) s += ";font-weight:bold";
  if (!Color.empty()) s += ";color:" + Color;
  if (Centred) s += ";text-align:center";
  // A hidden control is still written into the page, so a hidden form field is still posted.
  if (!Visible) s += ";display:none";
  return "style=\"" + HtmlText(s) + "\"";
}

std::string TIWRectangle::Render() const {
  return "<div " + Id(*this) + " class=\"iw\" " + Style() + ">" + HtmlText(Text) + "</div>\n";
}

std::string TIWLabel::Render() const {
  return "<span " + Id(*this) + " class=\"iw\" " + Style() + ">" + HtmlText(Caption) +
         "</span>\n";
}

std::string TIWEdit::Render() const {
  return "<input type=\"text\" " + Id(*this) + " name=\"" + HtmlText(Name) + "\" class=\"iw\" " +
         Style() + " value=\"" + HtmlText(Text) + "\">\n";
}

std::string TIWComboBox::Text() const {
  // The index is checked on each call because Items can be replaced by a shorter list while
  // ItemIndex stays.
  if (ItemIndex < 0 || ItemIndex >= static_cast<int>(Items.size())) return {};
  return Items[static_cast<std::size_t>(ItemIndex)];
}

void TIWComboBox::Post(const std::string& Value) {
  if (Value == "-1") {
    // Only offered while nothing is selected, so it can only confirm that state.
    if (!RequireSelection || ItemIndex < 0) ItemIndex = -1;
    return;
  }
  // Nine digits make at most 999999999, which fits an int, so the sum below cannot overflow.
  if (Value.empty() || Value.size() > 9) return;
  int index = 0;
  for (char c : Value) {
    if (c < '0' || c > '9') return;
    index = index * 10 + (c - '0');
  }
  // With three items "2" selects the last one, while "3" leaves the former selection.
  if (index < static_cast<int>(Items.size())) ItemIndex = index;
}

std::string TIWComboBox::Render() const {
  std::string r = "<select " + Id(*this) + " name=\"" + HtmlText(Name) + "\" class=\"iw\" " +
                  Style();
  if (SubmitOnChange) r += " onchange=\"IWChange(this)\"";
  r += ">";
  // Once an item is chosen and a selection is required, this entry is left out, so the choice can
  // be changed but not undone.
  if (ItemIndex < 0 || !RequireSelection)
    r += "<option value=\"-1\"" + std::string(ItemIndex < 0 ? " selected" : "") + ">" +
         HtmlText(NoSelectionText) + "</option>";
  for (std::size_t i = 0; i < Items.size(); ++i)
    r += "<option value=\"" + std::to_string(i) + "\"" +
         (static_cast<int>(i) == ItemIndex ? " selected" : "") + ">" + HtmlText(Items[i]) +
         "</option>";
  return r + "</select>\n";
}

std::string TIWButton::Render() const {
  return "<input type=\"submit\" " + Id(*this) + " name=\"" + HtmlText(Name) + "\" class=\"iw\" " +
         Style() + " value=\"" + HtmlText(Caption) + "\" title=\"" + HtmlText(Hint) + "\">\n";
}

std::string TIWURL::Render() const {
  std::string r = "<a " + Id(*this) + " class=\"iw\" " + Style() + " href=\"" + HtmlText(URL) + "\"";
  if (NewWindow) r += " target=\"_blank\" rel=\"noopener\"";
  return r + ">" + HtmlText(Caption) + "</a>\n";
}

std::string TIWMemo::Render() const {
  std::string text;
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    if (i > 0) text += "\n";
    text += Lines[i];
  }
  // Not a form field: the messages are the page's to show, not the visitor's to send back.
  return "<textarea " + Id(*this) + " class=\"iw\" " + Style() + " readonly>" + HtmlText(text) +
         "</textarea>\n";
}

}  // namespace web
