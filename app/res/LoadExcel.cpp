/*
 * Reads the first sheet of an .xlsx workbook held in memory into rows of text cells tagged with a
 * kind, and separately converts cell texts into typed values. Reading opens the bytes as a zip,
 * follows the relationship parts from the package to the workbook and on to the sheet and its
 * shared strings, then walks the rows in file order. Problems come back as false with a message
 * that names the file and, where known, the place. Conversion keeps no state: it takes a type name
 * and a text, and yields a value or a reason for refusing.
 */
#include "app/res/LoadExcel.h"

#include <zip.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <pugixml.hpp>
#include <string_view>

namespace excel {

namespace {

// Parts bigger than this are not a configuration table (and may be a zip bomb).
constexpr zip_uint64_t kMaxPartBytes = 32u << 20;

// zip_discard closes the archive without writing anything back, which suits one opened read-only
// from a buffer.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};

// Holds the opened archive. It reads from the caller's bytes without copying them, so those bytes
// must outlive the Package.
class Package {
public:
    bool Open(const std::string& bytes, std::string& why) {
        if (bytes.empty()) {
            why = "the file is empty";
            return false;
        }
        zip_error_t err;
        zip_error_init(&err);
        // The 0 tells libzip not to free the buffer, which stays the caller's.
        zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
        if (!src) {
            why = zip_error_strerror(&err);
            zip_error_fini(&err);
            return false;
        }
        // On success the archive takes over the source. On failure it does not, so the branch
        // below has to free src itself.
        zip_.reset(zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err));
        if (!zip_) {
            zip_source_free(src);
            why = std::string("not an .xlsx workbook (") + zip_error_strerror(&err) + ")";
            zip_error_fini(&err);
            return false;
        }
        zip_error_fini(&err);
        return true;
    }

    // The part's bytes; false when it is missing or unreadable.
    bool Read(const std::string& name, std::string& out, std::string& why) const {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(zip_.get(), name.c_str(), 0, &st) != 0) {
            why = "no part " + name;
            return false;
        }
        // The size is checked before the buffer is allocated, so an entry that declares a huge
        // size costs no memory.
        if (!(st.valid & ZIP_STAT_SIZE) || st.size > kMaxPartBytes) {
            why = "part " + name + " is too big";
            return false;
        }
        zip_file_t* f = zip_fopen(zip_.get(), name.c_str(), 0);
        if (!f) {
            why = "cannot open part " + name;
            return false;
        }
        out.assign(static_cast<std::size_t>(st.size), '\0');
        const zip_int64_t n = zip_fread(f, out.data(), st.size);
        zip_fclose(f);
        // A short read counts as damage too, since out was already sized to the declared length
        // and would end in zero bytes.
        if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) {
            why = "part " + name + " is damaged";
            return false;
        }
        return true;
    }

    // Lets a caller skip an optional part, where Read would report its absence as an error.
    bool Has(const std::string& name) const {
        return zip_name_locate(zip_.get(), name.c_str(), 0) >= 0;
    }

private:
    std::unique_ptr<zip_t, ZipCloser> zip_;
};

// Element names without their namespace prefix ("x:row" is "row").
std::string_view Local(const char* name) {
    // Producers choose their own prefixes, so comparing local names accepts both "row" and
    // "x:row".
    std::string_view n(name);
    const std::size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

template <class F>
void ForChildren(pugi::xml_node parent, std::string_view name, F&& f) {
    // Visits direct children only and cannot be stopped early; a callback that wants to stop has
    // to ignore the remaining calls, as the row and cell callbacks do with their flag.
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && Local(c.name()) == name) f(c);
}

// The first matching child, or a null node. pugixml accepts calls on a null node, so lookups can
// be chained and checked once at the end.
pugi::xml_node Child(pugi::xml_node parent, std::string_view name) {
    pugi::xml_node found;
    ForChildren(parent, name, [&](pugi::xml_node c) {
        if (!found) found = c;
    });
    return found;
}

// An attribute by its local name ("r:id" is found as "id" only with the prefix given).
const char* Attr(pugi::xml_node n, const char* name) {
    // Asking for "id" finds "r:id" but not "sheetId", because the whole local name must match. A
    // missing attribute gives an empty string, the same as an empty one.
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        if (Local(a.name()) == name) return a.value();
    return "";
}

bool Parse(const Package& zip, const std::string& part, pugi::xml_document& doc, std::string& why) {
    std::string bytes;
    if (!zip.Read(part, bytes, why)) return false;
    // A cell of only spaces keeps them.
    const pugi::xml_parse_result r = doc.load_buffer(
        bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!r) {
        why = "part " + part + " is not XML (" + r.description() + " at byte " +
              std::to_string(r.offset) + ")";
        return false;
    }
    return true;
}

