// The HTML results page: a header, one entry per hit (its title as a link,
// its score, its URL and a summary made from the cached copy of the page)
// and a trailer. One page is open at a time.
//
// Titles, URLs and summaries come from fetched pages, so every one of them
// is HTML-escaped, and only http, https and file URLs become links.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vendrika {

// Plain text of an HTML text: at most size - 1 characters and a NUL.
// Breaks are CR LF; entities are decoded. Answers 0, or -1 for bad arguments.
int32_t HtmlToText(const char* html, char* buffer, int32_t size);

// Replaces every '<' and '>' of the text by a blank, in place.
void ResultsTextClean(char* text);

// The text with & < > " ' written as character references.
std::string HtmlEscape(std::string_view text);
// True for URLs the page may link to: http, https and file.
bool ResultsLinkable(std::string_view url);

// The page file itself. Open answers false when a page is open already or
// the file cannot be created; Entry answers 0, or -1 when no page is open
// or the file cannot be written; Close answers 0, or -1 when no page is open
// or the file could not be written whole.
bool ResultsPageOpen(const char* path);
// Open also copies the page's pictures (Eye.gif, Vendrika.gif and
// QVNRBackground.gif) beside it, from the program's folder or the folder
// given here (empty: the program's again); each one that cannot be copied
// is logged.
void ResultsPagePictureFolder(const std::string& folder);
bool ResultsPageIsOpen();
int32_t ResultsPageEntry(const char* url, const char* title, int32_t score, const char* summary);
int32_t ResultsPageClose(const char* extra);

// The page with the cached copies of a page store. Begin answers the handle
// (an arena address) of the store's page index, or 0; the store is the
// store name, or the page path when that is empty, with the extension
// ".ifs". Item answers 0 written, 1 bad arguments (also a page index that
// is not the open page's), 2 the URL has no cached page. End answers 0, or
// -1 when no page is open or the page could not be written whole.
uint32_t ResultsPageBegin(const char* page, const char* store);
int32_t ResultsPageItem(const char* url, const char* title, uint32_t index, int32_t score);
int32_t ResultsPageEnd(uint32_t index, const char* extra);
// The summary of a URL's cached page: 0, 1 when the page has no text, -1
// for bad arguments or a failed read.
int32_t ResultSummary(uint32_t index, const char* url, char* buffer, int32_t size);

}  // namespace vendrika
