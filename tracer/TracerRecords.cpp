/*
 * Keeps the setup and constants records in memory, on disk and on the controller board in step.
 * Each record has a packed form, which is stored and sent, and an aligned copy; the pack and
 * unpack functions move values between them. At start-up APP_Initialize fills in defaults, reads
 * the files over them, unpacks the result and sends the packed bytes to the board in blocks. Files
 * are written through a temporary name and a rename. All functions work on the same global records
 * without locking, so callers must not run them at the same time.
 */
#include "tracer/TracerRecords.h"

#include "tracer/SPILink.h"
#include "tracer/TracerOutput.h"
#include "utils/NFileReader.h"
#include "utils/NFileWriter.h"
#include "utils/NProcessState.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <iterator>
#include <cstring>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The packed and aligned records do not follow each other. A change in one is seen in the other
// only after the matching pack or unpack call.
SetupRecord setup;
ConstantsRecord constants;
UnpackedSetupRecord unpackedSetup;
UnpackedConstantsRecord unpackedConstants;

const char* const SetupFileName = "setup/Setup.dat";
const char* const ConstantsFileName = "setup/Constants.dat";
const char* const OldSetupFileName = "/home/kervanta/SetupFiles/Setup.dat";
const char* const OldConstantsFileName = "/home/kervanta/SetupFiles/Constants.dat";

SetupFileStatus gSetupFileStatus = SetupFileStatus::NOT_READ;

namespace {

// Fills the constants record from byte 10 to its end: 10 labelled bytes and these 61 make 71.
constexpr uint8_t kConstantsBoardDefaults[61] = {
    0x38, 0x7c, 0x00, 0x00, 0xb6, 0x80, 0x00, 0x00, 0x3c, 0x73, 0x00, 0x00, 0xd2, 0x00, 0x22, 0x01,
    0xc4, 0x09, 0x00, 0x00, 0x58, 0x02, 0x05, 0x0a, 0x0a, 0x78, 0xb4, 0x2e, 0x0c, 0xf4, 0x70, 0x17,
    0x18, 0x15, 0x0a, 0x00, 0x64, 0x19, 0x00, 0x00, 0xe8, 0x03, 0x64, 0x00, 0x28, 0x0a, 0x1e, 0x19,
    0xd0, 0xe4, 0x85, 0x28, 0x0a, 0x32, 0x07, 0x0a, 0x14, 0x9f, 0x0a, 0x64, 0xfe};

// The order in which the records reach the board: command and first byte of its
// data (-1: the command byte goes out alone).
struct BlockCommand {
    uint8_t command;
    int offset;
};
// Offsets count from the start of the packed record, so {107, 10} sends data starting at constants
// byte 10, while {105, -1} sends no data. A change to the record layout must be matched here.
constexpr BlockCommand kConstantsBlocks[] = {{104, 0},  {105, -1}, {106, -1}, {107, 10}, {108, 22}, {109, 34},
                                             {110, 40}, {111, 52}, {112, -1}, {113, 61}, {114, -1}, {115, -1}};
constexpr BlockCommand kSetupBlocks[] = {{116, 0},  {117, -1}, {118, -1}, {119, 5},  {120, 17}, {121, 29},
                                         {122, 35}, {123, 47}, {124, -1}, {125, 54}, {126, 66}, {127, 78}};

// Packed arrays can start at odd addresses, such as BoardParams5 at byte 5. Copying them as bytes
// avoids a misaligned uint16_t pointer.
uint8_t* SetupBytes()
{
    return reinterpret_cast<uint8_t*>(&setup);
}

bool SendBlocks(const BlockCommand* blocks, size_t count, const uint8_t* record)
{
    bool ok = true;
    for (size_t i = 0; i < count; ++i) {
        const SPI_CMD& entry = SPI_Cmds[blocks[i].command];
        const int result = blocks[i].offset < 0 ? SPI_WriteCommandWithNoData(entry)
                                                : SPI_WriteCommandWithData(entry, record + blocks[i].offset);
        // The transfer has already run when ok is combined, so one failed block does not stop the
        // later ones, yet the final result still reports it.
        ok = result == 0 && ok;
    }
    return ok;
}

bool SendCommand(uint8_t command)
{
    return SPI_WriteCommandWithNoData(SPI_Cmds[command]) == 0;
}

// Sends the right and left frame bevel positions from setup bytes 70 and 72 with commands of their
// own. The second goes out even if the first fails.
bool SendFrameBevelPositions()
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&setup);
    bool ok = SPI_WriteCommandWithData(SPI_Cmds[50], bytes + offsetof(SetupRecord, RFrameBevelPos)) == 0;
    ok = SPI_WriteCommandWithData(SPI_Cmds[51], bytes + offsetof(SetupRecord, LFrameBevelPos)) == 0 && ok;
    return ok;
}

