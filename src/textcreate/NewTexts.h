#pragma once

#include "cad/CadInterface.h"
#include "textcreate/RowLayout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ordanex::textcreate {

// Justification codes of new texts.
inline constexpr std::int32_t MiddleLeft = 9;
inline constexpr std::int32_t MiddleCentre = 10;
inline constexpr std::int32_t MiddleRight = 11;

// Width factor of every text made from the grid.
inline constexpr double GridTextWidthFactor = 0.8;

// The operator picks a point; a text of height `height` × DIMSCALE standing there with the
// given justification and width factor is created as one undo group.
void createTextAtPoint(const cad::CadDocument& document, const std::u16string& text, double height, double widthFactor,
                       std::int32_t alignment);

// The operator picks a point; the cell's text is created with its middle left there.
void createCellText(const cad::CadDocument& document, const std::u16string& text, double height);

// A row of texts from the grid. A text blank after trimming is left out but still advances.
struct RowTextsPlan {
    std::vector<std::u16string> texts;
    RowSteps steps;
    double offsetX = 0; // added to the picked point
    double offsetY = 0;
};

// The operator picks a point; the row's texts are created along X from it, moved by the
// plan's offset, as one undo group.
void createRowTexts(const cad::CadDocument& document, const RowTextsPlan& plan, double height);

} // namespace ordanex::textcreate
