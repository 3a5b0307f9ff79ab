#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "target_test_util.h"

namespace {

// `text` as UTF-16 bytes, little or big endian.
std::string Utf16(std::u16string_view text, bool bigEndian) {
    std::string bytes;
    for (const char16_t unit : text) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// The message of the parse's refusal, or "parsed".
std::string Refusal(const std::string& text, std::string_view name = "arm_kondo.xml") {
    pugi::xml_document document;
    try {
        ParseTargetText(text, document, name);
    } catch (const TTargetFileError& error) {
        return error.what();
    }
    return "parsed";
}

// Line 7 closes an element that is not open. Long lines before it, with
// characters of several lengths, so a line counted on other units than the
// text the parser read comes out wrong.
const std::u16string kMismatchOnLine7 =
    u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<root>\n  <interface>\n"
    u"    <ifname>\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC \u6F22\u5B57 \U0001F600\U0001F600"
    u" \u00C4\u00D6\u00DC\u00E4\u00F6\u00FC \u6F22\u5B57</ifname>\n"
    u"  </interface>\n  <components>\n    <device></devices>\n\n\n\n\n\n\n\n\n\n";

TEST(ParseTarget, RefusalNamesTheFileAndTheLine) {
    const struct {
        const char* what;
        std::string text;
        std::string message;
    } cases[] = {
        {"UTF-8",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n  <interface>\n"
         "    <ifname>ttyUSB0</ifname>\n  </interface>\n  <components>\n"
         "    <device></devices>\n  </components>\n</root>\n",
         "arm_kondo.xml, line 7: start-end tags mismatch"},
        {"CR LF and lone CR line ends", "<root>\r\n<a>\r<b>\r\n\r\n</a>",
         "arm_kondo.xml, line 5: start-end tags mismatch"},
        {"after a byte order mark", "\xEF\xBB\xBF<root>\n<a>\n</b>", "arm_kondo.xml, line 3: start-end tags mismatch"},
        {"no text at all", "", "arm_kondo.xml, line 1: no document element found"},
        {"end of text inside an element", "<root>\n<a>\n", "arm_kondo.xml, line 2: start-end tags mismatch"},
        {"UTF-16 little endian with its mark", Utf16(u"\uFEFF" + kMismatchOnLine7, false),
         "arm_kondo.xml, line 7: start-end tags mismatch"},
        {"UTF-16 big endian without a mark", Utf16(kMismatchOnLine7, true),
         "arm_kondo.xml, line 7: start-end tags mismatch"},
        {"ISO-8859-1 as declared",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<root>\n<Name>\xC4\xD6\xDC\xC4\xD6\xDC"
         "\xC4\xD6\xDC\xC4\xD6\xDC</Name>\n<a></b>\n\n\n\n\n\n\n\n\n\n\n\n\n</root>",
         "arm_kondo.xml, line 4: start-end tags mismatch"},
    };
    for (const auto& c : cases) EXPECT_EQ(Refusal(c.text), c.message) << c.what;
    EXPECT_EQ(Refusal("<root>\n</b>", ""), "line 2: start-end tags mismatch") << "no name given";
}

// What the parser converts to UTF-8 reads as the same texts.
TEST(ParseTarget, TextInUtf16OrDeclaredLatin1IsRead) {
    const std::u16string utf16 =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><root><ifname>ttyUSB0</ifname><device>"
        u"<ID>1</ID><Name>\u00C4\u6F22\U0001F600</Name></device></root>";
    const std::string expected = "if=ttyUSB0 baud=- | 1,\xC3\x84\xE6\xBC\xA2\xF0\x9F\x98\x80,-,-,-,-";
    const struct {
        const char* what;
        std::string text;
        std::string read;
    } cases[] = {
        {"UTF-16 little endian with its mark", Utf16(u"\uFEFF" + utf16, false), expected},
        {"UTF-16 big endian with its mark", Utf16(u"\uFEFF" + utf16, true), expected},
        {"UTF-16 little endian without a mark", Utf16(utf16, false), expected},
        {"ISO-8859-1 as declared",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><root><device><ID>1</ID>"
         "<Name>\xC4\xFF</Name></device></root>",
         "if=- baud=- | 1,\xC3\x84\xC3\xBF,-,-,-,-"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF<root><device><ID>1</ID><Name>\xC3\x84</Name></device></root>",
         "if=- baud=- | 1,\xC3\x84,-,-,-,-"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Refusal(c.text), "parsed") << c.what;
        TDocumentOutline outline = OutlineOf(c.text);
        EXPECT_EQ(Describe(ReadEditorTarget(outline)), c.read) << c.what;
    }
}

// Text that is UTF-8 to the parser must be UTF-8: a file saved again would
// carry the bytes under a UTF-8 declaration that other readers then refuse.
TEST(ParseTarget, TextThatIsNotValidUtf8IsRefusedNamingTheLine) {
    const auto file = [](const std::string& bytes) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n<Name>A" + bytes + "B</Name>\n</root>\n";
    };
    const std::string refused = "arm_kondo.xml, line 3: text is not valid UTF-8";
    const struct {
        const char* what;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"two bytes", "\xC3\x84", "parsed"},
        {"three bytes", "\xE6\xBC\xA2", "parsed"},
        {"four bytes", "\xF0\x9F\x98\x80", "parsed"},
        {"the last character", "\xF4\x8F\xBF\xBF", "parsed"},
        {"a continuation byte alone", "\x80", refused},
        {"a lead byte without its continuation", "\xC3", refused},
        {"a sequence cut short", "\xE6\xBC", refused},
        {"an overlong slash", "\xC0\xAF", refused},
        {"an overlong three-byte form", "\xE0\x80\xAF", refused},
        {"a surrogate", "\xED\xA0\x80", refused},
        {"beyond the last character", "\xF4\x90\x80\x80", refused},
        {"a byte that never occurs", "\xFF", refused},
        {"Latin-1 under no declaration", "\xC4", refused},
    };
    for (const auto& c : cases) EXPECT_EQ(Refusal(file(c.bytes)), c.message) << c.what;

