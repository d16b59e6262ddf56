#include "web/visitor_message.h"

#include "web/intake.h"

namespace web {

namespace {

// Characters that continue a path: a data folder found right after one of them is a part of
// some other path, not its start.
bool ContinuesPath(char C) {
  return C != ' ' && C != '"' && C != '\'' && C != '[' && C != '(' && C != '\t' && C != '\n' &&
         C != '=' && C != ',' && C != ':';
}

}  // namespace

std::string VisitorMessage(std::string_view Message, std::string_view DataFolder) {
  if (DataFolder.empty()) return std::string(Message);
  std::string r;
  r.reserve(Message.size());
  std::size_t from = 0;
  for (std::size_t at = Message.find(DataFolder); at != std::string_view::npos;
       at = Message.find(DataFolder, at + 1)) {
    if (at < from || (at > 0 && ContinuesPath(Message[at - 1]))) continue;
    r.append(Message.substr(from, at - from));
    from = at + DataFolder.size();
  }
  r.append(Message.substr(from));
  return r;
}

std::string HandlerErrorText(std::string_view Message, std::string_view DataFolder,
                             std::FILE* Log) {
  if (Log != nullptr) {
    const std::string line = "forecast-server: " + OneLineText(Message) + "\n";
    std::fwrite(line.data(), 1, line.size(), Log);
    std::fflush(Log);
  }
  return VisitorMessage(Message, DataFolder);
}

}  // namespace web
