/*
 * Holds a file of keyed paragraphs in memory and copies one paragraph out by its key. LoadFromFile
 * splits the bytes into Lines and records in Index where the text of a key begins; WriteText asks
 * FindKey for that place and copies up to the next key line. Index holds positions in Lines, so it
 * must be rebuilt whenever Lines changes.
 */
#include "report/text_store.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/errors.h"

namespace report {

std::vector<std::string> SplitLines(std::string_view Text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '\r' && Text[i] != '\n') continue;
    lines.emplace_back(Text.substr(start, i - start));
    // Skipping the LF of a CR LF pair keeps the pair from adding an empty line between two lines.
    if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < Text.size()) lines.emplace_back(Text.substr(start));
  return lines;
}

bool TText_Interp::LoadFromFile(const std::string& Name) {
  FileName = Name;
  std::error_code ec;
  if (std::filesystem::exists(Name, ec)) {
    std::ifstream in(Name, std::ios::binary);
    if (!in || std::filesystem::is_directory(Name, ec)) throw core::EInOutError("Cannot open file \"" + Name + "\"");
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw core::EInOutError("Cannot read file \"" + Name + "\"");
    Lines = SplitLines(bytes);
  }
  Index.Clear();
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    const std::string& line = Lines[i];
    if (line.empty() || line[0] != '@') continue;
    std::size_t end = line.size();
    while (end > 0 && line[end - 1] == ' ') --end;
    // The one-based number of the key line is also the zero-based position of the line after it: a
    // key at Lines[0] is stored as 1, and its text starts at Lines[1].
    Index.Add(line.substr(0, end), 0, static_cast<double>(i + 1), 0);
  }
  return true;
}

int TText_Interp::FindKey(std::string_view Key) const {
  for (int i = 0; i < Index.Count(); ++i)
    if (Index.Items(i).Text == Key) return static_cast<int>(Index.Items(i).Value);
  return -1;
}

bool TText_Interp::WriteText(std::string_view Key, std::vector<std::string>& Dest) const {
  const int a = FindKey(Key);
  if (a == -1) return false;
  Dest.emplace_back();
  Dest.emplace_back("</b></b>");
  for (std::size_t i = static_cast<std::size_t>(a); i < Lines.size(); ++i) {
    if (!Lines[i].empty() && Lines[i][0] == '@') break;
    Dest.push_back(Lines[i]);
  }
  Dest.emplace_back("<br>");
  return true;
}

}  // namespace report