// A record is replaced only by a complete new file: a short write or a power loss
// leaves the previous file in place.
bool WriteRecordFile(const char* path, const void* record, size_t size, const char* name)
{
    // The temporary file sits in the same folder as the target, because rename cannot move a file
    // across file systems.
    const std::string temporary = std::string(path) + ".tmp";
    // release() hands over the bare stream, so every path from here on has to close it.
    FILE* file = NFileWriter::OpenWithoutLink(temporary, NFileWriter::BINARY_WRITE).release();
    if (file == nullptr) {
        CorePrint("Could not open %s File for writing! Path may not exist!\n", name);
        CorePrint("Attempting to create path!\n");
        // The first open fails when the folder is missing, for instance on a first start without
        // "setup". This second try creates the folders and opens the file again.
        file = fopen_mkdir(temporary.c_str(), "wb");
        if (file == nullptr) {
            CorePrint("Could not create %s File path!\n", name);
            return false;
        }
    }
    bool ok = std::fwrite(record, 1, size, file) == size;
    // Each call stands left of the && so that it runs even after an earlier failure. Otherwise a
    // failed write would skip fclose and leak the stream.
    ok = std::fflush(file) == 0 && ok;
    // The data has to reach the disk before the rename. Otherwise a power loss could leave the
    // final name on an incomplete file.
    ok = ::fsync(fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    // The rename swaps the new file in as one step. On any failure the temporary file is removed
    // and the file at the final name is not touched.
    if (!ok || std::rename(temporary.c_str(), path) != 0) {
        std::remove(temporary.c_str());
        CorePrint("Could not write %s File!\n", name);
        return false;
    }
    return true;
}

// Reads a record file over `record`; a shorter file leaves the rest as it was.
SetupFileStatus ReadRecordFile(const char* path, void* record, size_t size, const char* name)
{
    // Through the one opener: a FIFO at a record's name would hold the tracer's start.
    const NFileDescriptor fd = NFileReader::OpenWithoutLink(path);
    if (fd.Get() < 0) {
        // errno is read straight after the failed open, before another call can change it. Only a
        // missing file gives NOT_READ, which lets the callers create one; other errors keep the
        // existing file.
        return errno == ENOENT ? SetupFileStatus::NOT_READ : SetupFileStatus::UNREADABLE;
    }
    std::string content;
    NFileReader::ReadWhole(fd, content);
    // Copies at most the record's size and ignores extra bytes. A 100-byte setup file replaces
    // bytes 0 to 99 and leaves 100 to 191 as they were. An empty file counts as SHORT, not as
    // missing.
    const size_t read = std::min(size, content.size());
    std::memcpy(record, content.data(), read);
    if (read < size) {
        CorePrint("%s File is too short (%zu of %zu bytes)! The missing values keep their defaults.\n", name, read,
                  size);
        return SetupFileStatus::SHORT;
    }
    return SetupFileStatus::LOADED;
}

void LoadSetupFile()
{
    // The defaults must already be in setup, because a short, missing or unreadable file leaves
    // some or all of them in use.
    gSetupFileStatus = ReadRecordFile(SetupFileName, &setup, sizeof(setup), "Setup");
    switch (gSetupFileStatus) {
    case SetupFileStatus::LOADED:
    case SetupFileStatus::SHORT:
        CorePrint("\n\n SetupFile Loaded\n");
        UnpackSetup();
        return;
    case SetupFileStatus::UNREADABLE:
        // The file is there but cannot be read: never replace it with defaults.
        CorePrint("Setup File could not be read! Using defaults, the file is left as it is.\n");
        CorePrint("\n\n SetupFile Not Loaded\n");
        UnpackSetup();
        return;
    default:
        break;
    }
    CorePrint("Setup File does not exist!\n");
    CorePrint("Creating and writing defaults to Setup File!\n");
    CorePrint("\n\n SetupFile Not Loaded\n");
    // Unpacked before the store, because StoreSetupFile unpacks only after a successful write. The
    // aligned copy is therefore valid even if the file cannot be created.
    UnpackSetup();
    StoreSetupFile();
    gSetupFileStatus = SetupFileStatus::CREATED;
}

void LoadConstantsFile()
{
    // The status stays local, so gSetupFileStatus describes the setup file alone. Unpacking is
    // left to the caller, unlike in LoadSetupFile.
    const SetupFileStatus status = ReadRecordFile(ConstantsFileName, &constants, sizeof(constants), "Constants");
    if (status == SetupFileStatus::UNREADABLE) {
        CorePrint("Constants File could not be read! Using defaults, the file is left as it is.\n");
        return;
    }
    // LOADED and SHORT both end here, so a short constants file is used but not rewritten.
    if (status != SetupFileStatus::NOT_READ) {
        return;
    }
    CorePrint("Constants File does not exist!\n");
    CorePrint("Creating and writing defaults to Constants File!\n");
    WriteRecordFile(ConstantsFileName, &constants, sizeof(constants), "Constants");
}

unsigned long ThreadId()
{
    // This cast needs pthread_t to be an integer type, as it is on Linux with glibc.
    return static_cast<unsigned long>(pthread_self());
}

void PrintConstantsLine(unsigned cemc, unsigned ces, unsigned cfs, unsigned cmfc, unsigned cms, unsigned cslb,
                        unsigned csrb, unsigned cst)
{
    CorePrint(" CEMC %d | CES %d | CFS %d | CMFC %d | CMS %d | CSLB %d | CSRB %d | CST %d\n", cemc, ces, cfs, cmfc, cms,
              cslb, csrb, cst);
}

// Prints both forms of the records, so it has to run after both unpack calls or the aligned values
// would be out of date.
void PrintRecords()
{
    CorePrint("sending defaults to PIC\n");
    CorePrint("=== Setup Data === (addr %p) (thread %lu)\n", static_cast<void*>(&setup), ThreadId());
    CorePrint("=== End Setup Data === \n\n");
    CorePrint("=== UNPACKED Setup Data === (addr %p) (thread %lu)\n", static_cast<void*>(&unpackedSetup), ThreadId());
    CorePrint("CFSLO %d | CFSRO %d | CMSLO %d | CMSRO %d | CSK %d\n", unpackedSetup.LeftFinalSpeedOff,
              unpackedSetup.RightFinalSpeedOff, unpackedSetup.LeftMidSpeedOff, unpackedSetup.RightMidSpeedOff,
              unpackedSetup.KPValue);
    CorePrint("=== End UNPACKED Setup Data === \n\n");
    CorePrint("=== Constant Data === (addr %p) (thread %lu)\n", static_cast<void*>(&constants), ThreadId());
    PrintConstantsLine(constants.CEMC, constants.CES, constants.CFS, constants.CMFC, constants.CMS, constants.CSLB,
                       constants.CSRB, constants.CST);
    CorePrint("=== End Constant Data === \n\n");
    CorePrint("=== Unpacked Constant Data === (addr %p) (thread %lu)\n", static_cast<void*>(&unpackedConstants),
              ThreadId());
    const UnpackedConstantsRecord& u = unpackedConstants;
    PrintConstantsLine(u.CEMC, u.CES, u.CFS, u.CMFC, u.CMS, u.CSLB, u.CSRB, u.CST);
    CorePrint("=== End Unpacked Constant Data === \n");
}

// The constants' board bytes and where each group lives in the unpacked copy.
struct ConstantsGroup {
    // offset and length refer to the packed constants record; target points into the global
    // unpackedConstants, so copying through it changes that record directly.
    size_t offset;
    size_t length;
    uint8_t* target;
};

// The groups cover bytes 10 to 70 with no gap or overlap: their lengths add up to 61. Packing and
// unpacking share this table, so a round trip restores each byte.
std::array<ConstantsGroup, 11> ConstantsGroups()
{
    UnpackedConstantsRecord& u = unpackedConstants;
    return {{{10, 8, u.Bytes10To17},
             {18, 4, u.Bytes18To21},
             {22, 8, u.Bytes22To29},
             {30, 2, u.Bytes30To31},
             {32, 8, u.Bytes32To39},
             {40, 8, u.Bytes40To47},
             {48, 4, u.Bytes48To51},
             {52, 8, u.Bytes52To59},
             {60, 1, &u.Byte60},
             {61, 2, u.Bytes61To62},
             {63, 8, u.Bytes63To70}}};
}

} // namespace

