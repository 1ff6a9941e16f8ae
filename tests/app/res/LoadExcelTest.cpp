// Typed records from .xlsx workbooks: the column type rules, every kind of cell, the errors
// that name file, sheet and cell, and the platform table the app ships.
#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/links/LinkInfoPanel.h"
#include "app/links/LinkPreview.h"
#include "app/res/LoadExcel.h"

namespace {

// --- a workbook written here: the package parts as XML text, zipped with libzip -----------

using Parts = std::vector<std::pair<std::string, std::string>>;

// Builds the archive in memory and returns its bytes. libzip writes into buf, a memory source that
// grows as needed, and the finished archive is then read back out of it. The parts are only
// borrowed: their text must stay in place until zip_close, which is when libzip reads it.
std::string Zip(const Parts& parts) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* buf = zip_source_buffer_create(nullptr, 0, 0, &err);
    // zip_open_from_source takes over one reference to buf and zip_close drops it. This second
    // reference keeps the buffer alive for the reading below; zip_source_free gives it up at the
    // end.
    zip_source_keep(buf);
    zip_t* z = zip_open_from_source(buf, ZIP_TRUNCATE, &err);
    for (const auto& [name, text] : parts) {
        // The last 0 tells libzip not to free the text, which belongs to the caller's strings. The
        // loop binds by reference for the same reason: a copy would be gone before zip_close reads
        // it.
        zip_source_t* s = zip_source_buffer(z, text.data(), text.size(), 0);
        zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE);
    }
    zip_close(z);
    std::string bytes;
    zip_source_open(buf);
    zip_source_seek(buf, 0, SEEK_END);
    bytes.resize(static_cast<std::size_t>(zip_source_tell(buf)));
    zip_source_seek(buf, 0, SEEK_SET);
    zip_source_read(buf, bytes.data(), bytes.size());
    zip_source_close(buf);
    zip_source_free(buf);
    zip_error_fini(&err);
    return bytes;
}

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string Rels(const std::string& body) {
    return std::string(
               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
               "relationships\">") +
           body + "</Relationships>";
}
std::string Rel(const char* id, const char* type, const char* target) {
    return std::string("<Relationship Id=\"") + id + "\" Type=\"" + kRel + "/" + type +
           "\" Target=\"" + target + "\"/>";
}

