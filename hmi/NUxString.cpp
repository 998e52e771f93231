/*
 * Holds the one instantiation of the text widget's template code.
 */
#include "hmi/NUxString.h"

template class NUxScalar<NUxString, NStringParam, UxDataString>;
