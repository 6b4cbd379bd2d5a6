#pragma once
// A spreadsheet kept as a folder of CSV files, one worksheet per file (NAME.csv), whose first
// record names the columns.
#include <cstdint>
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
    // A last record cut short (a write that was killed) is left out of `rows`; the first append
    // writes over it from `whole_bytes`, the end of the file's last whole record.
    bool cut_tail = false;
    uint64_t whole_bytes = 0;
};

struct Spreadsheet {
    std::map<std::string, Worksheet, std::less<>> sheets;
};

/// A last record that ends with the text, before its line end, as a killed write leaves it.
struct CsvCut {
    bool cut = false;
    std::string why;           // what the strict reader said of it: name, line (and column)
    uint64_t whole_bytes = 0;  // where that record begins: the length of the text before it
};

/// Parses CSV text strictly (RFC 4180 with LF or CRLF line ends, UTF-8): quoted fields with ""
/// escapes, nothing after a closing quote but a comma or a line end, no quote inside an unquoted
/// field, every record as wide as the first. On failure `error` names `name`, line and column.
/// Given `cut`, a last record (not the first) that fails only because the text stops inside it,
/// before any line end closes the text, is left out and described there instead of failing it all.
std::optional<std::vector<std::vector<std::string>>> parse_csv(std::string_view text, const std::string& name,
                                                               std::string& error, CsvCut* cut = nullptr);

/// Reads every NAME.csv of `dir`; any other file is refused so that a typo is not silently ignored.
/// A UTF-8 byte-order mark before the first record is dropped; a last record cut short is left out
/// with a warning naming its file and line; a cell this service wrote guarded (see csv_record)
/// reads as the value it was given.
std::optional<Spreadsheet> load_spreadsheet(const std::string& dir, std::string& error);

/// One CSV record ending in CRLF, each field quoted, for appending to a worksheet file. A field that
/// a spreadsheet program would take for a formula (it starts with = + - @, a tab or a carriage
/// return, after any single quotes) is written with a single quote before it, which such programs
/// show as text; the loader takes that one quote off again, so every value reads back as given.
std::string csv_record(const std::vector<std::string>& fields);
/// A cell as csv_record's reader sees it: the guard quote csv_record put before a formula-like
/// value taken off again.
std::string unguarded_cell(std::string cell);

/// Appends `row` to the worksheet's file in one write (over a cut last record, on a line of its
/// own); on a short or failed write the file is cut back to its length before, and `error` says
/// why. The worksheet in memory changes only on success.
bool append_row(Worksheet& ws, std::vector<std::string> row, std::string& error);

/// Whether `s` is well-formed UTF-8 without NUL bytes.
bool valid_utf8(std::string_view s);

}  // namespace gs::config_server
