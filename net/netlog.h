// Log lines of the network services. They go to the run-time log at level
// 15, kind 2, under a category ("ERROR", "WEB_ERRORS", or null for the log's
// default); the sink is where they are handed on.
#pragma once

namespace vendrika {

using netlogsink = void (*)(const char* category, const char* text);

// Formats one line and hands it to the sink.
void netlog(const char* category, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Replaces the sink (the run-time log unless changed; null drops the
// lines). Tests capture lines with it.
void netsetlogsink(netlogsink sink);

}  // namespace vendrika
