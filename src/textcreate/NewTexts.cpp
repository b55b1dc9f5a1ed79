/*
 * Adds new texts to model space at a point the operator picks, either a single text or a row of
 * them along X. Heights come in unscaled and are multiplied by the drawing's DIMSCALE before
 * anything is laid out or added. The pick comes before the undo group opens, so a pick that throws
 * leaves no group open.
 */
#include "textcreate/NewTexts.h"

#include "text/CharRules.h"

namespace ordanex::textcreate {

namespace {

// With DIMSCALE 50 a height of 3 becomes 150 drawing units.
double scaledHeight(const cad::CadDocument& document, double height)
{
    return height * document.GetVariable(u"DIMSCALE").toDouble();
}

// The operator picks a point after `prompt`; one text stands there, as one undo group.
void createAtPickedPoint(const cad::CadDocument& document, const char16_t* prompt, const std::u16string& text,
                         double height, double widthFactor, std::int32_t alignment)
{
    const cad::Point p = document.Utility().GetPoint(prompt);
    const double h = scaledHeight(document, height);
    document.StartUndoMark();
    const cad::CadEntity t = document.ModelSpace().AddText(text, p, h);
    t.Alignment(alignment);
    // Once justified other than left, a text hangs on its alignment point, so the point is given
    // again after the justification.
    t.TextAlignmentPoint(p);
    t.ScaleFactor(widthFactor);
    document.EndUndoMark();
}

} // namespace

void createTextAtPoint(const cad::CadDocument& document, const std::u16string& text, double height, double widthFactor,
                       std::int32_t alignment)
{
    createAtPickedPoint(document, u"作成基点を指示 : ", text, height, widthFactor, alignment);
}

void createCellText(const cad::CadDocument& document, const std::u16string& text, double height)
{
    createAtPickedPoint(document, u"作成基点 ML を指示 : ", text, height, GridTextWidthFactor, MiddleLeft);
}

void createRowTexts(const cad::CadDocument& document, const RowTextsPlan& plan, double height)
{
    cad::Point p = document.Utility().GetPoint(u"作成基点を指示 : ");
    p.x += plan.offsetX;
    p.y += plan.offsetY;
    const double h = scaledHeight(document, height);
    // One position per text, blank ones included, so xs[i] fits plan.texts[i] even after a skipped
    // text.
    const std::vector<double> xs = rowXPositions(p.x, plan.texts.size(), plan.steps, h);
    const cad::CadModelSpace modelSpace = document.ModelSpace();
    document.StartUndoMark();
    for (std::size_t i = 0; i < plan.texts.size(); ++i) {
        const std::u16string s(ordanex::text::trimmed(plan.texts[i]));
        if (s.empty())
            continue;
        p.x = xs[i];
        const cad::CadEntity t = modelSpace.AddText(s, p, h);
        t.ScaleFactor(GridTextWidthFactor);
        t.Alignment(MiddleLeft);
        t.TextAlignmentPoint(p);
    }
    document.EndUndoMark();
}

} // namespace ordanex::textcreate
