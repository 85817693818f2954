/*
 * Enters the standalone program: takes the character locale, passes the arguments without the
 * program name to run_command_line, and returns its status after flushing both output streams.
 */
#include <cstdio>
#include <iostream>
#include <string_view>
#include <vector>

#include "app/standalone/command_line.hpp"
#include "app/standalone/program.hpp"

int main(int argc, char** argv) {
    kestova::app::standalone::take_character_locale();
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const int status =
        kestova::app::standalone::run_command_line(args, std::cout, std::cerr, kestova::app::standalone::run_window);
    std::cout.flush();
    std::cerr.flush();
    return status;
}
