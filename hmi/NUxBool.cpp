/*
 * Instantiates the flag widget's template here, matching the header's extern declaration.
 */
#include "hmi/NUxBool.h"

template class NUxScalar<NUxBool, NBoolParam, UxDataBool>;
