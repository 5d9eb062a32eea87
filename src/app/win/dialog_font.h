// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog font Windows names for message boxes and plain widgets, made to resolve to a sans font.
#pragma once

// Windows gives Qt "MS Shell Dlg" as the font of message boxes and of widgets without a font of
// their own: a name the system maps to a real font, which Qt's font list may not know. Qt then
// takes the first family it has, which can be a serif or symbol font (seen under Wine). This names
// the fonts that stand in: Windows' own mapping (Tahoma), Segoe UI, then common sans fonts.
void SubstituteDialogFont();
