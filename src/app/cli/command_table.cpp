#include "app/cli/command_table.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace gs::cli {

namespace {

constexpr size_t kWidth = 100;

// One word of the command line, or an option with its value.
struct Token {
    bool positional = false;
    std::string text;  // the argument, or the option's name
    std::string value;
    bool missing_value = false;     // the option came last
    bool unexpected_value = false;  // a flag given as --flag=VALUE
};

const Option* find_option(const std::vector<Option>& options, const std::string& name) {
    auto at = std::find_if(options.begin(), options.end(), [&](const Option& o) { return o.name == name; });
    return at == options.end() ? nullptr : &*at;
}

// Whether an option takes a value is the same for every command that has it, so the words can be
// told apart before the command is known (options may come before it).
const Option* any_option(const Program& p, const std::string& name) {
    if (const Option* o = find_option(p.common, name)) return o;
    for (const Command& c : p.commands)
        if (const Option* o = find_option(c.options, name)) return o;
    return nullptr;
}

const Command* find_command(const Program& p, const std::string& name) {
    auto at = std::find_if(p.commands.begin(), p.commands.end(), [&](const Command& c) { return c.name == name; });
    return at == p.commands.end() ? nullptr : &*at;
}

std::vector<Token> tokenize(const Program& p, const std::vector<std::string>& args) {
    std::vector<Token> out;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) != 0 && a != "-h") {
            out.push_back({.positional = true, .text = a});
            continue;
        }
        const size_t eq = a.find('=');
        Token t{.text = a == "-h" ? "--help" : a.substr(0, eq)};
        if (eq != std::string::npos) t.value = a.substr(eq + 1);
        const Option* o = any_option(p, t.text);
        if (o && !o->value.empty() && eq == std::string::npos) {
            if (i + 1 < args.size()) t.value = args[++i];
            else t.missing_value = true;
        }
        t.unexpected_value = o && o->value.empty() && eq != std::string::npos;
        out.push_back(std::move(t));
    }
    return out;
}

// "a", "a and b", "a, b and c".
std::string spoken_list(const std::vector<std::string>& items, const std::string& last = " and ") {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i == 0 ? "" : i + 1 == items.size() ? last : ", ") + items[i];
    return out;
}

// Sets one option for `c`; why it cannot be, or "". Only the name is ever repeated back: what
// follows it may be a secret.
std::string apply(const Program& p, const Command& c, const Token& t) {
    auto refused = std::find_if(p.refused.begin(), p.refused.end(), [&](const auto& r) { return r.first == t.text; });
    if (refused != p.refused.end()) return refused->second;
    const Option* o = find_option(c.options, t.text);
    if (!o) o = find_option(p.common, t.text);
    if (!o) {
        std::vector<std::string> owners;
        for (const Command& other : p.commands)
            if (find_option(other.options, t.text)) owners.push_back(other.name);
        if (owners.empty()) return "unknown option " + t.text;
        return t.text + " is an option of " + spoken_list(owners);
    }
    if (t.missing_value) return t.text + " needs a value";
    if (t.unexpected_value) return t.text + " takes no value";
    return o->set(t.value);
}

int usage_error(const Program& p, const Command* c, const std::string& why) {
    std::cerr << p.name << ": " << why << "\n";
    std::cerr << "Try '" << p.name << (c ? " " + c->name : std::string()) << " --help'\n";
    return 2;
}

// `text` in lines of at most kWidth columns, the first starting at column `indent` (where the
// caller has already written up to) and every other one indented to it. '\n' starts a new line.
std::string wrap(const std::string& text, size_t indent) {
    std::vector<std::string> lines;
    std::istringstream paragraphs(text);
    for (std::string paragraph; std::getline(paragraphs, paragraph);) {
        std::istringstream words(paragraph);
        std::string line;
        for (std::string w; words >> w;) {
            // "[--name VALUE]" breaks as one word.
            for (std::string more; w.front() == '[' && w.find(']') == std::string::npos && words >> more;)
                w += " " + more;
            if (!line.empty() && indent + line.size() + 1 + w.size() > kWidth) {
                lines.push_back(line);
                line.clear();
            }
            line += (line.empty() ? "" : " ") + w;
        }
        lines.push_back(line);
    }
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i)
        out += (i == 0 || lines[i].empty() ? "" : std::string(indent, ' ')) + lines[i] + "\n";
    return out;
}

