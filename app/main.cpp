// Zandor, the tracer's control program.
//
// In simulation, in a scratch folder, against a broker on port P:
//   mkdir -p run/setup && cd run && cp -r <source tree>/defaults .
//   setup/machine.xml holding (after a UTF-8 byte-order mark):
//     <?xml version="1.0"?>
//     <root><hardware><SimulationMode valid="yes" empty="no">true</SimulationMode></hardware></root>
//   ZANDOR_BROKER_PORT=P ZANDOR_OLD_SETUP_DIR=$PWD/old ZANDOR_START_DELAY_MS=0 <build>/app/Zandor
// "SimulationMode" under "hardware" of setup/machine.xml puts the machine's parts
// and the tracer worker into simulation. The broker: ZANDOR_BROKER_HOST, _PORT,
// _USER, _PASSWORD, _VHOST (defaults localhost, 5672, plumo, plumo, "/"). The install
// folder ("/opt/kervanta/zandor/"), the installed working folder ("/var/lib/zandor/")
// and the older records' folder ("/home/kervanta/SetupFiles/") are ZANDOR_INSTALL_DIR,
// ZANDOR_WORKING_DIR and ZANDOR_OLD_SETUP_DIR; started in the install folder the
// program works in the installed working folder when there is one, elsewhere it keeps
// its working folder. Logs go to logs/; "program.lock" there is held while it runs.
#include "app/ZandorMain.h"

#include <malloc.h>

int main(int argc, char** argv)
{
    // Fixed thresholds: glibc otherwise raises both after each large block freed, so
    // that a burst of big message bodies (a refused 20 MB one, say) leaves the heap
    // grown for good. Large blocks are mapped and given back when freed, and a free
    // heap top above 1 MB goes back to the kernel.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    return ZandorMain::Run(argc, argv, ZandorSettings::FromEnvironment());
}
