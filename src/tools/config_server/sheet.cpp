#include "tools/config_server/sheet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/core/files.h"
#include "platform/log.h"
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
    bool allow_cut = false;
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    int line = 1, col = 1;
    size_t i = 0;
    // Where the record being read began, and whether reading failed only because the text stopped
    // inside it (or inside one of its characters).
    size_t record_at = 0;
    int record_line = 1;
    bool cut_short = false, cut_in_character = false;

    bool fail(const std::string& why) {
        error = name + ":" + std::to_string(line) + ":" + std::to_string(col) + ": " + why;
        return false;
    }
    static bool starts_code_point(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }
    bool line_feed_after(size_t k) const { return k + 1 < text.size() && text[k + 1] == '\n'; }

    // The bytes from `at` to the end begin a character and the text stops before it is whole.
    bool stops_inside_character(size_t at) const {
        const auto lead = static_cast<unsigned char>(text[at]);
        size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
        if (lead >= 0xF5 || text.size() - at >= length) return false;
        for (size_t k = at + 1; k < text.size(); ++k)
            if (starts_code_point(text[k])) return false;
        return true;
    }

    bool check_utf8() {
        size_t bad = utf8_error_at(text);
        if (bad == std::string_view::npos) return true;
        if (allow_cut && stops_inside_character(bad)) {
            text = text.substr(0, bad);
            cut_in_character = true;
            return true;
        }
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
                cut_short = true;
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
        // A carriage return that ends the text is the main loop's to name.
        if (i < text.size() && text[i] != ',' && text[i] != '\n' &&
            !(text[i] == '\r' && (line_feed_after(i) || i + 1 == text.size())))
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
                if (c == '\r' && !line_feed_after(i)) {
                    cut_short = i + 1 == text.size();
                    return fail("a carriage return without a line feed");
                }
                if (!end_record()) return false;
                i += c == '\r' ? 2 : 1;
                line++, col = 1;
                record_at = i, record_line = line;
            } else {
                field += c;
                ++i;
                if (starts_code_point(c)) col++;
            }
        }
        // A last record without its line end still counts; a final line end adds no empty record.
        if (text.back() == '\n' || end_record()) return true;
        cut_short = true;
        return false;
    }
};

}  // namespace

std::optional<std::vector<std::vector<std::string>>> parse_csv(std::string_view text, const std::string& name,
                                                               std::string& error, CsvCut* cut) {
    CsvReader reader{text, name, error, cut != nullptr};
    bool ok = reader.read();
    if (ok && reader.cut_in_character) {
        // Read whole once the broken character was set aside, so it was the last record that
        // stopped inside it.
        if (reader.record_at < reader.text.size()) reader.records.pop_back();
        error = name + ":" + std::to_string(reader.record_line) + ": the text ends inside a UTF-8 character";
        ok = false;
        reader.cut_short = true;
    }
    if (ok) return std::move(reader.records);
    // The first record names the columns: without it there is no worksheet to keep.
    // A record this service writes ends in a line end, as a file saved by an editor does: a text
    // that ends in one was not cut short, whatever its last record lacks.
    if (!cut || !reader.cut_short || reader.records.empty() || text.back() == '\n') return std::nullopt;
    *cut = {true, std::move(error), reader.record_at};
    error.clear();
    return std::move(reader.records);
}

namespace {

// The first character a spreadsheet program looks at to decide whether a cell is a formula,
// past the single quotes that earlier guarding put before it.
bool looks_like_formula(std::string_view v) {
    size_t k = v.find_first_not_of('\'');
    return k != std::string_view::npos && std::string_view("=+-@\t\r").find(v[k]) != std::string_view::npos;
}

// A record's text for a log line: control bytes shown as escapes, the length capped.
std::string shown(std::string_view s) {
    std::string out;
    for (char c : s.substr(0, 200)) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) out += '?';
        else out += c;
    }
    return s.size() > 200 ? out + "..." : out;
}

}  // namespace

