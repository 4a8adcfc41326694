/*
 * Picks which of a model's animations play for standing and running. Names explicitly asked for
 * are checked before anything is chosen, and an absent one ends the call with an exception. Each
 * role then takes the asked-for name, else the usual one, else a fallback by position, and the
 * fallbacks are reported in one notice returned with the choice.
 */
#include "game/AnimationChoice.h"

#include "base/Exceptions.h"

#include <algorithm>
#include <cctype>

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, which a plain char above 127 can
               // be, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Returns the list's own spelling, not the one looked up; of names differing only in case, the
// earliest wins.
std::optional<std::string> Find(const std::vector<std::string>& names, const std::string& name) {
    const auto found =
        std::find_if(names.begin(), names.end(), [&](const std::string& n) { return SameIgnoringCase(n, name); });
    if (found == names.end()) return std::nullopt;
    return *found;
}

std::string Listed(const std::vector<std::string>& names) {
    if (names.empty()) return "none";
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "\"" : ", \"") + name + "\"";
    return text;
}

}  // namespace

TAnimationChoice ChooseAnimations(const std::vector<std::string>& names, const std::optional<std::string>& standWanted,
                                  const std::optional<std::string>& runWanted, const std::string& sourceName) {
    for (const auto* wanted : {&standWanted, &runWanted})
        if (*wanted && !Find(names, **wanted))
            throw Exception("\"" + sourceName + "\" has no animation \"" + **wanted + "\" (its animations: " +
                            Listed(names) + ")");

    TAnimationChoice choice;
    const std::string first = names.empty() ? std::string() : names[0];
    // With a single animation both roles fall back to it; with none, both names stay empty.
    const std::string second = names.size() > 1 ? names[1] : first;
    std::string missing;
    const auto take = [&](const std::optional<std::string>& wanted, const char* usual, const std::string& fallback) {
        // The dereference relies on the loop at the top having already thrown for a wanted name
        // that is absent.
        if (wanted) return *Find(names, *wanted);
        if (auto found = Find(names, usual)) return *found;
        missing += (missing.empty() ? "\"" : " or \"") + std::string(usual) + "\"";
        return fallback;
    };
    // Standing goes first, so the notice lists the missing names in that order: for "Idle" and
    // "Walk" with nothing asked for, missing becomes "stand" or "run", and the two are taken by
    // position.
    choice.Stand = take(standWanted, kIdleAnimation, first);
    choice.Run = take(runWanted, kMovingAnimation, second);
    if (!missing.empty()) {
        const auto named = [](const std::string& name) { return name.empty() ? std::string("none") : "\"" + name + "\""; };
        choice.Notice = "\"" + sourceName + "\" has no animation " + missing + ": standing plays " +
                        named(choice.Stand) + ", running plays " + named(choice.Run) + " (its animations: " +
                        Listed(names) + ")";
    }
    return choice;
}