// A workbook of one sheet named `sheet` with the given <row> elements and shared strings.
Parts Book(const std::string& rows, const std::vector<std::string>& shared = {},
           const std::string& sheet = "表") {
    // The strings are whole si elements, not plain text, so a test can pass rich text runs or an
    // empty element. Their order here is the index that S refers to, from 0.
    std::string sst = std::string("<sst xmlns=\"") + kMain + "\">";
    for (const std::string& s : shared) sst += s;
    sst += "</sst>";
    // A reader reaches the sheet by following links: _rels/.rels names xl/workbook.xml, the sheet
    // entry there carries rId1, and the workbook's relationships turn rId1 into
    // worksheets/sheet1.xml. The ids and paths here have to agree, or tests fail for a reason
    // other than their own.
    return {
        {"[Content_Types].xml",
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", Rels(Rel("rId1", "officeDocument", "xl/workbook.xml"))},
        {"xl/workbook.xml", std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel +
                                "\"><sheets><sheet name=\"" + sheet +
                                "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", Rels(Rel("rId1", "worksheet", "worksheets/sheet1.xml") +
                                            Rel("rId2", "sharedStrings", "sharedStrings.xml"))},
        {"xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData>" +
                                         rows + "</sheetData></worksheet>"},
        {"xl/sharedStrings.xml", sst},
    };
}

// Works on its own copy, so the caller's parts stay whole. A name that is not in the list removes
// nothing and leaves the workbook valid.
Parts Without(Parts parts, const std::string& name) {
    std::erase_if(parts, [&](const auto& p) { return p.first == name; });
    return parts;
}
Parts With(Parts parts, const std::string& name, const std::string& text) {
    for (auto& p : parts)
        if (p.first == name) p.second = text;
    return parts;
}

// Cells: inline text, a number, a boolean, a shared string by index.
std::string T(const char* ref, const std::string& text) {
    // The text goes into the XML unescaped, so the caller must escape markup characters, as the
    // read test does for the ampersand in A8.
    return std::string("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}
// Takes the number as text, so the sheet holds exactly the characters given, such as
// 9007199254740993 or 1.5E-3.
std::string N(const char* ref, const std::string& v) {
    return std::string("<c r=\"") + ref + "\"><v>" + v + "</v></c>";
}
// The sheet stores 1 for true; the reader turns it into the text TRUE before the column type is
// applied, which is why an int column complains about "TRUE" and not about 1.
std::string B(const char* ref, bool v) {
    return std::string("<c r=\"") + ref + "\" t=\"b\"><v>" + (v ? "1" : "0") + "</v></c>";
}
std::string S(const char* ref, int i) {
    return std::string("<c r=\"") + ref + "\" t=\"s\"><v>" + std::to_string(i) + "</v></c>";
}
// The number is written as given, with no check against the rows before it, which lets a test put
// row 4 after row 5.
std::string Row(int r, const std::string& cells) {
    return "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>";
}
// Rows 1 and 2: headers and notes, never read.
std::string Heads() {
    return Row(1, T("A1", "名字") + T("B1", "数量")) + Row(2, T("A2", "注释"));
}

// The numeric defaults of -1 are values the read test puts in no cell, so a field that was skipped
// can be told from one that was filled.
struct Item {
    std::string name;
    std::int32_t count = -1;
    float weight = -1;
    std::int64_t id = -1;
    double price = -1;
    mpz_class big = -1;

    // The order here ties fields to columns: name is column A, count is B, and so on to big in F.
    // The labels turn up in error messages, as in "does not fit the field name", and the length of
    // the tuple gives the "6 fields" of another.
    static auto ExcelFields() {
        return std::make_tuple(ExcelField("name", &Item::name), ExcelField("count", &Item::count),
                               ExcelField("weight", &Item::weight), ExcelField("id", &Item::id),
                               ExcelField("price", &Item::price), ExcelField("big", &Item::big));
    }
};

std::string Types() {
    return Row(3, T("A3", "[string]") + T("B3", "int") + T("C3", "[float]") + T("D3", "long") +
                      T("E3", "double") + T("F3", "bigInteger"));
}

ExcelTable<Item> LoadItems(const Parts& parts, const std::string& file = "items.xlsx") {
    std::istringstream in(Zip(parts));
    return LoadExcel::Load<Item>(in, file);
}

// --- the type rules ------------------------------------------------------------------------

TEST(LoadExcelTypes, EachColumnTypeParsesItsTextOrRefusesIt) {
    // Several cases sit on an edge: 2147483648 is one past the largest 32-bit int,
    // 9223372036854775807 is the largest 64-bit one, and 1E400 is beyond a float and a double
    // alike. 3.0 and 1E+3 are whole numbers in another notation, so an int takes them, while 3.5
    // would lose its fraction and is refused.
    struct Case {
        const char* type;
        const char* text;
        std::optional<ExcelValue> value;  // nothing: refused
    } cases[] = {
        {"int", "42", ExcelValue(std::int32_t(42))},
        {"int", "-7", ExcelValue(std::int32_t(-7))},
        {"int", " 12 ", ExcelValue(std::int32_t(12))},
        {"int", "3.0", ExcelValue(std::int32_t(3))},      // a spreadsheet number
        {"int", "1E+3", ExcelValue(std::int32_t(1000))},  // and its exponent form
        {"int", "3.5", std::nullopt},
        {"int", "2147483648", std::nullopt},
        {"int", "12abc", std::nullopt},
        {"int", "TRUE", std::nullopt},
        {"long", "9223372036854775807", ExcelValue(std::int64_t(9223372036854775807LL))},
        {"long", "1.5E+20", std::nullopt},
        {"float", "0.5", ExcelValue(0.5f)},
        {"float", "1E400", std::nullopt},
        {"double", "1.5E-3", ExcelValue(0.0015)},  // the exponent is kept, not dropped
        {"double", "nan", std::nullopt},
        {"double", "", std::nullopt},
        {"bigInteger", "123456789012345678901234567890",
         ExcelValue(mpz_class("123456789012345678901234567890"))},
        {"bigInteger", "-5", ExcelValue(mpz_class(-5))},
        {"bigInteger", "1.5E+20", std::nullopt},
        {"string", "1E5", ExcelValue(std::string("1E5"))},
        {"date", "2024.3.7", ExcelValue(std::string("2024.3.7"))},  // unknown: the text
        {"", "x", ExcelValue(std::string("x"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " \"" + c.text + "\"");
        std::string why;
        const std::optional<ExcelValue> v = LoadExcel::GetTheType(c.type, c.text, &why);
        ASSERT_EQ(v.has_value(), c.value.has_value()) << why;
        if (v) {
            EXPECT_EQ(*v, *c.value);
        } else {
            EXPECT_NE(why.find(std::string("\"") + c.text + "\" is not"), std::string::npos) << why;
        }
    }
    EXPECT_EQ(LoadExcel::TypeOf(" [int] "), "int");
}

// --- reading a sheet -----------------------------------------------------------------------

TEST(LoadExcelRead, EveryKindOfCellFillsItsField) {
    const std::vector<std::string> shared = {
        "<si><t>饼干</t></si>",
        // Rich text runs join; a phonetic hint is not part of the text.
        "<si><r><t>小熊</t></r><r><rPr><b/></rPr><t>饼干</t></r><rPh><t>xiong</t></rPh></si>",
    };
    // Cells left out of a row stand for empty ones, and the references keep later cells in the
    // right column: C5 straight after A5 fills weight, not count.
    const std::string rows =
        Heads() + Types() +
        Row(4, S("A4", 0) + N("B4", "3") + N("C4", "0.25") + N("D4", "9007199254740993") +
                   N("E4", "1.5E-3") + T("F4", "98765432109876543210")) +
        Row(5, S("A5", 1) + N("C5", "2")) +       // B5, D5... empty
        Row(7, B("A7", true) + T("B7", " 8 ")) +  // row 6 blank: no record
        Row(8, T("A8", "a &amp; b") + N("F8", "7"));
    const ExcelTable<Item> t = LoadItems(Book(rows, shared));
    ASSERT_TRUE(t.ok()) << t.error;
    // Rows 4, 5, 7 and 8 give the four records, so rows[2] comes from row 7.
    ASSERT_EQ(t.rows.size(), 4u);
    EXPECT_EQ(t.rows[0].name, "饼干");
    EXPECT_EQ(t.rows[0].count, 3);
    EXPECT_EQ(t.rows[0].weight, 0.25f);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: read by way of one it would end in
    // 992.
    EXPECT_EQ(t.rows[0].id, 9007199254740993LL) << "a long keeps every digit of its text";
    EXPECT_EQ(t.rows[0].price, 0.0015);
    EXPECT_EQ(t.rows[0].big, mpz_class("98765432109876543210"));
    EXPECT_EQ(t.rows[1].name, "小熊饼干");
    EXPECT_EQ(t.rows[1].count, -1) << "an empty cell keeps the default";
    EXPECT_EQ(t.rows[1].weight, 2.f);
    EXPECT_EQ(t.rows[2].name, "TRUE") << "a boolean in a text column reads as shown";
    EXPECT_EQ(t.rows[2].count, 8);
    EXPECT_EQ(t.rows[3].name, "a & b");
    EXPECT_EQ(t.rows[3].big, 7);
}

TEST(LoadExcelRead, CellsWithoutReferencesFollowEachOtherAndPrefixedXmlReads) {
    // No cell or row has a reference, so position decides: the two empty rows count as 1 and 2,
    // the next is the type row 3, and the last is the first record. Within a row the first cell is
    // A and the second is B.
    const std::string sheet =
        std::string("<x:worksheet xmlns:x=\"") + kMain +
        "\"><x:sheetData><x:row/><x:row/><x:row><x:c t=\"inlineStr\"><x:is><x:t>string</x:t>"
        "</x:is></x:c><x:c t=\"inlineStr\"><x:is><x:t>int</x:t></x:is></x:c></x:row>"
        "<x:row><x:c t=\"inlineStr\"><x:is><x:t>甲</x:t></x:is></x:c><x:c><x:v>5</x:v></x:c>"
        "</x:row></x:sheetData></x:worksheet>";
    const ExcelTable<Item> t = LoadItems(With(Book(""), "xl/worksheets/sheet1.xml", sheet));
    ASSERT_TRUE(t.ok()) << t.error;
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0].name, "甲");
    EXPECT_EQ(t.rows[0].count, 5);
}

TEST(LoadExcelRead, AWorkbookWithoutRecordsGivesNone) {
    // Headers, notes and types alone make a valid table, so an empty result is told from a failed
    // one by ok(), not by the number of rows.
    const ExcelTable<Item> t = LoadItems(Book(Heads() + Types()));
    ASSERT_TRUE(t.ok()) << t.error;
    EXPECT_TRUE(t.rows.empty());
}

// --- errors: clear, located, never a crash ------------------------------------------------

TEST(LoadExcelErrors, NameTheFileTheSheetAndTheCell) {
    const std::string good = Heads() + Types();
    const std::string noSheets =
        std::string("<workbook xmlns=\"") + kMain + "\"><sheets/></workbook>";
    // Errors are compared as whole texts, so rewording a message in the loader means changing it
    // here; "Not a zip archive" is libzip's own wording. A fault in a cell gives the reference and
    // spells out row and column. AA4 is in column 27, past the six fields of the record.
    struct Case {
        const char* what;
        std::string bytes;
        std::string error;  // the whole text
    } cases[] = {
        {"not a zip", "plain text, not a workbook",
         "items.xlsx: not an .xlsx workbook (Not a zip archive)"},
        {"an empty file", "", "items.xlsx: the file is empty"},
        {"a zip without a workbook", Zip({{"a.txt", "x"}}), "items.xlsx: no part xl/workbook.xml"},
        {"no sheets", Zip(With(Book(good), "xl/workbook.xml", noSheets)),
         "items.xlsx: the workbook has no sheet"},
        {"the sheet's part is missing", Zip(Without(Book(good), "xl/worksheets/sheet1.xml")),
         "items.xlsx: sheet \"表\": no part xl/worksheets/sheet1.xml"},
        {"the sheet is not XML", Zip(With(Book(good), "xl/worksheets/sheet1.xml", "<worksheet>")),
         "items.xlsx: sheet \"表\": part xl/worksheets/sheet1.xml is not XML (Start-end tags "
         "mismatch at byte 10)"},
        {"the shared strings are missing", Zip(Without(Book(good), "xl/sharedStrings.xml")),
         "items.xlsx: no part xl/sharedStrings.xml"},
        {"a cell of the wrong type",
         Zip(Book(good + Row(4, T("A4", "x")) + Row(5, T("B5", "abc")))),
         "items.xlsx, sheet \"表\", cell B5 (row 5, column B): \"abc\" is not an int (a whole "
         "number within 32 bits)"},
        {"a boolean in an int column", Zip(Book(good + Row(4, B("B4", true)))),
         "items.xlsx, sheet \"表\", cell B4 (row 4, column B): \"TRUE\" is not an int (a whole "
         "number within 32 bits)"},
        {"a shared string it does not have", Zip(Book(good + Row(4, S("A4", 3)), {"<si/>"})),
         "items.xlsx, sheet \"表\", cell A4 (row 4, column A): a shared string \"3\" the "
         "workbook does not have"},
        {"an error cell", Zip(Book(good + Row(4, "<c r=\"E4\" t=\"e\"><v>#DIV/0!</v></c>"))),
         "items.xlsx, sheet \"表\", cell E4 (row 4, column E): the cell holds the error #DIV/0!"},
        {"a value past the record's fields", Zip(Book(good + Row(4, T("AA4", "x")))),
         "items.xlsx, sheet \"表\", cell AA4 (row 4, column AA): a value past the 6 fields of "
         "the record"},
        {"a type that does not fit the field",
         Zip(Book(Heads() + Row(3, T("A3", "int")) + Row(4, N("A4", "1")))),
         "items.xlsx, sheet \"表\", cell A4 (row 4, column A): the column's type \"int\" (int "
         "values) does not fit the field name"},
        {"rows out of order", Zip(Book(good + Row(5, "") + Row(4, ""))),
         "items.xlsx, sheet \"表\": a row numbered \"4\" is out of place"},
        {"a bad cell reference", Zip(Book(good + Row(4, "<c r=\"4A\"><v>1</v></c>"))),
         "items.xlsx, sheet \"表\", row 4: the cell reference \"4A\" is not a cell"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.bytes);
        const ExcelTable<Item> t = LoadExcel::Load<Item>(in, "items.xlsx");
        EXPECT_EQ(t.error, c.error);
        // In the wrong type case row 4 is good and B5 is not: the record already read from row 4
        // must not be handed out.
        EXPECT_TRUE(t.rows.empty()) << "a table is used whole or not at all";
    }
}

// --- the shipped table ---------------------------------------------------------------------

ExcelTable<PlatformInfo> Shipped() {
    std::ifstream in(std::string(STREET_SOURCE_DIR) + "/assets/Excel/platforms.xlsx",
                     std::ios::binary);
    // Has to be EXPECT: the ASSERT macros return without a value, which a function with a result
    // cannot do.
    EXPECT_TRUE(in) << "assets/Excel/platforms.xlsx";
    return LoadExcel::Load<PlatformInfo>(in, "platforms.xlsx");
}

TEST(ShippedPlatforms, TheWorkbookNamesTheEditorsPlatformsInOrder) {
    const ExcelTable<PlatformInfo> t = Shipped();
    ASSERT_TRUE(t.ok()) << t.error;
    ASSERT_EQ(t.rows.size(), 3u);
    // The index column must count 0, 1, 2 in row order and the names must match
    // sugar_editor::PlatformName, so reordering the platforms means changing the workbook and that
    // function together.
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        EXPECT_EQ(t.rows[i].index, static_cast<int>(i));
        EXPECT_EQ(t.rows[i].name, sugar_editor::PlatformName(static_cast<int>(i)));
        EXPECT_FALSE(t.rows[i].hosts.empty());
    }
}

TEST(ShippedPlatforms, ALinksHostFindsItsPlatform) {
    const ExcelTable<PlatformInfo> t = Shipped();
    ASSERT_TRUE(t.ok()) << t.error;
    // The platform is the index from the workbook, or -1 for no match. Letter case, a user name, a
    // port and a final dot make no difference. A subdomain counts, but only at a dot:
    // item.taobao.com matches and nottaobao.com does not. The match is at the end of the host, so
    // taobao.com at its start or jd.com in the query finds nothing.
    struct Case {
        const char* url;
        int platform;
    } cases[] = {
        {"https://item.jd.com/100012043978.html", 0},
        {"https://u.JD.com/abc", 0},
        {"https://v.douyin.com/iJxyz/", 1},
        {"https://www.iesdouyin.com/share/video/1", 1},
        {"https://m.tb.cn/h.abc?sm=1", 2},
        {"https://detail.tmall.com/item.htm?id=1", 2},
        {"https://user@item.taobao.com:443/x", 2},
        {"https://taobao.com./", 2},
        {"https://nottaobao.com/", -1},
        {"https://taobao.com.evil.example/", -1},
        {"https://example.com/?u=jd.com", -1},
        {"not a link", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(link_preview::PlatformOfHost(c.url, t.rows), c.platform);
    }
}

}  // namespace
