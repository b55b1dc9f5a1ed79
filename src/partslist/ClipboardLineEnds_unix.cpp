/*
 * Makes pastedRows() by default end a row at a lone LF as well as at CR LF.
 */
#include "partslist/ClipboardText.h"

namespace ordanex {

ClipboardLineEnds platformClipboardLineEnds()
{
    return ClipboardLineEnds::CrLfOrLf;
}

} // namespace ordanex
