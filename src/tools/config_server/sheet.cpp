#include "tools/config_server/sheet.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/utf8.h"

namespace gs::config_server {

namespace fs = std::filesystem;

namespace {

// The offset of the first byte that is not part of well-formed UTF-8 or is NUL; npos when none.
size_t utf8_error_at(std::string_view s) { return std::min(s.find('\0'), utf8::invalid_at(s)); }

}  // namespace

bool valid_utf8(std::string_view s) { return utf8_error_at(s) == std::string_view::npos; }

namespace {

// Reads a worksheet's text field by field, keeping the line and the column (in code points) that
// an error names.
struct CsvReader {
    std::string_view text;
    const std::string& name;
    std::string& error;
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    int line = 1, col = 1;
    size_t i = 0;

    bool fail(const std::string& why) {
        error = name + ":" + std::to_string(line) + ":" + std::to_string(col) + ": " + why;
        return false;
    }
    static bool starts_code_point(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }
    bool line_feed_after(size_t k) const { return k + 1 < text.size() && text[k + 1] == '\n'; }

    bool check_utf8() {
        size_t bad = utf8_error_at(text);
        if (bad == std::string_view::npos) return true;
        for (size_t k = 0; k < bad; ++k) {
            if (text[k] == '\n') line++, col = 1;
            else if (starts_code_point(text[k])) col++;
        }
        return fail("not UTF-8 text (or a NUL byte)");
    }

    bool end_record() {
        record.push_back(std::move(field));
        field.clear();
        if (!records.empty() && record.size() != records[0].size()) {
            error = name + ":" + std::to_string(line) + ": " + std::to_string(record.size()) +
                    " fields, the first record has " + std::to_string(records[0].size());
            return false;
        }
        records.push_back(std::move(record));
        record.clear();
        return true;
    }

    // From the opening quote past the closing one: "" is a quote, and commas and line ends are
    // part of the field.
    bool quoted_field() {
        if (!field.empty()) return fail("a quote inside an unquoted field");
        int qline = line, qcol = col;
        ++i, ++col;
        for (;;) {
            if (i >= text.size()) {
                line = qline, col = qcol;
                return fail("a quoted field that never ends");
            }
            char d = text[i];
            if (d == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    i += 2, col += 2;
                    continue;
                }
                ++i, ++col;
                break;
            }
            field += d;
            ++i;
            if (d == '\n') line++, col = 1;
            else if (starts_code_point(d)) col++;
        }
        if (i < text.size() && text[i] != ',' && text[i] != '\n' && !(text[i] == '\r' && line_feed_after(i)))
            return fail("after a closing quote comes a comma or a line end");
        return true;
    }

    bool read() {
        if (!check_utf8()) return false;
        if (text.empty()) return fail("empty: a worksheet needs a first record naming its columns");
        while (i < text.size()) {
            char c = text[i];
            if (c == '"') {
                if (!quoted_field()) return false;
            } else if (c == ',') {
                record.push_back(std::move(field));
                field.clear();
                ++i, ++col;
            } else if (c == '\n' || c == '\r') {
                if (c == '\r' && !line_feed_after(i)) return fail("a carriage return without a line feed");
                if (!end_record()) return false;
                i += c == '\r' ? 2 : 1;
                line++, col = 1;
            } else {
                field += c;
                ++i;
                if (starts_code_point(c)) col++;
            }
        }
        // A last record without its line end still counts; a final line end adds no empty record.
        return text.back() == '\n' || end_record();
    }
};

}  // namespace

std::optional<std::vector<std::vector<std::string>>> parse_csv(std::string_view text, const std::string& name,
                                                               std::string& error) {
    CsvReader reader{text, name, error};
    if (!reader.read()) return std::nullopt;
    return std::move(reader.records);
}

std::string csv_record(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t k = 0; k < fields.size(); ++k) {
        if (k) out += ',';
        out += '"';
        for (char c : fields[k]) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    out += "\r\n";
    return out;
}

std::optional<Spreadsheet> load_spreadsheet(const std::string& dir, std::string& error) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        error = dir + ": not a directory of worksheets (NAME.csv)";
        return std::nullopt;
    }
    Spreadsheet sheet;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const fs::path& p = entry.path();
        // The promotion pictures the service also serves (config-server's /images/NAME.png).
        if (p.filename() == "images" && entry.is_directory()) continue;
        if (p.extension() != ".csv" || !entry.is_regular_file()) {
            error = p.string() + ": not a worksheet (every file of the folder is NAME.csv)";
            return std::nullopt;
        }
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        if (!in) {
            error = p.string() + ": cannot be read";
            return std::nullopt;
        }
        auto records = parse_csv(ss.str(), p.string(), error);
        if (!records) return std::nullopt;
        Worksheet ws;
        ws.path = p.string();
        ws.ends_in_line_end = ss.str().back() == '\n';
        ws.columns = std::move((*records)[0]);
        for (size_t k = 0; k < ws.columns.size(); ++k) {
            if (ws.columns[k].empty()) {
                error = p.string() + ":1: column " + std::to_string(k + 1) + " has no name";
                return std::nullopt;
            }
            for (size_t j = 0; j < k; ++j)
                if (ws.columns[j] == ws.columns[k]) {
                    error = p.string() + ":1: the column " + ws.columns[k] + " is named twice";
                    return std::nullopt;
                }
        }
        ws.rows.assign(std::make_move_iterator(records->begin() + 1), std::make_move_iterator(records->end()));
        sheet.sheets.emplace(p.stem().string(), std::move(ws));
    }
    if (ec) {
        error = dir + ": " + ec.message();
        return std::nullopt;
    }
    if (sheet.sheets.empty()) {
        error = dir + ": holds no worksheet (NAME.csv)";
        return std::nullopt;
    }
    return sheet;
}

}  // namespace gs::config_server
