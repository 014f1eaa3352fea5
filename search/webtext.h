// Text taken from fetched pages for people to read: titles and summaries
// in one character set (UTF-8), character references decoded, white space
// collapsed and bidirectional controls dropped, so that what a page holds
// cannot reorder or disguise the text shown around it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vendrika {

// The character set a page's bytes are in: a declared UTF-8 page, else an
// undeclared one that reads as UTF-8, is UTF-8; anything else is
// Windows-1252 (the superset of Latin-1 that browsers read it as).
enum class PageCharset { kUtf8, kWindows1252 };
PageCharset PageCharsetOf(std::string_view html);
// The bytes in UTF-8; bytes that are no UTF-8 become U+FFFD.
std::string PageToUtf8(std::string_view bytes, PageCharset charset);
// Character references decoded: the named ones of HTML 4 (and &apos;),
// decimal and hexadecimal ones. NUL, surrogates and code points past
// U+10FFFF become U+FFFD; an unknown or unterminated reference stays as
// written.
std::string DecodeEntities(std::string_view utf8);
// Runs of white space (no-break spaces too) become one blank, with none at
// either end; other control characters and the bidirectional controls
// (U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) are dropped.
std::string CollapseText(std::string_view utf8);
// At most max bytes of the text: cut at the last blank that leaves some of
// it (else inside the word, on a character boundary) and followed by the
// ellipsis when ellipsis is set (counted in max).
std::string CutAtWord(std::string_view utf8, size_t max, bool ellipsis = true);

// The title of a page: the text of its title element, whatever the case of
// the tag and whatever attributes or white space it holds; empty when it
// has none. In UTF-8, decoded, collapsed and cut to max bytes.
std::string PageTitle(std::string_view html, size_t max);
// A title taken from a database made elsewhere (HTML source, perhaps not
// UTF-8) made readable the same way.
std::string TitleText(std::string_view title, size_t max);
// The readable text of a page's body: without the head, scripts, styles
// and comments, tags separating words where they separate blocks, decoded
// and collapsed, cut at a word to max bytes (no ellipsis).
std::string PageSummary(std::string_view html, size_t max);

}  // namespace vendrika
