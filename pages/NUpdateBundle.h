#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// One update bundle from a stick, made ready for installing: a zip archive holding a
// folder "zandor-app" with Debian packages, a checksum list "SHA256SUMS" of them and
// its detached signature "SHA256SUMS.sig". Its packages are installed as root, so
// nothing of it is trusted until it has been checked:
// - the archive may hold only plain files and folders below "zandor-app/" (no links,
//   no absolute or ".." names, no name twice);
// - it is first copied into a folder made for this bundle alone (mode 0700), which
//   goes again with this object, never a fixed path others could prepare; the
//   entries are checked and read from that copy, so a bundle changed on the stick
//   after it was opened is never read again;
// - the checksum list and its signature are read first, each within a few
//   kilobytes, and the list must carry a good signature of a key in the machine's
//   keyring (gpgv) before anything else of the bundle is unpacked;
// - every other file of the folder must be listed; only the listed ones are
//   unpacked, each no larger than the archive says it is, all of them within a cap
//   and with room left on the disk, and each must match its SHA-256.
// The archive is read with libzip and the one tool, gpgv, runs by its absolute path,
// so nothing of the caller's PATH is ever run.
// Any failure throws NUtils::NWException with a text of NUpdateBundle_Language, and
// then nothing of the bundle is installed.
class NUpdateBundle {
public:
    static constexpr const char* PACKAGE_FOLDER = "zandor-app";
    static constexpr const char* CHECKSUMS = "SHA256SUMS";
    static constexpr const char* SIGNATURE = "SHA256SUMS.sig";
    // The keyring's name in the program's own folder, where whoever sets up the
    // instrument puts it, owned by root (the package ships none).
    static constexpr const char* KEYRING_NAME = "zandor-update-keyring.gpg";
    // The copy of the bundle in the private folder.
    static constexpr const char* COPY_NAME = "bundle.zip";
    static constexpr const char* GPGV = "/usr/bin/gpgv";

    // What the check writes at most. A bundle whose packages do not fit is refused
    // before any of them is unpacked.
    struct Limits {
        // The checksum list and its signature each: a few lines and one signature.
        uint64_t mListBytes = 64 * 1024;
        // The bundle's copy, and the listed packages together: several times the
        // largest release so far.
        uint64_t mMaxBytes = uint64_t{2} << 30;
        // Left free on the disk of the private folder after either is written, so
        // that the check never fills the disk the instrument writes its jobs to.
        uint64_t mReserveBytes = uint64_t{256} << 20;
    };

    // The public keys that may sign bundles. They decide what is installed as root,
    // so the file is trusted only as a plain file (no link) that its owner alone may
    // change, in a folder of that owner where nobody else may rename or replace it
    // (one that only its owner may write, or a sticky one, where the file must have
    // no second name), and that owner is root on the instrument.
    struct Keyring {
        Keyring(std::string path, uid_t owner = 0) : mPath(std::move(path)), mOwner(owner) {}
        std::string mPath;
        uid_t mOwner;
    };

    // unpackBase: where the private folder is made (empty: $TMPDIR, else "/tmp").
    NUpdateBundle(std::string bundle, Keyring keyring, std::string unpackBase = std::string());
    NUpdateBundle(std::string bundle, Keyring keyring, std::string unpackBase, Limits limits);
    ~NUpdateBundle();
    NUpdateBundle(const NUpdateBundle&) = delete;
    NUpdateBundle& operator=(const NUpdateBundle&) = delete;

    // Opens the bundle's path with the given flags: a descriptor, or -1.
    using Opener = std::function<int(const std::string& path, int flags)>;

    // Copies, checks the signature, then unpacks and verifies; returns the packages' paths in the order
    // they are to be installed (InstallOrder). Throws on any failure.
    std::vector<std::string> Prepare();
    // The same with the bundle opened by the given opener (with its caller's rights,
    // say) rather than with the process's own.
    std::vector<std::string> Prepare(const Opener& open);

    // The install order of package paths in scan order: every other package first,
    // then the ones whose file name holds "drossel", "pemberly" and "zandor-app";
    // a later one of these three replaces an earlier one. appIncluded tells whether
    // the application package is among them.
    static std::vector<std::string> InstallOrder(const std::vector<std::string>& paths, bool& appIncluded);

    // The private folder, empty before Prepare made it.
    const std::string& GetFolder() const { return mFolder; }

    // A file of the install: the given name beside the running program; the bare
    // name (never trusted as a keyring) when the program's own path is unknown.
    static std::string InstalledFile(const char* name);
    // KEYRING_NAME beside the running program.
    static std::string InstalledKeyring();

private:
    void MakeFolder();
    void EnsureRoom(uint64_t bytes) const;
    void CopyIn(int bundleDescriptor, uint64_t size);
    void CheckKeyring() const;

    std::string mBundle;
    Keyring mKeyring;
    std::string mUnpackBase;
    Limits mLimits;
    std::string mFolder;
    std::string mCopy;
};
