#pragma once

#include "utils/NWStringID.h"
#include "utils/NWStringVar.h"

namespace NUtils {

// A message: a text id and the variables to put into its text.
class NWStringIdVar : public NWStringID, public NWStringVar {
public:
    NWStringIdVar(const NWStringID& id, const NWStringVar& variables) : NWStringID(id), NWStringVar(variables) {}
    explicit NWStringIdVar(const NWStringID& id) : NWStringID(id) {}
    NWStringIdVar(const NWStringIdVar&) = default;
    NWStringIdVar& operator=(const NWStringIdVar&) = default;

    const NWStringID& GetId() const { return *this; }
    const NWStringVar& GetVariables() const { return *this; }
};

} // namespace NUtils
