#include "tools/assets/DataFile.h"

#include "base/Exceptions.h"
#include "tools/assets/GroundTexture.h"
#include "tools/assets/Mushroom.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

const std::vector<DataFile>& AllDataFiles() {
    static const std::vector<DataFile> files = {
        GroundTextureFile(),
        MushroomFile(),
    };
    return files;
}

namespace {

std::string Reason() {
    return errno != 0 ? std::string(std::strerror(errno)) : std::string("unknown error");
}

}  // namespace

void WriteDataFile(const std::filesystem::path& folder, const std::string& fileName,
                   const std::vector<uint8_t>& bytes) {
    const std::filesystem::path target = folder / fileName;
    const std::filesystem::path temporary = folder / (fileName + ".part");
    {
        errno = 0;
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            throw Exception("Cannot write \"" + target.string() + "\": " + Reason());
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            const std::string reason = Reason();
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw Exception("Cannot write \"" + target.string() + "\": " + reason);
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw Exception("Cannot write \"" + target.string() + "\": " + error.message());
    }
}
