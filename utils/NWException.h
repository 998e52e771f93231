#pragma once

#include "utils/NWStringIdVar.h"

#include <exception>
#include <string>
#include <vector>

namespace NUtils {

class NWLanguage;

// The exception of the whole program. It carries a message id and variables, never
// a finished sentence, and owns copies of the exceptions that caused it. The text is
// made when needed: English for logs (ToString), the current language for the
// operator (GetStringTranslatedForUI). what() carries no message.
class NWException : public std::exception {
public:
    static constexpr unsigned short MAX_UI_DEPTH = 10;

    NWException();
    explicit NWException(std::string text);
    NWException(const NWLanguage* thrower, const char* key);
    explicit NWException(const NWStringID& id);
    NWException(const NWStringID& id, const NWStringVar& variables);
    explicit NWException(const NWStringIdVar& message);
    NWException(const NWException& cause, const NWStringIdVar& message);
    NWException(const NWException&) = default;
    NWException& operator=(const NWException&) = default;
    ~NWException() override = default;

    std::string ToString() const;
    std::string GetStringTranslatedForUI(bool causesFirst = false) const;
    static std::string GetStringTranslatedForUI(const NWException* exception, unsigned short depth, bool causesFirst);

    void DebugPrintException() const;
    void DebugPrint() const;

    const NWStringIdVar& GetMessage() const { return mMessage; }
    const std::vector<NWException>& GetCauses() const { return mCauses; }

private:
    std::vector<NWException> mCauses;
    NWStringIdVar mMessage;
};

} // namespace NUtils
