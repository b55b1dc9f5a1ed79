#pragma once

#include "partslist/operations/ReplaceTexts.h"

namespace ordanex::partslist {

// The operator picks a single-line text as reference, a base point and a destination; a copy
// of the reference moved by that displacement takes `text`. The reference stays unchanged.
void copyPickedReference(const cad::CadDocument& document, const std::u16string& text);

// The operator selects reference texts, a base point and a destination; every reference is
// copied by that displacement and the copies, ordered from left to right, take the row's texts
// (a blank one erases its copy; copies beyond the texts keep the reference's string).
void copySelectedReferences(const cad::CadDocument& document, const std::vector<std::u16string>& texts,
                            const ShowMessage& showMessage);

} // namespace ordanex::partslist
