// The street JSON format: the one text form of a street (a whole map or a shared part of
// one), used for upload, download, shares and logs. One member per group in map order,
// each an array of cell objects with every member written (nulls included), in fixed order,
// no whitespace. Written straight from the records, read by member name with defaults.
#pragma once

#include <string>
#include <string_view>

#include "app/street/model/MapData.h"

class StreetJson {
public:
    static std::string ToJson(const GirdDic& street);
    static void Write(const GirdDic& street, std::string& out);  // appends

    // The street in text, or null with the reason in *error when text is not a street.
    static StreetPtr Parse(std::string_view text, std::string* error = nullptr);

    // The map upload's body: {"accountId":..,"mapData":..} with the street text carried as a
    // JSON string, written without building a document.
    static std::string UploadBody(std::string_view accountId, std::string_view mapData);

    // Pieces of the format, shared with other writers of street numbers and texts.
    // A coordinate: the shortest text that reads back to the same double, ".0" appended when
    // it has neither a point nor an exponent.
    static void WriteNumber(double v, std::string& out);
    static void WriteNumber(float v, std::string& out);
    // A quoted string: quote, backslash and \n \r \t \f \b escaped by name, every other code
    // unit outside printable ASCII as \uXXXX (UTF-16, as the app's peers count characters).
    static void WriteString(std::string_view s, std::string& out);
    static void WriteText(const NullableText& t, std::string& out);
};
