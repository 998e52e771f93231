#pragma once

#include <string>
#include <sys/types.h>

// The settings folder and the files in it that hold secrets (the hashes of the
// access codes) are the program's user's alone: the folder 0700, such a file 0600,
// whoever made them and however they came there (start-up, a restore, the move of
// older records, an update).
class NSecretFiles {
public:
    static constexpr mode_t FOLDER_MODE = 0700;
    static constexpr mode_t SECRET_MODE = 0600;

    // Whether the file at path (by its name) holds a secret.
    static bool HoldsSecret(const std::string& path);
    // The mode a new file at path is created with (the umask may take more away).
    static mode_t CreationMode(const std::string& path) { return HoldsSecret(path) ? SECRET_MODE : 0666; }
    // Gives the settings folder and its secret files their modes; a link is never
    // followed. False with the reason when one of them could not be set.
    static bool Secure(const std::string& folder, std::string& error);
    // Gives one file that holds secrets (a backup archive carries the access codes)
    // the secret mode; a link is never followed.
    static bool SecureFile(const std::string& path, std::string& error);
};