// Two columns: the names padded to the widest, the text wrapped beside them.
std::string columns(const std::vector<std::pair<std::string, std::string>>& rows) {
    size_t width = 0;
    for (const auto& row : rows) width = std::max(width, row.first.size());
    std::string out;
    for (const auto& [name, text] : rows) {
        std::string head = "  " + name + std::string(width - name.size() + 2, ' ');
        out += head + wrap(text, head.size());
    }
    return out;
}

std::string label(const Option& o) { return o.value.empty() ? o.name : o.name + " " + o.value; }

}  // namespace

bool parse_int(const std::string& text, long long lo, long long hi, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && end == text.c_str() + text.size() && errno == 0 && out >= lo && out <= hi;
}

std::string program_help(const Program& p) {
    std::vector<std::pair<std::string, std::string>> commands, common;
    for (const Command& c : p.commands) commands.emplace_back(c.name, c.summary);
    for (const Option& o : p.common) common.emplace_back(label(o), o.help);
    common.emplace_back("--help, -h", "this text; " + p.name + " COMMAND --help: that command's usage and options");
    common.emplace_back("--version", "the name and version");
    return "usage: " + p.name + " COMMAND [ARGS] [OPTIONS]\n\ncommands:\n" + columns(commands) +
           "\noptions, for every command, before or after its arguments (--name VALUE or --name=VALUE):\n" +
           columns(common);
}

std::string command_help(const Program& p, const Command& c) {
    std::string out;
    std::istringstream forms(c.synopsis.empty() ? std::string("\n") : c.synopsis);
    for (std::string form; std::getline(forms, form);) {
        std::string head = (out.empty() ? "usage: " : "       ") + p.name + " " + c.name + " ";
        out += head + wrap(form.empty() ? "[OPTIONS]" : form + " [OPTIONS]", head.size());
    }
    out += "\n" + wrap(c.details, 0);
    if (!c.options.empty()) {
        std::vector<std::pair<std::string, std::string>> rows;
        for (const Option& o : c.options) rows.emplace_back(label(o), o.help);
        out += "\noptions:\n" + columns(rows);
    }
    std::vector<std::string> common;
    for (const Option& o : p.common) common.push_back(label(o));
    out += "\n" + wrap("common options: " + spoken_list(common) + " (" + p.name + " --help says what each does)", 0);
    return out;
}

int run_program(const Program& p, const std::vector<std::string>& args) {
    const std::vector<Token> tokens = tokenize(p, args);
    auto first = std::find_if(tokens.begin(), tokens.end(), [](const Token& t) { return t.positional; });
    const Command* command = first == tokens.end() ? nullptr : find_command(p, first->text);
    auto given = [&](const char* name) {
        return std::any_of(tokens.begin(), tokens.end(),
                           [&](const Token& t) { return !t.positional && t.text == name; });
    };
    if (given("--help")) {
        std::cout << (command ? command_help(p, *command) : program_help(p));
        return 0;
    }
    if (given("--version")) {
        // The version may come from a file an option names (--assets): the options are set first,
        // and a fault in them does not hide the version.
        for (const Token& t : tokens)
            if (!t.positional) apply(p, command ? *command : Command{}, t);
        std::string why;
        const std::string version = p.version ? p.version(why) : std::string();
        if (!why.empty()) {
            std::cerr << p.name << ": " << why << "\n";
            return 1;
        }
        std::cout << p.name << " " << version << "\n";
        return 0;
    }
    if (first == tokens.end()) {
        std::vector<std::string> names;
        for (const Command& c : p.commands) names.push_back(c.name);
        return usage_error(p, nullptr, "no command: give one of " + spoken_list(names, " or "));
    }
    if (!command) return usage_error(p, nullptr, "unknown command " + first->text);
    std::vector<std::string> rest;
    for (auto t = tokens.begin(); t != tokens.end(); ++t) {
        if (t->positional) {
            if (t != first) rest.push_back(t->text);
        } else if (std::string why = apply(p, *command, *t); !why.empty()) {
            return usage_error(p, command, why);
        }
    }
    if (command->check)
        if (std::string why = command->check(rest); !why.empty()) return usage_error(p, command, why);
    return command->run(rest);
}

}  // namespace gs::cli
