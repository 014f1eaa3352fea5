// The open and save file dialogs and printing for programs.
//
// Printing goes page by page: a page start makes the printer DC the canvas's
// drawing target (through the window hooks), so the ordinary drawing calls
// draw on the page; the page end puts the old target back. The dialog record
// and the document and page flags are per thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vendrika {

constexpr size_t DLGPATHMAX = 260;  // file name buffer of the dialogs

// Open (mode 0) or save (mode 1) dialog. path (size bytes) gives the initial
// name and receives the choice. 0 when a file was chosen; nonzero with an
// empty path on cancel, for a filter above 260 characters, and for a choice
// that does not fit the path buffer. filter: "text|pattern|text|pattern||".
int32_t dlgfile(int32_t mode, char* path, size_t size, const char* filter, const char* title);
// Default extension and initial directory (a single blank or null leaves one
// as it is) and the option flags (bits 1 multiselect, 2 create prompt, 4 file
// must exist, 8 hide read-only, 16 no directory change, 32 overwrite prompt,
// 64 path must exist, 128 read-only).
void dlgoptions(int32_t flags, const char* defext, const char* initdir);
void dlgopentest();
// The current dialog record (tests).
uint32_t dlgflags();

// Printer DCs. printdefaultdc: the default printer without a dialog (becomes
// the current printer DC); printsetupdlg: the setup dialog's DC, 0 cancelled;
// printdlg: the print dialog's DC into *dc (0 cancelled).
uint32_t printdefaultdc();
uint32_t printsetupdlg();
void printdlg(uint32_t* dc);
uint32_t printcurrentdc();

// Begin a page (starting the document "GLM Printing" when none is started and
// ending an open page first), end a page, end the document; on the current
// printer DC or the given one.
void printbegin();
void printbegindc(uint32_t dc);
void printendpage();
void printendpagedc(uint32_t dc);
void printend();
void printenddc(uint32_t dc);
// Text at (0, 0) of the current printer DC's page.
void printtext(const char* text);
// The page size in pixels of the current printer DC (0 without one).
void printsize(int32_t* width, int32_t* height);
// "Test Print" on a page of the document "GLM Test Page".
void printtestpage();
void printtestpagedc(uint32_t dc);
void printdcfree();
void printdcdelete(uint32_t dc);
// Runs waiting messages; 1 (printing goes on).
int32_t printabortproc();

}  // namespace vendrika
