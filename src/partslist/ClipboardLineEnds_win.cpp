/*
 * Makes pastedRows() by default end a row at CR LF alone, so a lone LF stays in its field.
 */
#include "partslist/ClipboardText.h"

namespace ordanex {

ClipboardLineEnds platformClipboardLineEnds()
{
    return ClipboardLineEnds::CrLf;
}

} // namespace ordanex