// Keeps the trailing slash: "xl/workbook.xml" gives "xl/", and a name without a slash gives an
// empty string.
std::string DirOf(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship target from the part `from` to a part name in the package.
std::string Resolve(const std::string& from, std::string target) {
    // A leading slash means the package root, and zip entry names are stored without it.
    if (!target.empty() && target.front() == '/') return target.substr(1);
    std::string dir = DirOf(from);
    while (target.starts_with("../")) {
        target.erase(0, 3);
        // Dropping the slash first makes DirOf cut the last folder: "xl/" becomes "xl", then an
        // empty string. From "xl/workbook.xml", "../a.xml" therefore gives "a.xml". At the root,
        // further "../" steps change nothing.
        if (!dir.empty()) dir.pop_back();
        dir = DirOf(dir);
    }
    return dir + target;
}

// Relationships of a part sit in a _rels folder beside it: "xl/workbook.xml" has
// "xl/_rels/workbook.xml.rels".
std::string RelsOf(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? part : part.substr(slash + 1);
    return dir + "_rels/" + base + ".rels";
}

// The text of a string item: its <t>, or its runs' <t>s; phonetic hints are left out.
std::string ItemText(pugi::xml_node si) {
    std::string text;
    for (pugi::xml_node c = si.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const std::string_view n = Local(c.name());
        // Only a direct <t> or the <t> of a run is taken, so text nested in any other element is
        // not reached.
        if (n == "t")
            text += c.text().get();
        else if (n == "r")
            text += Child(c, "t").text().get();
    }
    return text;
}

// "C5" -> column 2; false when the reference has no letters or too many.
bool ColumnOf(std::string_view ref, std::size_t& column) {
    std::size_t col = 0, letters = 0;
    for (char ch : ref) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        if (ch < 'A' || ch > 'Z') break;
        // Letters act as digits 1 to 26 with no zero: "AA" is 1 * 26 + 1 = 27, which is column 26
        // counted from zero.
        col = col * 26 + static_cast<std::size_t>(ch - 'A' + 1);
        // Three letters still reach past the last column ("ZZZ" is column 18277), so the caller
        // checks the limit as well.
        if (++letters > 3) return false;  // past XFD
    }
    if (letters == 0) return false;
    column = col - 1;
    return true;
}

}  // namespace

