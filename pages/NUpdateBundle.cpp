#include "pages/NUpdateBundle.h"

#include "pages/NUpdateBundle_Language.h"
#include "tracer/TracerText.h"
#include "utils/NCommandRunner.h"
#include "utils/NWException.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

void NUpdateBundle_Language::DefineText()
{
    SetText("ERR_OPEN", "The update bundle %NAME% cannot be read.");
    SetText("ERR_UNSAFE_ENTRY", "The update bundle %NAME% holds an entry that is not unpacked: %ENTRY%");
    SetText("ERR_FOLDER", "No private folder could be made to unpack the update bundle.");
    SetText("ERR_UNPACK", "The update bundle %NAME% could not be unpacked: %ENTRY%");
    SetText("ERR_LINK", "The update bundle %NAME% holds a link or a special file: %ENTRY%");
    SetText("ERR_NO_KEYRING", "No key for update bundles is installed at %ENTRY%.");
    SetText("ERR_KEYRING_OPEN",
            "The key for update bundles at %ENTRY% is not used: it or its folder may be changed by others than root.");
    SetText("ERR_NO_SIGNATURE", "The update bundle %NAME% carries no signed checksum list.");
    SetText("ERR_SIGNATURE", "The signature of the update bundle %NAME% does not check with the installed key.");
    SetText("ERR_CHECKSUM_LIST", "The checksum list of the update bundle %NAME% is not valid: %ENTRY%");
    SetText("ERR_UNLISTED", "The file %ENTRY% of the update bundle %NAME% is not in its signed checksum list.");
    SetText("ERR_MISSING", "The package %ENTRY% of the signed checksum list is missing from the update bundle %NAME%.");
    SetText("ERR_CHECKSUM", "The package %ENTRY% of the update bundle %NAME% does not match its checksum.");
    SetText("ERR_NO_PACKAGES", "The update bundle %NAME% holds no packages.");
    SetText("ERR_COPY", "The update bundle %NAME% could not be copied for checking: %ENTRY%");
    SetText("ERR_USAGE", "Usage: %NAME% BUNDLE: the one argument is the update bundle to check and install.");
    SetText("ERR_INSTALL", "The package %ENTRY% of the update bundle %NAME% was not installed.");
}

namespace {

// Whether the file at path itself (never what a link points to) is a plain file of
// owner that nobody else may write. In a folder where others may make names, a second
// name of the file may be one they made.
bool IsOwnersFile(const std::string& path, uid_t owner, bool folderOpenToOthers)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return false;
    }
    return S_ISREG(status.st_mode) && status.st_uid == owner && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
           (!folderOpenToOthers || status.st_nlink == 1);
}

// Whether the folder at path itself belongs to owner and nobody else may rename or
// replace what owner put in it: either nobody else may write in it, or it is sticky,
// where others may add names of their own but never move or remove another's. The
// program's user works in the install folder, which is sticky for that reason.
bool IsOwnersFolder(const std::string& path, uid_t owner, bool& openToOthers)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != owner) {
        return false;
    }
    openToOthers = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return !openToOthers || (status.st_mode & S_ISVTX) != 0;
}

[[noreturn]] void Throw(const char* key, const std::string& name, const std::string& entry = std::string())
{
    NUtils::NWStringVar variables;
    variables.Set("NAME", name);
    variables.Set("ENTRY", entry);
    throw NUtils::NWException(NUtils::NWStringID(TracerText::ClassOf<NUpdateBundle_Language>(), key), variables);
}

