// What a visitor reads of a failure. The messages of the readers and writers name files by
// the path the server opened them with; a visitor learns where the service is installed from
// none of them, so the data folder is taken out and the file is named as it is inside it,
// while the server's log keeps the message whole.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace web {

// Message with every path inside DataFolder (ending with "/") written from the data folder
// on: "Cannot open file \"/srv/data/towns.nd\"" reads "Cannot open file \"towns.nd\"". Only a
// path that starts where a word starts is taken, so a folder "/" leaves inner slashes alone.
std::string VisitorMessage(std::string_view Message, std::string_view DataFolder);

// The failure of a visitor's request: Message goes to Log as one line of the server's log,
// and its visitor's text is returned.
std::string HandlerErrorText(std::string_view Message, std::string_view DataFolder,
                             std::FILE* Log = stderr);

}  // namespace web
