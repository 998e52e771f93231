#pragma once

#include <string>

// Where a job is stored: folder + "/" + job number + "." + extension, and "_p" before
// the extension for a protected job ("savedJobs/123.job", "savedJobs/123_p.job").
//
// The job number comes from hosts, devices, the barcode and the operator. It names a
// file only when it stays a plain name inside the folder and cannot pose as the
// protected file of another job: letters, digits, blanks and - _ . + #, at most
// MAX_JOB_NUMBER_LENGTH characters, not starting with a dot or a blank, not ending
// with a blank or "_p".
class NDcsJobFile {
public:
    static constexpr size_t MAX_JOB_NUMBER_LENGTH = 64;
    static const char* const mJobFolder;
    static const char* const mExtension;
    static const char* const mProtectedSuffix;

    static bool IsValidJobNumber(const std::string& number);
    // Throws ERR_INVALID_JOB_NUMBER for a number that cannot name a job file.
    static void CheckJobNumber(const std::string& number);
    // The path of the job's file; throws ERR_INVALID_JOB_NUMBER as CheckJobNumber.
    static std::string GetPath(const std::string& number, bool protectedJob, const std::string& folder = mJobFolder,
                               const std::string& extension = mExtension);
    // The path names a job file directly in folder, as GetPath makes them (a leading
    // "./" or the working folder allowed): nothing else may be opened as a stored job.
    static bool IsJobFileIn(const std::string& path, const std::string& folder = mJobFolder,
                            const std::string& extension = mExtension);
};
