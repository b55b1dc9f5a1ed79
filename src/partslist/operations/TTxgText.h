#pragma once

#include "cad/CadInterface.h"

#include <string>
#include <vector>

namespace ordanex::partslist {

// One text of a selection: where it stands and how to find it again.
struct TTxgText {
    cad::Point basePt;
    std::u16string sHandle;
};

// Orders the records by the x of basePt with a plain exchange sort. Records with equal x are
// never exchanged with each other, so their order follows the selection and the exchanges.
void sortByX(std::vector<TTxgText>& records);

// Gives the texts to the records in order: a text that is blank after trimming erases its
// entity instead. Records beyond the texts are not touched.
void writeRowTexts(const cad::CadDocument& document, const std::vector<TTxgText>& records,
                   const std::vector<std::u16string>& texts);

// The selection filter that admits single-line texts only.
inline cad::EntityFilter textFilter()
{
    return cad::EntityFilter(u"TEXT");
}

inline constexpr std::u16string_view TooFewTextsMessage = u"選択した TEXT 数が少な過ぎます.";

} // namespace ordanex::partslist