std::string FileName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name that unpacks below the package folder and nowhere else.
bool IsSafeName(const std::string& name)
{
    const std::string top = std::string(NUpdateBundle::PACKAGE_FOLDER) + "/";
    if (name.compare(0, top.size(), top) != 0 && name != NUpdateBundle::PACKAGE_FOLDER) {
        return false;
    }
    if (name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) {
        return false;
    }
    std::stringstream parts(name);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

// A descriptor closed on every path out.
class Descriptor {
public:
    explicit Descriptor(int fd) : mFd(fd) {}
    ~Descriptor()
    {
        if (mFd >= 0) {
            ::close(mFd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return mFd; }

private:
    int mFd;
};

// Writes the whole buffer; false on an error (errno tells).
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

bool IsHex(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The SHA-256 of a file as lower-case hex; empty when it cannot be read.
std::string Sha256(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {};
    }
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    char buffer[65536];
    while (file) {
        file.read(buffer, sizeof(buffer));
        const std::streamsize got = file.gcount();
        if (got > 0) {
            crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(buffer),
                                      static_cast<unsigned long long>(got));
        }
    }
    if (file.bad()) {
        return {};
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof(hex), digest, sizeof(digest));
    return hex;
}

} // namespace

NUpdateBundle::NUpdateBundle(std::string bundle, Keyring keyring, std::string unpackBase)
    : mBundle(std::move(bundle)), mKeyring(std::move(keyring)), mUnpackBase(std::move(unpackBase))
{
    if (mUnpackBase.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        mUnpackBase = (tmp != nullptr && *tmp == '/') ? tmp : "/tmp";
    }
}

NUpdateBundle::~NUpdateBundle()
{
    if (mFolder.empty()) {
        return;
    }
    // remove_all does not follow links, so nothing outside the folder goes with it.
    std::error_code ignored;
    fs::remove_all(mFolder, ignored);
}

std::string NUpdateBundle::InstalledFile(const char* name)
{
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string(name) : (program.parent_path() / name).string();
}

std::string NUpdateBundle::InstalledKeyring()
{
    return InstalledFile(KEYRING_NAME);
}

std::vector<std::string> NUpdateBundle::Prepare()
{
    return Prepare([](const std::string& path, int flags) { return ::open(path.c_str(), flags); });
}

std::vector<std::string> NUpdateBundle::Prepare(const Opener& open)
{
    // Non-blocking, so that a pipe or a device named as the bundle cannot hold the
    // open; only a plain file is read.
    const Descriptor bundle(open(mBundle, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (bundle.Get() < 0 || ::fstat(bundle.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        Throw("ERR_OPEN", mBundle);
    }
    MakeFolder();
    CopyIn(bundle.Get());
    CheckEntries();
    Unpack();
    CheckUnpacked();
    std::vector<std::string> packages = Verify();
    for (const std::string& path : packages) {
        std::printf("Found potential updates %s\n", path.c_str());
    }
    bool appIncluded = false;
    return InstallOrder(packages, appIncluded);
}

void NUpdateBundle::CopyIn(int bundleDescriptor)
{
    const std::string copy = mFolder + "/" + COPY_NAME;
    const Descriptor target(
        ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (target.Get() < 0) {
        Throw("ERR_COPY", mBundle, std::strerror(errno));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(bundleDescriptor, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            Throw("ERR_COPY", mBundle, std::strerror(errno));
        }
        if (got == 0) {
            break;
        }
        if (!WriteAll(target.Get(), buffer, static_cast<size_t>(got))) {
            Throw("ERR_COPY", mBundle, std::strerror(errno));
        }
    }
    mCopy = copy;
}

void NUpdateBundle::CheckEntries() const
{
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(mCopy.c_str(), ZIP_RDONLY, &error));
    if (!archive) {
        Throw("ERR_OPEN", mBundle);
    }
    std::set<std::string> names;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t n = 0; n < count; ++n) {
        const char* raw = zip_get_name(archive.get(), static_cast<zip_uint64_t>(n), ZIP_FL_ENC_RAW);
        const std::string name = raw != nullptr ? raw : "";
        if (!IsSafeName(name)) {
            Throw("ERR_UNSAFE_ENTRY", mBundle, name);
        }
        std::string key = name;
        if (!key.empty() && key.back() == '/') {
            key.pop_back();
        }
        if (!names.insert(key).second) {
            Throw("ERR_UNSAFE_ENTRY", mBundle, name);
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive.get(), static_cast<zip_uint64_t>(n), 0, &system, &attributes) !=
            0) {
            Throw("ERR_OPEN", mBundle);
        }
        if (system == ZIP_OPSYS_UNIX) {
            const mode_t mode = static_cast<mode_t>(attributes >> 16);
            const mode_t type = mode & S_IFMT;
            if (type != 0 && type != S_IFREG && type != S_IFDIR) {
                Throw("ERR_LINK", mBundle, name);
            }
        }
    }
}

void NUpdateBundle::MakeFolder()
{
    std::string pattern = mUnpackBase + "/zandor-update-XXXXXX";
    // mkdtemp makes the folder with mode 0700, under a name nobody could foresee.
    if (mkdtemp(pattern.data()) == nullptr) {
        Throw("ERR_FOLDER", mBundle);
    }
    mFolder = pattern;
}

void NUpdateBundle::Unpack() const
{
    const NCommandResult result = NCommandRunner::Get()->Run({"unzip", mCopy, "-d", mFolder});
    if (!result.mStarted || result.mExitCode != 0) {
        Throw("ERR_UNPACK", mBundle, result.mStarted ? "exit status " + std::to_string(result.mExitCode) : "unzip");
    }
}

void NUpdateBundle::CheckUnpacked() const
{
    std::error_code error;
    for (fs::recursive_directory_iterator at(mFolder, error), end; !error && at != end; at.increment(error)) {
        const fs::file_status status = at->symlink_status();
        if (!fs::is_regular_file(status) && !fs::is_directory(status)) {
            Throw("ERR_LINK", mBundle, at->path().generic_string());
        }
    }
    if (error) {
        Throw("ERR_UNPACK", mBundle, error.message());
    }
}

std::vector<std::string> NUpdateBundle::Verify() const
{
    const std::string folder = mFolder + "/" + PACKAGE_FOLDER;
    const std::string sums = folder + "/" + CHECKSUMS;
    const std::string signature = folder + "/" + SIGNATURE;
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(sums, error)) ||
        !fs::is_regular_file(fs::symlink_status(signature, error))) {
        Throw("ERR_NO_SIGNATURE", mBundle);
    }
    const std::string& keyring = mKeyring.mPath;
    if (keyring.empty() || keyring.front() != '/' || !fs::is_regular_file(keyring, error)) {
        Throw("ERR_NO_KEYRING", mBundle, keyring);
    }
    bool folderOpenToOthers = true;
    if (!IsOwnersFolder(fs::path(keyring).parent_path().string(), mKeyring.mOwner, folderOpenToOthers) ||
        !IsOwnersFile(keyring, mKeyring.mOwner, folderOpenToOthers)) {
        Throw("ERR_KEYRING_OPEN", mBundle, keyring);
    }
    // gpgv trusts exactly the keys of the keyring it is given, nothing of a user's
    // own key store.
    const NCommandResult check = NCommandRunner::Get()->Run({"gpgv", "--keyring", keyring, signature, sums});
    if (!check.mStarted || check.mExitCode != 0) {
        Throw("ERR_SIGNATURE", mBundle);
    }

    std::map<std::string, std::string> listed;
    std::ifstream list(sums);
    std::string line;
    while (std::getline(list, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        // "<64 hex digits>  <name>" or, binary mode, "<64 hex digits> *<name>".
        if (line.size() < 67 || !IsHex(line.substr(0, 64)) || line[64] != ' ' ||
            (line[65] != ' ' && line[65] != '*')) {
            Throw("ERR_CHECKSUM_LIST", mBundle, line);
        }
        const std::string name = line.substr(66);
        if (name.find('/') != std::string::npos || name == "." || name == ".." || name == CHECKSUMS ||
            name == SIGNATURE || !listed.emplace(name, Lower(line.substr(0, 64))).second) {
            Throw("ERR_CHECKSUM_LIST", mBundle, line);
        }
    }

    std::vector<std::string> packages;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const std::string name = entry.path().filename().string();
        if (name == CHECKSUMS || name == SIGNATURE) {
            continue;
        }
        const auto expected = listed.find(name);
        if (expected == listed.end()) {
            Throw("ERR_UNLISTED", mBundle, name);
        }
        if (Sha256(entry.path().string()) != expected->second) {
            Throw("ERR_CHECKSUM", mBundle, name);
        }
        packages.push_back(entry.path().generic_string());
        listed.erase(expected);
    }
    if (error) {
        Throw("ERR_UNPACK", mBundle, error.message());
    }
    if (!listed.empty()) {
        Throw("ERR_MISSING", mBundle, listed.begin()->first);
    }
    if (packages.empty()) {
        Throw("ERR_NO_PACKAGES", mBundle);
    }
    // The listing's order is the file system's; sorted, the same bundle always
    // installs in the same order.
    std::sort(packages.begin(), packages.end());
    return packages;
}

std::vector<std::string> NUpdateBundle::InstallOrder(const std::vector<std::string>& paths, bool& appIncluded)
{
    // By file name: every path runs through the folder "zandor-app".
    const char* const slotNames[] = {"drossel", "pemberly", "zandor-app"};
    std::string slots[3];
    std::vector<std::string> order;
    for (const std::string& path : paths) {
        const std::string name = FileName(path);
        bool slotted = false;
        for (int n = 0; n < 3 && !slotted; ++n) {
            if (name.find(slotNames[n]) != std::string::npos) {
                slots[n] = path;
                slotted = true;
            }
        }
        if (!slotted) {
            order.push_back(path);
        }
    }
    for (const std::string& slot : slots) {
        if (!slot.empty()) {
            order.push_back(slot);
        }
    }
    appIncluded = !slots[2].empty();
    return order;
}
