#pragma once
// A spreadsheet kept as a folder of CSV files, one worksheet per file (NAME.csv), whose first
// record names the columns.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gs::config_server {

struct Worksheet {
    std::string path;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;  // each as long as `columns`
    bool ends_in_line_end = true;                // false: an appended record needs one written before it
};

struct Spreadsheet {
    std::map<std::string, Worksheet, std::less<>> sheets;
};

/// Parses CSV text strictly (RFC 4180 with LF or CRLF line ends, UTF-8): quoted fields with ""
/// escapes, nothing after a closing quote but a comma or a line end, no quote inside an unquoted
/// field, every record as wide as the first. On failure `error` names `name`, line and column.
std::optional<std::vector<std::vector<std::string>>> parse_csv(std::string_view text, const std::string& name,
                                                               std::string& error);

/// Reads every NAME.csv of `dir`; any other file is refused so that a typo is not silently ignored.
std::optional<Spreadsheet> load_spreadsheet(const std::string& dir, std::string& error);

/// One CSV record ending in CRLF, each field quoted, for appending to a worksheet file.
std::string csv_record(const std::vector<std::string>& fields);

/// Whether `s` is well-formed UTF-8 without NUL bytes.
bool valid_utf8(std::string_view s);

}  // namespace gs::config_server
