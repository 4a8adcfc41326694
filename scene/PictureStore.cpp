/*
 * Keeps a process-wide map from files on disk to decoded bitmaps, held only weakly so that the
 * callers' pointers decide how long each one lives. LoadSharedPicture looks the file up, and on a
 * miss decodes it, charges the budget, reports any scaling and records the result. One lock guards
 * the map and the notice handler, and is released before decoding or calling the handler.
 */
#include "scene/PictureStore.h"

#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>

#include "base/PrintableText.h"
#include "scene/DataFile.h"
#include "scene/Picture.h"
#include "scene/PictureBudget.h"

namespace {

// Pixels and charge sit in one object, so the budget gets its bytes back when the last holder lets
// the bitmap go.
struct TStoredPicture {
    TBitmap24 bitmap;
    TPictureCharge charge;
};

// A file on disk: its full path with links resolved, its size and its time of
// change (a file rewritten since is read again).
struct FileKey {
    std::string path;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type changed;
    auto operator<=>(const FileKey&) const = default;
};

struct Store {
    std::mutex lock;
    std::map<FileKey, std::weak_ptr<TStoredPicture>> pictures;
    std::function<void(const std::string&)> notice;
};

Store& TheStore() {
    static Store store;
    return store;
}

// A failed lookup raises no filesystem error here: the path falls back to the located name, and
// size and time take the library's error values.
FileKey KeyOf(const std::string& located) {
    std::error_code error;
    FileKey key;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(located, error);
    key.path = error ? located : canonical.string();
    key.size = std::filesystem::file_size(located, error);
    key.changed = std::filesystem::last_write_time(located, error);
    return key;
}

void Notice(const std::string& text) {
    Store& store = TheStore();
    std::function<void(const std::string&)> handler;
    {
        // Copied under the lock but called after it, so a handler that itself calls
        // SetPictureNoticeHandler does not deadlock.
        std::lock_guard guard(store.lock);
        handler = store.notice;
    }
    if (handler) handler(PrintableText(text));
    else std::cerr << PrintableText(text) << std::endl;
}

}  // namespace

void SetPictureNoticeHandler(std::function<void(const std::string&)> handler) {
    Store& store = TheStore();
    std::lock_guard guard(store.lock);
    store.notice = std::move(handler);
}

std::shared_ptr<TBitmap24> LoadSharedPicture(const std::string& fileName) {
    const std::string located = LocateDataFile(fileName);
    const FileKey key = KeyOf(located);
    Store& store = TheStore();
    {
        std::lock_guard guard(store.lock);
        std::erase_if(store.pictures, [](const auto& entry) { return entry.second.expired(); });
        // A found entry can still have expired, because a last holder lets go without taking the
        // store's lock; the file is then decoded again.
        if (const auto found = store.pictures.find(key); found != store.pictures.end())
            if (std::shared_ptr<TStoredPicture> shared = found->second.lock())
                return std::shared_ptr<TBitmap24>(shared, &shared->bitmap);
    }
    // Decoded outside the lock: a large picture takes a while.
    TPicture picture = LoadPicture(located, MaxPictureSide(), PictureMemoryLeft());
    auto stored = std::make_shared<TStoredPicture>();
    // The memory left was only read before decoding, not reserved, so another load may have used
    // it meanwhile.
    if (!stored->charge.Take(PictureCost(picture.width, picture.height)))
        throw ETextureError("Cannot load picture \"" + located + "\": " +
                            "the picture memory was taken by other pictures while it was decoded");
    // The charge is already taken by now, so the message adds its bytes back to show what was left
    // before it.
    if (picture.width != picture.fileWidth || picture.height != picture.fileHeight)
        Notice("\"" + located + "\": the picture's " + std::to_string(picture.fileWidth) + " x " +
               std::to_string(picture.fileHeight) + " pixels were scaled down to " + std::to_string(picture.width) +
               " x " + std::to_string(picture.height) + " to fit in the picture memory (" +
               MegabytesText(PictureMemoryLeft() + stored->charge.Bytes()) + " left of " +
               MegabytesText(PictureMemoryBudget()) + "; --picture-memory MB raises it)");
    stored->bitmap = PictureToBitmap24(std::move(picture));
    std::lock_guard guard(store.lock);
    store.pictures[key] = stored;
    return std::shared_ptr<TBitmap24>(stored, &stored->bitmap);
}
