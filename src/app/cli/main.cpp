/*
 * Hands the arguments after the program's name to run_command_line, whose result is the exit code.
 */
#include "app/cli/cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return gs::cli::run_command_line(args);
}
