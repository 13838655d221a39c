/*
 * Loads the BMP module, binds the settings store and sends the module load and save requests, with
 * small owners for the host's images and file blocks. Session::open comes first; loadBmp, probeBmp
 * and saveBmp then fill a request record and pass it through Session::call. Those requests count a
 * result of zero as failure, and Session::failure words the reason from the host's current error.
 */
#include "tools/kohost/session.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include <kobmp/kobmp.hpp>
#include <kobmp/refhost.h>
#include "codec/bmp_layout.h"
#include "tools/kohost/command_line.h"

namespace kohost {

HostImage::HostImage() : image_(refhost::Host::instance().createImage()) {}

HostImage::HostImage(WithoutPixels)
    : image_(refhost::Host::instance().createImageWithoutPixels()) {}

HostImage::~HostImage() {
    if (image_ != nullptr) refhost::Host::instance().releaseImage(image_);
}

std::unique_ptr<Session> Session::open(const std::filesystem::path& module,
                                       const std::optional<std::filesystem::path>& store,
                                       std::string* error) {
    auto session = std::unique_ptr<Session>(new Session);
    session->modulePath_ = module;
    // The store has three cases: no value binds nothing, an empty path means no place was found
    // and is refused, and any other path is bound below.
    if (store && store->empty()) {
        *error = "there is no place for the settings store: " + storeProblem() +
                 ". Give the store with --store FILE, or use --no-store.";
        return nullptr;
    }
    // Bound before the module is loaded, so a store that cannot be used ends the open without
    // loading anything.
    if (store) {
        std::string why;
        if (!session->host().bindPropertyFile(*store, &why)) {
            *error = "cannot use the settings store " + pathText(*store) + ": " + why +
                     ". Give another file with --store, or --no-store.";
            return nullptr;
        }
    }
    std::string why;
    session->module_ = refhost::LoadedModule::load(module, &why);
    if (!session->module_) {
        *error = "cannot load the module " + pathText(module) + ": " + why +
                 ". Name the module with --module FILE.";
        return nullptr;
    }
    return session;
}

std::int32_t Session::call(std::uintptr_t handle, std::uint32_t code, void* record) const {
    return module_->call(handle, code, record);
}

std::string Session::failure() const {
    const refhost::HostError error = host().currentError();
    if (error.code == 0) return "failed without an error report";
    return error.narrowMessage + " (error " + std::to_string(error.code) + ")";
}

namespace {

// An environment variable as a path; empty when it is not set or empty. On Windows the
// wide environment, so that a folder of any name is taken whole.
std::filesystem::path environmentPath(const char* name) {
#ifdef _WIN32
    const wchar_t* value = _wgetenv(std::wstring(name, name + std::strlen(name)).c_str());
#else
    const char* value = std::getenv(name);
#endif
    // The null test is needed because a path must not be built from a null pointer.
    return value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

std::filesystem::path defaultStorePath() {
    // KOHOST_STORE names the file itself, while the variables below name folders that the rest of
    // the path is added to.
    if (auto store = environmentPath("KOHOST_STORE"); !store.empty()) return store;
#ifdef _WIN32
    if (auto appData = environmentPath("APPDATA"); !appData.empty()) {
        return appData / "kohost" / "settings.txt";
    }
#else
    if (auto config = environmentPath("XDG_CONFIG_HOME"); !config.empty()) {
        return config / "kohost" / "settings.txt";
    }
    if (auto home = environmentPath("HOME"); !home.empty()) {
        // A HOME of /home/user gives /home/user/.config/kohost/settings.txt.
        return home / ".config" / "kohost" / "settings.txt";
    }
#endif
    // Never a file in whatever folder kohost happens to run in.
    return {};
}

std::string storeProblem() {
#ifdef _WIN32
    return "neither KOHOST_STORE nor APPDATA is set";
#else
    return "neither KOHOST_STORE, XDG_CONFIG_HOME nor HOME is set";
#endif
}

bool settingsStoredUnder(const Session& session, const std::wstring& path) {
    // One stored setting is enough for true; the names are tried directly under `path`.
    for (const wchar_t* name : settingNames) {
        if (session.host().property(path + L"/" + name)) return true;
    }
    return false;
}

bool loadBmp(const Session& session, const std::vector<std::uint8_t>& file, std::int32_t format,
             HostImage& image) {
    // An image the host did not supply fails here, before a request is built on it.
    if (image.get() == nullptr) return false;
    // The record holds the length in 32 bits, so `file` must be no longer than INT32_MAX bytes. It
    // also points into `file`, which has to stay unchanged during the call.
    koLoadRequest request{image.get(), file.data(), static_cast<std::int32_t>(file.size()), format};
    return session.call(koNoHandle, kofn::bmpLoad, &request) != 0;
}

namespace {

// The load of a stand-in for the file: the same headers and pixel data, but a picture
// of 1 x 1 pixels. Its pixel data is never too short, since the real picture's was not.
bool loadStandIn(const Session& session, std::vector<std::uint8_t>& file, std::int32_t format) {
    namespace bmp = kobmp::bmp;
    // Width and height are neighbouring 32-bit fields, so eight bytes from biWidth save both. The
    // file must already be known to hold its headers; probeBmp makes sure by loading the outline
    // first.
    std::uint8_t saved[8];
    std::memcpy(saved, file.data() + bmp::biWidth, sizeof saved);
    bmp::store32(file.data() + bmp::biWidth, 1);
    bmp::store32(file.data() + bmp::biHeight, 1);
    HostImage pixel;
    const bool loaded = loadBmp(session, file, format, pixel);
    // Put back whether or not the load worked, since the caller goes on using the same buffer.
    std::memcpy(file.data() + bmp::biWidth, saved, sizeof saved);
    return loaded;
}

}  // namespace

bool probeBmp(const Session& session, std::vector<std::uint8_t>& file, std::int32_t format,
              PictureShape* shape) {
    // The module checks the headers, and the host the limits, before the host sizes the
    // picture; an image without pixels stops the load right there.
    HostImage outline{HostImage::WithoutPixels{}};
    if (!loadBmp(session, file, format, outline)) return false;
    const koImage& found = *outline.get();
    *shape = {found.width,       found.height,      found.format,
              found.xResolution, found.yResolution, found.bytesPerLine};
    // What the module checks only once the picture has pixels (the compression a depth
    // allows), it checks on a picture of one pixel.
    if (shape->width > 0 && shape->height > 0 && !loadStandIn(session, file, format)) return false;
    return true;
}

EncodedFile::~EncodedFile() { release(); }

void EncodedFile::adopt(void* block, std::int32_t length) {
    // Frees a block held from an earlier save, so one EncodedFile can be used again.
    release();
    block_ = block;
    length_ = length;
}

void EncodedFile::release() {
    if (block_ != nullptr) refhost::Host::instance().freeBlock(block_);
    // Forgetting the block makes a second release harmless, as when the destructor follows an
    // explicit one.
    block_ = nullptr;
    length_ = 0;
}

namespace {

bool saveWithOptionList(const Session& session, koImage* image, const SaveOptions& options,
                        EncodedFile* file) {
    refhost::Host& host = session.host();
    koVariant* list = host.createList();
    for (const auto& [id, on] : {std::pair{koOptionForce24bpp, options.force24},
                                 std::pair{koOptionEnableRle, options.rle}}) {
        // Both options are sent each time, one that is off as 0.
        koVariant* value = host.createInteger(id, on ? 1 : 0);
        host.addChild(list, value);
        host.releaseValue(value);  // the list keeps its own reference
    }
    void* block = nullptr;
    std::int32_t length = 0;
    koSaveRequest request{image, &block, &length, 1, list};
    const bool saved = session.call(koNoHandle, kofn::bmpSaveDefault, &request) != 0;
    // Released only after the call, because the request points to the list.
    host.releaseValue(list);
    // The block changes owner only after a successful save; otherwise `file` keeps what it had.
    if (saved) file->adopt(block, length);
    return saved;
}

bool setOnHandle(const Session& session, std::uintptr_t handle, const wchar_t* name, bool on) {
    koSetPropertyRecord<wchar_t> set{name, on ? L"1" : L"0"};
    return session.call(handle, kofn::setPropertyWide, &set) != 0;
}

bool saveThroughHandle(const Session& session, koImage* image, const SaveOptions& options,
                       EncodedFile* file) {
    koHandleCreate<wchar_t> create{nullptr, options.handlePath->c_str(), 0};
    // The call fills in create.handle, so nothing needs deleting when it fails.
    if (session.call(koNoHandle, kofn::handleCreateWide, &create) == 0) return false;
    bool saved = false;
    void* block = nullptr;
    std::int32_t length = 0;
    // Only options that are on are set here, unlike in the option list. The first one that fails
    // skips the save.
    if ((!options.rle || setOnHandle(session, create.handle, L"bmp/enablerle", true)) &&
        (!options.force24 || setOnHandle(session, create.handle, L"bmp/force24bpp", true))) {
        koSaveRequest request{image, &block, &length, 1, nullptr};
        saved = session.call(create.handle, kofn::bmpSaveDefault, &request) != 0;
    }
    // Reached after a failed setting or save too, so the handle does not outlive this function;
    // the result of the delete leaves `saved` as it is.
    koHandleDelete remove{create.handle};
    session.call(koNoHandle, kofn::handleDelete, &remove);
    if (saved) file->adopt(block, length);
    return saved;
}

}  // namespace

bool saveBmp(const Session& session, koImage* image, const SaveOptions& options,
             EncodedFile* file) {
    // A handle path selects the save through a handle created under it; without one the options
    // travel with the request.
    if (options.handlePath) return saveThroughHandle(session, image, options, file);
    return saveWithOptionList(session, image, options, file);
}

}  // namespace kohost
