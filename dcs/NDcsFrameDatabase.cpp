/*
 * Fills the two label sets of the frame database; each call replaces what they held, so repeating
 * it is harmless.
 */
#include "dcs/NDcsFrameDatabase.h"

void NDcsFrameDatabase::DefineRecordsToStore()
{
    mRecordsToStore = {"*"};
    mFrameRecords = {"REQ",  "LIB",  "FTYP",   "ETYP", "FUPC", "FMFR",  "FRAM",  "BRGSIZ", "EYESIZ", "HBOX",
                     "VBOX", "BEVP", "BEVC",   "BEVM", "DRILLE", "TRCFMT", "R",    "A",      "SHLFFMT", "S",
                     "SA",   "SHLFP", "SHLFC", "SHLFM", "_SHLFH", "CIRC",  "CIRC3D", "FED",   "FEDAX"};
}