// Fills only the packed record; the aligned copy keeps its old values until UnpackSetup runs.
SetupRecord* LoadSetupDefaults()
{
    // Fields not set below, such as the axis, size and circumference offsets, start at zero
    // because of this clear.
    std::memset(&setup, 0, sizeof(setup));
    setup.KPValue = 12;
    setup.RightMidSpeedOff = 5;
    setup.LeftMidSpeedOff = 5;
    setup.RightFinalSpeedOff = -13;
    setup.LeftFinalSpeedOff = -13;
    // The values are in host order, which the header's little-endian check makes the same as the
    // file's order.
    const uint16_t params5[8] = {9, 3, 15, 150, 45, 0, 0, 0};
    std::memcpy(SetupBytes() + offsetof(SetupRecord, BoardParams5), params5, sizeof(params5));
    setup.MetalFrameSpeed = 100;
    setup.PlasticFrameSpeed = 100;
    setup.MetalWrapFrameSpeed = 100;
    setup.PlasticWrapFrameSpeed = 100;
    setup.BoardSpeed31 = 100;
    setup.PatternSpeed = 80;
    setup.RimlessSpeed = 80;
    setup.BevelSpeed = 80;
    const uint16_t params35[4] = {2, 2, 15, 105};
    std::memcpy(SetupBytes() + offsetof(SetupRecord, BoardParams35), params35, sizeof(params35));
    setup.BoardParam43 = 25;
    setup.PlasticFrameRBias = 80;
    setup.MetalWrapFrameRBias = 48;
    setup.PlasticWrapFrameRBias = 80;
    setup.MetalFrameRBias = 86;
    setup.PatternRBias = 168;
    setup.RimlessRBias = 168;
    setup.BevelRBias = 168;
    const uint16_t params54[5] = {15, 0, 10, 255, 25};
    std::memcpy(SetupBytes() + offsetof(SetupRecord, BoardParams54), params54, sizeof(params54));
    setup.PatternBevelPos = 1650;
    setup.RimlessBevelPos = 1650;
    setup.LensBevelPos = 1600;
    setup.RFrameBevelPos = 845;
    setup.LFrameBevelPos = 845;
    setup.PlasticFrameZBias = 96;
    setup.MetalWrapFrameZBias = 92;
    setup.PlasticWrapFrameZBias = 64;
    setup.MetalFrameZBias = 106;
    setup.PatternZBias = 68;
    setup.RimlessZBias = 48;
    setup.BevelZBias = 112;
    setup.RGlitchLimit = 20;
    setup.TipCompensation = 1;
    setup.AllowedCircDeviation = 20;
    setup.AllowedSlope = 40;
    setup.FrameCalMethod = 1;
    setup.PatternCalMethod = 1;
    return &setup;
}