// The reverse of ColumnOf. Subtracting 1 before each division makes up for the missing zero digit:
// column 27 starts as c = 28, gives "B", then c = 1 gives "A", so the name is "AB".
std::string ColumnName(std::size_t column) {
    std::string letters;
    for (std::size_t c = column + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters;
}

// Takes zero-based positions and gives the name a spreadsheet user sees: row 4, column 2 is "C5".
std::string CellName(std::size_t row, std::size_t column) {
    return ColumnName(column) + std::to_string(row + 1);
}

// Builds the opening of an error message; it ends in a colon and a space so that the caller can
// append the problem.
std::string Where(const std::string& file, const std::string& sheet, std::size_t row,
                  std::size_t column) {
    return file + ", sheet \"" + sheet + "\", cell " + CellName(row, column) + " (row " +
           std::to_string(row + 1) + ", column " + ColumnName(column) + "): ";
}

// Fills out as it goes, so after a false return it may hold a name and some rows. Rows are added
// to and never cleared, so pass an empty Sheet.
bool ReadFirstSheet(const std::string& bytes, const std::string& file, Sheet& out,
                    std::string& error) {
    std::string why;
    Package zip;
    if (!zip.Open(bytes, why)) {
        error = file + ": " + why;
        return false;
    }
    auto fail = [&](const std::string& what) {
        error = file + ": " + what;
        return false;
    };
    // The package's relationships name the workbook part.
    std::string workbookPart = "xl/workbook.xml";
    // Without this part the usual workbook path set above is used; if the part exists but cannot
    // be parsed, the read fails.
    if (zip.Has("_rels/.rels")) {
        pugi::xml_document rels;
        if (!Parse(zip, "_rels/.rels", rels, why)) return fail(why);
        ForChildren(rels.document_element(), "Relationship", [&](pugi::xml_node r) {
            // Only the end of the type is compared, because the transitional and strict forms of
            // the format use different URI prefixes.
            if (std::string_view(Attr(r, "Type")).ends_with("/officeDocument"))
                workbookPart = Resolve("", Attr(r, "Target"));
        });
    }
    pugi::xml_document workbook;
    if (!Parse(zip, workbookPart, workbook, why)) return fail(why);
    // First in the workbook's own list; which part holds it is known only through its relationship
    // id, not from a file name.
    const pugi::xml_node first = Child(Child(workbook.document_element(), "sheets"), "sheet");
    if (!first) return fail("the workbook has no sheet");
    out.name = Attr(first, "name");
    const std::string relId = Attr(first, "id");
    std::string sheetPart;
    pugi::xml_document wbRels;
    if (!Parse(zip, RelsOf(workbookPart), wbRels, why)) return fail(why);
    std::string sharedPart;
    ForChildren(wbRels.document_element(), "Relationship", [&](pugi::xml_node r) {
        const std::string_view type = Attr(r, "Type");
        if (relId == Attr(r, "Id")) sheetPart = Resolve(workbookPart, Attr(r, "Target"));
        if (type.ends_with("/sharedStrings")) sharedPart = Resolve(workbookPart, Attr(r, "Target"));
    });
    if (sheetPart.empty())
        return fail("sheet \"" + out.name + "\" has no part in the workbook's relationships");
    // Cells refer to these by position, so an item with no text is still added to keep the later
    // indexes right.
    std::vector<std::string> shared;
    if (!sharedPart.empty()) {
        pugi::xml_document sst;
        if (!Parse(zip, sharedPart, sst, why)) return fail(why);
        ForChildren(sst.document_element(), "si",
                    [&](pugi::xml_node si) { shared.push_back(ItemText(si)); });
    }
    pugi::xml_document sheet;
    if (!Parse(zip, sheetPart, sheet, why)) return fail("sheet \"" + out.name + "\": " + why);
    const pugi::xml_node data = Child(sheet.document_element(), "sheetData");
    if (!data) return fail("sheet \"" + out.name + "\" has no cell data");
    constexpr std::size_t kMaxRows = 1u << 20, kMaxColumns = 16384;
    std::size_t nextRow = 0;
    bool bad = false;
    ForChildren(data, "row", [&](pugi::xml_node row) {
        if (bad) return;
        std::size_t r = nextRow;
        if (const std::string_view rr = Attr(row, "r"); !rr.empty()) {
            std::size_t v = 0;
            const auto [p, ec] = std::from_chars(rr.data(), rr.data() + rr.size(), v);
            // Row numbers must rise: after row 5 nextRow is 5, so 5 again or anything lower is
            // refused. Testing v == 0 before v - 1 avoids unsigned wraparound.
            if (ec != std::errc() || p != rr.data() + rr.size() || v == 0 || v > kMaxRows ||
                v - 1 < nextRow) {
                bad = true;
                error = file + ", sheet \"" + out.name + "\": a row numbered \"" + std::string(rr) +
                        "\" is out of place";
                return;
            }
            r = v - 1;
        }
        nextRow = r + 1;
        // Skipped rows become empty ones, so an index in rows stays the sheet's row number minus
        // 1. The resize must come before the reference below is taken, as it can move the rows.
        if (out.rows.size() < r + 1) out.rows.resize(r + 1);
        std::vector<Cell>& cells = out.rows[r];
        std::size_t nextCol = 0;
        ForChildren(row, "c", [&](pugi::xml_node c) {
            if (bad) return;
            std::size_t col = nextCol;
            // A cell without a reference keeps the column after the previous cell: one that
            // follows C5 lands in D.
            if (const std::string_view ref = Attr(c, "r"); !ref.empty() && !ColumnOf(ref, col)) {
                bad = true;
                error = file + ", sheet \"" + out.name + "\", row " + std::to_string(r + 1) +
                        ": the cell reference \"" + std::string(ref) + "\" is not a cell";
                return;
            }
            if (col >= kMaxColumns) {
                bad = true;
                error = file + ", sheet \"" + out.name + "\": a cell past the last column";
                return;
            }
            nextCol = col + 1;
            const std::string_view t = Attr(c, "t");
            // Without a <v> child this is an empty string, not null, so the tests on *v below
            // hold.
            const char* v = Child(c, "v").text().get();
            Cell cell;
            // The value is an index into the shared strings. It has to be a complete number within
            // the table, otherwise the sheet is refused.
            if (t == "s") {
                std::size_t i = 0;
                const std::string_view sv(v);
                const auto [p, ec] = std::from_chars(sv.data(), sv.data() + sv.size(), i);
                if (sv.empty() || ec != std::errc() || p != sv.data() + sv.size() ||
                    i >= shared.size()) {
                    bad = true;
                    error = Where(file, out.name, r, col) + "a shared string \"" + std::string(sv) +
                            "\" the workbook does not have";
                    return;
                }
                cell = {Cell::Kind::Text, shared[i]};
            } else if (t == "inlineStr") {
                cell = {Cell::Kind::Text, ItemText(Child(c, "is"))};
            } else if (t == "str" || t == "d") {
                cell = {Cell::Kind::Text, v};
            } else if (t == "b") {
                cell = {Cell::Kind::Bool, std::string_view(v) == "1" ? "TRUE" : "FALSE"};
                // A boolean cell without a value would otherwise come out as FALSE.
                if (!*v) cell = {};
            } else if (t == "e") {
                cell = {Cell::Kind::Error, v};
            } else {
                // Any other type counts as a number, kept as the text in the file and not
                // converted here. A cell that carries only formatting has no value and becomes
                // Empty.
                cell = {*v ? Cell::Kind::Number : Cell::Kind::Empty, v};
            }
            // A row is only as long as its last cell requires, so rows differ in length and
            // readers must check the size before indexing.
            if (cells.size() < col + 1) cells.resize(col + 1);
            cells[col] = std::move(cell);
        });
    });
    // Whichever check set the flag has already written error.
    return !bad;
}

}  // namespace excel

