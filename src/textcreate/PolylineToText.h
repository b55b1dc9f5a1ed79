#pragma once

#include "cad/CadInterface.h"

#include <string>

namespace ordanex::textcreate {

// The operator selects polylines; `text` is fitted into their rectangle and they are erased, as
// one undo group. Selecting nothing changes nothing.
void polylineToText(const cad::CadDocument& document, const std::u16string& text);

} // namespace ordanex::textcreate
