/*
 * Builds exceptions from a message id and variables and turns them into text on request, through
 * the text store. The constructors that use this class's own ids go through DefinedExceptionClass
 * first, so the English texts exist before the id is looked up. Causes are held as copies;
 * ToString and GetStringTranslatedForUI follow them recursively, while DebugPrint goes one level
 * down.
 */
#include "utils/NWException.h"

#include "utils/NWException_Language.h"
#include "utils/NWLanguage.h"
#include "utils/NWTranslator.h"

#include <cstdio>

namespace NUtils {

void NWException_Language::DefineText()
{
    SetText("UNKNOWN_ERROR", "Unknown error.");
    SetText("NON_TRANSLATED_ERROR", "%MSG%");
    SetText("SYSTEM_ERROR", "System error: %MSG%");
}

namespace {

const NWClassID& ExceptionClass()
{
    static const NWClassID id("NUtils", "NWException");
    return id;
}

const NWClassID& DefinedExceptionClass()
{
    // A repeated call changes nothing: DefineTable skips DefineText once the class has entries.
    NWException_Language table;
    table.LoadText();
    return ExceptionClass();
}

} // namespace

NWException::NWException() : mMessage(NWStringID(&DefinedExceptionClass(), "UNKNOWN_ERROR"))
{
}

// The finished text travels as the value of MSG. In a language without a translation of the
// template, "disk full" is shown as "#disk full#".
NWException::NWException(std::string text)
    : mMessage(NWStringID(&DefinedExceptionClass(), "NON_TRANSLATED_ERROR"), NWStringVar("MSG", std::move(text)))
{
}

// The thrower must not be null. Its class id is copied, so the exception may outlive it.
NWException::NWException(const NWLanguage* thrower, const char* key) : mMessage(NWStringID(&thrower->GetClassID(), key))
{
}

NWException::NWException(const NWStringID& id) : mMessage(id)
{
}

NWException::NWException(const NWStringID& id, const NWStringVar& variables) : mMessage(id, variables)
{
}

NWException::NWException(const NWStringIdVar& message) : mMessage(message)
{
}

NWException::NWException(const NWException& cause, const NWStringIdVar& message) : mCauses{cause}, mMessage(message)
{
}

std::string NWException::ToString() const
{
    std::string result = mMessage.GetId().ToString() + " : " +
                         NWTranslator::GetTranslator()->GetText(mMessage, NWTranslator::ENGLISH).ToString();
    // For A caused by B caused by C, B and C each start a new line with a single ">>>", whatever
    // their depth.
    for (const NWException& cause : mCauses) {
        result += "\n>>>" + cause.ToString();
    }
    return result;
}

std::string NWException::GetStringTranslatedForUI(bool causesFirst) const
{
    return GetStringTranslatedForUI(this, 0, causesFirst);
}

std::string NWException::GetStringTranslatedForUI(const NWException* exception, unsigned short depth, bool causesFirst)
{
    // The caller has already added its line break, so a cut-off cause leaves an empty line.
    if (depth == MAX_UI_DEPTH) {
        return {};
    }
    const std::string own =
        NWTranslator::GetTranslator()->GetText(exception->mMessage, NWTranslator::GetCurrentLanguage()).ToString();
    std::string result;
    if (!causesFirst) {
        result = own;
    }
    // For A caused by B the result is A, line break, B. With causesFirst it is line break, B, line
    // break, A, line break.
    for (const NWException& cause : exception->mCauses) {
        result += "\n" + GetStringTranslatedForUI(&cause, static_cast<unsigned short>(depth + 1), causesFirst);
    }
    if (causesFirst) {
        result += own + "\n";
    }
    return result;
}

void NWException::DebugPrintException() const
{
    const std::string text = NWTranslator::GetTranslator()->GetText(mMessage, NWTranslator::ENGLISH).ToString();
    std::printf("Exception ID = %s TEXT = %s\n", mMessage.GetId().ToString().c_str(), text.c_str());
}

void NWException::DebugPrint() const
{
    DebugPrintException();
    for (const NWException& cause : mCauses) {
        std::printf(">>>");
        cause.DebugPrintException();
    }
    std::fflush(stdout);
}

} // namespace NUtils