std::string unguarded_cell(std::string s) {
    if (!s.empty() && s[0] == '\'' && looks_like_formula(s)) s.erase(0, 1);
    return s;
}

std::string csv_record(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t k = 0; k < fields.size(); ++k) {
        if (k) out += ',';
        out += '"';
        if (looks_like_formula(fields[k])) out += '\'';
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
    if (!engine::check_directory(dir, error, engine::IfMissing::Fail, "directory of worksheets (NAME.csv)"))
        return std::nullopt;
    std::error_code ec;
    Spreadsheet sheet;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const fs::path& p = entry.path();
        // The promotion pictures the service also serves (config-server's /images/NAME.png).
        std::error_code kind;
        if (p.filename() == "images" && entry.is_directory(kind)) continue;
        if (p.extension() != ".csv") {
            error = p.string() + ": not a worksheet (every file of the folder is NAME.csv)";
            return std::nullopt;
        }
        auto read = engine::read_regular_file(p.string(), error, size_t{64} << 20, "worksheet (a regular file)");
        if (!read) return std::nullopt;
        const std::string text = std::move(*read);
        // Programs that save "UTF-8 CSV" often begin it with a byte-order mark; it is no part of
        // the first column's name.
        const size_t bom = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
        CsvCut cut;
        auto records = parse_csv(std::string_view(text).substr(bom), p.string(), error, &cut);
        if (!records) return std::nullopt;
        Worksheet ws;
        ws.path = p.string();
        ws.ends_in_line_end = text.back() == '\n';
        if (cut.cut) {
            ws.cut_tail = true;
            ws.whole_bytes = bom + cut.whole_bytes;
            ws.ends_in_line_end = true;
            log::warning("config-server: ", cut.why, ": the last record stops short and is left out (the next row ",
                         "written takes its place): ", shown(std::string_view(text).substr(ws.whole_bytes)));
        }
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
        for (auto r = records->begin() + 1; r != records->end(); ++r) {
            for (std::string& cell : *r) cell = unguarded_cell(std::move(cell));
            ws.rows.push_back(std::move(*r));
        }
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

bool append_row(Worksheet& ws, std::vector<std::string> row, std::string& error) {
    const std::string text = (ws.ends_in_line_end ? "" : "\r\n") + csv_record(row);
    int fd = ::open(ws.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = ws.path + (fd < 0 || !st.st_mode ? ": cannot be opened: " + std::string(std::strerror(errno))
                                                 : ": is no longer a regular file");
        if (fd >= 0) ::close(fd);
        return false;
    }
    const off_t before = ws.cut_tail ? static_cast<off_t>(ws.whole_bytes) : st.st_size;
    ssize_t n;
    do n = ::pwrite(fd, text.data(), text.size(), before);
    while (n < 0 && errno == EINTR);
    int write_errno = errno;
    bool whole = n == static_cast<ssize_t>(text.size());
    // Over a cut record, what was longer than the new one goes too.
    if (whole && ws.cut_tail && ::ftruncate(fd, before + static_cast<off_t>(text.size())) != 0)
        whole = false, n = -1, write_errno = errno;
    if (!whole) {
        // A part of a record would join the next one into a row nobody sent.
        bool restored = ::ftruncate(fd, before) == 0;
        error =
            ws.path + ": the row was not stored: " +
            (n < 0 ? std::strerror(write_errno)
                   : "only " + std::to_string(n) + " of " + std::to_string(text.size()) + " bytes were written") +
            (restored ? "" : "; and the part written could not be taken back: " + std::string(std::strerror(errno)));
        ::close(fd);
        if (ws.cut_tail) ws.cut_tail = false, ws.ends_in_line_end = true;
        return false;
    }
    ::close(fd);
    ws.cut_tail = false;
    ws.ends_in_line_end = true;
    ws.rows.push_back(std::move(row));
    return true;
}

}  // namespace gs::config_server