// Needs no clear first, because the eight labels and the 61-byte block set all 71 bytes.
ConstantsRecord* LoadConstantsDefaults()
{
    constants.CEMC = 3000;
    constants.CMFC = 5000;
    constants.CST = 10;
    constants.CES = 75;
    constants.CMS = 50;
    constants.CFS = 35;
    constants.CSRB = 64;
    constants.CSLB = 192;
    std::memcpy(constants.BoardParams10, kConstantsBoardDefaults, sizeof(kConstantsBoardDefaults));
    return &constants;
}

// Overwrites the whole aligned copy, so edits there that have not been packed are lost.
void UnpackSetup()
{
// Expanding the shared field list copies each field by name, so a field added to the list is
// included here and in PackSetup. Copying the whole struct at once would be wrong, because the
// aligned one has padding.
#define TRACER_UNPACK_FIELD(type, name) unpackedSetup.name = setup.name;
#define TRACER_UNPACK_ARRAY(type, name, count) \
    std::memcpy(unpackedSetup.name, SetupBytes() + offsetof(SetupRecord, name), sizeof(unpackedSetup.name));
    TRACER_SETUP_FIELDS(TRACER_UNPACK_FIELD, TRACER_UNPACK_ARRAY)
#undef TRACER_UNPACK_FIELD
#undef TRACER_UNPACK_ARRAY
}

