// The page speaks windows-1251: the atlas towns arrive in it (converted from DOS 866), the
// report file is written in it, and browsers send the form back in it. Inside the page layer
// texts are UTF-8, so that a visitor's letters outside the code page survive the round trip;
// every text is converted at the edges: form input on the way in, HTML, script and engine
// text on the way out.
#pragma once

#include <string>
#include <string_view>

namespace web {

// One windows-1251 byte string as UTF-8 (byte 0x98, unassigned, maps to U+0098 as browsers
// do).
std::string Cp1251ToUtf8(std::string_view Bytes);

// A submitted form value (windows-1251 bytes) as UTF-8. A browser writes a character that
// windows-1251 lacks as the reference "&#N;"; such a reference is read back as the character.
// A reference to a character the code page has is left as typed, since a browser sends those
// characters as their bytes.
std::string DecodeFormText(std::string_view Bytes);

// UTF-8 as HTML text or attribute value in windows-1251: & < > " ' become entities and
// characters outside the code page become numeric references, so the text shows as typed and
// never becomes markup.
std::string HtmlText(std::string_view Utf8);

// UTF-8 as a double-quoted JavaScript string literal that is safe inside a script element:
// everything beyond printable ASCII, and the characters that could end the literal or the
// element, are written as \uXXXX.
std::string JsStringLiteral(std::string_view Utf8);

// UTF-8 as the engine's single-byte text. Characters outside the code page become numeric
// references "&#N;", and an "&" that would itself read as such a reference becomes "&#38;",
// so an HTML consumer that keeps numeric references shows exactly what was typed.
std::string EngineText(std::string_view Utf8);

// EngineText of the longest run of leading characters whose engine text fits MaxBytes, so a
// reference is never cut in two.
std::string EngineTextPrefix(std::string_view Utf8, std::size_t MaxBytes);

}  // namespace web
