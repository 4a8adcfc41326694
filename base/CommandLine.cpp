/*
 * Replaces CLI11's help text for option values and its parse error messages. UsePlainCommandLine
 * installs both on an app, and the formatter's override then runs for each option the help lists.
 */
#include "base/CommandLine.h"

#include <memory>

#include "base/PrintableText.h"

std::string PlainHelpFormatter::make_option_opts(const CLI::Option* option) const {
    // A text set on the option itself replaces everything built below.
    if (!option->get_option_text().empty()) return " " + option->get_option_text();
    std::string text;
    if (option->get_type_size() != 0) {
        const std::string type = option->get_type_name();
        // "MS:INT in [1 - 3600000]" is cut to "MS"; a type name without a colon stays whole.
        const std::string plain = type.substr(0, type.find(':'));
        if (option->nonpositional() && !plain.empty()) text += " " + get_label(plain);
        if (!option->get_default_str().empty()) text += "=" + option->get_default_str();
        // CLI11's marker for an unlimited number of values.
        if (option->get_expected_max() == CLI::detail::expected_max_vector_size) text += " ...";
        else if (option->get_expected_min() > 1) text += " x " + std::to_string(option->get_expected());
        if (option->get_required()) text += " " + get_label("REQUIRED");
    }
    if (!option->get_needs().empty()) {
        text += " " + get_label("Needs") + ":";
        for (const CLI::Option* needed : option->get_needs()) text += " " + needed->get_name();
    }
    if (!option->get_excludes().empty()) {
        text += " " + get_label("Excludes") + ":";
        for (const CLI::Option* excluded : option->get_excludes()) text += " " + excluded->get_name();
    }
    return text;
}

void UsePlainCommandLine(CLI::App& app) {
    app.formatter(std::make_shared<PlainHelpFormatter>());
    app.failure_message([](const CLI::App* from, const CLI::Error& error) {
        // The line break is added after the cleaning, so it stays a real one.
        std::string text = PrintableText(error.what()) + "\n";
        // An app may have no help option, and then the hint is left out.
        if (const CLI::Option* help = from->get_help_ptr())
            text += "Run with " + help->get_name() + " for more information.\n";
        return text;
    });
}
