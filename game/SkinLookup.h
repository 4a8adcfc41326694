#pragma once
// Finding a model's skin picture beside the model when none is given.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The picture beside model (in its folder) that skins it: for each name in
// skinNames (the names inside the model, often with a path of the machine
// they were made on), the file of that name's last path component, or one of
// the same stem with another picture extension (.pcx, .png, .jpg, .jpeg, .bmp,
// .tga), letter case ignored; then a picture of the model's own stem. Nothing
// when none is there.
std::optional<std::filesystem::path> FindSkinBeside(const std::filesystem::path& model,
                                                    const std::vector<std::string>& skinNames);
