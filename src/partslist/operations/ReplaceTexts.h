#pragma once

#include "cad/CadInterface.h"

#include <functional>
#include <string>
#include <vector>

namespace ordanex::partslist {

using ShowMessage = std::function<void(std::u16string_view text)>;

// The operator picks one single-line text or block attribute; it takes `text`.
// Anything else picked changes nothing.
void replacePickedText(const cad::CadDocument& document, const std::u16string& text);

// The operator selects single-line texts; ordered from left to right, the first texts.size()
// of them take the row's texts (a blank one erases its text). Too few selected changes nothing.
void replaceSelectedTexts(const cad::CadDocument& document, const std::vector<std::u16string>& texts,
                          const ShowMessage& showMessage);

} // namespace ordanex::partslist
