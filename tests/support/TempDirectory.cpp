/*
 * Creates a uniquely named directory with mkdtemp and deletes it recursively on destruction.
 */
#include "TempDirectory.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

TempDirectory::TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veldt-test-XXXXXX").string();
    // mkdtemp replaces the Xs in place, so pattern then holds the real name.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern;
}

TempDirectory::~TempDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