// Moves edits from the aligned copy into the bytes that are stored and sent. It does not write the
// file or contact the board.
void PackSetup()
{
#define TRACER_PACK_FIELD(type, name) setup.name = unpackedSetup.name;
#define TRACER_PACK_ARRAY(type, name, count) \
    std::memcpy(SetupBytes() + offsetof(SetupRecord, name), unpackedSetup.name, sizeof(unpackedSetup.name));
    TRACER_SETUP_FIELDS(TRACER_PACK_FIELD, TRACER_PACK_ARRAY)
#undef TRACER_PACK_FIELD
#undef TRACER_PACK_ARRAY
}

// The labels are copied by name and the remaining bytes by group; packed bytes 22 to 29, for
// example, land in Bytes22To29.
void UnpackConstants()
{
#define TRACER_UNPACK_LABEL(type, name) unpackedConstants.name = constants.name;
    TRACER_CONSTANTS_LABELS(TRACER_UNPACK_LABEL)
#undef TRACER_UNPACK_LABEL
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&constants);
    for (const ConstantsGroup& group : ConstantsGroups()) {
        std::memcpy(group.target, bytes + group.offset, group.length);
    }
}

// Exact reverse of UnpackConstants. The aligned copy must have been filled first, or its zeros
// would replace the constants.
void PackConstants()
{
#define TRACER_PACK_LABEL(type, name) constants.name = unpackedConstants.name;
    TRACER_CONSTANTS_LABELS(TRACER_PACK_LABEL)
#undef TRACER_PACK_LABEL
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&constants);
    for (const ConstantsGroup& group : ConstantsGroups()) {
        std::memcpy(bytes + group.offset, group.target, group.length);
    }
}

// Writes the packed record as it stands and returns 1 on success, 0 on failure. Edits in the
// aligned copy need PackSetup first: they would be missing from the file, and the unpack after the
// write would erase them.
int StoreSetupFile()
{
    if (!WriteRecordFile(SetupFileName, &setup, sizeof(setup), "Setup")) {
        return 0;
    }
    CorePrint("\n\nStoreSetupFile (sync setup unpacked with packed)\n");
    UnpackSetup();
    return 1;
}

