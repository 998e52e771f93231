/*
 * Holds the one instantiation of the integer widget's template code.
 */
#include "hmi/NUxInteger.h"

template class NUxScalar<NUxInteger, NIntParam, UxDataInt>;
