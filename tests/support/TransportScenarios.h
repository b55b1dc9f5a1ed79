#pragma once

// The scenarios each transport is tested with against its stand-in server, under the same names:
// tests/bus/tst_bustransport.cpp over the session bus, tests/comserver/tst_comtransport.cpp over
// COM under Wine. A scenario added to one belongs in the other.
//   LocatorFindsClasses, ValuesRoundTrip, OutParameters, ObjectReferences, Failures, PendingPick,
//   BusyCallSucceedsByRetries, RejectedFailsAtOnce, TurnedAwayWithoutFilterFailsAtOnce,
//   RefusedValue, DrawingFiles, VanishingServer, NoTransport
#include "cad/Variant.h"

#include <vector>

namespace transportscenarios {

struct ValueCase {
    const char* name;
    ordanex::cad::Variant value;
};

// Every kind of value, through the server and back.
inline std::vector<ValueCase> valueCases()
{
    using ordanex::cad::Variant;
    using ordanex::cad::VariantArray;
    return {
        {"empty", Variant()},
        {"bool", Variant(true)},
        {"int16", Variant(std::int16_t(-5))},
        {"int32", Variant(std::int32_t(70000))},
        {"double", Variant(2.5)},
        {"string", Variant(u"部品 𠀋 \"q\"")},
        {"emptyString", Variant(u"")},
        // Where a conversion looks for a byte order mark, this one turns every character round.
        {"leadingSwappedMark", Variant(u"\uFFFEab")},
        {"point", Variant(ordanex::cad::Point{1.5, -2, 3})},
        {"int16Array", Variant(ordanex::cad::Int16Array{0, -1, 32767})},
        {"emptyArray", Variant(VariantArray{})},
        {"nestedArray",
         Variant(VariantArray{std::int32_t(1), u"a", VariantArray{ordanex::cad::Point{1, 2, 3}}, Variant(),
                              std::int16_t(2)})},
        {"noObject", Variant(ordanex::cad::DispatchPtr())},
    };
}

// RefusedValue: the call after this many served ones of the member is refused with this text.
inline constexpr char16_t RefusedMember[] = u"TextString";
inline constexpr unsigned RefusedAfter = 1;
inline constexpr char RefusedText[] = "TextString の値を受け付けません";

// DrawingFiles: the drawing saved under each of these names, changed, and opened again as it was
// saved, named by its file; a missing file and an unknown extension are refused naming the file.
// DXF gives a block referred to without a definition an empty one, so only JSON reads back as
// the whole drawing; from both the changed text is as saved.
struct SavedDrawing {
    const char16_t* name;
    bool whole;
};
inline constexpr SavedDrawing SavedDrawings[] = {{u"図面 1.json", true}, {u"図面 1.dxf", false}};

} // namespace transportscenarios
