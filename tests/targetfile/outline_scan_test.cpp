#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/temp_dir.h"
#include "target_test_util.h"

namespace {

using TEntry = TDocumentOutline::TEntry;
constexpr TEntry kNone = TDocumentOutline::kNone;

std::string Doc(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root>" + body + "</root>";
}

const std::string kInterface = "<interface><ifname>COM3</ifname><baudrate>115200</baudrate></interface>";

std::string Range(const std::string& min, const std::string& mid, const std::string& max) {
    return "<OperatingRange><min>" + min + "</min><mid>" + mid + "</mid><max>" + max + "</max></OperatingRange>";
}

std::string Device(const std::string& id, const std::string& name, const std::string& range, const std::string& gain) {
    return "<device><ID>" + id + "</ID>" + name + range + "<ConversionGainOfAngle>" + gain +
           "</ConversionGainOfAngle></device>";
}

std::string Name(const std::string& text) { return "<Name>" + text + "</Name>"; }

std::vector<std::string> PreOrderTexts(const TDocumentOutline& outline) {
    std::vector<std::string> texts;
    for (const TEntry entry : outline.PreOrder()) texts.push_back(outline.Text(entry));
    return texts;
}

struct ScanCase {
    const char* name;
    std::string xml;
    std::string read;  // Describe() of the editor's read
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class EditorReadOfSmallDocuments : public testing::TestWithParam<ScanCase> {};

TEST_P(EditorReadOfSmallDocuments, ReadsWhatTheScanFinds) {
    TDocumentOutline outline = OutlineOf(GetParam().xml);
    EXPECT_EQ(Describe(ReadEditorTarget(outline)), GetParam().read);
}

const std::string kAx12 = Range("0", "512", "1023");

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorReadOfSmallDocuments,
    testing::Values(
        ScanCase{"TwoDevices",
                 Doc(kInterface + "<components>" + Device("1", Name("AX-12"), kAx12, "3.413333") +
                     Device("2", Name("MX-28"), Range("0", "2048", "4095"), "11.377778") + "</components>"),
                 "if=COM3 baud=115200 | 1,AX-12,0,512,1023,3.413333 | 2,MX-28,0,2048,4095,11.377778"},
        ScanCase{"NamesInAnyAsciiLetterCase",
                 "<ROOT><Interface><IFNAME>com3</IFNAME><BaudRate>9600</BaudRate></Interface>"
                 "<DEVICE><Id>5</Id><NAME>RS301CR</NAME><operatingrange><MIN>-1500</MIN>"
                 "<Mid>0</Mid><MAX>1500</MAX></operatingrange>"
                 "<conversiongainofangle>-10</conversiongainofangle></DEVICE></ROOT>",
                 "if=com3 baud=9600 | 5,RS301CR,-1500,0,1500,-10"},
        ScanCase{"NameTextEqualToRangeKeyIsTakenAsTheRange",
                 Doc("<components>" + Device("1", Name("operatingRANGE"), kAx12, "3.4") + "</components>"),
                 "if=- baud=- | 1,operatingRANGE,-,-,-,- ! 'operatingRANGE' has no first entry"},
        ScanCase{"TextEqualToIfnameKeyIsFoundFirst",
                 Doc("<interface><note>IFNAME</note><ifname>COM3</ifname></interface>"), "if= baud=-"},
        ScanCase{"MissingNameShiftsValuesToTheNextDevice",
                 Doc("<components>" + Device("1", "", kAx12, "3.4") +
                     Device("2", Name("MX-28"), Range("0", "2048", "4095"), "11.3") + "</components>"),
                 "if=- baud=- | 1,MX-28,0,2048,4095,11.3"},
        ScanCase{"RangeChildrenTakenByPosition",
                 Doc("<device><ID>1</ID><Name>A</Name><OperatingRange><max>1023</max>"
                     "<mid>512</mid><min>0</min></OperatingRange></device>"),
                 "if=- baud=- | 1,A,1023,512,0,-"},
        ScanCase{"RangeWithTwoChildrenStopsAfterThem",
                 Doc("<device><ID>1</ID><Name>A</Name><OperatingRange><min>0</min>"
                     "<mid>512</mid></OperatingRange></device>"),
                 "if=- baud=- | 1,A,0,512,-,- ! 'OperatingRange' has no third entry"},
        ScanCase{"AttributesAreNotPartOfTheOutline",
                 Doc("<device id=\"9\" name=\"x\"><ID name=\"7\">3</ID><Name ID=\"1\">A</Name>" + kAx12 + "</device>"),
                 "if=- baud=- | 3,A,0,512,1023,-"},
        ScanCase{"CdataGivesItsNodeName", Doc("<device><ID>1</ID><Name><![CDATA[AX-12]]></Name></device>"),
                 "if=- baud=- | 1,#cdata-section,-,-,-,-"},
        ScanCase{"CommentsGiveTheirNodeNameAndOtherwiseAreSkipped",
                 Doc("<!-- id --><device><!-- name --><ID>1</ID><Name><!-- model -->AX-12</Name>"
                     "</device>"),
                 "if=- baud=- | 1,#comment,-,-,-,-"},
        ScanCase{"ProcessingInstructionNamedIdCountsAsAnId",
                 Doc("<device><?id note?><ID>1</ID><Name>A</Name>" + kAx12 +
                     "<ConversionGainOfAngle>3.4</ConversionGainOfAngle></device>"),
                 "if=- baud=- | ,A,0,512,1023,3.4"},
        ScanCase{"EmptyElementsGiveEmptyTexts",
                 Doc("<interface><ifname/><baudrate></baudrate></interface>" + Device("1", "<Name/>", kAx12, "")),
                 "if= baud= | 1,,0,512,1023,"},
        ScanCase{"BlanksInsideAValueAreKept",
                 Doc("<ifname> COM 3 </ifname>" + Device("1", Name("\tA B "), kAx12, "3.4")),
                 "if= COM 3  baud=- | 1,\tA B ,0,512,1023,3.4"},
        ScanCase{"NoDeviceReadsNoDevices", Doc(kInterface + "<components/>"), "if=COM3 baud=115200"},
        ScanCase{"DevicesWithoutIdReadNone", Doc(kInterface + "<device><Name>A</Name>" + kAx12 + "</device>"),
                 "if=COM3 baud=115200"}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

TEST(EditorRead, LayoutWhitespaceChangesNothing) {
    const std::string compact =
        Doc(kInterface + "<components>" + Device("1", Name("AX-12"), kAx12, "3.413333") + "</components>");
    const std::string laidOut =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root>\r\n  <interface>\n"
        "    <ifname>COM3</ifname>\n\t<baudrate>115200</baudrate>\n  </interface>\n"
        "  <components>\n    <device>\n      <ID>1</ID>\n      <Name>AX-12</Name>\n"
        "      <OperatingRange>\n        <min>0</min> <mid>512</mid>\n        <max>1023</max>\n"
        "      </OperatingRange>\n      <ConversionGainOfAngle>3.413333</ConversionGainOfAngle>\n"
        "    </device>\n  </components>\n</root>\n";
    TDocumentOutline a = OutlineOf(compact);
    TDocumentOutline b = OutlineOf(laidOut);
    EXPECT_EQ(PreOrderTexts(a), PreOrderTexts(b));
    EXPECT_EQ(Describe(ReadEditorTarget(b)), "if=COM3 baud=115200 | 1,AX-12,0,512,1023,3.413333");
}

TEST(EditorRead, ReadsAtMost256Devices) {
    std::string body;
    for (int i = 0; i < 257; ++i) body += Device(std::to_string(i), Name("A"), kAx12, "1");
    TDocumentOutline outline = OutlineOf(Doc(body));
    const TEditorTargetTexts texts = ReadEditorTarget(outline);
    ASSERT_EQ(texts.devices.size(), 256u);
    EXPECT_EQ(texts.devices.back().ID, "255");
    EXPECT_EQ(texts.error, "");
}

// A value longer than any field needs is refused where the editor takes it,
// naming the device (counted from 1) and the element; what came before stays.
TEST(EditorRead, ValueLongerThan4096CharactersIsRefused) {
    const std::string tooLong(4097, 'K');
    // 4096 characters of two bytes each.
    std::string longest;
    for (int i = 0; i < 4096; ++i) longest += "\xC3\x84";
    const std::string two = Device("1", Name("A"), kAx12, "1") + Device("2", Name("B"), kAx12, "2");
    const struct {
        const char* what;
        std::string xml;
        std::string read;
    } cases[] = {
        {"interface name", Doc("<interface><ifname>" + tooLong + "</ifname></interface>" + two),
         "if=- baud=- ! element ifname: value longer than 4096 characters"},
        {"baud rate", Doc("<interface><ifname>COM3</ifname><BaudRate>" + tooLong + "</BaudRate></interface>"),
         "if=COM3 baud=- ! element BaudRate: value longer than 4096 characters"},
        {"ID", Doc(two + Device(tooLong, Name("C"), kAx12, "3")),
         "if=- baud=- | 1,A,0,512,1023,1 | 2,B,0,512,1023,2 ! device 3, element ID: value longer than 4096 characters"},
        {"name", Doc(two + Device("3", Name(tooLong), kAx12, "3")),
         "if=- baud=- | 1,A,0,512,1023,1 | 2,B,0,512,1023,2 | 3,-,-,-,-,- ! device 3, element Name: value longer than "
         "4096 characters"},
        {"range", Doc(Device("1", Name("A"), Range("0", tooLong, "1023"), "1")),
         "if=- baud=- | 1,A,0,-,-,- ! device 1, element mid: value longer than 4096 characters"},
        {"gain", Doc(Device("1", Name("A"), kAx12, tooLong)),
         "if=- baud=- | 1,A,0,512,1023,- ! device 1, element ConversionGainOfAngle: value longer than 4096 characters"},
        {"4096 characters", Doc(Device("1", Name(longest), kAx12, "1")),
         "if=- baud=- | 1," + longest + ",0,512,1023,1"},
        {"a long text the editor does not take",
         Doc("<!--" + tooLong + "--><tasks><task>" + tooLong + "</task></tasks>" + two),
         "if=- baud=- | 1,A,0,512,1023,1 | 2,B,0,512,1023,2"},
    };
    for (const auto& c : cases) {
        TDocumentOutline outline = OutlineOf(c.xml);
        EXPECT_EQ(Describe(ReadEditorTarget(outline)), c.read) << c.what;
    }
}

TEST(ParseTarget, TextThatIsNotWellFormedIsAnError) {
    for (const char* text : {"", "<root>", "<root><a></root>", "just text", "<root a=1/>"}) {
        pugi::xml_document document;
        try {
            ParseTargetText(text, document);
            ADD_FAILURE() << "parsed: " << text;
        } catch (const TTargetFileError& error) {
            EXPECT_NE(std::string(error.what()), "") << text;
        }
    }
}

// Whatever has the name but is no regular file is refused at once, naming
// the path and the cause; a FIFO without a writer never holds the reader.
TEST(ParseTarget, MissingFileOrOneThatIsNoRegularFileIsAnError) {
    TTempDir folder;
    ASSERT_EQ(mkfifo((folder / "fifo.xml").c_str(), 0644), 0);
    std::filesystem::create_directory(folder / "folder.xml");
    WriteFile(folder / "good.xml", "<root><ifname>ttyS0</ifname></root>");
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {folder / "missing.xml", "No such file or directory"},
        {folder / "fifo.xml", "not a regular file"},
        {folder / "folder.xml", "not a regular file"},
    };
    for (const auto& [path, cause] : cases) {
        pugi::xml_document document;
        try {
            ParseTargetFile(path, document);
            ADD_FAILURE() << "parsed: " << path;
        } catch (const TTargetFileUnreadable& error) {
            EXPECT_EQ(std::string(error.what()), path.string() + ": " + cause);
        }
    }
    pugi::xml_document document;
    ParseTargetFile(folder / "good.xml", document);
    EXPECT_STREQ(document.document_element().name(), "root");
}

TEST(Outline, EntryTextsFollowTheNodeKinds) {
    TDocumentOutline outline =
        OutlineOf("<root a=\"1\"><e>text</e><![CDATA[raw]]><!--note--><?target data?><f/></root>");
    EXPECT_EQ(PreOrderTexts(outline),
              (std::vector<std::string>{"root", "e", "text", "#cdata-section", "#comment", "target", "f"}));
    const TEntry root = outline.TopLevel().at(0);
    EXPECT_EQ(root, 0);
    EXPECT_EQ(outline.ChildCount(root), 5);
    EXPECT_EQ(outline.Parent(outline.Child(root, 0)), root);
    EXPECT_EQ(outline.Child(root, 5), kNone);
}

TEST(Outline, CursorFollowsTheRules) {
    // Pre-order: 0 root, 1 a, 2 "id", 3 b.
    TDocumentOutline outline = OutlineOf("<root><a>id</a><b/></root>");
    EXPECT_EQ(outline.FindFirstNode("ID"), 2);
    EXPECT_EQ(outline.nodepoint, 3);
    EXPECT_EQ(outline.FindNextNode("B"), 3);
    EXPECT_EQ(outline.nodepoint, 3);  // the last entry
    EXPECT_EQ(outline.FindNextNode("b"), 3) << "resting on the last entry examines it alone";
    EXPECT_EQ(outline.FindNextNode("root"), kNone) << "never back to an earlier entry";
    EXPECT_EQ(outline.nodepoint, 3);
    EXPECT_EQ(outline.FindFirstNode("root"), 0);
    EXPECT_EQ(outline.nodepoint, 1);
    EXPECT_EQ(outline.FindFirstNode("missing"), kNone);
    EXPECT_EQ(outline.nodepoint, 3);

    TDocumentOutline single = OutlineOf("<root/>");
    EXPECT_EQ(single.FindFirstNode("ROOT"), 0);
    EXPECT_EQ(single.nodepoint, 0);

    TDocumentOutline empty;
    empty.nodepoint = 5;
    EXPECT_EQ(empty.FindFirstNode("root"), kNone);
    EXPECT_EQ(empty.FindNextNode("root"), kNone);
    EXPECT_EQ(empty.nodepoint, 5) << "an empty outline leaves the cursor alone";
}

TEST(Outline, OnlyAsciiLettersCompareWithoutCase) {
    TDocumentOutline outline = OutlineOf(
        "<root><\xC3\xA9tat/><Stra\xC3\x9F"
        "e/></root>");
    EXPECT_EQ(outline.FindFirstNode("\xC3\x89TAT"), kNone);  // É is not é
    EXPECT_EQ(outline.FindFirstNode("\xC3\xA9TAT"), 1);
    EXPECT_EQ(outline.FindFirstNode("STRASSE"), kNone);
    EXPECT_EQ(outline.FindFirstNode("stra\xC3\x9F"
                                    "E"),
              2);
}

TEST(Outline, NodeAddedUnderAnEarlierEntryTakesItsPlaceInPreOrder) {
    TDocumentOutline outline = OutlineOf("<root><a/><b/></root>");
    pugi::xml_document more;
    ParseTargetText("<x>id</x>", more);
    outline.AddOutlineNode(1, more.document_element());
    outline.AddOutlineNode(kNone, more.document_element());
    EXPECT_EQ(PreOrderTexts(outline), (std::vector<std::string>{"root", "a", "x", "id", "b", "x", "id"}));
    EXPECT_EQ(outline.TopLevel().size(), 2u);
    EXPECT_EQ(outline.Text(outline.FindFirstNode("id")), "id");
    EXPECT_EQ(outline.nodepoint, 4);
    EXPECT_EQ(outline.FindNextNode("b"), 2) << "entry b was the third one made";
}

TEST(Outline, DeepNestingNeedsNoDeepStack) {
    constexpr int kDepth = 200000;
    std::string xml;
    for (int i = 0; i < kDepth; ++i) xml += "<e>";
    xml += "id";
    for (int i = 0; i < kDepth; ++i) xml += "</e>";
    TDocumentOutline outline = OutlineOf(xml);
    EXPECT_EQ(outline.Count(), kDepth + 1);
    EXPECT_EQ(outline.FindFirstNode("ID"), kDepth);
}

}  // namespace
