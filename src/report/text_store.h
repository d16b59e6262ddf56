// The interpretation texts: a file of key lines ("@" in the first column) each followed by the
// paragraph that interprets the events with that key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/containers.h"

namespace report {

class TText_Interp {
 public:
  // Always true: a missing file leaves the store as it was (empty for a new store), so the
  // report simply carries no event texts.
  bool LoadFromFile(const std::string& FileName);
  // The line number of the first text line of Key, -1 when the store lacks it.
  int FindKey(std::string_view Key) const;
  // Appends an empty line, "</b></b>", the key's text lines and "<br>" to Dest.
  bool WriteText(std::string_view Key, std::vector<std::string>& Dest) const;

  std::string FileName;
  std::vector<std::string> Lines;
  core::TVoskDoubleAndStringList Index;  // Text = key, Value = line number of its text
};

// The store of one request, with the times of the first and last sample of its search.
class TReport : public TText_Interp {
 public:
  double StartT = 0.0;
  double EndT = 0.0;
};

// Splits a file's bytes into lines ending at CR, LF or CR LF; the last line needs no end.
std::vector<std::string> SplitLines(std::string_view Text);

}  // namespace report
