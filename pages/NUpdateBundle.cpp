#include "pages/NUpdateBundle.h"

#include "pages/NUpdateBundle_Language.h"
#include "tracer/TracerText.h"
#include "utils/NCommandRunner.h"
#include "utils/NFileDescriptor.h"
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
#include <iterator>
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
    SetText("ERR_USAGE", "Usage: %NAME% BUNDLE, or %NAME% --online VERSION: the update bundle to check and "
                         "install, or the version of zandor-app to install from the machine's repository.");
    SetText("ERR_INSTALL", "The package %ENTRY% of the update bundle %NAME% was not installed.");
    SetText("ERR_BELOW_FLOOR", "%NAME% is not installed: zandor-app %ENTRY% is older than %FLOOR%, the oldest "
                               "version this installation may be replaced by.");
    SetText("ERR_VERSION", "%NAME% is not installed: %ENTRY% is not a version of zandor-app.");
    SetText("ERR_NO_FLOOR", "%NAME% is not installed: this install step knows no oldest version it may install.");
    SetText("ERR_PLAN", "%NAME% is not installed: apt's plan of the install, which says what it does to "
                        "zandor-app, could not be had.");
    SetText("ERR_PLAN_REMOVES", "%NAME% is not installed: apt's plan of the install removes zandor-app.");
    SetText("ERR_PACKAGE_FIELDS", "The package %ENTRY% of the update bundle %NAME% names no package and version.");
    SetText("ERR_TOO_LARGE", "The update bundle %NAME% is not unpacked: %ENTRY% is larger than an update may be.");
    SetText("ERR_NO_ROOM", "The update bundle %NAME% is not unpacked: too little room is left on the disk of %ENTRY%.");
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
// where others may add names of their own but never move or remove another's (and a
// second name they add to the owner's file refuses the file). The instrument's
// keyring is beside the program, in the install folder, which is root's alone; the
// program's user writes only in its working folder /var/lib/zandor.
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

// The SHA-256 of what is written, as lower-case hex.
class Sha256 {
public:
    Sha256() { crypto_hash_sha256_init(&mState); }
    void Add(const char* data, size_t size)
    {
        crypto_hash_sha256_update(&mState, reinterpret_cast<const unsigned char*>(data),
                                  static_cast<unsigned long long>(size));
    }
    std::string Hex()
    {
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256_final(&mState, digest);
        char hex[crypto_hash_sha256_BYTES * 2 + 1];
        sodium_bin2hex(hex, sizeof(hex), digest, sizeof(digest));
        return hex;
    }

private:
    crypto_hash_sha256_state mState;
};

struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// One file entry of the package folder as the archive's directory gives it.
struct Entry {
    zip_uint64_t mIndex = 0;
    uint64_t mSize = 0;
};

// The file entries directly in the package folder, by name, once every entry of the
// archive has been found safe: only names below the package folder, none twice, no
// link or special file. A file deeper down is named with its folders, so that no
// checksum list (whose names never hold a "/") can list it.
std::map<std::string, Entry> CheckEntries(zip_t* archive, const std::string& bundle)
{
    const std::string top = std::string(NUpdateBundle::PACKAGE_FOLDER) + "/";
    std::set<std::string> names;
    std::map<std::string, Entry> files;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t n = 0; n < count; ++n) {
        const zip_uint64_t index = static_cast<zip_uint64_t>(n);
        const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        const std::string name = raw != nullptr ? raw : "";
        if (!IsSafeName(name)) {
            Throw("ERR_UNSAFE_ENTRY", bundle, name);
        }
        std::string key = name;
        const bool folder = !key.empty() && key.back() == '/';
        if (folder) {
            key.pop_back();
        }
        if (!names.insert(key).second) {
            Throw("ERR_UNSAFE_ENTRY", bundle, name);
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
            Throw("ERR_OPEN", bundle);
        }
        if (system == ZIP_OPSYS_UNIX) {
            const mode_t mode = static_cast<mode_t>(attributes >> 16);
            const mode_t type = mode & S_IFMT;
            if (type != 0 && type != S_IFREG && type != S_IFDIR) {
                Throw("ERR_LINK", bundle, name);
            }
        }
        if (folder || key == NUpdateBundle::PACKAGE_FOLDER) {
            continue;
        }
        zip_stat_t status;
        zip_stat_init(&status);
        if (zip_stat_index(archive, index, 0, &status) != 0 || (status.valid & ZIP_STAT_SIZE) == 0) {
            Throw("ERR_OPEN", bundle);
        }
        files.emplace(key.substr(top.size()), Entry{index, status.size});
    }
    return files;
}