    // Anywhere in the text, and under a declared encoding the parser does
    // not convert.
    EXPECT_EQ(Refusal("<root>\n<!-- \xE9t\xE9 -->\n</root>"), "arm_kondo.xml, line 2: text is not valid UTF-8");
    EXPECT_EQ(Refusal("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<root>\xC4</root>"),
              "arm_kondo.xml, line 2: text is not valid UTF-8");
    // Well-formedness is judged first.
    EXPECT_EQ(Refusal("<root>\xFF\n</b>"), "arm_kondo.xml, line 2: start-end tags mismatch");
}

// A character reference becomes a character only when it names a legal
// one, and a control character is none; the parser would take them, and a
// save then writes a file that no reader takes.
TEST(ParseTarget, CharacterThatIsNoLegalXmlCharacterIsRefusedNamingTheLine) {
    const auto file = [](const std::string& value) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n<Name>A" + value + "B</Name>\n</root>\n";
    };
    const auto refused = [](const std::string& reference) {
        return "arm_kondo.xml, line 3: character reference " + reference + " is not a legal XML character";
    };
    const struct {
        const char* what;
        std::string value;
        std::string message;
    } cases[] = {
        {"a letter", "&#65;", "parsed"},
        {"a tab, a line feed and a carriage return", "&#9;&#xA;&#13;", "parsed"},
        {"the last character of Unicode", "&#x10FFFF;", "parsed"},
        {"the last one before the surrogates", "&#xD7FF;", "parsed"},
        {"hex digits in capitals", "&#xFFFD;", "parsed"},
        {"no digits: text to the parser", "&#;&#x;", "parsed"},
        {"a capital X: text to the parser", "&#X41;", "parsed"},
        {"a letter among the digits: text to the parser", "&#6a5;", "parsed"},
        {"a number beyond Unicode", "&#132147483647;", refused("&#132147483647;")},
        {"just beyond Unicode", "&#x110000;", refused("&#x110000;")},
        {"a hundred digits", "&#" + std::string(100, '9') + ";", refused("&#999999999999...;")},
        {"a number that wraps to a letter in 32 bits", "&#4294967361;", refused("&#4294967361;")},
        {"NUL", "&#0;", refused("&#0;")},
        {"a control character", "&#x1;", refused("&#x1;")},
        {"a surrogate", "&#xD800;", refused("&#xD800;")},
        {"a non-character", "&#xFFFE;", refused("&#xFFFE;")},
        {"after a reference that is text", "&#1a&#1;", refused("&#1;")},
        // A save would write it as a reference.
        {"a control character itself", "\x12", "arm_kondo.xml, line 3: character U+0012 is not a legal XML character"},
        {"a tab itself", "\t", "parsed"},
    };
    for (const auto& c : cases) EXPECT_EQ(Refusal(file(c.value)), c.message) << c.what;

    // In an attribute value too, and on the right line of a UTF-16 file.
    EXPECT_EQ(Refusal("<root>\n<a b=\"&#0;\"/>\n</root>"),
              "arm_kondo.xml, line 2: character reference &#0; is not a legal XML character");
    EXPECT_EQ(Refusal(Utf16(u"\uFEFF<root>\n<Name>\u6F22\U0001F600</Name>\n<Name>&#0;</Name></root>", false)),
              "arm_kondo.xml, line 3: character reference &#0; is not a legal XML character");
    EXPECT_EQ(Refusal("<root>\n<!-- \x01 -->\n</root>"),
              "arm_kondo.xml, line 2: character U+0001 is not a legal XML character");
    // Comments, CDATA sections and processing instructions hold no references.
    for (const char* text : {"<root><!-- &#0; --></root>", "<root><![CDATA[&#0;]]></root>", "<root><?pi &#0;?></root>",
                             "<?xml version=\"1.0\"?><!-- <? --><root>&#65;</root>"})
        EXPECT_EQ(Refusal(text), "parsed") << text;
    EXPECT_EQ(Refusal("<root><!-- a --><a>&#0;</a></root>"),
              "arm_kondo.xml, line 1: character reference &#0; is not a legal XML character");
}

}  // namespace
