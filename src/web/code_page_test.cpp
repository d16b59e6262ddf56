/*
 * Checks the conversions of code_page.h with literal bytes on both sides, so a result is compared
 * with known output and not only with its own inverse. The first test sends single bytes through
 * decoding and both encoders; the later ones take form input, HTML, script and engine text in
 * turn, with the byte limit last. The final test covers ParseFormBody, the step that yields the
 * raw bytes DecodeFormText works on.
 */
#include "web/code_page.h"

#include <gtest/gtest.h>

#include "web/form_data.h"

namespace web {
namespace {

// "Ёлка" in windows-1251 and UTF-8.
const std::string YolkaBytes = "\xA8\xEB\xEA\xE0";
const std::string YolkaUtf8 = "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0";

TEST(CodePage, EveryByteSurvivesTheRoundTripThroughTheFormAndThePage) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    // HtmlText writes these five as entities, so they cannot come back as the same byte.
    if (byte == "&" || byte == "<" || byte == ">" || byte == "\"" || byte == "'") continue;
    EXPECT_EQ(HtmlText(DecodeFormText(byte)), byte) << b;
    EXPECT_EQ(EngineText(DecodeFormText(byte)), byte) << b;
  }
}

TEST(CodePage, FormInputDecodesTheBrowsersReferencesForCharactersOutsideTheCodePage) {
  struct {
    std::string Posted, Utf8;
  } cases[] = {
      {YolkaBytes, YolkaUtf8},
      {"Jos&#233;", "Jos\xC3\xA9"},              // é is not in windows-1251
      {"&#x1F600;", "\xF0\x9F\x98\x80"},          // nor is an emoji
      {"&#1040;", "&#1040;"},                     // А is: a browser sends its byte, so typed
      {"&#60;b&#62;", "&#60;b&#62;"},             // typed as text, never markup
      {"&#;&#x;&#233&#55296;", "&#;&#x;&#233&#55296;"},  // not references, or a surrogate
      {"a+b%26", "a+b%26"},                       // the form layer decodes these, not this one
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeFormText(c.Posted), c.Utf8) << c.Posted;
}

TEST(CodePage, HtmlTextEscapesMarkupAndWritesReferencesOutsideTheCodePage) {
  EXPECT_EQ(HtmlText("<b>&\"x'</b>"), "&lt;b&gt;&amp;&quot;x&#39;&lt;/b&gt;");
  EXPECT_EQ(HtmlText("Jos\xC3\xA9 " + YolkaUtf8), "Jos&#233; " + YolkaBytes);
  EXPECT_EQ(HtmlText("&#233;"), "&amp;#233;");
}

TEST(CodePage, JsStringLiteralCannotEndTheLiteralOrTheScript) {
  EXPECT_EQ(JsStringLiteral("List index out of bounds (2)"), "\"List index out of bounds (2)\"");
  // The input ends with U+2028 and U+1F600 in UTF-8, which covers a line separator and a surrogate
  // pair. The "!--" may stay as it is because the "<" before it is escaped.
  const std::string js = JsStringLiteral("a\"b'c\\d</script><!--\n\xE2\x80\xA8\xF0\x9F\x98\x80");
  EXPECT_EQ(js,
            "\"a\\u0022b\\u0027c\\u005Cd\\u003C\\u002Fscript\\u003E\\u003C!--\\u000A\\u2028"
            "\\uD83D\\uDE00\"");
}

TEST(CodePage, EngineTextKeepsWhatWasTypedReadableByAReferenceAwareConsumer) {
  EXPECT_EQ(EngineText("Jos\xC3\xA9 & " + YolkaUtf8), "Jos&#233; & " + YolkaBytes);
  // A typed reference must not turn into the character it names.
  EXPECT_EQ(EngineText("&#60;"), "&#38;#60;");
  // A named entity is not a numeric reference, so its "&" is left alone.
  EXPECT_EQ(EngineText("&amp;"), "&amp;");
}

TEST(CodePage, EngineTextPrefixNeverCutsAReference) {
  const std::string e = "\xC3\xA9";  // é, 6 bytes as "&#233;"
  EXPECT_EQ(EngineTextPrefix(std::string(300, 'a'), 255), std::string(255, 'a'));
  // The reference would bring 252 bytes to 258, so it is dropped whole; in the next case 249 + 6
  // is exactly 255, and only the "b" is lost.
  EXPECT_EQ(EngineTextPrefix(std::string(252, 'a') + e, 255), std::string(252, 'a'));
  EXPECT_EQ(EngineTextPrefix(std::string(249, 'a') + e + "b", 255),
            std::string(249, 'a') + "&#233;");
  EXPECT_EQ(EngineTextPrefix("x&#60;", 5), "x");
  // "x" and "&#38;" take 6 bytes, "#60" brings them to 9, and the ";" no longer fits.
  EXPECT_EQ(EngineTextPrefix("x&#60;", 9), "x&#38;#60");
}

TEST(FormData, DecodesNamesAndValuesToBytesAndKeepsTheFirstOfARepeatedName) {
  const TFormValues v =
      ParseFormBody("IWEdit5=%3Cb%3E%26%C0+x&IWComboBox2=1&IWComboBox2=2&empty=&bare&bad=%G1%4");
  // "%C0" stays the single byte 0xC0 here, since turning bytes into UTF-8 is left to
  // DecodeFormText.
  EXPECT_EQ(v.at("IWEdit5"), "<b>&\xC0 x");
  EXPECT_EQ(v.at("IWComboBox2"), "1");
  EXPECT_EQ(v.at("empty"), "");
  EXPECT_EQ(v.at("bare"), "");
  // Neither "%G1" nor the cut-off "%4" is a valid escape, so both stay as typed.
  EXPECT_EQ(v.at("bad"), "%G1%4");
  EXPECT_TRUE(ParseFormBody("").empty());
}

}  // namespace
}  // namespace web
