/*
 * Decides which job numbers may name a file, builds the path of a job and recognises such paths
 * again. GetPath checks the number before it joins anything, and IsJobFileIn takes a path apart
 * and puts the remaining number through the same check, so both directions share one rule. A
 * refused number is reported with a language text that quotes it.
 */
#include "dcs/NDcsJobFile.h"

#include "dcs/NDcsJobFile_Language.h"
#include "dcs/NDcsTextTable.h"
#include "utils/NFolder.h"
#include "utils/NLog.h"
#include "utils/NWException.h"

const char* const NDcsJobFile::mJobFolder = "savedJobs";
const char* const NDcsJobFile::mExtension = "job";
const char* const NDcsJobFile::mProtectedSuffix = "_p";

void NDcsJobFile_Language::DefineText()
{
    SetText("ERR_INVALID_JOB_NUMBER",
            "The job number \"%JOB%\" cannot name a job file. A job number holds letters, digits, blanks and "
            "the characters - _ . + # only, at most 64 of them; it does not start with a dot or a blank and does "
            "not end with a blank or \"_p\".");
}

namespace {

// Slash and backslash are missing from the set, which keeps a number from leading into another
// folder. The ranges are plain ASCII, so the result does not depend on the locale.
bool IsAllowed(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' ||
           c == '.' || c == '+' || c == '#' || c == ' ';
}

} // namespace

bool NDcsJobFile::IsValidJobNumber(const std::string& number)
{
    if (number.empty() || number.size() > MAX_JOB_NUMBER_LENGTH) {
        return false;
    }
    for (const char c : number) {
        if (!IsAllowed(c)) {
            return false;
        }
    }
    if (number.front() == '.' || number.front() == ' ' || number.back() == ' ') {
        return false;
    }
    // "123_p" would name the protected file of job 123, whatever the case of the
    // letter on a file system that ignores it.
    const size_t suffix = std::char_traits<char>::length(mProtectedSuffix);
    if (number.size() >= suffix) {
        const std::string end = number.substr(number.size() - suffix);
        if (end == "_p" || end == "_P") {
            return false;
        }
    }
    return true;
}

void NDcsJobFile::CheckJobNumber(const std::string& number)
{
    if (IsValidJobNumber(number)) {
        return;
    }
    NUtils::NWStringVar variables;
    // The number is cut to 128 characters and escaped before it goes into the message, since a
    // refused number may be of any length and hold control characters.
    variables.Set("JOB", NLog::GetCStyleSafeString(number.substr(0, 2 * MAX_JOB_NUMBER_LENGTH)));
    throw NUtils::NWException(NUtils::NWStringID(NDcsTextTable<NDcsJobFile_Language>(), "ERR_INVALID_JOB_NUMBER"),
                              variables);
}

std::string NDcsJobFile::GetPath(const std::string& number, bool protectedJob, const std::string& folder,
                                 const std::string& extension)
{
    CheckJobNumber(number);
    return NFolder::AddSlash(NFolder::NormalisePath(folder)) + number + (protectedJob ? mProtectedSuffix : "") + "." +
           extension;
}

bool NDcsJobFile::IsJobFileIn(const std::string& path, const std::string& folder, const std::string& extension)
{
    std::string file = NFolder::NormalisePath(path);
    const std::string here = NFolder::AddSlash(NFolder::GetCurrentWorkingDirectory());
    // An absolute path into the working folder is made relative, to be comparable with a relative
    // folder such as "savedJobs".
    if (file.compare(0, here.size(), here) == 0) {
        file.erase(0, here.size());
    }
    while (file.compare(0, 2, "./") == 0) {
        file.erase(0, 2);
    }
    const std::string prefix = NFolder::AddSlash(NFolder::NormalisePath(folder));
    const std::string ending = "." + extension;
    // The size test comes first: it demands at least one character between folder and ending, and
    // it keeps the subtractions below from wrapping round.
    if (file.size() <= prefix.size() + ending.size() || file.compare(0, prefix.size(), prefix) != 0 ||
        file.compare(file.size() - ending.size(), ending.size(), ending) != 0) {
        return false;
    }
    // For "savedJobs/123_p.job" the folder takes 10 characters and the ending 4 of 19, which
    // leaves "123_p", and "123" once the suffix is off.
    std::string number = file.substr(prefix.size(), file.size() - prefix.size() - ending.size());
    const std::string suffix = mProtectedSuffix;
    // One suffix at most is taken off: "123_p_p" becomes "123_p", which the check then refuses,
    // just as GetPath would. A path into a sub-folder fails there too, on its slash.
    if (number.size() > suffix.size() && number.compare(number.size() - suffix.size(), suffix.size(), suffix) == 0) {
        number.erase(number.size() - suffix.size());
    }
    return IsValidJobNumber(number);
}
