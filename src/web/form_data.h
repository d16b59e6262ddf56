// The body of a submitted form (application/x-www-form-urlencoded), decoded to the bytes the
// browser encoded; turning them into text is the code page's business.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace web {

// Name -> value, both as raw bytes; a name given twice keeps its first value.
using TFormValues = std::map<std::string, std::string, std::less<>>;

TFormValues ParseFormBody(std::string_view Body);

// "%XX" becomes its byte and "+" a blank; a "%" without two hex digits stays as it is.
std::string DecodeFormComponent(std::string_view S);

}  // namespace web