// An entry's bytes, handed on in pieces as they are unpacked: never more than the
// archive's directory says the entry holds (a bomb's directory may say little and
// its data unpack to much), and exactly that much, or the bundle is refused.
void ReadEntry(zip_t* archive, const Entry& entry, const std::string& bundle, const std::string& name,
               const std::function<void(const char*, size_t)>& take)
{
    const std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, entry.mIndex, 0));
    if (!file) {
        Throw("ERR_UNPACK", bundle, name + ": " + zip_error_strerror(zip_get_error(archive)));
    }
    char buffer[65536];
    uint64_t left = entry.mSize;
    for (;;) {
        // One byte more than is left, so that an entry longer than it says is seen.
        const zip_uint64_t want = std::min<uint64_t>(sizeof(buffer), left + 1);
        const zip_int64_t got = zip_fread(file.get(), buffer, want);
        if (got < 0) {
            Throw("ERR_UNPACK", bundle, name + ": " + zip_file_strerror(file.get()));
        }
        if (got == 0) {
            break;
        }
        if (static_cast<uint64_t>(got) > left) {
            Throw("ERR_UNPACK", bundle, name + ": larger than the archive says");
        }
        left -= static_cast<uint64_t>(got);
        take(buffer, static_cast<size_t>(got));
    }
    if (left != 0) {
        Throw("ERR_UNPACK", bundle, name + ": shorter than the archive says");
    }
}

// A new file of the private folder (never one that is there already, nor a link).
int CreatePrivate(const std::string& path)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
}

// The entry unpacked to path; returns its SHA-256.
std::string UnpackEntry(zip_t* archive, const Entry& entry, const std::string& bundle, const std::string& name,
                        const std::string& path)
{
    NFileDescriptor target(CreatePrivate(path));
    if (target.Get() < 0) {
        Throw("ERR_UNPACK", bundle, name + ": " + std::strerror(errno));
    }
    Sha256 sum;
    ReadEntry(archive, entry, bundle, name, [&](const char* data, size_t size) {
        if (!WriteAll(target.Get(), data, size)) {
            Throw("ERR_UNPACK", bundle, name + ": " + std::strerror(errno));
        }
        sum.Add(data, size);
    });
    if (!target.Close()) {
        Throw("ERR_UNPACK", bundle, name + ": " + std::strerror(errno));
    }
    return sum.Hex();
}

// The checksum list's names and sums: "<64 hex digits>  <name>" or, binary mode,
// "<64 hex digits> *<name>", one a line; a name never holds a "/".
std::map<std::string, std::string> ParseChecksums(const std::string& text, const std::string& bundle)
{
    std::map<std::string, std::string> listed;
    std::stringstream list(text);
    std::string line;
    while (std::getline(list, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            continue;
        }
        if (line.size() < 67 || !IsHex(line.substr(0, 64)) || line[64] != ' ' ||
            (line[65] != ' ' && line[65] != '*')) {
            Throw("ERR_CHECKSUM_LIST", bundle, line);
        }
        const std::string name = line.substr(66);
        if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos || name == "." ||
            name == ".." || name == NUpdateBundle::CHECKSUMS || name == NUpdateBundle::SIGNATURE ||
            !listed.emplace(name, Lower(line.substr(0, 64))).second) {
            Throw("ERR_CHECKSUM_LIST", bundle, line);
        }
    }
    return listed;
}

} // namespace

NUpdateBundle::NUpdateBundle(std::string bundle, Keyring keyring, std::string unpackBase)
    : NUpdateBundle(std::move(bundle), std::move(keyring), std::move(unpackBase), Limits())
{
}

