// Requests that the ANSI calls cannot answer, made through the wide calls.
//
// tarvex works in the ANSI code page, and the ANSI calls stop short in three
// places. Each of the calls that get past them (declared for both builds in
// win32/TvxCalls.h) keeps the contract of the ANSI call it stands for, and
// differs only where that call falls short:
//
// - Names the code page cannot carry. The ANSI search gives such a name
//   with '?' or a best-fit letter in place of a character: fullwidth '＼'
//   and '．' as '\' and '.', 'Ω' as 'O'. That name names nothing, or another
//   entry, or through the separators and ".." it gained another path, out
//   of the tree or back up into it. So the search here takes a found name
//   as it is only when the code page carries every character of it exactly
//   (WC_NO_BEST_FIT_CHARS and the used-default flag) and it fits the
//   record; otherwise it gives the entry's short alias in its place, and
//   the entry is its alias everywhere: entered, its owner read, its line
//   and its short form printed by it. An entry without an alias (8.3 names
//   are off on many volumes) keeps its name with '?' for each character the
//   code page cannot carry, never a best-fit letter: it names no entry, a
//   directory so named is not entered and has its message, and no line
//   holds a separator or a ".." that the name did not hold.
// - Paths of MAX_PATH characters or more are refused; the short form of
//   one is asked for in its \\?\ form.
// - A name whose last part is a device's reaches the device, not the
//   entry: CON, PRN, AUX, NUL, COM0 to COM9 and LPT0 to LPT9 (the digit also
//   a superscript 1, 2 or 3), CONIN$ and CONOUT$, in any case, with an
//   extension or without (aux.txt, con, conin$.txt). The owner of such an
//   entry is read, and its short form asked for, through the \\?\ form of
//   its full path, so that /short gives the entry's own 8.3 form.
#pragma once

#include "win32/TvxCalls.h"
#include "win32/windows/WindowsHeaders.h"

/// The entry that a wide search found, as the ANSI search gives it, but for
/// its name: the name when the code page carries it exactly and it fits;
/// else the alias, when there is one that the code page carries; else the
/// name with '?' for each character the code page cannot carry (cut to fit,
/// with a '?' at the cut). The alias field holds the alias given, if any.
/// TvxFindFirstFileA and TvxFindNextFileA (win32/TvxCalls.h) give their
/// entries so.
void WINAPI TvxFoundEntryA(const WIN32_FIND_DATAW* found, LPWIN32_FIND_DATAA entry);
