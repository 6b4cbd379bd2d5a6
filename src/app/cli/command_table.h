#pragma once
// A command line as a table: commands, each with its own arguments, options and help, and the
// options that every command takes. Parsing, the help texts and the usage errors all come from the
// table, so a command's options and what its --help says cannot drift apart.
//
// What it accepts: `--name value` and `--name=value`; options before, between or after a command's
// arguments; `-h` and `--help` anywhere (the command's help when a command is named, else the
// program's); `--version`. An argument starting with a single dash ("-5", "-1e39") is an argument.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace gs::cli {

struct Option {
    std::string name;   // "--fps"
    std::string value;  // what its value stands for in the help ("N"); empty for a flag
    std::string help;
    /// Takes the option's value ("" for a flag); returns why the value is refused, or "".
    std::function<std::string(const std::string& value)> set;
};

struct Command {
    std::string name;
    /// What follows the name in the usage line, one form a line ("list\nget KEY").
    std::string synopsis;
    std::string summary;  // one line in the list of commands
    std::string details;  // its --help, between the usage and the options
    std::vector<Option> options;
    /// Once every option is set: why the arguments and options do not fit together, or "".
    std::function<std::string(const std::vector<std::string>& args)> check;
    /// Runs the command with its arguments; the exit code.
    std::function<int(const std::vector<std::string>& args)> run;
};

struct Program {
    std::string name;
    /// The version text, read once the options are set; `why` says what kept it from being read.
    std::function<std::string(std::string& why)> version;
    std::vector<Command> commands;
    std::vector<Option> common;  // every command takes these
    /// Names no command takes, each with the reason it is refused (shown in place of "unknown").
    std::vector<std::pair<std::string, std::string>> refused;
};

/// Parses `args` against `program` and runs the command it names. --help and --version print to
/// stdout and return 0; a command line that does not fit prints the reason and a pointer to the
/// right --help ("Try 'NAME COMMAND --help'") to stderr and returns 2; else the command's own exit code.
int run_program(const Program& program, const std::vector<std::string>& args);

/// A whole number from `lo` to `hi` that is the whole of `text` (an option's value, an argument).
bool parse_int(const std::string& text, long long lo, long long hi, long long& out);

/// `NAME --help`: the commands one line each and the common options.
std::string program_help(const Program& program);
/// `NAME COMMAND --help`: the command's usage, what it does and its options.
std::string command_help(const Program& program, const Command& command);

}  // namespace gs::cli
