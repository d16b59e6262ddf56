// The interpretation text store on any file: every key starts with "@" and ends without a
// blank, every key finds the text of its first key line, and a text never runs into the next
// key line.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "report/text_store.h"

namespace {

constexpr int MaxKeysWritten = 64;

bool IsKeyLine(const std::string& L) { return !L.empty() && L[0] == '@'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view text = fuzz::AsText(Data, Size);
  const std::string path = fuzz::WriteFile("text_store", "QuorelProgress.txt", text);

  report::TText_Interp store;
  FUZZ_CHECK(store.LoadFromFile(path));
  FUZZ_CHECK(store.FileName == path);

  // The lines are the bytes of the file less their line ends.
  std::size_t bytes = 0;
  for (const std::string& l : store.Lines) {
    FUZZ_CHECK(l.find('\r') == std::string::npos && l.find('\n') == std::string::npos);
    bytes += l.size();
  }
  std::size_t breaks = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
      ++breaks;
  std::size_t crlf = 0;
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '\r' && text[i + 1] == '\n') ++crlf;
  FUZZ_CHECK(bytes + breaks + crlf == text.size());

  int keyLines = 0;
  for (const std::string& l : store.Lines) keyLines += IsKeyLine(l);
  FUZZ_CHECK(store.Index.Count() == keyLines);

  for (int i = 0; i < store.Index.Count(); ++i) {
    const std::string& key = store.Index.Items(i).Text;
    const double value = store.Index.Items(i).Value;
    FUZZ_CHECK(!key.empty() && key[0] == '@');
    FUZZ_CHECK(key.back() != ' ');
    FUZZ_CHECK(value >= 1 && value <= static_cast<double>(store.Lines.size()));
    const std::string& keyLine = store.Lines[static_cast<std::size_t>(value) - 1];
    FUZZ_CHECK(keyLine.starts_with(key));
    FUZZ_CHECK(keyLine.find_first_not_of(' ', key.size()) == std::string::npos);

    // The first key line with this key answers.
    const int found = store.FindKey(key);
    FUZZ_CHECK(found >= 1 && found <= value);
    FUZZ_CHECK(store.Lines[static_cast<std::size_t>(found) - 1].starts_with(key));

    if (i >= MaxKeysWritten) continue;
    std::vector<std::string> dest{"kept"};
    FUZZ_CHECK(store.WriteText(key, dest));
    FUZZ_CHECK(dest.size() >= 4 && dest[0] == "kept" && dest[1].empty() &&
               dest[2] == "</b></b>" && dest.back() == "<br>");
    for (std::size_t j = 3; j + 1 < dest.size(); ++j) {
      FUZZ_CHECK(!IsKeyLine(dest[j]));
      FUZZ_CHECK(dest[j] == store.Lines[static_cast<std::size_t>(found) + j - 3]);
    }
    const std::size_t next = static_cast<std::size_t>(found) + dest.size() - 4;
    FUZZ_CHECK(next == store.Lines.size() || IsKeyLine(store.Lines[next]));
  }

  // A text that is no key line answers false and leaves Dest alone.
  std::vector<std::string> dest{"kept"};
  FUZZ_CHECK(store.FindKey("no key") == -1);
  FUZZ_CHECK(!store.WriteText("no key", dest) && dest.size() == 1);

  // Loading a file that is gone keeps the lines and rebuilds the same index.
  const std::vector<std::string> lines = store.Lines;
  const int keys = store.Index.Count();
  FUZZ_CHECK(store.LoadFromFile(path + ".missing"));
  FUZZ_CHECK(store.Lines == lines && store.Index.Count() == keys);
  return 0;
}
