/*
 * Holds the one explicit instantiation of the scalar wrapper for doubles.
 */
#include "hmi/NUxDouble.h"

template class NUxScalar<NUxDouble, NDoubleParam, UxDataDouble>;
