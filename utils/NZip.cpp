/*
 * Ends the life of the archive in gZipFile: closing writes and frees it, discarding frees it
 * unwritten, and the pointer is null after either.
 */
#include "utils/NZip.h"

#include <cstdio>

zip_t* gZipFile = nullptr;

namespace QTV {

bool NZip::CloseZipFile(const char* /*unused*/)
{
    const bool written = TryCloseZipFile();
    DiscardZipFile();
    return written;
}

bool NZip::TryCloseZipFile()
{
    if (gZipFile == nullptr) {
        return true;
    }
    // After a failed zip_close the handle is still valid and owned here, so its error can be read
    // and it can be closed again or discarded.
    const int result = zip_close(gZipFile);
    std::printf("zip_close returned %d\n", result);
    if (result != 0) {
        std::printf("Zipclose error = %s\n", zip_error_strerror(zip_get_error(gZipFile)));
    } else {
        // A closed archive is freed with it.
        gZipFile = nullptr;
    }
    std::fflush(stdout);
    return result == 0;
}

void NZip::DiscardZipFile()
{
    if (gZipFile != nullptr) {
        zip_discard(gZipFile);
        gZipFile = nullptr;
    }
}

std::string NZip::ErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

} // namespace QTV
