#pragma once
// Which of a character's animations it plays standing and running. The
// program's own character has "stand" and "run"; a model of another origin may
// name them otherwise, or have neither.

#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kIdleAnimation = "stand";
inline constexpr const char* kMovingAnimation = "run";

struct TAnimationChoice {
    std::string Stand;  // as the model spells it; empty when it has no animation
    std::string Run;
    // Set when a name the program looks for is missing and another was taken:
    // says which names are played and which the model has.
    std::optional<std::string> Notice;
};

// Chooses the standing and running animations among names (in the model's
// order). A name asked for (standWanted, runWanted) must be there; otherwise
// "stand" and "run" are taken when present and, for a missing one, the first
// animation for standing and the second (or the first) for running. Names are
// compared without regard to letter case. Raises Exception naming sourceName,
// the name asked for and the names there when an asked-for name is missing.
TAnimationChoice ChooseAnimations(const std::vector<std::string>& names, const std::optional<std::string>& standWanted,
                                  const std::optional<std::string>& runWanted, const std::string& sourceName);
