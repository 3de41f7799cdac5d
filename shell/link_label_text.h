// The text rules of the link label (portable, tested natively): its window text is "caption#target"
// or one text that is both; a target holding "@" is opened as "mailto:" followed by it.
#ifndef ZAVVO_SHELL_LINK_LABEL_TEXT_H
#define ZAVVO_SHELL_LINK_LABEL_TEXT_H

#include "shell/texts.h"

enum : unsigned {
    kLabelTextSize = 256,  // window texts are read into this many bytes (255 characters)
    // A target read from kLabelTextSize bytes, with "mailto:" in front.
    kLabelTargetSize = kLabelTextSize + sizeof kMailtoPrefix - 1,
};

// Inserts prefix in front of text, in place; the buffer must hold both. Returns text.
char* PrependText(char* text, const char* prefix);

// Cuts the label text at its first "#", leaving the caption.
void CutLabelCaption(char* text);

// The target inside text (a kLabelTargetSize buffer holding a label text): after the first "#", else
// all of it; "mailto:" put in front when it holds "@".
char* FindLabelTarget(char* text);

#endif
