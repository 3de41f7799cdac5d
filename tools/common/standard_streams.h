// The three standard descriptors of the tools. A caller may start a tool with one of them closed
// ("<&-", ">&-"); the next file opened would then take its number, and the archive read as standard
// input would answer the tool's own questions, or the output be copied onto itself.
#ifndef ZAVVO_TOOLS_STANDARD_STREAMS_H
#define ZAVVO_TOOLS_STANDARD_STREAMS_H

enum : unsigned {
    kClosedStandardInput = 1,
    kClosedStandardOutput = 2,
    kClosedStandardError = 4,
};

// Opens /dev/null on each standard descriptor that is closed, before anything else is opened.
// Answers the kClosed... bits of those that were closed.
unsigned OpenClosedStandardStreams(void);

#endif