namespace {

void CreateFolders(const std::string& path)
{
    // The search starts at index 1 to skip the root slash of an absolute path. Only parts followed
    // by a slash become folders, so "setup/Setup.dat.tmp" creates "setup" alone.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        // An existing folder is the normal case and stays silent. Other errors are printed and the
        // loop goes on, leaving the failure to show when the file is opened.
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "error while trying to create %s\n", folder.c_str());
        }
    }
}

} // namespace

// Only the first letter of mode counts: 'a' appends and 'w' opens for binary writing, with or
// without a "b". The caller owns the returned stream and must close it.
FILE* fopen_mkdir(const char* path, const char* mode)
{
    CreateFolders(path);
    // Only writers make their folders, and they write through the one opener: never
    // through a link at the name, never waiting on a FIFO there.
    if (mode[0] != 'a' && mode[0] != 'w') {
        errno = EINVAL;
        return nullptr;
    }
    return NFileWriter::OpenWithoutLink(path, mode[0] == 'a' ? NFileWriter::APPEND : NFileWriter::BINARY_WRITE)
        .release();
}

// The last part needs a trailing slash to be created: "a/b/" makes both folders, "a/b" only "a".
void mkpath(const char* path)
{
    CreateFolders(path);
}

int APP_Initialize()
{
    bool ok = SPI_OpenLink();
    // Here and below the call comes before && ok, so the whole start-up sequence runs even when
    // the link did not open. The records are thus loaded in either case.
    ok = SendCommand(30) && ok;
    ok = SendCommand(4) && ok;
    ok = SendCommand(0) && ok;
    Error = 0;
    ok = SendCommand(76) && ok;

    // The order matters: defaults first, because the files may cover only part of a record, and
    // then the files over them. LoadSetupFile unpacks its own record, while the constants are
    // unpacked separately.
    LoadSetupDefaults();
    LoadConstantsDefaults();
    LoadSetupFile();
    LoadConstantsFile();
    UnpackConstants();
    PrintRecords();

    // Sent after loading, so the board gets the values from the files where they exist. Constants
    // go before setup, and the frame bevel positions follow on their own.
    ok = SendBlocks(kConstantsBlocks, std::size(kConstantsBlocks), reinterpret_cast<const uint8_t*>(&constants)) &&
         ok;
    ok = SendBlocks(kSetupBlocks, std::size(kSetupBlocks), reinterpret_cast<const uint8_t*>(&setup)) && ok;
    ok = SendFrameBevelPositions() && ok;
    Error = 0;
    ok = SendCommand(76) && ok;
    ok = SendCommand(48) && ok;

    CorePrint("End of App Init, %d vs %d\n", setup.KPValue, unpackedSetup.KPValue);
    // ok holds the result of the link and the transfers alone. A record file that is missing or
    // cannot be read does not make start-up fail.
    if (!ok) {
        CorePrint("Controller board start-up failed!\n");
        Error = ERROR_BOARD_LINK;
        return 0;
    }
    // Cleared only on full success, so a failed start-up leaves an earlier link fault standing.
    gLinkFault = 0;
    return 1;
}

// Clears to zero, not to the defaults, so the records hold no usable settings until APP_Initialize
// or the default loaders run again. Files on disk are not touched.
void ResetTracerRecords()
{
    std::memset(&setup, 0, sizeof(setup));
    std::memset(&constants, 0, sizeof(constants));
    std::memset(&unpackedSetup, 0, sizeof(unpackedSetup));
    std::memset(&unpackedConstants, 0, sizeof(unpackedConstants));
    gSetupFileStatus = SetupFileStatus::NOT_READ;
}

namespace {
// One part of the tracer core's reset, in the order of TracerCore_Reset.
const NProcessState::Registrar gRecordsState(NProcessState::TRACER, 12, "tracer core: records", &ResetTracerRecords);
} // namespace
