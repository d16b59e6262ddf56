/*
 * Converts text between windows-1251 bytes and the UTF-8 used inside the page layer, one code
 * point at a time. On the way in, ByteToCode and AppendUtf8 turn bytes into UTF-8; on the way out,
 * NextCode reads a code point, CodeToByte looks for its byte, and AppendReference writes a numeric
 * reference when there is none. ReadReference recognises references for both sides: DecodeFormText
 * resolves them, while EngineText keeps typed ones literal. The only thing the functions share is
 * the constant HighHalf table.
 */
#include "web/code_page.h"

#include <array>
#include <cstdint>

namespace web {

namespace {

// Indexed by the byte minus 0x80, so the order of the entries is the mapping itself: byte 0xA8 is
// entry 40, which holds 0x0401. CodeToByte searches the same table for the way back.
constexpr std::array<char16_t, 128> HighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

char32_t ByteToCode(unsigned char B) { return B < 0x80 ? B : HighHalf[B - 0x80]; }

// The byte of a code point, or -1 when windows-1251 lacks it.
int CodeToByte(char32_t C) {
  if (C < 0x80) return static_cast<int>(C);
  // This shortcut relies on the last 64 entries of HighHalf running from 0x0410 to 0x044F without
  // a gap: 0x0416 gives 0xC6.
  if (C >= 0x0410 && C <= 0x044F) return static_cast<int>(C - 0x0410 + 0xC0);
  for (std::size_t i = 0; i < HighHalf.size(); ++i)
    if (HighHalf[i] == C) return static_cast<int>(0x80 + i);
  return -1;
}

// The size of C decides the length: U+00E9 takes two bytes, 0xC0 | 3 = 0xC3 and 0x80 | 0x29 =
// 0xA9. C must not exceed 0x10FFFF, which DecodeFormText checks for the numbers it reads from
// references.
void AppendUtf8(std::string& Out, char32_t C) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | (C >> 6));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    Out += static_cast<char>(0xE0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (C >> 18));
    Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

// Decodes the code point at Pos and advances Pos. A malformed sequence yields U+FFFD for its
// first byte; the page layer's own texts are always well formed.
char32_t NextCode(std::string_view S, std::size_t& Pos) {
  const unsigned char b = static_cast<unsigned char>(S[Pos]);
  int extra = 0;
  char32_t c = 0;
  if (b < 0x80) {
    ++Pos;
    return b;
  } else if ((b & 0xE0) == 0xC0) {
    extra = 1;
    c = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2;
    c = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3;
    c = b & 0x07;
  } else {
    ++Pos;
    return 0xFFFD;
  }
  // The last byte of the sequence sits at Pos + extra and must lie inside S. A cut-off sequence
  // still consumes one byte, so the callers' loops move forward and end.
  if (Pos + static_cast<std::size_t>(extra) >= S.size()) {
    ++Pos;
    return 0xFFFD;
  }
  for (int i = 1; i <= extra; ++i) {
    const unsigned char n = static_cast<unsigned char>(S[Pos + i]);
    // A continuation byte has 10 as its top two bits. On a mismatch only the lead byte is
    // consumed, so a character that starts at the offending byte is still decoded.
    if ((n & 0xC0) != 0x80) {
      ++Pos;
      return 0xFFFD;
    }
    c = (c << 6) | (n & 0x3F);
  }
  Pos += static_cast<std::size_t>(extra) + 1;
  return c;
}

// A numeric character reference "&#N;" or "&#xH;" at Pos: its code point and length.
bool ReadReference(std::string_view S, std::size_t Pos, char32_t& Code, std::size_t& Length) {
  // The shortest reference, such as "&#1;", has four characters, so after this check S[Pos + 2]
  // and S[Pos + 3] can be read.
  if (Pos + 3 >= S.size() || S[Pos] != '&' || S[Pos + 1] != '#') return false;
  std::size_t i = Pos + 2;
  const bool hex = S[i] == 'x' || S[i] == 'X';
  if (hex) ++i;
  const std::size_t digitsFrom = i;
  std::uint32_t value = 0;
  // Reading at most eight digits keeps value from overflowing, as eight hex digits fill exactly 32
  // bits. A ninth digit stands where the ";" must be, so the text is then no reference.
  for (; i < S.size() && i - digitsFrom < 8; ++i) {
    const char ch = S[i];
    int d;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (hex && ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else if (hex && ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    else break;
    value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
  }
  if (i == digitsFrom || i >= S.size() || S[i] != ';') return false;
  // Code is the number as written, zero and surrogates included; a caller that wants a character
  // must check it with IsScalarValue.
  Code = value;
  Length = i + 1 - Pos;
  return true;
}

bool IsScalarValue(char32_t C) { return C > 0 && C <= 0x10FFFF && (C < 0xD800 || C > 0xDFFF); }

void AppendReference(std::string& Out, char32_t C) {
  Out += "&#";
  Out += std::to_string(static_cast<std::uint32_t>(C));
  Out += ';';
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view Bytes) {
  std::string r;
  r.reserve(Bytes.size());
  for (char ch : Bytes) AppendUtf8(r, ByteToCode(static_cast<unsigned char>(ch)));
  return r;
}

std::string DecodeFormText(std::string_view Bytes) {
  std::string r;
  r.reserve(Bytes.size());
  for (std::size_t i = 0; i < Bytes.size();) {
    char32_t code;
    std::size_t length;
    // "&#233;" passes all three tests and becomes one character. "&#1040;" has a byte of its own
    // and "&#55296;" is a surrogate, so both go to the else branch and are copied byte by byte.
    if (ReadReference(Bytes, i, code, length) && IsScalarValue(code) && CodeToByte(code) < 0) {
      AppendUtf8(r, code);
      i += length;
    } else {
      AppendUtf8(r, ByteToCode(static_cast<unsigned char>(Bytes[i])));
      ++i;
    }
  }
  return r;
}

std::string HtmlText(std::string_view Utf8) {
  std::string r;
  r.reserve(Utf8.size());
  for (std::size_t i = 0; i < Utf8.size();) {
    const char32_t c = NextCode(Utf8, i);
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      case '\'': r += "&#39;"; break;
      default: {
        const int b = CodeToByte(c);
        // Zero counts as found, since code point 0 has byte 0; only -1 means that the code page
        // lacks c.
        if (b >= 0) r += static_cast<char>(b);
        else AppendReference(r, c);
      }
    }
  }
  return r;
}

std::string JsStringLiteral(std::string_view Utf8) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string r = "\"";
  auto unit = [&](unsigned u) {
    r += "\\u";
    r += Hex[(u >> 12) & 15];
    r += Hex[(u >> 8) & 15];
    r += Hex[(u >> 4) & 15];
    r += Hex[u & 15];
  };
  for (std::size_t i = 0; i < Utf8.size();) {
    const char32_t c = NextCode(Utf8, i);
    const bool plain = c >= 0x20 && c < 0x7F && c != '"' && c != '\'' && c != '\\' && c != '<' &&
                       c != '>' && c != '&' && c != '/';
    if (plain) {
      r += static_cast<char>(c);
    } else if (c < 0x10000) {
      unit(static_cast<unsigned>(c));
    } else {
      const char32_t v = c - 0x10000;
      unit(0xD800 + static_cast<unsigned>(v >> 10));
      unit(0xDC00 + static_cast<unsigned>(v & 0x3FF));
    }
  }
  r += '"';
  return r;
}

std::string EngineText(std::string_view Utf8) {
  std::string r;
  r.reserve(Utf8.size());
  for (std::size_t i = 0; i < Utf8.size();) {
    char32_t ref;
    std::size_t length;
    // Only the "&" is replaced; the rest follows as ordinary characters, so "&#60;" becomes
    // "&#38;#60;". An "&" that opens no numeric reference falls through and stays a single byte.
    if (Utf8[i] == '&' && ReadReference(Utf8, i, ref, length)) {
      r += "&#38;";
      ++i;
      continue;
    }
    const char32_t c = NextCode(Utf8, i);
    const int b = CodeToByte(c);
    if (b >= 0) r += static_cast<char>(b);
    else AppendReference(r, c);
  }
  return r;
}

std::string EngineTextPrefix(std::string_view Utf8, std::size_t MaxBytes) {
  std::string r;
  for (std::size_t i = 0; i < Utf8.size();) {
    std::size_t next = i;
    NextCode(Utf8, next);
    // Encoding a character alone can differ from encoding it in context only for an "&"
    // that opens a reference, which the whole text decides.
    std::string piece = EngineText(Utf8.substr(i, next - i));
    char32_t ref;
    std::size_t length;
    if (Utf8[i] == '&' && ReadReference(Utf8, i, ref, length)) piece = "&#38;";
    // Stopping at the first piece that does not fit, even if a later one would, keeps the result a
    // prefix. With MaxBytes 5, "x&#60;" yields "x", because 1 + 5 bytes are too many.
    if (r.size() + piece.size() > MaxBytes) break;
    r += piece;
    i = next;
  }
  return r;
}

}  // namespace web
