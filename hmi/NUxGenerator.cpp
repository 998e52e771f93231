/*
 * Creates widget wrappers for parameters and keeps the bound originals in one registry per wrapper
 * type. The Convert methods go through Keep, which builds a wrapper, copies it for the caller and
 * stores the original under the registry lock. ConvertParamToWidget picks the conversion from the
 * parameter's type code and puts the resulting record into a UxWidget. Nothing looks for an
 * earlier wrapper, so converting a parameter twice binds it twice.
 */
#include "hmi/NUxGenerator.h"

#include "params/NAngleParam.h"
#include "params/NBoolParam.h"
#include "params/NDoubleParam.h"
#include "params/NIntParam.h"
#include "params/NListParam.h"
#include "params/NStringParam.h"
#include "params/NUIButtonParam.h"

#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

namespace {

// The wrappers the generator made. They are never destroyed, not even at exit: a
// wrapper leaves its parameter's observers when it dies, and at exit the parameters
// of other objects may already be gone. The storage stays reachable from here.
struct Registries {
    // Guards the eight lists below, both when a wrapper is added and when they are counted.
    std::mutex mLock;
    // Held by pointer, so a growing vector moves the pointers and not the wrappers, whose
    // addresses their parameters keep as observers.
    std::vector<std::unique_ptr<NUxBool>> gCreatedBools;
    std::vector<std::unique_ptr<NUxInteger>> gCreatedInts;
    std::vector<std::unique_ptr<NUxDouble>> gCreatedDoubles;
    std::vector<std::unique_ptr<NUxString>> gCreatedStrings;
    std::vector<std::unique_ptr<NUxList>> gCreatedLists;
    std::vector<std::unique_ptr<NUxImage>> gCreatedImages;
    std::vector<std::unique_ptr<NUxCommand>> gCreatedCommands;
    std::vector<std::unique_ptr<NUxAngle>> gCreatedAngles;
};

Registries& TheRegistries()
{
    static std::aligned_storage_t<sizeof(Registries), alignof(Registries)> storage;
    // Placement new into static storage means that no destructor is run at exit. The
    // function-local static makes the construction happen once, even when several threads call
    // first.
    static Registries* registries = ::new (&storage) Registries();
    return *registries;
}

// Binds one wrapper, keeps it and returns its copy.
template <class Wrapper, class... Arguments>
Wrapper Keep(std::vector<std::unique_ptr<Wrapper>> Registries::*list, Arguments&&... arguments)
{
    // Binding and copying take place before the lock is taken, so it covers just the insertion. If
    // the constructor throws, no list has changed.
    auto wrapper = std::make_unique<Wrapper>(std::forward<Arguments>(arguments)...);
    Wrapper copy(*wrapper);
    Registries& registries = TheRegistries();
    // The member pointer picks the list that belongs to the wrapper type, and this one lock serves
    // them all.
    const std::lock_guard<std::mutex> hold(registries.mLock);
    (registries.*list).push_back(std::move(wrapper));
    return copy;
}

} // namespace

NUxBool NUxGenerator::ConvertBool(NBoolParam* param, std::string prefix, NUxInput input)
{
    return Keep(&Registries::gCreatedBools, param, std::move(prefix), input);
}

NUxInteger NUxGenerator::ConvertInteger(NIntParam* param, std::string prefix, NUxInput input)
{
    return Keep(&Registries::gCreatedInts, param, std::move(prefix), input);
}

NUxDouble NUxGenerator::ConvertDouble(NDoubleParam* param, std::string prefix, NUxInput input)
{
    return Keep(&Registries::gCreatedDoubles, param, std::move(prefix), input);
}

NUxString NUxGenerator::ConvertString(NStringParam* param, std::string prefix, NUxInput input)
{
    return Keep(&Registries::gCreatedStrings, param, std::move(prefix), input);
}

NUxList NUxGenerator::ConvertList(NListParam* param, std::string prefix, NUxInput input)
{
    return Keep(&Registries::gCreatedLists, param, std::move(prefix), input);
}

// Takes no NUxInput, unlike the other value conversions, because a picture is output only.
NUxImage NUxGenerator::ConvertImage(NStringParam* param, std::string prefix)
{
    return Keep(&Registries::gCreatedImages, param, std::move(prefix));
}

NUxCommand NUxGenerator::ConvertCommand(NUIButtonParam* button, std::string prefix, NUxString* pageCommand)
{
    // Passes the page command on as its base record; a null pointer stays null in this conversion.
    const UxDataString* record = pageCommand;
    return Keep(&Registries::gCreatedCommands, button, std::move(prefix), record);
}

UxWidget NUxGenerator::ConvertParamToWidget(NParam* param, std::string prefix, NUxInput input)
{
    UxWidget widget;
    // A null parameter gives the same empty widget as an unknown type code.
    if (param == nullptr) {
        return widget;
    }
    // The casts below rely on the type code matching the object's real class. The plain and the UI
    // code of a kind share one branch. The copy returned by a conversion lasts just for its
    // statement; the widget keeps the record, and the registered original goes on observing.
    switch (param->GetType()) {
    case NParam::BOOL_PARAM:
    case NParam::UI_BOOL_PARAM:
        widget.__set_boolWidget(ConvertBool(static_cast<NBoolParam*>(param), std::move(prefix), input).Record());
        break;
    case NParam::INT_PARAM:
    case NParam::UI_INT_PARAM:
        widget.__set_intWidget(ConvertInteger(static_cast<NIntParam*>(param), std::move(prefix), input).Record());
        break;
    case NParam::DOUBLE_PARAM:
    case NParam::UI_DOUBLE_PARAM:
        widget.__set_doubleWidget(ConvertDouble(static_cast<NDoubleParam*>(param), std::move(prefix), input).Record());
        break;
    case NParam::STRING_PARAM:
    case NParam::UI_STRING_PARAM:
        widget.__set_stringWidget(ConvertString(static_cast<NStringParam*>(param), std::move(prefix), input).Record());
        break;
    case NParam::LIST_PARAM:
    case NParam::UI_LIST_PARAM:
        widget.__set_selectionWidget(ConvertList(static_cast<NListParam*>(param), std::move(prefix), input).Record());
        break;
    case NParam::ANGLE_PARAM:
    case NParam::UI_ANGLE_PARAM:
        // Angles have their own wrapper and registry but travel in the double widget. No Convert
        // method exists for them, so Keep is called directly.
        widget.__set_doubleWidget(
            Keep(&Registries::gCreatedAngles, static_cast<NAngleParam*>(param), std::move(prefix), input).Record());
        break;
    case NParam::UI_BUTTON_PARAM:
        // The input argument is not used for a button, and the null page command selects the
        // button's own URI.
        widget.__set_actionWidget(
            ConvertCommand(static_cast<NUIButtonParam*>(param), std::move(prefix), nullptr).Record());
        break;
    default:
        break;
    }
    return widget;
}

std::vector<size_t> NUxGenerator::CountCreated()
{
    Registries& r = TheRegistries();
    // Taken once for all sizes, so the counts belong to the same moment.
    const std::lock_guard<std::mutex> hold(r.mLock);
    return {r.gCreatedBools.size(),  r.gCreatedInts.size(),   r.gCreatedDoubles.size(),
            r.gCreatedStrings.size(), r.gCreatedLists.size(),  r.gCreatedImages.size(),
            r.gCreatedCommands.size(), r.gCreatedAngles.size()};
}
