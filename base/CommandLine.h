#pragma once
// What the program and every tool share on their command lines (CLI11): help
// that shows each value by its plain name ("--interval MS", not
// "MS:INT in [1 - 3600000]"), and error messages made printable.

#include <string>

#include <CLI/CLI.hpp>

// Shows an option's value by its name alone: without the validators'
// descriptions CLI11 appends to it, and for a positional argument by the
// argument's own name only ("FILE", not "FILE TEXT").
class PlainHelpFormatter : public CLI::Formatter {
public:
    std::string make_option_opts(const CLI::Option* option) const override;
};

// Gives app the plain help and makes its parse errors printable
// (PrintableText): an option value that holds controls cannot reach the
// terminal through them. A formatter set afterwards replaces the help's.
void UsePlainCommandLine(CLI::App& app);