NUpdateBundle::NUpdateBundle(std::string bundle, Keyring keyring, std::string unpackBase, Limits limits)
    : mBundle(std::move(bundle)), mKeyring(std::move(keyring)), mUnpackBase(std::move(unpackBase)), mLimits(limits)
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
    const NFileDescriptor bundle(open(mBundle, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (bundle.Get() < 0 || ::fstat(bundle.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        Throw("ERR_OPEN", mBundle);
    }
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    if (size > mLimits.mMaxBytes) {
        Throw("ERR_TOO_LARGE", mBundle, FileName(mBundle));
    }
    MakeFolder();
    EnsureRoom(size);
    CopyIn(bundle.Get(), size);

    int error = 0;
    const std::unique_ptr<zip_t, ZipCloser> archive(zip_open(mCopy.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        Throw("ERR_OPEN", mBundle);
    }
    std::map<std::string, Entry> files = CheckEntries(archive.get(), mBundle);

    // The signed list first, and nothing else until its signature checks.
    const auto sumsEntry = files.find(CHECKSUMS);
    const auto signatureEntry = files.find(SIGNATURE);
    if (sumsEntry == files.end() || signatureEntry == files.end()) {
        Throw("ERR_NO_SIGNATURE", mBundle);
    }
    CheckKeyring();
    const std::string folder = mFolder + "/" + PACKAGE_FOLDER;
    if (::mkdir(folder.c_str(), S_IRWXU) != 0) {
        Throw("ERR_FOLDER", mBundle);
    }
    std::string sums;
    for (const auto* signed_ : {&*sumsEntry, &*signatureEntry}) {
        const std::string& name = signed_->first;
        if (signed_->second.mSize > mLimits.mListBytes) {
            Throw("ERR_TOO_LARGE", mBundle, name);
        }
        UnpackEntry(archive.get(), signed_->second, mBundle, name, folder + "/" + name);
    }
    // gpgv trusts exactly the keys of the keyring it is given, nothing of a user's
    // own key store.
    const std::string sumsPath = folder + "/" + CHECKSUMS;
    const NCommandResult check =
        NCommandRunner::Get()->Run({GPGV, "--keyring", mKeyring.mPath, folder + "/" + SIGNATURE, sumsPath});
    if (!check.mStarted || check.mExitCode != 0) {
        Throw("ERR_SIGNATURE", mBundle);
    }
    {
        // What gpgv checked is the file of the private folder, read back from there.
        std::ifstream list(sumsPath, std::ios::binary);
        sums.assign(std::istreambuf_iterator<char>(list), {});
    }
    std::map<std::string, std::string> listed = ParseChecksums(sums, mBundle);
    files.erase(CHECKSUMS);
    files.erase(SIGNATURE);

    // Every file must be listed and every listed one there, before one is unpacked.
    uint64_t total = 0;
    for (const auto& file : files) {
        if (listed.count(file.first) == 0) {
            Throw("ERR_UNLISTED", mBundle, file.first);
        }
        total += file.second.mSize;
        if (total > mLimits.mMaxBytes) {
            Throw("ERR_TOO_LARGE", mBundle, file.first);
        }
    }
    for (const auto& name : listed) {
        if (files.count(name.first) == 0) {
            Throw("ERR_MISSING", mBundle, name.first);
        }
    }
    if (files.empty()) {
        Throw("ERR_NO_PACKAGES", mBundle);
    }
    EnsureRoom(total);

    // In name order: the same bundle always installs in the same order.
    std::vector<std::string> packages;
    for (const auto& file : files) {
        const std::string path = folder + "/" + file.first;
        if (UnpackEntry(archive.get(), file.second, mBundle, file.first, path) != listed[file.first]) {
            Throw("ERR_CHECKSUM", mBundle, file.first);
        }
        packages.push_back(path);
    }
    for (const std::string& path : packages) {
        std::printf("Found potential updates %s\n", path.c_str());
    }
    bool appIncluded = false;
    return InstallOrder(packages, appIncluded);
}

void NUpdateBundle::CopyIn(int bundleDescriptor, uint64_t size)
{
    const std::string copy = mFolder + "/" + COPY_NAME;
    const NFileDescriptor target(CreatePrivate(copy));
    if (target.Get() < 0) {
        Throw("ERR_COPY", mBundle, std::strerror(errno));
    }
    char buffer[65536];
    uint64_t copied = 0;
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
        // A bundle that grows while it is read is not the one whose size was
        // checked against the room.
        copied += static_cast<uint64_t>(got);
        if (copied > size) {
            Throw("ERR_COPY", mBundle, "it grew while it was read");
        }
        if (!WriteAll(target.Get(), buffer, static_cast<size_t>(got))) {
            Throw("ERR_COPY", mBundle, std::strerror(errno));
        }
    }
    mCopy = copy;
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

void NUpdateBundle::EnsureRoom(uint64_t bytes) const
{
    std::error_code error;
    const fs::space_info space = fs::space(mFolder, error);
    if (error) {
        Throw("ERR_FOLDER", mBundle);
    }
    const uint64_t free = static_cast<uint64_t>(space.available);
    if (free < mLimits.mReserveBytes || free - mLimits.mReserveBytes < bytes) {
        Throw("ERR_NO_ROOM", mBundle, mUnpackBase);
    }
}

void NUpdateBundle::CheckKeyring() const
{
    const std::string& keyring = mKeyring.mPath;
    std::error_code error;
    if (keyring.empty() || keyring.front() != '/' || !fs::is_regular_file(keyring, error)) {
        Throw("ERR_NO_KEYRING", mBundle, keyring);
    }
    bool folderOpenToOthers = true;
    if (!IsOwnersFolder(fs::path(keyring).parent_path().string(), mKeyring.mOwner, folderOpenToOthers) ||
        !IsOwnersFile(keyring, mKeyring.mOwner, folderOpenToOthers)) {
        Throw("ERR_KEYRING_OPEN", mBundle, keyring);
    }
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
