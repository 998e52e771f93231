#pragma once

#include <zip.h>

#include <string>

// The one archive the backup or the restore works on; none when no archive is open.
extern zip_t* gZipFile;

namespace QTV {

class NZip {
public:
    // Closes (and so writes) the open archive. A failed close prints libzip's reason
    // and drops the archive unwritten. Either way no archive is open afterwards.
    // True when the archive was written, or when none was open; false when the
    // backup it held is lost, so the caller can tell the operator.
    static bool CloseZipFile(const char* unused = nullptr);
    // The same, except that an archive that could not be written stays open, for a
    // caller that can set right what failed and close it again, or drop it.
    static bool TryCloseZipFile();
    // Drops the open archive unwritten, if there is one.
    static void DiscardZipFile();
    // libzip's text for one of its error codes.
    static std::string ErrorText(int code);
};

} // namespace QTV
