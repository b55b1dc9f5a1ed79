/*
 * Replaces polylines the operator selects with one text fitted into their common rectangle, as a
 * single call of CreateFrameText.
 */
#include "textcreate/PolylineToText.h"

#include "textcreate/TextFrame.h"

namespace ordanex::textcreate {

void polylineToText(const cad::CadDocument& document, const std::u16string& text)
{
    const cad::CadSelectionSet selection = document.ActiveSelectionSet();
    selection.Clear();
    // The wildcard takes in LWPOLYLINE as well.
    const cad::EntityFilter polylines(u"*POLYLINE");
    CreateFrameText(document, selection, polylines, u"POLYLINE -> 作成文字 = " + text, text, true);
}

} // namespace ordanex::textcreate