namespace {

// Text of nothing but blanks gives an empty string, which the number types then refuse.
std::string Trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

template <class N>
bool Whole(std::string_view s, N& out) {
    // The whole text must be used up, so "12a" fails. Since out may already hold the 12 by then,
    // use it only after a true return.
    const char* end = s.data() + s.size();
    const auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end;
}

// Spreadsheets keep every number as a double: "1E+3" and "5.0" are whole numbers too.
template <class I>
bool Integer(std::string_view s, I& out) {
    // std::from_chars does not accept a leading plus sign.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    // Plain digits are tried first because they stay exact across the full range of I, even beyond
    // what a double can hold.
    if (Whole(s, out)) return true;
    double d = 0;
    // "1E+3" arrives here as 1000 and passes, while "2.5" differs from its floor and is refused.
    if (!Whole(s, d) || !std::isfinite(d) || d != std::floor(d)) return false;
    // Past 2^53 a double no longer names one integer.
    if (std::fabs(d) > 9007199254740992.0) return false;
    // "3000000000" fails as a 32-bit integer above, parses as a double and is stopped here. The
    // cast below is undefined for a value that does not fit, so this test must come first.
    if (d < static_cast<double>(std::numeric_limits<I>::min()) ||
        d > static_cast<double>(std::numeric_limits<I>::max()))
        return false;
    out = static_cast<I>(d);
    return true;
}

template <class F>
bool Real(std::string_view s, F& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    // std::from_chars also reads "inf" and "nan", which the finite test turns away.
    return Whole(s, out) && std::isfinite(out);
}

}  // namespace

std::string LoadExcel::TypeOf(const std::string& cell) {
    std::string t;
    // Brackets are dropped wherever they stand, so "int[]" and "[int]" both give "int".
    for (char c : cell)
        if (c != '[' && c != ']') t += c;
    return Trimmed(t);
}

// The names are picked by the variant's index, so their order must match the alternatives of
// ExcelValue, and a new alternative needs a name here.
const char* LoadExcel::TypeName(const ExcelValue& v) {
    static const char* const kNames[] = {"string", "int", "float", "long", "double", "bigInteger"};
    return kNames[v.index()];
}

// Type names are matched exactly, including case. The reason is written only on refusal and only
// if the caller passed a place for it.
std::optional<ExcelValue> LoadExcel::GetTheType(const std::string& type, const std::string& value,
                                                std::string* why) {
    auto refuse = [&](const char* what) -> std::optional<ExcelValue> {
        if (why) *why = "\"" + value + "\" is not " + what;
        return std::nullopt;
    };
    const std::string text = Trimmed(value);
    if (type == "int") {
        std::int32_t v = 0;
        if (Integer(text, v)) return v;
        return refuse("an int (a whole number within 32 bits)");
    }
    if (type == "long") {
        std::int64_t v = 0;
        if (Integer(text, v)) return v;
        return refuse("a long (a whole number within 64 bits)");
    }
    if (type == "float") {
        float v = 0;
        if (Real(text, v)) return v;
        return refuse("a float");
    }
    if (type == "double") {
        double v = 0;
        if (Real(text, v)) return v;
        return refuse("a double");
    }
    if (type == "bigInteger") {
        std::string_view digits = text;
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
            digits.remove_prefix(1);
        // One sign was removed above, so a second one is refused here, as are "5.0" and "1E+3",
        // which Integer would accept.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return refuse("a bigInteger (digits only; keep big numbers as text cells)");
        mpz_class v;
        // GMP does not take a leading plus, so it is cut off. The digit check has already ruled
        // out text that set_str would reject.
        v.set_str(text.front() == '+' ? text.substr(1) : text, 10);
        return v;
    }
    // The original value is returned, not the trimmed one, so spaces around a string survive.
    return value;  // "string", and a type this loader does not know, keep the text
}
