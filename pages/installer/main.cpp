// zandor-install-bundle BUNDLE | --online VERSION: the root-owned step of an update,
// the one command the sudo rule lets the program's user run for an install. It
// checks the bundle for itself and installs its own checked copy, or a version of the
// repository, never one older than its built-in floor (NBundleInstaller).
#include "pages/NBundleInstaller.h"
#include "utils/NProcessCommandRunner.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    // Before anything runs: nothing of what the caller's environment says is used.
    NBundleInstaller::FixEnvironment();
    // The standard output is what the program shows the operator: the check's own
    // console lines go to the standard error, where apt's errors go too.
    std::FILE* const answer = ::fdopen(::dup(STDOUT_FILENO), "w");
    if (answer == nullptr || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        return NBundleInstaller::EXIT_USAGE;
    }
    // The check's tools within the runner's own limit, as in the program; apt gets
    // the step's time for it.
    NCommandRunner::Install(std::make_shared<NProcessCommandRunner>());
    std::string output;
    NBundleInstaller::Settings settings;
    settings.mVersionFloor = ZANDOR_VERSION_FLOOR;
    const int status = NBundleInstaller(settings).Run(argc, argv, output);
    std::fflush(stdout);
    std::fwrite(output.data(), 1, output.size(), answer);
    std::fclose(answer);
    return status;
}
