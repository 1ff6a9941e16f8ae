// LoadExcel: typed records from the first sheet of an .xlsx workbook. Rows 0 and 1 are free
// (headers, notes), row 2 names each column's type ("int", "[string]" ...), and every row
// from 3 on is one record whose c-th field takes column c. Anything wrong with the workbook
// is an error text naming the file, the sheet and the cell; nothing throws.
//
//   struct Row {
//       int index = 0;
//       std::string name;
//       static auto ExcelFields() {
//           return std::make_tuple(ExcelField("index", &Row::index), ExcelField("name",
//           &Row::name));
//       }
//   };
//   ExcelTable<Row> t = LoadExcel::Load<Row>(stream, "rows.xlsx");
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <istream>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/Log.h"

namespace excel {

struct Cell {
    enum class Kind { Empty, Text, Number, Bool, Error };
    Kind kind = Kind::Empty;
    std::string text;  // as the spreadsheet shows it; "TRUE"/"FALSE" for booleans
    bool empty() const { return kind == Kind::Empty || text.empty(); }
};

// A sheet's cells by row and column, both from 0; rows may be shorter than others.
struct Sheet {
    std::string name;
    std::vector<std::vector<Cell>> rows;
};

// The first sheet of the workbook in bytes; false with error set ("file: why") otherwise.
bool ReadFirstSheet(const std::string& bytes, const std::string& file, Sheet& out,
                    std::string& error);

// "C" for column 2, "AA" for 26.
std::string ColumnName(std::size_t column);
// "C5" for row 4, column 2.
std::string CellName(std::size_t row, std::size_t column);

// "file, sheet "name", cell C5: " for error texts.
std::string Where(const std::string& file, const std::string& sheet, std::size_t row,
                  std::size_t column);

}  // namespace excel

using ExcelValue = std::variant<std::string, std::int32_t, float, std::int64_t, double, mpz_class>;

template <class T, class M>
struct ExcelFieldDef {
    const char* name;
    M T::*member;
};
template <class T, class M>
constexpr ExcelFieldDef<T, M> ExcelField(const char* name, M T::*member) {
    return {name, member};
}

template <class T>
struct ExcelTable {
    std::vector<T> rows;
    std::string error;  // empty when the whole sheet was read
    bool ok() const { return error.empty(); }
};

class LoadExcel {
public:
    // Records of T from the workbook in the stream; `file` names it in errors. On an error
    // the rows read before it are dropped: a table is used whole or not at all.
    template <class T>
    static ExcelTable<T> Load(std::istream& stream, const std::string& file = "workbook");

    // One cell's text as the column's type: "string" and unknown types keep the text;
    // "int", "float", "long", "double", "bigInteger" parse it. Nothing (with why set) when the
    // text is not such a number.
    static std::optional<ExcelValue> GetTheType(const std::string& type, const std::string& value,
                                                std::string* why = nullptr);

    // The type names of row 2 without their brackets.
    static std::string TypeOf(const std::string& cell);
    static const char* TypeName(const ExcelValue& v);

private:
    template <class Tuple, class F, std::size_t... I>
    static void AtIndex(Tuple& t, std::size_t i, F&& f, std::index_sequence<I...>) {
        ((i == I ? (f(std::get<I>(t)), 0) : 0), ...);
    }
};

template <class T>
ExcelTable<T> LoadExcel::Load(std::istream& stream, const std::string& file) {
    ExcelTable<T> out;
    const std::string bytes((std::istreambuf_iterator<char>(stream)),
                            std::istreambuf_iterator<char>());
    if (stream.bad()) {
        out.error = file + ": cannot be read";
        return out;
    }
    excel::Sheet sheet;
    if (!excel::ReadFirstSheet(bytes, file, sheet, out.error)) return out;
    auto fields = T::ExcelFields();
    constexpr std::size_t kFields = std::tuple_size_v<decltype(fields)>;
    std::vector<std::string> types;
    if (sheet.rows.size() > 2)
        for (const excel::Cell& c : sheet.rows[2]) types.push_back(TypeOf(c.text));
    for (std::size_t c = kFields; c < types.size(); ++c)
        if (!types[c].empty()) {
            out.error = excel::Where(file, sheet.name, 2, c) + "a typed column past the " +
                        std::to_string(kFields) + " fields of the record";
            return out;
        }
    for (std::size_t r = 3; r < sheet.rows.size(); ++r) {
        const std::vector<excel::Cell>& row = sheet.rows[r];
        bool any = false;
        for (const excel::Cell& c : row) any = any || !c.empty();
        if (!any) continue;  // a blank line between records is not a record
        T record{};
        for (std::size_t c = 0; c < row.size(); ++c) {
            const excel::Cell& cell = row[c];
            if (cell.empty()) continue;
            if (c >= kFields) {
                out.error = excel::Where(file, sheet.name, r, c) + "a value past the " +
                            std::to_string(kFields) + " fields of the record";
                return {{}, out.error};
            }
            const std::string type = c < types.size() ? types[c] : std::string();
            if (cell.kind == excel::Cell::Kind::Error) {
                out.error =
                    excel::Where(file, sheet.name, r, c) + "the cell holds the error " + cell.text;
                return {{}, out.error};
            }
            std::string why;
            std::optional<ExcelValue> value = GetTheType(type, cell.text, &why);
            if (!value) {
                out.error = excel::Where(file, sheet.name, r, c) + why;
                return {{}, out.error};
            }
            AtIndex(
                fields, c,
                [&](auto& f) {
                    using M = std::remove_cvref_t<decltype(record.*(f.member))>;
                    static_assert(std::is_same_v<M, std::string> ||
                                      std::is_same_v<M, std::int32_t> || std::is_same_v<M, float> ||
                                      std::is_same_v<M, std::int64_t> ||
                                      std::is_same_v<M, double> || std::is_same_v<M, mpz_class>,
                                  "a record field is text, int, float, long, double or bigInteger");
                    Log::Verbose("类型：" + type);
                    Log::Verbose(std::string("字段：") + f.name + " 值：" + cell.text);
                    if (M* v = std::get_if<M>(&*value)) {
                        record.*(f.member) = std::move(*v);
                    } else {
                        out.error = excel::Where(file, sheet.name, r, c) + "the column's type \"" +
                                    type + "\" (" + TypeName(*value) +
                                    " values) does not fit the field " + f.name;
                    }
                },
                std::make_index_sequence<kFields>{});
            if (!out.error.empty()) return {{}, out.error};
        }
        out.rows.push_back(std::move(record));
    }
    return out;
}

// A platform of the block editors and the hosts its links live on.
struct PlatformInfo {
    std::int32_t index = 0;
    std::string name;
    std::string hosts;  // domains, separated by spaces; a subdomain belongs to its domain

    static auto ExcelFields() {
        return std::make_tuple(ExcelField("index", &PlatformInfo::index),
                               ExcelField("name", &PlatformInfo::name),
                               ExcelField("hosts", &PlatformInfo::hosts));
    }
};

// The tables the app ships in its Excel folder.
struct Data {
    std::vector<PlatformInfo> platforms;  // platforms.xlsx
};
